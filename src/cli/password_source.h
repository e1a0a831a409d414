#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "keys/password_limit.h"

namespace veilscript::cli {

// The window's password box takes no more.
inline constexpr std::size_t kPasswordCharacterLimit = kPasswordLimit;

// Bytes of a password in one buffer of fixed size: never grown (growing would leave the old
// buffer behind unwiped), never copied, and wiped whole when it goes. A short std::string would
// keep its bytes inside the object, where every copy and move leaves another one on the stack.
class SecretBytes {
public:
    explicit SecretBytes(std::size_t capacity);
    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    ~SecretBytes();

    char* data() { return bytes_; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    std::string_view View() const { return {bytes_, size_}; }

    // False, and nothing added, when the bytes do not fit.
    bool Append(const char* data, std::size_t size);
    // Keeps the first size bytes and wipes the rest.
    void Shrink(std::size_t size);
    // For bytes written straight into data(): at most capacity().
    void SetSize(std::size_t size) { size_ = size < capacity_ ? size : capacity_; }

private:
    void Release();

    char* bytes_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// The password as typed, still UTF-8: everything the source holds but one trailing line break
// (CR LF or LF).
struct PasswordRead {
    std::optional<SecretBytes> text;
    int error = 0;         // errno's value when text is empty and the source failed
    bool tooLong = false;  // more than kPasswordCharacterLimit characters; text is empty
};

std::string_view WithoutTrailingLineBreak(std::string_view text);

// Reads the descriptor to its end.
PasswordRead ReadPasswordDescriptor(int fd);

// Whether two open descriptors read the same file, pipe or terminal, however they were opened:
// then password and text would be taken from one stream.
bool ReadSameFile(int first, int second);

// Core dumps of the process would hold the password and the key: none from here on.
void KeepSecretsOutOfCoreDumps();

// Asks on the controlling terminal with echo off. With a confirmation prompt the password is
// asked twice; mismatch is reported through mismatch.
PasswordRead AskPasswordOnTerminal(std::string_view prompt, std::optional<std::string_view> confirmation,
                                   bool& mismatch);

}  // namespace veilscript::cli
