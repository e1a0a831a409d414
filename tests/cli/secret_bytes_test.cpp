// The buffer a password is read into.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "cli/password_source.h"

namespace {

using veilscript::cli::SecretBytes;

TEST(SecretBytes, WipesWhatItGivesUpAndNeverGrows) {
    SecretBytes secret(8);
    ASSERT_TRUE(secret.Append("password", 8));
    EXPECT_FALSE(secret.Append("!", 1)) << "full: nothing is added, and nothing is reallocated";
    EXPECT_EQ(secret.View(), "password");
    // The address is taken before Shrink and the move, so that the four bytes View() no longer
    // covers can still be read and the buffer recognised in its new owner.
    const char* bytes = secret.data();
    secret.Shrink(4);
    EXPECT_EQ(secret.View(), "pass");
    // The explicit length matters: a string built from the bare pointer would end at the first
    // zero byte.
    EXPECT_EQ(std::string(bytes + 4, 4), std::string(4, '\0')) << "the cut part is wiped";
    SecretBytes moved(std::move(secret));
    EXPECT_EQ(moved.data(), bytes) << "a move hands the buffer over, no copy";
    EXPECT_EQ(moved.View(), "pass");
    EXPECT_EQ(secret.size(), 0u);
    EXPECT_EQ(secret.data(), nullptr);
}

}  // namespace
