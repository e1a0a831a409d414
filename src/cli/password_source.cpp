#include "cli/password_source.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace veilscript::cli {

namespace {

// Reads to the end of the descriptor, or to the first LF when stopAtLineFeed.
PasswordRead ReadAll(int fd, bool stopAtLineFeed) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, stopAtLineFeed ? 1 : sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return {std::nullopt, errno};
        }
        if (got == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
        if (stopAtLineFeed && buffer[0] == '\n') {
            break;
        }
    }
    return {std::string(WithoutTrailingLineBreak(text)), 0};
}

void WriteText(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Echo stays off while alive; the terminal gets its old settings back however the read ends.
class EchoOff {
public:
    explicit EchoOff(int fd) : fd_(fd) {
        active_ = ::tcgetattr(fd_, &saved_) == 0;
        if (active_) {
            termios quiet = saved_;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            quiet.c_lflag |= ECHONL;
            ::tcsetattr(fd_, TCSAFLUSH, &quiet);
        }
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
    ~EchoOff() {
        if (active_) {
            ::tcsetattr(fd_, TCSAFLUSH, &saved_);
        }
    }

private:
    int fd_;
    termios saved_{};
    bool active_ = false;
};

PasswordRead AskOnce(int terminal, std::string_view prompt) {
    // Echo goes off before the prompt shows, so nothing typed in answer to it is echoed or
    // flushed away by the switch.
    EchoOff echoOff(terminal);
    WriteText(terminal, prompt);
    return ReadAll(terminal, true);
}

}  // namespace

std::string_view WithoutTrailingLineBreak(std::string_view text) {
    if (text.ends_with("\r\n")) {
        text.remove_suffix(2);
    } else if (text.ends_with('\n')) {
        text.remove_suffix(1);
    }
    return text;
}

PasswordRead ReadPasswordFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {std::nullopt, errno};
    }
    PasswordRead result = ReadAll(fd, false);
    ::close(fd);
    return result;
}

PasswordRead ReadPasswordDescriptor(int fd) { return ReadAll(fd, false); }

PasswordRead AskPasswordOnTerminal(std::string_view prompt, std::optional<std::string_view> confirmation,
                                   bool& mismatch) {
    mismatch = false;
    const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) {
        return {std::nullopt, errno};
    }
    PasswordRead first = AskOnce(terminal, prompt);
    if (first.text && confirmation) {
        const PasswordRead second = AskOnce(terminal, *confirmation);
        if (!second.text) {
            first = second;
        } else if (*second.text != *first.text) {
            mismatch = true;
            first.text.reset();
        }
    }
    ::close(terminal);
    return first;
}

}  // namespace veilscript::cli
