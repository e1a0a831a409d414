// The tests' launcher: the tool starts as a shell would start it, whatever the test was started
// with. nohup and a script's background jobs hand the tests SIGINT and SIGQUIT ignored, and a
// tool that kept them ignored would outlive a test that interrupts it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <string>

#include "tool_test_support.h"

namespace {

using namespace veilscript::cli::tooltest;

constexpr std::array kSentSignals{SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE};

// One of the signal sets of /proc/PID/status, as a mask with bit N-1 for signal N.
std::uint64_t SignalSet(int pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field + ":")) {
            return std::stoull(line.substr(field.size() + 1), nullptr, 16);
        }
    }
    ADD_FAILURE() << field << " not found for " << pid;
    return ~std::uint64_t{0};
}

std::uint64_t Bit(int signalNumber) { return std::uint64_t{1} << (signalNumber - 1); }

// The test process as nohup or a background job leaves it, and more: the sent signals ignored and
// blocked. Put back as it was at the end.
class SignalsIgnoredAndBlocked {
public:
    SignalsIgnoredAndBlocked() {
        sigset_t blocked;
        ::sigemptyset(&blocked);
        for (std::size_t i = 0; i < kSentSignals.size(); ++i) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            ::sigemptyset(&ignore.sa_mask);
            ::sigaction(kSentSignals[i], &ignore, &former_[i]);
            ::sigaddset(&blocked, kSentSignals[i]);
        }
        ::sigaddset(&blocked, SIGUSR1);
        ::sigprocmask(SIG_BLOCK, &blocked, &formerMask_);
    }
    SignalsIgnoredAndBlocked(const SignalsIgnoredAndBlocked&) = delete;
    SignalsIgnoredAndBlocked& operator=(const SignalsIgnoredAndBlocked&) = delete;
    ~SignalsIgnoredAndBlocked() {
        ::sigprocmask(SIG_SETMASK, &formerMask_, nullptr);
        for (std::size_t i = 0; i < kSentSignals.size(); ++i) {
            ::sigaction(kSentSignals[i], &former_[i], nullptr);
        }
    }

private:
    std::array<struct sigaction, kSentSignals.size()> former_{};
    sigset_t formerMask_{};
};

TEST(Launcher, TheToolStartsWithDefaultSignalsWhateverTheTestWasStartedWith) {
    ScratchDirectory scratch;
    const SignalsIgnoredAndBlocked asInABackgroundJob;
    ASSERT_EQ(SignalSet(::getpid(), "SigIgn") & Bit(SIGINT), Bit(SIGINT)) << "the test's own setting took";

    const RunningTool tool = StartTool({"encode", "-o", scratch.PathOf("out.txt")});
    // Once its handlers are in, it has started and looked at what it was given.
    for (int wait = 0; wait < 3000 && (SignalSet(tool.pid, "SigCgt") & Bit(SIGINT)) == 0; ++wait) {
        ::usleep(10000);
    }
    const std::uint64_t ignored = SignalSet(tool.pid, "SigIgn");
    const std::uint64_t blocked = SignalSet(tool.pid, "SigBlk");
    for (const int signalNumber : kSentSignals) {
        EXPECT_EQ(ignored & Bit(signalNumber), 0u) << "signal " << signalNumber << " ignored";
    }
    EXPECT_EQ(blocked, 0u) << "signals blocked";
    if ((ignored & Bit(SIGINT)) != 0) {
        InterruptTool(tool, SIGKILL);  // an interrupt would not end it
        return;
    }
    EXPECT_EQ(InterruptTool(tool, SIGINT), SIGINT);
    EXPECT_TRUE(scratch.Entries().empty());
}

}  // namespace
