#include "cli/password_source.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "cli/interrupt_cleanup.h"
#include "system/descriptor.h"

namespace veilscript::cli {

namespace {

// A UTF-8 character has at most four bytes, so a source that holds more than this has more
// characters than the limit, whatever follows; reading stops there, and a source that never
// ends (/dev/zero) costs no more than this.
constexpr std::size_t kReadLimit = 4 * kPasswordCharacterLimit + 2;

bool StartsCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

std::size_t CharacterCount(std::string_view text) {
    std::size_t count = 0;
    for (const char byte : text) {
        count += StartsCharacter(byte) ? 1 : 0;
    }
    return count;
}

// The password of a whole read, or the refusal of one too long.
PasswordRead Judge(SecretBytes&& read, bool overflowed) {
    const std::size_t kept = WithoutTrailingLineBreak(read.View()).size();
    read.Shrink(kept);
    PasswordRead result;
    if (overflowed || CharacterCount(read.View()) > kPasswordCharacterLimit) {
        result.tooLong = true;
    } else {
        result.text.emplace(std::move(read));
    }
    return result;
}

// A prompt that cannot be shown is no reason to stop: the answer is read all the same.
void WriteText(int fd, std::string_view text) { WriteAll(fd, text); }

// The terminal without echo and without its line editing while alive, so that the tool reads
// every key itself: the kernel's line buffer holds 4095 characters and would cut a longer
// password without a word, and its switch between canonical lines would drop a second line
// pasted with the first. Ctrl-C, Ctrl-Z and Ctrl-\ still send their signals. The terminal gets its
// old settings back however the read ends: here on return, in the signal handler when Ctrl-C,
// SIGTERM or SIGHUP end the tool mid-prompt.
class QuietTerminal {
public:
    explicit QuietTerminal(int fd) : fd_(fd) {
        active_ = ::tcgetattr(fd_, &saved_) == 0;
        quiet_ = saved_;
        if (active_) {
            quiet_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON);
            quiet_.c_cc[VMIN] = 1;
            quiet_.c_cc[VTIME] = 0;
            RegisterTerminalSettings(fd_, saved_, quiet_);
            // Flushed: what was typed before the prompt showed was echoed, and is no answer to it.
            ::tcsetattr(fd_, TCSAFLUSH, &quiet_);
        }
    }
    QuietTerminal(const QuietTerminal&) = delete;
    QuietTerminal& operator=(const QuietTerminal&) = delete;
    ~QuietTerminal() {
        if (active_) {
            // Flushed: lines pasted beyond the answers must not reach the shell as commands.
            ::tcsetattr(fd_, TCSAFLUSH, &saved_);
            ForgetTerminalSettings();
        }
    }

    int Fd() const { return fd_; }
    // The keys that edit a line, as the terminal is set up; 0 for none.
    cc_t Key(int which) const {
        const cc_t key = saved_.c_cc[which];
        return key == _POSIX_VDISABLE ? 0 : key;
    }
    void QuietAgain() const {
        if (active_) {
            ::tcsetattr(fd_, TCSAFLUSH, &quiet_);
        }
    }

private:
    int fd_;
    termios saved_{};
    termios quiet_{};
    bool active_ = false;
};

// Removes the last character (all its UTF-8 bytes).
void EraseCharacter(SecretBytes& line) {
    std::size_t size = line.size();
    while (size > 0 && !StartsCharacter(line.data()[size - 1])) {
        --size;
    }
    line.Shrink(size > 0 ? size - 1 : 0);
}

// Removes the last word and the blanks after it, as Ctrl-W does in a canonical line.
void EraseWord(SecretBytes& line) {
    std::size_t size = line.size();
    while (size > 0 && (line.data()[size - 1] == ' ' || line.data()[size - 1] == '\t')) {
        --size;
    }
    while (size > 0 && line.data()[size - 1] != ' ' && line.data()[size - 1] != '\t') {
        --size;
    }
    line.Shrink(size);
}

// One answer to the prompt, up to Enter or Ctrl-D, with the terminal's erase keys applied. After
// a stop and continue the prompt is shown again and the answer starts over, as nobody can tell
// what was typed while the tool was stopped.
PasswordRead ReadAnswer(const QuietTerminal& terminal, std::string_view prompt) {
    WriteText(terminal.Fd(), prompt);
    SecretBytes line(kReadLimit);
    bool overflowed = false;
    const cc_t endOfFile = terminal.Key(VEOF);
    const cc_t erase = terminal.Key(VERASE);
    const cc_t kill = terminal.Key(VKILL);
    const cc_t eraseWord = terminal.Key(VWERASE);
    char key = 0;
    for (;;) {
        if (TakeContinued()) {
            terminal.QuietAgain();
            line.Shrink(0);
            overflowed = false;
            WriteText(terminal.Fd(), "\n");
            WriteText(terminal.Fd(), prompt);
        }
        const ssize_t got = ::read(terminal.Fd(), &key, 1);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            ::explicit_bzero(&key, sizeof key);
            return {std::nullopt, error};
        }
        if (got == 0 || key == '\n' || key == '\r' ||
            (endOfFile != 0 && static_cast<cc_t>(key) == endOfFile)) {
            break;
        }
        const auto value = static_cast<cc_t>(key);
        if ((erase != 0 && value == erase) || key == '\b' || key == '\x7F') {
            EraseCharacter(line);
        } else if (kill != 0 && value == kill) {
            line.Shrink(0);
            overflowed = false;
        } else if (eraseWord != 0 && value == eraseWord) {
            EraseWord(line);
        } else if (!line.Append(&key, 1)) {
            overflowed = true;
        }
    }
    ::explicit_bzero(&key, sizeof key);
    WriteText(terminal.Fd(), "\n");
    return Judge(std::move(line), overflowed);
}

}  // namespace

