#include "cli/password_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "cli/interrupt_cleanup.h"

namespace veilscript::cli {

namespace {

// A UTF-8 character has at most four bytes, so a source that holds more than this has more
// characters than the limit, whatever follows; reading stops there, and a source that never
// ends (/dev/zero) costs no more than this.
constexpr std::size_t kReadLimit = 4 * kPasswordCharacterLimit + 2;

std::size_t CharacterCount(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Reads to the end of the descriptor, or to the first LF when stopAtLineFeed.
PasswordRead ReadAll(int fd, bool stopAtLineFeed) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const std::size_t room = kReadLimit + 1 - text.size();
        const ssize_t got = ::read(fd, buffer, stopAtLineFeed ? 1 : std::min(sizeof buffer, room));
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
        if (text.size() > kReadLimit) {
            break;
        }
    }
    const std::string_view password = WithoutTrailingLineBreak(text);
    PasswordRead result;
    if (text.size() > kReadLimit || CharacterCount(password) > kPasswordCharacterLimit) {
        result.tooLong = true;
    } else {
        result.text = std::string(password);
    }
    std::fill(text.begin(), text.end(), '\0');
    std::fill(std::begin(buffer), std::end(buffer), '\0');
    return result;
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

// Echo stays off while alive. The terminal gets its old settings back however the read ends:
// here on return, in the signal handler when Ctrl-C, SIGTERM or SIGHUP end the tool mid-prompt.
class EchoOff {
public:
    explicit EchoOff(int fd) : fd_(fd) {
        active_ = ::tcgetattr(fd_, &saved_) == 0;
        if (active_) {
            RegisterTerminalSettings(fd_, saved_);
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
            ForgetTerminalSettings();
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

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool SameAsStandardInput(const struct stat& status) {
    struct stat input {};
    return ::fstat(STDIN_FILENO, &input) == 0 && SameFile(status, input);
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

bool IsStandardInput(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && SameAsStandardInput(status);
}

bool IsStandardInput(int fd) {
    struct stat status {};
    return fd == STDIN_FILENO || (::fstat(fd, &status) == 0 && SameAsStandardInput(status));
}

PasswordRead AskPasswordOnTerminal(std::string_view prompt, std::optional<std::string_view> confirmation,
                                   bool& mismatch) {
    mismatch = false;
    const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) {
        return {std::nullopt, errno};
    }
    PasswordRead first = AskOnce(terminal, prompt);
    // Enter or Ctrl-D alone is refused whatever follows, so it is not asked for again.
    if (first.text && !first.text->empty() && confirmation) {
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
