#include "system/probes.h"

#include <pwd.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>

#include "messages/interface_language.h"

namespace veilscript {
namespace {

constexpr std::u16string_view kNotAvailable = u"N/A";
constexpr char16_t kFirstDriveLetter = u'C';
constexpr char16_t kLastDriveLetter = u'Z';

// Guards displayProbe, which one thread may replace while another reads the screen.
std::mutex displayMutex;
std::function<DisplayState()> displayProbe;

// A failing or throwing callback reads as an empty screen, like a failed device query.
DisplayState ReadDisplay() {
    // The callback is copied under the lock and called after its release. A callback that itself
    // calls SetDisplayProbe would otherwise deadlock on the mutex, and a slow one would hold up
    // other threads.
    std::function<DisplayState()> probe;
    {
        const std::lock_guard lock(displayMutex);
        probe = displayProbe;
    }
    if (!probe) return {};
    try {
        return probe();
    } catch (...) {
        return {};
    }
}

// Filesystems that live on a local disk; virtual (proc, tmpfs, overlay), network (nfs, cifs)
// and optical ones are left out, as Windows leaves out all but fixed drives.
bool IsLocalDiskFileSystem(std::string_view type) {
    constexpr std::array<std::string_view, 16> kLocalTypes{
        "ext2", "ext3",  "ext4", "xfs",   "btrfs",   "jfs", "reiserfs", "f2fs",
        "vfat", "exfat", "ntfs", "ntfs3", "fuseblk", "zfs", "bcachefs", "nilfs2"};
    for (const std::string_view local : kLocalTypes) {
        if (type == local) return true;
    }
    return false;
}

// The length test comes before the digits are looked at, so a backslash within the last three
// characters of a field counts as plain text.
bool IsOctalEscape(std::string_view field, std::size_t at) {
    return field[at] == '\\' && at + 4 <= field.size() &&
           field.substr(at + 1, 3).find_first_not_of("01234567") == std::string_view::npos;
}

// The mount table writes space, tab, newline and backslash as three-digit octal escapes.
std::string UnescapeMountField(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (IsOctalEscape(field, i)) {
            // The three digits are read in base 8: "\040" gives 0*64 + 4*8 + 0 = 32, a space.
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                     (field[i + 3] - '0'));
            // Skips the three digits; the loop's own increment moves past the backslash.
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::string ReadMountTable() {
    // Files under /proc report a size of zero, so the text is read up to its end instead of by
    // length. A file that cannot be opened gives an empty string, and from that no volumes.
    std::ifstream file("/proc/self/mounts");
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::optional<LocalVolume> VolumeOfLetter(char16_t letter) {
    // Only capitals from C to Z pass, so a lower-case letter gives no volume. The check also keeps
    // the subtraction below from going negative.
    if (letter < kFirstDriveLetter || letter > kLastDriveLetter) return std::nullopt;
    const std::vector<LocalVolume> volumes = ParseLocalVolumes(ReadMountTable());
    // C is index 0, so E is index 2 and names the third volume. With only two volumes, E has none.
    const auto index = static_cast<std::size_t>(letter - kFirstDriveLetter);
    if (index >= volumes.size()) return std::nullopt;
    return volumes[index];
}

// Empty both when the letter names no volume and when statvfs fails, so callers need a single test
// for either case.
std::optional<struct statvfs> VolumeStatistics(char16_t letter) {
    const auto volume = VolumeOfLetter(letter);
    if (!volume) return std::nullopt;
    struct statvfs statistics {};
    if (statvfs(volume->mountPoint.c_str(), &statistics) != 0) return std::nullopt;
    return statistics;
}

// Linux sizes are unsigned; a count beyond the signed range could only come from a broken
// filesystem and is clamped rather than shown negative.
std::int64_t BlockBytes(std::uint64_t blocks, std::uint64_t blockSize) {
    // The product of two 64-bit numbers can need 128 bits; in 64 bits it would wrap before the
    // clamp could notice.
    const unsigned __int128 bytes = static_cast<unsigned __int128>(blocks) * blockSize;
    constexpr auto kMaximum = static_cast<unsigned __int128>(INT64_MAX);
    return static_cast<std::int64_t>(bytes > kMaximum ? kMaximum : bytes);
}

std::optional<std::string> PasswordDatabaseUserName() {
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no limit to suggest, and 16384 bytes are used then.
    std::string buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry is reported as success with a null result, so both are tested. The
    // entry's strings lie in the local buffer, which is why the name is copied out before
    // returning.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    return std::string(found->pw_name);
}

std::optional<std::string> LoginName() {
    std::array<char, 256> buffer{};
    if (getlogin_r(buffer.data(), buffer.size()) != 0) return std::nullopt;
    return std::string(buffer.data());
}

}  // namespace

void SetDisplayProbe(std::function<DisplayState()> probe) {
    const std::lock_guard lock(displayMutex);
    displayProbe = std::move(probe);
}

std::string ProgramPath() {
    std::string buffer(256, '\0');
    for (;;) {
        // readlink adds no terminating zero and cuts a long path without an error. A result that
        // fills the buffer may therefore be cut and is read again into twice the space: a path of
        // 256 bytes fails the first round and fits in 512.
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return {};
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

Timestamp CurrentTimestamp() {
    // Seconds and milliseconds come from one clock reading, so they belong to the same instant. tm
    // counts years from 1900 and months from 0, hence the two corrections; the weekday stays 0 for
    // Sunday, as LongDayName expects.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return {local.tm_year + 1900,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            local.tm_sec,
            static_cast<int>(now.tv_nsec / 1'000'000),
            local.tm_wday};
}

std::u16string UserNameText() {
    try {
        // The account of the effective user is asked first and the login name second, since a
        // process without a controlling terminal may have no login name.
        auto name = PasswordDatabaseUserName();
        if (!name) name = LoginName();
        return name ? Utf8ToUtf16(*name) : std::u16string(kNotAvailable);
    } catch (...) {
        return {};
    }
}

std::u16string ComputerNameText() {
    try {
        std::array<char, 256> buffer{};
        // The last byte is kept from the call and stays zero, so the buffer is terminated whatever
        // is written to it.
        if (gethostname(buffer.data(), buffer.size() - 1) != 0) return std::u16string(kNotAvailable);
        return Utf8ToUtf16(buffer.data());
    } catch (...) {
        return {};
    }
}

std::u16string WindowsDirectory() { return std::u16string(kNotAvailable); }

std::u16string SystemDirectory() { return std::u16string(kNotAvailable); }

std::u16string TempDirectory() {
    try {
        const char* configured = std::getenv("TMPDIR");
        // A TMPDIR that is set but empty counts as unset.
        const std::string_view directory = configured != nullptr && *configured != '\0' ? configured : "/tmp";
        return WithTrailingSlash(Utf8ToUtf16(directory));
    } catch (...) {
        return {};
    }
}

std::u16string OsNameText() { return std::u16string(kNotAvailable); }

std::u16string ProgramFileTitle() {
    try {
        return ProgramFileTitle(Utf8ToUtf16(ProgramPath()));
    } catch (...) {
        return {};
    }
}

std::uint32_t ProcessId() { return static_cast<std::uint32_t>(getpid()); }

// In the main thread this equals the process id, as Linux numbers both from the same range.
std::uint32_t ThreadId() { return static_cast<std::uint32_t>(gettid()); }

std::uint32_t TickCount() {
    timespec sinceBoot{};
    // CLOCK_BOOTTIME also counts time spent suspended, which CLOCK_MONOTONIC leaves out on Linux.
    clock_gettime(CLOCK_BOOTTIME, &sinceBoot);
    // Summed in 64 bits first, so the narrowing cast below is the one place where the count wraps.
    const auto milliseconds = static_cast<std::uint64_t>(sinceBoot.tv_sec) * 1000 +
                              static_cast<std::uint64_t>(sinceBoot.tv_nsec) / 1'000'000;
    return static_cast<std::uint32_t>(milliseconds);
}

// Each of these six calls runs the callback anew, so a width and a height read in turn may come
// from different moments.
int ScreenWidth() { return ReadDisplay().width; }
int ScreenHeight() { return ReadDisplay().height; }
int ScreenRefreshRate() { return ReadDisplay().refreshRate; }
int ScreenBitsPerPixel() { return ReadDisplay().bitsPerPixel; }
int CursorX() { return ReadDisplay().cursorX; }
int CursorY() { return ReadDisplay().cursorY; }

std::int32_t IdleMilliseconds() { return 0; }

std::vector<LocalVolume> ParseLocalVolumes(std::string_view mountTable) {
    std::vector<LocalVolume> volumes;
    std::set<std::string> seenDevices;
    std::istringstream lines{std::string(mountTable)};
    std::string line;
    // One volume for each letter from C to Z, 24 in all; later lines of the table are not read.
    const std::size_t maximum = kLastDriveLetter - kFirstDriveLetter + 1;
    while (volumes.size() < maximum && std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint, type;
        // Splitting at white space works because spaces inside a field are still escaped here;
        // unescaping has to wait until the fields are apart. Lines with fewer than three fields
        // are skipped.
        if (!(fields >> device >> mountPoint >> type) || !IsLocalDiskFileSystem(type)) continue;
        device = UnescapeMountField(device);
        // A device mounted again (bind mounts, btrfs subvolumes) is still one drive.
        if (!seenDevices.insert(device).second) continue;
        // The first mount of a device decides its mount point and its place, and so its letter.
        volumes.push_back({device, UnescapeMountField(mountPoint), type});
    }
    return volumes;
}

std::vector<std::u16string> FixedDriveLetters() {
    try {
        // Letters run without gaps in the order VolumeOfLetter indexes them: three volumes give C,
        // D and E.
        const std::size_t count = ParseLocalVolumes(ReadMountTable()).size();
        std::vector<std::u16string> letters;
        for (std::size_t i = 0; i < count; ++i) {
            letters.emplace_back(1, static_cast<char16_t>(kFirstDriveLetter + i));
        }
        return letters;
    } catch (...) {
        return {};
    }
}

std::u16string SerialNumberText(std::uint32_t serial) {
    return HexUpper(serial >> 16, 4) + u'-' + HexUpper(serial & 0xFFFF, 4);
}

std::uint32_t FoldFileSystemId(std::uint64_t fileSystemId) {
    // 0x0000000100000003 folds to 1 xor 3, which is 2.
    return static_cast<std::uint32_t>(fileSystemId ^ (fileSystemId >> 32));
}

std::u16string VolumeSerialText(char16_t letter) {
    try {
        const auto statistics = VolumeStatistics(letter);
        // A letter without statistics gets serial 0, written in the same form as the fallback
        // below.
        return SerialNumberText(statistics ? FoldFileSystemId(statistics->f_fsid) : 0);
    } catch (...) {
        return u"0000-0000";
    }
}

std::u16string VolumeLabel(char16_t letter) {
    try {
        const auto volume = VolumeOfLetter(letter);
        return volume ? Utf8ToUtf16(volume->mountPoint) : std::u16string(kNotAvailable);
    } catch (...) {
        return std::u16string(kNotAvailable);
    }
}

std::u16string FileSystemName(char16_t letter) {
    try {
        const auto volume = VolumeOfLetter(letter);
        return volume ? Utf8ToUtf16(volume->fileSystemType) : std::u16string(kNotAvailable);
    } catch (...) {
        return std::u16string(kNotAvailable);
    }
}

std::int64_t DiskTotalBytes(char16_t letter) {
    try {
        const auto statistics = VolumeStatistics(letter);
        // f_blocks counts units of f_frsize, not of f_bsize. No volume or a failed statvfs gives
        // -1, an exception 0.
        return statistics ? BlockBytes(statistics->f_blocks, statistics->f_frsize) : -1;
    } catch (...) {
        return 0;
    }
}

std::int64_t DiskFreeBytes(char16_t letter) {
    try {
        const auto statistics = VolumeStatistics(letter);
        return statistics ? BlockBytes(statistics->f_bavail, statistics->f_frsize) : -1;
    } catch (...) {
        return 0;
    }
}

// With no volume both calls give -1 and the difference is 0. Blocks reserved for root are missing
// from the free count, so they count as used.
std::int64_t DiskUsedBytes(char16_t letter) { return DiskTotalBytes(letter) - DiskFreeBytes(letter); }

std::u16string UptimeWords() {
    try {
        return UptimeWords(TickCount(), IsSwedishInterface());
    } catch (...) {
        return std::u16string(kNotAvailable);
    }
}

}  // namespace veilscript
