#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "system/text_forms.h"

namespace veilscript {

// What only a window can see; the command-line tool has none and reports zeros.
struct DisplayState {
    int width = 0;
    int height = 0;
    int refreshRate = 0;
    int bitsPerPixel = 0;
    int cursorX = 0;
    int cursorY = 0;
};
void SetDisplayProbe(std::function<DisplayState()> probe);

// Full path of the running executable (UTF-8).
std::string ProgramPath();

// Every probe answers at once and never fails: where Linux has no answer it gives a fixed
// fallback ("N/A", 0, 0000-0000 or -1), so a text built from probes always comes out whole.

Timestamp CurrentTimestamp();  // local time

std::u16string UserNameText();
std::u16string ComputerNameText();
// Linux has neither a Windows nor a system directory: both answer "N/A".
std::u16string WindowsDirectory();
std::u16string SystemDirectory();
std::u16string TempDirectory();  // $TMPDIR or /tmp, ending in "/"
std::u16string OsNameText();     // "N/A": no Windows version exists here
std::u16string ProgramFileTitle();
std::uint32_t ProcessId();
std::uint32_t ThreadId();
// Milliseconds since boot, wrapping at 2^32 like the Windows tick count.
std::uint32_t TickCount();

int ScreenWidth();
int ScreenHeight();
int ScreenRefreshRate();
int ScreenBitsPerPixel();
int CursorX();
int CursorY();
std::int32_t IdleMilliseconds();  // 0: Linux has no portable source

// Mounted disk-backed filesystems stand in for fixed drives. Each gets a drive letter from C
// on, in mount order, so that a letter names the same volume while the mounts stay unchanged.
struct LocalVolume {
    std::string device;
    std::string mountPoint;
    std::string fileSystemType;
};
// The local volumes of a mount table in the /proc/self/mounts format, one per device.
std::vector<LocalVolume> ParseLocalVolumes(std::string_view mountTable);

std::vector<std::u16string> FixedDriveLetters();
std::u16string VolumeSerialText(char16_t letter);  // filesystem id folded to 32 bits, 1A2B-3C4D
std::u16string VolumeLabel(char16_t letter);       // the mount point
std::u16string FileSystemName(char16_t letter);    // the filesystem type, e.g. ext4
std::int64_t DiskTotalBytes(char16_t letter);
std::int64_t DiskFreeBytes(char16_t letter);  // free for the calling user
std::int64_t DiskUsedBytes(char16_t letter);

// A 32-bit serial as two groups of four hexadecimal digits.
std::u16string SerialNumberText(std::uint32_t serial);
// The 64-bit statvfs filesystem id, both halves kept in 32 bits.
std::uint32_t FoldFileSystemId(std::uint64_t fileSystemId);

// Time since boot in words, in the interface language of the moment.
std::u16string UptimeWords();

}  // namespace veilscript
