/*
 * Runs fdatasync on a worker thread so that the writer need not wait. Request and Stop set flags
 * under the mutex and wake Work, which clears the request and syncs with the mutex released.
 */
#include "cli/background_sync.h"

#include <unistd.h>

#include <cerrno>

namespace veilscript::cli {

BackgroundSync::BackgroundSync(int fd) : fd_(fd), worker_([this] { Work(); }) {}

BackgroundSync::~BackgroundSync() { Stop(); }

void BackgroundSync::Request() {
    {
        const std::lock_guard lock(mutex_);
        wanted_ = true;
    }
    changed_.notify_one();
}

int BackgroundSync::Stop() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_one();
    // A second Stop, such as the destructor's after an explicit one, finds the thread already
    // joined and just returns the kept error.
    if (worker_.joinable()) {
        worker_.join();
    }
    return error_;
}

void BackgroundSync::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return wanted_ || stopping_; });
        // A sync asked for is made even when stopping: the final sync then finds little left.
        if (!wanted_) {
            return;
        }
        wanted_ = false;
        lock.unlock();
        const int result = ::fdatasync(fd_);
        const int error = result == 0 ? 0 : errno;
        lock.lock();
        if (error_ == 0) {
            error_ = error;
        }
    }
}

}  // namespace veilscript::cli
