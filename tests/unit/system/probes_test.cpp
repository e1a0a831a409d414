#include "system/probes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "messages/interface_language.h"

namespace veilscript {
namespace {

// Four of the eleven lines survive. A device under /dev/ is not enough, as the iso9660 disc is
// dropped, and the second mount of /dev/nvme0n1p2 is ignored so that "/" stays its mount point.
// The table writes a space as the octal escape \040, which must be decoded.
TEST(ParseLocalVolumes, KeepsDiskFilesystemsOncePerDeviceInMountOrder) {
    const std::string table =
        "proc /proc proc rw,nosuid 0 0\n"
        "/dev/nvme0n1p2 / ext4 rw,relatime 0 0\n"
        "tmpfs /run tmpfs rw 0 0\n"
        "overlay /var/lib/docker/overlay2/merged overlay rw 0 0\n"
        "/dev/nvme0n1p1 /boot/efi vfat rw 0 0\n"
        "server:/export /mnt/nfs nfs4 rw 0 0\n"
        "//nas/share /mnt/smb cifs rw 0 0\n"
        "/dev/sr0 /media/cdrom iso9660 ro 0 0\n"
        "/dev/nvme0n1p2 /etc/hosts ext4 rw 0 0\n"
        "/dev/sdb1 /media/My\\040Disk btrfs rw 0 0\n"
        "/dev/sdc1 /srv/data xfs rw 0 0\n";
    const auto volumes = ParseLocalVolumes(table);
    // An assertion that ends the test, because the lines below index the vector.
    ASSERT_EQ(volumes.size(), 4u);
    EXPECT_EQ(volumes[0].device, "/dev/nvme0n1p2");
    EXPECT_EQ(volumes[0].mountPoint, "/");
    EXPECT_EQ(volumes[0].fileSystemType, "ext4");
    EXPECT_EQ(volumes[1].mountPoint, "/boot/efi");
    EXPECT_EQ(volumes[1].fileSystemType, "vfat");
    EXPECT_EQ(volumes[2].mountPoint, "/media/My Disk");
    EXPECT_EQ(volumes[2].fileSystemType, "btrfs");
    EXPECT_EQ(volumes[3].mountPoint, "/srv/data");
}

TEST(ParseLocalVolumes, ToleratesBrokenLinesAndEscapes) {
    const std::string table =
        "\n"
        "/dev/sda1\n"
        "/dev/sda2 /a\\134b ext4 rw 0 0\n"  // escaped backslash
        "/dev/sda3 /c\\04 ext4 rw 0 0\n"    // escape cut short stays as written
        "/dev/sda4 /d\\9xx ext4 rw 0 0";    // not an octal escape, no final line break
    const auto volumes = ParseLocalVolumes(table);
    // The empty line and the one without a mount point are skipped without ending the parse. Octal
    // 134 is 92, the backslash.
    ASSERT_EQ(volumes.size(), 3u);
    EXPECT_EQ(volumes[0].mountPoint, "/a\\b");
    EXPECT_EQ(volumes[1].mountPoint, "/c\\04");
    EXPECT_EQ(volumes[2].mountPoint, "/d\\9xx");
}

TEST(ParseLocalVolumes, NoDiskGivesNoVolume) {
    EXPECT_TRUE(ParseLocalVolumes("").empty());
    EXPECT_TRUE(ParseLocalVolumes("proc /proc proc rw 0 0\ntmpfs /tmp tmpfs rw 0 0\n").empty());
}

TEST(ParseLocalVolumes, StopsAtTheLastDriveLetter) {
    std::string table;
    // Each line has its own device and mount point, so only the limit on letters can drop any.
    for (int i = 0; i < 30; ++i)
        table += "/dev/sd" + std::to_string(i) + " /m" + std::to_string(i) + " ext4 rw 0 0\n";
    const auto volumes = ParseLocalVolumes(table);
    ASSERT_EQ(volumes.size(), 24u);  // C to Z
    // Counting from 0 at C, Z is number 23; the later mounts are cut off, not the earlier ones.
    EXPECT_EQ(volumes.back().mountPoint, "/m23");
}

TEST(VolumeSerial, HalvesInUpperCaseHex) {
    EXPECT_EQ(SerialNumberText(0x1A2B3C4D), u"1A2B-3C4D");
    EXPECT_EQ(SerialNumberText(0), u"0000-0000");
    EXPECT_EQ(SerialNumberText(0x000A00B0), u"000A-00B0");
    // The high and low 32 bits are combined so that equal halves cancel out: all ones gives 0, as
    // an exclusive-or does, where a sum would not. An id that fits in 32 bits is unchanged.
    EXPECT_EQ(FoldFileSystemId(0x1A2B3C4D), 0x1A2B3C4Du);
    EXPECT_EQ(FoldFileSystemId(0x0000000100000000), 1u);
    EXPECT_EQ(FoldFileSystemId(0xFFFFFFFF00000000 | 0xFFFFFFFF), 0u);
}

TEST(DriveProbes, LettersWithoutVolumeGiveFallbacks) {
    for (const char16_t letter : {u'A', u'B', u'Z', u'a', u'1'}) {
        // Z belongs to a real volume once all 24 letters from C are in use.
        if (letter == u'Z' && FixedDriveLetters().size() == 24) continue;
        EXPECT_EQ(VolumeSerialText(letter), u"0000-0000");
        EXPECT_EQ(VolumeLabel(letter), u"N/A");
        EXPECT_EQ(FileSystemName(letter), u"N/A");
        // An unknown total or free size reads as -1, but used space reads as 0, so used space
        // alone can't tell an unknown volume from an empty one.
        EXPECT_EQ(DiskTotalBytes(letter), -1);
        EXPECT_EQ(DiskFreeBytes(letter), -1);
        EXPECT_EQ(DiskUsedBytes(letter), 0);
    }
}

TEST(DriveProbes, LettersRunFromCInOrderAndDescribeTheirVolume) {
    const auto letters = FixedDriveLetters();
    for (std::size_t i = 0; i < letters.size(); ++i) {
        // Letters follow on without gaps, so the index alone gives the letter: 0 is C, 1 is D. A
        // mismatch ends the test before the wrong letter is probed.
        ASSERT_EQ(letters[i], std::u16string(1, static_cast<char16_t>(u'C' + i)));
        const char16_t letter = letters[i][0];
        EXPECT_NE(VolumeLabel(letter), u"N/A");
        // The label of a present volume is a path, not a name given to the disk.
        EXPECT_EQ(VolumeLabel(letter).front(), u'/');
        EXPECT_NE(FileSystemName(letter), u"N/A");
        const std::int64_t total = DiskTotalBytes(letter);
        const std::int64_t free = DiskFreeBytes(letter);
        if (total < 0) continue;  // a mount this user may not inspect
        EXPECT_GE(free, 0);
        EXPECT_LE(free, total);
        EXPECT_GE(DiskUsedBytes(letter), 0);
        // Four hex digits, a hyphen and four more make nine characters.
        EXPECT_EQ(VolumeSerialText(letter).size(), 9u);
    }
}

TEST(ProcessProbes, IdentifyThisProcessAndThread) {
    EXPECT_EQ(ProcessId(), static_cast<std::uint32_t>(getpid()));
    // The main thread's id is the process id on Linux; another thread has its own.
    EXPECT_EQ(ThreadId(), ProcessId());
    // Starts at 0 so that the last check also shows that the thread stored an id.
    std::uint32_t otherThread = 0;
    // The join must come before otherThread is read; it also keeps the captured reference valid
    // while the thread runs.
    std::thread([&] { otherThread = ThreadId(); }).join();
    EXPECT_NE(otherThread, ThreadId());
    EXPECT_NE(otherThread, 0u);
}

TEST(ProcessProbes, ProgramPathNamesThisTestBinary) {
    const std::string path = ProgramPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    // Ties the test to the name of its executable: renaming the build target breaks this check and
    // the title check below.
    EXPECT_TRUE(path.ends_with("/unit_system")) << path;
    EXPECT_EQ(ProgramFileTitle(), u"unit_system");
}

TEST(NameProbes, AnswerWithSomething) {
    EXPECT_FALSE(UserNameText().empty());
    EXPECT_FALSE(ComputerNameText().empty());
    // These three have no answer on this platform and give the same "N/A" as a missing volume, not
    // an empty text.
    EXPECT_EQ(WindowsDirectory(), u"N/A");
    EXPECT_EQ(SystemDirectory(), u"N/A");
    EXPECT_EQ(OsNameText(), u"N/A");
}

// The temporary directory is read afresh on every call.
TEST(TempDirectory, FollowsTmpdirWithTrailingSlash) {
    const char* saved = std::getenv("TMPDIR");
    // Copied before the first setenv, which may invalidate the pointer that getenv returned.
    const std::string restore = saved != nullptr ? saved : "";
    setenv("TMPDIR", "/var/tmp", 1);
    EXPECT_EQ(TempDirectory(), u"/var/tmp/");
    setenv("TMPDIR", "/scratch/", 1);
    EXPECT_EQ(TempDirectory(), u"/scratch/");
    // An empty TMPDIR counts as unset and gives /tmp/, not a lone slash.
    setenv("TMPDIR", "", 1);
    EXPECT_EQ(TempDirectory(), u"/tmp/");
    unsetenv("TMPDIR");
    EXPECT_EQ(TempDirectory(), u"/tmp/");
    // The old pointer is only compared with null here. That keeps a variable that was empty apart
    // from one that was unset, which the unsetenv above has already restored.
    if (saved != nullptr) setenv("TMPDIR", restore.c_str(), 1);
}

TEST(TickCount, AdvancesWithTime) {
    const std::uint32_t before = TickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Unsigned subtraction stays right across a wrap: from 4294967290 to 20 it gives 26.
    const std::uint32_t elapsed = TickCount() - before;  // wrap-around arithmetic
    EXPECT_GE(elapsed, 20u);
    EXPECT_LT(elapsed, 60'000u);
}

TEST(CurrentTimestamp, FieldsInRange) {
    const Timestamp now = CurrentTimestamp();
    EXPECT_GE(now.year, 2020);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    EXPECT_GE(now.day, 1);
    EXPECT_LE(now.day, 31);
    EXPECT_LE(now.hour, 23);
    EXPECT_LE(now.minute, 59);
    // 60 is allowed for a leap second.
    EXPECT_LE(now.second, 60);
    EXPECT_LE(now.millisecond, 999);
    EXPECT_LE(now.weekday, 6);
}

class DisplayProbeTest : public testing::Test {
protected:
    // The callback stays installed after the test that set it, and null removes it. TearDown also
    // runs after a failed assertion.
    void TearDown() override { SetDisplayProbe(nullptr); }
};

TEST_F(DisplayProbeTest, ZerosWithoutAWindow) {
    SetDisplayProbe(nullptr);
    EXPECT_EQ(ScreenWidth(), 0);
    EXPECT_EQ(ScreenHeight(), 0);
    EXPECT_EQ(ScreenRefreshRate(), 0);
    EXPECT_EQ(ScreenBitsPerPixel(), 0);
    EXPECT_EQ(CursorX(), 0);
    EXPECT_EQ(CursorY(), 0);
    EXPECT_EQ(IdleMilliseconds(), 0);
}

TEST_F(DisplayProbeTest, EachItemComesFromTheCallback) {
    // All six values differ, so swapped fields would show. The negative cursor position checks
    // that the sign survives.
    SetDisplayProbe([] { return DisplayState{1920, 1080, 60, 32, -15, 700}; });
    EXPECT_EQ(ScreenWidth(), 1920);
    EXPECT_EQ(ScreenHeight(), 1080);
    EXPECT_EQ(ScreenRefreshRate(), 60);
    EXPECT_EQ(ScreenBitsPerPixel(), 32);
    EXPECT_EQ(CursorX(), -15);
    EXPECT_EQ(CursorY(), 700);
}

TEST_F(DisplayProbeTest, ACallbackThatThrowsReadsAsZero) {
    // The return type is spelled out because a body that only throws would be deduced as void.
    SetDisplayProbe([]() -> DisplayState { throw std::runtime_error("no screen"); });
    EXPECT_EQ(ScreenWidth(), 0);
    EXPECT_EQ(CursorY(), 0);
}

TEST(UptimeWordsProbe, SpeaksTheInterfaceLanguage) {
    SetInterfaceArguments({"/SWEDISH"});
    // The word before the last part is present at any uptime, so the test need not know how long
    // the machine has run.
    EXPECT_NE(UptimeWords().find(u" och "), std::u16string::npos);
    SetInterfaceArguments({"/ENGLISH"});
    EXPECT_NE(UptimeWords().find(u" and "), std::u16string::npos);
    SetInterfaceArguments({});
}

}  // namespace
}  // namespace veilscript
