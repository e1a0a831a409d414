#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace veilscript::cli {

// Syncs a growing file to disk beside the writer. Handing pages to the disk early is not enough
// to make the last sync short: the disk (or the host under a virtual machine) still flushes its
// own cache of everything written since the previous sync when it is asked. Syncing every few
// tens of megabytes while the rest is still being made leaves the last sync only the tail.
//
// A sync can take the file's write-back error for itself, so the first error seen here is kept
// and must be asked for at the end: the file's final sync may then report success.
class BackgroundSync {
public:
    explicit BackgroundSync(int fd);
    BackgroundSync(const BackgroundSync&) = delete;
    BackgroundSync& operator=(const BackgroundSync&) = delete;
    ~BackgroundSync();

    // Asks for one more sync; asks that arrive while one runs are served by the next.
    void Request();
    // Waits for the syncs asked for, ends the thread and gives the first error (0 for none).
    int Stop();

private:
    void Work();

    int fd_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool wanted_ = false;
    bool stopping_ = false;
    int error_ = 0;
    std::thread worker_;
};

}  // namespace veilscript::cli
