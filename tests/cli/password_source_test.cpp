// The buffer a password is read into.
#include "cli/password_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <utility>

namespace {

// An observer of the arrays this test program frees: for the one it watches, whether its bytes
// were all zero when it was handed back, looked at just before the free, never after.
std::atomic<const char*> watched{nullptr};
std::atomic<std::size_t> watchedSize{0};
std::atomic<int> watchedWasWiped{-1};  // -1: not freed yet

void LookBeforeFree(void* pointer) {
    if (pointer != nullptr && pointer == watched.load()) {
        const char* bytes = static_cast<const char*>(pointer);
        watchedWasWiped =
            std::all_of(bytes, bytes + watchedSize.load(), [](char c) { return c == 0; }) ? 1 : 0;
        watched = nullptr;
    }
}

void Watch(const char* bytes, std::size_t size) {
    watchedSize = size;
    watchedWasWiped = -1;
    watched = bytes;
}

}  // namespace

// Arrays come from malloc here, so that the observer can hand them back to free.
void* operator new[](std::size_t size) {
    if (void* pointer = std::malloc(size == 0 ? 1 : size)) {
        return pointer;
    }
    throw std::bad_alloc();
}
void operator delete[](void* pointer) noexcept {
    LookBeforeFree(pointer);
    std::free(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
    LookBeforeFree(pointer);
    std::free(pointer);
}

namespace {

using veilscript::cli::SecretBytes;

// The whole buffer, not only the part in use, is wiped before it goes back to the heap: when the
// object goes, and when another buffer is moved over it.
TEST(SecretBytes, TheBufferIsWipedBeforeItIsFreed) {
    for (const bool byAssignment : {false, true}) {
        std::optional<SecretBytes> secret(std::in_place, 32);
        ASSERT_TRUE(secret->Append("correct horse battery", 21));
        secret->Shrink(7);
        Watch(secret->data(), secret->capacity());
        if (byAssignment) {
            *secret = SecretBytes(4);
        } else {
            secret.reset();
        }
        EXPECT_EQ(watchedWasWiped.load(), 1) << (byAssignment ? "replaced by a move" : "gone");
    }
}

TEST(SecretBytes, WipesWhatItGivesUpAndNeverGrows) {
    SecretBytes secret(8);
    ASSERT_TRUE(secret.Append("password", 8));
    EXPECT_FALSE(secret.Append("!", 1)) << "full: nothing is added, and nothing is reallocated";
    EXPECT_EQ(secret.View(), "password");
    const char* bytes = secret.data();
    secret.Shrink(4);
    EXPECT_EQ(secret.View(), "pass");
    EXPECT_EQ(std::string(bytes + 4, 4), std::string(4, '\0')) << "the cut part is wiped";
    SecretBytes moved(std::move(secret));
    EXPECT_EQ(moved.data(), bytes) << "a move hands the buffer over, no copy";
    EXPECT_EQ(moved.View(), "pass");
    EXPECT_EQ(secret.size(), 0u);
    EXPECT_EQ(secret.data(), nullptr);
}

}  // namespace