SecretBytes::SecretBytes(std::size_t capacity) : bytes_(new char[capacity]), capacity_(capacity) {}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
        Release();
        bytes_ = std::exchange(other.bytes_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

SecretBytes::~SecretBytes() { Release(); }

void SecretBytes::Release() {
    if (bytes_ != nullptr) {
        ::explicit_bzero(bytes_, capacity_);
        delete[] bytes_;
        bytes_ = nullptr;
    }
    size_ = 0;
    capacity_ = 0;
}

bool SecretBytes::Append(const char* data, std::size_t size) {
    if (size > capacity_ - size_) {
        return false;
    }
    std::memcpy(bytes_ + size_, data, size);
    size_ += size;
    return true;
}

void SecretBytes::Shrink(std::size_t size) {
    if (size < size_) {
        ::explicit_bzero(bytes_ + size, size_ - size);
        size_ = size;
    }
}

std::string_view WithoutTrailingLineBreak(std::string_view text) {
    if (text.ends_with("\r\n")) {
        text.remove_suffix(2);
    } else if (text.ends_with('\n')) {
        text.remove_suffix(1);
    }
    return text;
}

PasswordRead ReadPasswordDescriptor(int fd) {
    // One byte more than the limit tells a source at the limit from a longer one.
    SecretBytes text(kReadLimit + 1);
    for (;;) {
        const ssize_t got = ::read(fd, text.data() + text.size(), text.capacity() - text.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return {std::nullopt, errno};
        }
        if (got == 0) {
            break;
        }
        text.SetSize(text.size() + static_cast<std::size_t>(got));
        if (text.size() > kReadLimit) {
            break;
        }
    }
    const bool overflowed = text.size() > kReadLimit;
    return Judge(std::move(text), overflowed);
}

bool ReadSameFile(int first, int second) {
    struct stat status {};
    return first == second || (::fstat(second, &status) == 0 && SameFile(first, status));
}

void KeepSecretsOutOfCoreDumps() {
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}

PasswordRead AskPasswordOnTerminal(std::string_view prompt, std::optional<std::string_view> confirmation,
                                   bool& mismatch) {
    mismatch = false;
    const Descriptor tty(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!tty.Valid()) {
        return {std::nullopt, errno};
    }
    PasswordRead first;
    {
        // One quiet stretch for both answers: switching between them would drop what was typed
        // or pasted ahead.
        const QuietTerminal terminal(tty.Get());
        first = ReadAnswer(terminal, prompt);
        // Enter or Ctrl-D alone is refused whatever follows, so it is not asked for again.
        if (first.text && !first.text->empty() && confirmation) {
            PasswordRead second = ReadAnswer(terminal, *confirmation);
            if (!second.text) {
                first = std::move(second);
            } else if (second.text->View() != first.text->View()) {
                mismatch = true;
                first.text.reset();
            }
        }
    }
    return first;
}

}  // namespace veilscript::cli
