#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <utility>

namespace veilscript {

// An open file descriptor, closed when it goes; -1 holds none.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { Close(); }

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // Now rather than when it goes; false when close() reports an error.
    bool Close();

private:
    int fd_ = -1;
};

// Whether two stats are of one file (device and inode), however it was reached; the second form
// asks what fd is open on.
inline bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
bool SameFile(int fd, const struct stat& other);

// To the end, appended to bytes; false with errno set when a read fails.
bool ReadAll(int fd, std::string& bytes);
// However the kernel splits the writes; false with errno set when one fails.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace veilscript
