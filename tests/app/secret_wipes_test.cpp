// What the window does with a password it refuses: every copy it made of it is wiped before its
// memory goes back to the heap. An observer of this program's frees searches each block for the
// password's bytes just before it is freed (never after), in the 8-bit form the window composes
// the password into; the window's own boxes hold it only as UTF-16.
#include <malloc.h>

#include <QTest>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "window_test_support.h"

namespace {

std::atomic<bool> watching{false};
std::atomic<int> freedCopies{0};
// Spelled here once; the observer compares with it, and it lives in no heap block of its own.
constexpr std::string_view kPasswordStart = "correct horse battery staple";
// What is surely composed before the refused character: a composer holds its last character back
// until it knows that no combining mark follows.
constexpr std::string_view kComposed = kPasswordStart.substr(0, kPasswordStart.size() - 1);

void LookBeforeFree(void* pointer) {
    if (pointer == nullptr || !watching.load(std::memory_order_relaxed)) {
        return;
    }
    const auto* bytes = static_cast<const char*>(pointer);
    const std::size_t size = ::malloc_usable_size(pointer);
    if (std::search(bytes, bytes + size, kComposed.begin(), kComposed.end()) != bytes + size) {
        ++freedCopies;
    }
}

void* Allocate(std::size_t size) {
    if (void* pointer = std::malloc(size == 0 ? 1 : size)) {
        return pointer;
    }
    throw std::bad_alloc();
}

}  // namespace

// Every allocation comes from malloc here, so that the observer can look at a block before free
// takes it.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* pointer) noexcept {
    LookBeforeFree(pointer);
    std::free(pointer);
}
void operator delete[](void* pointer) noexcept {
    LookBeforeFree(pointer);
    std::free(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept {
    LookBeforeFree(pointer);
    std::free(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
    LookBeforeFree(pointer);
    std::free(pointer);
}

using namespace veilscript::testing;

class SecretWipesTest : public QObject {
    Q_OBJECT

private slots:
    // A password refused for a character above U+00FF: the window had composed what came before
    // that character into 8-bit text, and that copy is wiped too, not only the one that would
    // have made the key.
    void aRefusedPasswordLeavesNoCopyInFreedMemory();
};

void SecretWipesTest::aRefusedPasswordLeavesNoCopyInFreedMemory() {
    WindowUnderTest ui({"/ENGLISH"});
    MessageRecorder recorder;
    ui.txtPassword().setText(
        QString::fromUtf8(kPasswordStart.data(), static_cast<int>(kPasswordStart.size())) +
        QStringLiteral("\u20AC"));
    ui.pasteText(QStringLiteral("plain"));
    for (QPushButton* button : {&ui.btnEncodeEncrypt(), &ui.btnDecodeDecrypt()}) {
        recorder.clear();
        freedCopies = 0;
        watching = true;
        button->click();
        watching = false;
        QCOMPARE(recorder.messages().size(), 1);
        QVERIFY(
            recorder.messages().front().text.contains(QStringLiteral("The password has a character above")));
        QCOMPARE(freedCopies.load(), 0);
    }
}

QTEST_MAIN(SecretWipesTest)
#include "secret_wipes_test.moc"
