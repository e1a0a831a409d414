/*
 * Carries closes, reads and writes through to the end: short and interrupted read() and write()
 * calls are repeated until the whole content has passed or a real error stops them.
 */
#include "system/descriptor.h"

#include <unistd.h>

#include <cerrno>

namespace veilscript {

bool Descriptor::Close() {
    // fd_ is emptied before close() runs, so the destructor that follows finds nothing to close,
    // even when close() failed. An empty descriptor counts as closed well.
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || ::close(fd) == 0;
}

bool SameFile(int fd, const struct stat& other) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && SameFile(status, other);
}

bool ReadAll(int fd, std::string& bytes) {
    char buffer[16384];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count == 0) {
            return true;
        }
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            // What was read before the failure stays appended to bytes.
            return false;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

}  // namespace veilscript
