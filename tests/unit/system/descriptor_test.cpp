#include "system/descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <string>
#include <thread>

namespace {

using veilscript::Descriptor;
using veilscript::ReadAll;
using veilscript::WriteAll;

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) >= 0; }

TEST(Descriptor, ClosesWhatItHoldsOnceWhenItGoesOrIsMovedOver) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    {
        Descriptor reader(fds[0]);
        Descriptor writer(fds[1]);
        Descriptor moved(std::move(reader));
        EXPECT_FALSE(reader.Valid());
        EXPECT_EQ(moved.Get(), fds[0]);
        // The one moved over goes with the one it was moved into.
        moved = std::move(writer);
        EXPECT_EQ(moved.Get(), fds[1]);
        EXPECT_TRUE(IsOpen(fds[0]));
        EXPECT_TRUE(IsOpen(fds[1]));
        EXPECT_TRUE(moved.Close());
        EXPECT_FALSE(moved.Valid());
        EXPECT_FALSE(IsOpen(fds[1]));
        EXPECT_TRUE(moved.Close());
    }
    EXPECT_FALSE(IsOpen(fds[0]));
}

extern "C" void Interrupted(int) {}

// Reads and writes across a pipe far larger than it holds, from a writer that stops and starts,
// while a timer keeps interrupting the calls (no SA_RESTART): every byte arrives in order.
TEST(Descriptor, ReadAllAndWriteAllCarryEverythingThroughInterruptions) {
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = Interrupted;
    ::sigemptyset(&action.sa_mask);
    ASSERT_EQ(::sigaction(SIGALRM, &action, &previous), 0);
    const auto formerPipe = ::signal(SIGPIPE, SIG_IGN);
    const itimerval every{{0, 500}, {0, 500}};
    ASSERT_EQ(::setitimer(ITIMER_REAL, &every, nullptr), 0);

    std::string sent;
    for (int i = 0; sent.size() < (3u << 20); ++i) {
        sent += std::to_string(i) + ',';
    }
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    bool written = false;
    int writeError = 0;
    std::thread writer([&] {
        const Descriptor out(fds[1]);
        for (std::size_t at = 0; at < sent.size(); at += 1 << 20) {
            written = WriteAll(out.Get(), std::string_view(sent).substr(at, 1 << 20));
            writeError = errno;
            if (!written) break;
            ::usleep(2000);
        }
    });
    std::string got = "kept:";
    bool read = false;
    {
        // Closed before the writer is waited for: a reader that gave up must not leave it blocked.
        const Descriptor in(fds[0]);
        read = ReadAll(in.Get(), got);
    }
    writer.join();
    const itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigaction(SIGALRM, &previous, nullptr);
    ::signal(SIGPIPE, formerPipe);

    EXPECT_TRUE(written) << writeError;
    EXPECT_TRUE(read);
    EXPECT_TRUE(got == "kept:" + sent);
}

std::atomic<int> writerInterruptions{0};
std::atomic<pid_t> writerThread{0};

extern "C" void CountWriterInterruption(int) {
    if (::gettid() == writerThread.load()) {
        ++writerInterruptions;
    }
}

// Whether the thread sleeps, as in a write into a full pipe.
bool ThreadAsleep(pid_t thread) {
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(in, line);
    const auto close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'S';
}

// The writer itself interrupted, again and again, while it waits in a write into a full pipe
// (no SA_RESTART): a write that took nothing fails with EINTR, and is tried again.
TEST(Descriptor, AWriteInterruptedWhileThePipeIsFullIsTriedAgain) {
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = CountWriterInterruption;
    ::sigemptyset(&action.sa_mask);
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const int capacity = ::fcntl(fds[1], F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    const std::string sent(static_cast<std::size_t>(capacity) * 4, 'w');
    bool written = false;
    std::atomic<bool> done{false};
    writerInterruptions = 0;
    writerThread = 0;
    std::thread writer([&] {
        writerThread = ::gettid();
        const Descriptor out(fds[1]);
        written = WriteAll(out.Get(), sent);
        done = true;
    });
    const pthread_t writerHandle = writer.native_handle();
    for (int interruption = 1; interruption <= 3 && !done; ++interruption) {
        int held = 0;
        for (int wait = 0; wait < 20000 && !done; ++wait) {
            if (writerThread.load() != 0 && ::ioctl(fds[0], FIONREAD, &held) == 0 && held == capacity &&
                ThreadAsleep(writerThread.load())) {
                break;
            }
            ::usleep(1000);
        }
        if (done) {
            break;  // the writer gave up
        }
        ASSERT_EQ(held, capacity) << "the writer does not wait in a full pipe";
        ::pthread_kill(writerHandle, SIGUSR1);
        for (int wait = 0; wait < 20000 && writerInterruptions.load() < interruption; ++wait) {
            ::usleep(1000);
        }
    }
    std::string got;
    const bool read = ReadAll(fds[0], got);
    ::close(fds[0]);
    writer.join();
    ::sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_EQ(writerInterruptions.load(), 3);
    EXPECT_TRUE(written);
    EXPECT_TRUE(read);
    EXPECT_EQ(got.size(), sent.size());
    EXPECT_TRUE(got == sent);
}

TEST(Descriptor, ReadAllAndWriteAllReportTheirFailure) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const Descriptor in(fds[0]);
    const Descriptor out(fds[1]);
    std::string bytes;
    errno = 0;
    EXPECT_FALSE(ReadAll(out.Get(), bytes));
    EXPECT_EQ(errno, EBADF);
    errno = 0;
    EXPECT_FALSE(WriteAll(in.Get(), "x"));
    EXPECT_EQ(errno, EBADF);
    EXPECT_TRUE(WriteAll(in.Get(), ""));
}

}  // namespace
