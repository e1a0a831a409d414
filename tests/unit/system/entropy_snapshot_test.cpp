#include "system/entropy_snapshot.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "messages/interface_language.h"
#include "system/probes.h"
#include "system/snapshot_assembly.h"

namespace veilscript {
namespace {

using Snapshot = std::array<std::uint8_t, kEntropySnapshotSize>;

// Bit-at-a-time CRC-32, the textbook form, to check the table-driven one against.
std::uint32_t ReferenceCrc32(std::u16string_view text) {
    // Starting from all ones and inverting at the end makes the empty text give 0, as the test of
    // standard values expects.
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char16_t unit : text) {
        // Masking to the low byte matches the function under test, which feeds one byte per UTF-16
        // unit and drops the high one.
        crc ^= unit & 0xFF;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0xEDB88320 : 0);
    }
    return ~crc;
}

// Rebuilds one 32-bit value from its four bytes, the lowest first in memory. The loop runs from
// the highest byte down, so 26 39 F4 CB gives CBF43926. The index counts values, not bytes: 31
// reads bytes 124 to 127.
std::uint32_t CheckValue(const Snapshot& snapshot, std::size_t index) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | snapshot[4 * index + static_cast<std::size_t>(i)];
    return value;
}

// Line breaks separate lines here and do not end them: a leading break gives an empty first line,
// a closing break an empty last one, and an empty text still gives one line. The line counts in
// the tests below rely on this.
std::vector<std::u16string> SplitLines(std::u16string_view text) {
    std::vector<std::u16string> lines;
    for (;;) {
        const auto end = text.find(u"\r\n");
        lines.emplace_back(text.substr(0, end));
        if (end == std::u16string_view::npos) return lines;
        text.remove_prefix(end + 2);
    }
}

TEST(TextCrc32, StandardCheckValues) {
    EXPECT_EQ(TextCrc32(u"123456789"), 0xCBF43926u);
    EXPECT_EQ(TextCrc32(u"abc"), 0x352441C2u);
    EXPECT_EQ(TextCrc32(u""), 0u);
}

TEST(TextCrc32, UsesOnlyTheLowByteOfEachUnit) {
    // U+0141 has the low byte 41, the letter A. U+00E9 and U+FFE9 share E9, while a plain "e" is
    // 65 and must differ.
    EXPECT_EQ(TextCrc32(u"x\u0141y"), TextCrc32(u"xAy"));
    EXPECT_EQ(TextCrc32(u"\u00E9"), TextCrc32(u"\uFFE9"));
    EXPECT_NE(TextCrc32(u"\u00E9"), TextCrc32(u"e"));
}

TEST(TextCrc32, AgreesWithBitwiseReference) {
    // The fixed seed lets a failure be repeated. Lengths go from 0 to 294 in steps of seven, and
    // the units span all 16 bits, so high bytes that must be ignored do occur.
    std::mt19937 generator(20120710);
    std::uniform_int_distribution<int> unit(0, 0xFFFF);
    for (std::size_t length = 0; length < 300; length += 7) {
        std::u16string text;
        for (std::size_t i = 0; i < length; ++i) text += static_cast<char16_t>(unit(generator));
        EXPECT_EQ(TextCrc32(text), ReferenceCrc32(text)) << "length " << length;
    }
}

class SnapshotAssemblyTest : public testing::Test {
protected:
    SnapshotAssemblyTest() {
        // The tick count is chosen to use every part of the uptime text once: 90,061 seconds are
        // 86,400 + 3,600 + 60 + 1, or one day, one hour, one minute and one second. The cursor's
        // -15 shows how a negative number is printed.
        readings.live = {u"anna", u"desk", 1234, 1240, 90'061'000, {1920, 1080, 60, 32, -15, 700},
                         2500,    false};
        readings.locale = {1053, u",", "C"};
        readings.programFileTitle = u"veilscript";
        readings.windowsDirectory = u"N/A";
        readings.systemDirectory = u"N/A";
        readings.tempDirectory = u"/tmp/";
        readings.osName = u"N/A";
        readings.volumes = {
            {u"C", u"1A2B-3C4D", u"NTFS", u"System", 500'105'249'024, 200'000'000'000, 300'105'249'024}};
    }

    // The report and each pass get their own readings, so a test can change one of the three and
    // leave the others alone. Time is shared, and both passes take the locale from the report's
    // readings.
    Snapshot Assemble(const SystemReadings& report, const LiveReadings& first,
                      const LiveReadings& second) const {
        return AssembleSnapshot(BuildSystemReport(report, time),
                                SnapshotItemTexts(first, report.locale, time),
                                SnapshotItemTexts(second, report.locale, time));
    }
    Snapshot Assemble() const { return Assemble(readings, readings.live, readings.live); }

    SystemReadings readings;
    Timestamp time{2012, 7, 10, 9, 5, 7, 250, 2};
};

TEST_F(SnapshotAssemblyTest, ReportLayout) {
    // A drive line closes with a break and each labelled line opens with one, which leaves an
    // empty line between the two groups. Sizes, ticks and idle time are grouped in thousands, but
    // process and thread numbers are not. The cursor's -15 appears without its sign.
    const std::u16string expected =
        u"C:\\, 1A2B-3C4D, NTFS, System, 500,105,249,024 B - 200,000,000,000 B = 300,105,249,024 B\r\n"
        u"\r\nUserName @ ComputerName = anna @ desk"
        u"\r\nAppFileTitle = veilscript"
        u"\r\nCurrent Process ID = 1234"
        u"\r\nCurrent Thread ID = 1240"
        u"\r\nWindows Directory = N/A"
        u"\r\nSystem Directory = N/A"
        u"\r\nTemp Directory = /tmp/"
        u"\r\nSystem LCID = 1053 ($41D)"
        u"\r\nSystem Date = 2012-07-10"
        u"\r\nSystem Time = 09:05:07"
        u"\r\nMS = 250"
        u"\r\nOS TickCount = 90,061,000 MS"
        u"\r\nOS Name = N/A"
        u"\r\nGraphics Info = 1,920 * 1,080 @ 60 Hz (32 BPP)"
        u"\r\nCursor X = 15"
        u"\r\nCursor Y = 700"
        u"\r\nIdleTime = 2,500"
        u"\r\nDate Formatted = Tuesday, 10 July, 2012"
        u"\r\nTime Formatted = 09:05:07"
        u"\r\nSpeakable OS UpTime = 1 day, 1 hour, 1 minute and 1 second";
    EXPECT_EQ(BuildSystemReport(readings, time), expected);
}

TEST_F(SnapshotAssemblyTest, EveryDriveGetsItsLineInOrder) {
    // The sizes of -1 come out as "1 B" because the minus sign is dropped, just as for the cursor.
    readings.volumes.push_back({u"D", u"0000-0000", u"N/A", u"N/A", -1, 0, -1});
    const auto lines = SplitLines(BuildSystemReport(readings, time));
    // Two drive lines, one empty line and twenty labelled lines.
    ASSERT_EQ(lines.size(), 2u + 1u + 20u);
    EXPECT_EQ(lines[0].substr(0, 4), u"C:\\,");
    EXPECT_EQ(lines[1], u"D:\\, 0000-0000, N/A, N/A, 1 B - 0 B = 1 B");
    EXPECT_EQ(lines[2], u"");
}

TEST_F(SnapshotAssemblyTest, NoDriveReportStartsWithLineBreak) {
    readings.volumes.clear();
    const std::u16string report = BuildSystemReport(readings, time);
    EXPECT_TRUE(report.starts_with(u"\r\nUserName @ ComputerName = anna @ desk\r\n"));
    EXPECT_FALSE(report.ends_with(u"\r\n"));
    // The leading break yields one empty line before the twenty labelled ones, so the count is 21
    // even without drives.
    EXPECT_EQ(SplitLines(report).size(), 21u);
}

TEST_F(SnapshotAssemblyTest, SeparatorOfTheLocale) {
    readings.locale.thousandsSeparator = u".";
    const std::u16string report = BuildSystemReport(readings, time);
    EXPECT_NE(report.find(u"500.105.249.024 B - 200.000.000.000 B = 300.105.249.024 B"),
              std::u16string::npos);
    EXPECT_NE(report.find(u"OS TickCount = 90.061.000 MS"), std::u16string::npos);
}

TEST_F(SnapshotAssemblyTest, ItemTextsOfOnePass) {
    // These are fifteen of the report's twenty labelled lines. The program title, the three
    // directories and the system name are left out, as are the drives. Each text has a line break
    // on both sides, and those breaks are part of what is later checksummed.
    const std::array<std::u16string, kSnapshotItemCount> expected{
        u"\r\nUserName @ ComputerName = anna @ desk\r\n",
        u"\r\nCurrent Process ID = 1234\r\n",
        u"\r\nCurrent Thread ID = 1240\r\n",
        u"\r\nSystem LCID = 1053 ($41D)\r\n",
        u"\r\nSystem Date = 2012-07-10\r\n",
        u"\r\nSystem Time = 09:05:07\r\n",
        u"\r\nMS = 250\r\n",
        u"\r\nOS TickCount = 90,061,000 MS\r\n",
        u"\r\nGraphics Info = 1,920 * 1,080 @ 60 Hz (32 BPP)\r\n",
        u"\r\nCursor X = 15\r\n",
        u"\r\nCursor Y = 700\r\n",
        u"\r\nIdleTime = 2,500\r\n",
        u"\r\nDate Formatted = Tuesday, 10 July, 2012\r\n",
        u"\r\nTime Formatted = 09:05:07\r\n",
        u"\r\nSpeakable OS UpTime = 1 day, 1 hour, 1 minute and 1 second\r\n"};
    EXPECT_EQ(SnapshotItemTexts(readings.live, readings.locale, time), expected);
}

TEST_F(SnapshotAssemblyTest, SwedishInterfaceSpeaksSwedishUptime) {
    // The language flag belongs to the live readings, so it has to reach the report and the item
    // texts alike.
    readings.live.swedish = true;
    const auto lines = SplitLines(BuildSystemReport(readings, time));
    EXPECT_EQ(lines.back(), u"Speakable OS UpTime = 1 dag, 1 timme, 1 minut och 1 sekund");
    EXPECT_EQ(SnapshotItemTexts(readings.live, readings.locale, time).back(),
              u"\r\nSpeakable OS UpTime = 1 dag, 1 timme, 1 minut och 1 sekund\r\n");
}

TEST_F(SnapshotAssemblyTest, CheckValuesAndTheirByteOrder) {
    const std::u16string report = BuildSystemReport(readings, time);
    const auto first = SnapshotItemTexts(readings.live, readings.locale, time);
    auto second = first;
    // With equal passes, a mix-up between first and second would show only through the different
    // formula. Changing one text of the second makes the passes themselves differ.
    second[0] = u"123456789";
    const Snapshot snapshot = AssembleSnapshot(report, first, second);

    // The report is wrapped in dollar signs and line breaks before its checksum is taken, and that
    // value stands at both ends, as numbers 0 and 31.
    const std::uint32_t reportCheck = ReferenceCrc32(u"$\r\n" + report + u"\r\n$");
    EXPECT_EQ(CheckValue(snapshot, 0), reportCheck);
    EXPECT_EQ(CheckValue(snapshot, 31), reportCheck);
    for (std::size_t k = 1; k <= kSnapshotItemCount; ++k) {
        EXPECT_EQ(CheckValue(snapshot, k), ReferenceCrc32(first[k - 1])) << k;
        // The second pass fills values 16 to 30. Its texts are wrapped in "X" and the checksum is
        // inverted, so an unchanged item still gives different bytes from its counterpart in
        // values 1 to 15.
        EXPECT_EQ(CheckValue(snapshot, 15 + k), ~ReferenceCrc32(u"X" + second[k - 1] + u"X")) << k;
    }
}

TEST_F(SnapshotAssemblyTest, ValuesAreStoredLeastSignificantByteFirst) {
    auto first = SnapshotItemTexts(readings.live, readings.locale, time);
    first[0] = u"123456789";  // c[1] = CBF43926
    const Snapshot snapshot = AssembleSnapshot(u"", first, first);
    // Value 1 starts at byte 4. Single bytes are compared here so that the order is tested without
    // CheckValue, which assumes it.
    EXPECT_EQ(snapshot[4], 0x26);
    EXPECT_EQ(snapshot[5], 0x39);
    EXPECT_EQ(snapshot[6], 0xF4);
    EXPECT_EQ(snapshot[7], 0xCB);
}

TEST_F(SnapshotAssemblyTest, SameStateGivesSameBytes) {
    const Snapshot once = Assemble();
    EXPECT_EQ(once, Assemble());
    EXPECT_TRUE(std::equal(once.begin(), once.begin() + 4, once.end() - 4));
}

// A change seen only by the second read touches only the second-pass values, and a change in the
// report touches only the first and last value: each part of the state reaches the bytes.
TEST_F(SnapshotAssemblyTest, EachLiveItemReachesItsPass) {
    const Snapshot base = Assemble();
    // Each change has to alter the printed text, not just the reading. A cursor x of 15 would
    // print the same as -15, so 16 is used, and one extra tick shows in the tick count although
    // the uptime in seconds stays the same.
    const std::vector<std::pair<const char*, void (*)(LiveReadings&)>> changes{
        {"user", [](LiveReadings& r) { r.userName = u"anne"; }},
        {"computer", [](LiveReadings& r) { r.computerName = u"desk2"; }},
        {"process", [](LiveReadings& r) { r.processId = 1235; }},
        {"thread", [](LiveReadings& r) { r.threadId = 1; }},
        {"tick", [](LiveReadings& r) { r.tickCount += 1; }},
        {"width", [](LiveReadings& r) { r.display.width = 1280; }},
        {"height", [](LiveReadings& r) { r.display.height = 1024; }},
        {"refresh", [](LiveReadings& r) { r.display.refreshRate = 75; }},
        {"depth", [](LiveReadings& r) { r.display.bitsPerPixel = 16; }},
        {"cursor x", [](LiveReadings& r) { r.display.cursorX = 16; }},
        {"cursor y", [](LiveReadings& r) { r.display.cursorY = 701; }},
        {"idle", [](LiveReadings& r) { r.idleMilliseconds = 2501; }},
        {"language", [](LiveReadings& r) { r.swedish = true; }},
    };
    for (const auto& [name, change] : changes) {
        LiveReadings changed = readings.live;
        change(changed);
        const Snapshot secondOnly = Assemble(readings, readings.live, changed);
        // Bytes 0 to 63 hold the report's value and the fifteen of the first pass. Bytes 64 to 123
        // hold the second pass, and the closing copy of the report's value is left out of both
        // ranges.
        EXPECT_TRUE(std::equal(base.begin(), base.begin() + 64, secondOnly.begin())) << name;
        EXPECT_FALSE(std::equal(base.begin() + 64, base.begin() + 124, secondOnly.begin() + 64)) << name;

        SystemReadings changedReport = readings;
        changedReport.live = changed;
        const Snapshot reportOnly = Assemble(changedReport, readings.live, readings.live);
        EXPECT_NE(CheckValue(reportOnly, 0), CheckValue(base, 0)) << name;
        // Bytes 4 to 123 are all thirty item values, which must not move when the report alone
        // sees the change.
        EXPECT_TRUE(std::equal(base.begin() + 4, base.begin() + 124, reportOnly.begin() + 4)) << name;
    }
}

TEST_F(SnapshotAssemblyTest, TimeAndMachineItemsReachTheBytes) {
    const Snapshot base = Assemble();
    Timestamp later = time;
    later.millisecond += 1;
    // The report keeps the original time and only the item texts get the extra millisecond, so the
    // difference must come from the passes.
    EXPECT_NE(AssembleSnapshot(BuildSystemReport(readings, time),
                               SnapshotItemTexts(readings.live, readings.locale, later),
                               SnapshotItemTexts(readings.live, readings.locale, later)),
              base);
    SystemReadings other = readings;
    other.volumes[0].freeBytes -= 4096;
    // The passes still use the unchanged live readings. Drives and directories have no item text
    // of their own, so they can reach the bytes through the report alone.
    EXPECT_NE(Assemble(other, readings.live, readings.live), base);
    other = readings;
    other.tempDirectory = u"/var/tmp/";
    EXPECT_NE(Assemble(other, readings.live, readings.live), base);
}

class LiveSnapshotTest : public testing::Test {
protected:
    // The probe and the arguments are set outside the fixture object and would outlast it, so they
    // are cleared even after a failed assertion.
    void TearDown() override {
        SetDisplayProbe(nullptr);
        SetInterfaceArguments({});
    }
};

TEST_F(LiveSnapshotTest, LastFourBytesRepeatTheFirstFour) {
    const Snapshot snapshot = EntropySnapshot();
    // The real values are not known in advance, so this checks the repeated report value at both
    // ends, and the next line rules out a block left at zero.
    EXPECT_TRUE(std::equal(snapshot.begin(), snapshot.begin() + 4, snapshot.end() - 4));
    EXPECT_TRUE(std::any_of(snapshot.begin(), snapshot.end(), [](std::uint8_t b) { return b != 0; }));
}

TEST_F(LiveSnapshotTest, ReportHasOneLinePerDriveAndTwentyMore) {
    // All the probe's numbers are below 1,000, so the expected text does not depend on which
    // thousands separator the machine's locale uses.
    SetDisplayProbe([] { return DisplayState{800, 600, 75, 24, 10, 20}; });
    SetInterfaceArguments({"/swedish"});
    const std::u16string report = SystemReport();
    const auto lines = SplitLines(report);
    // Asked for separately from the report, so the count holds as long as the set of fixed drives
    // does not change between the two calls.
    const std::size_t drives = FixedDriveLetters().size();
    // Drive lines, one empty line (or the leading line break alone), then twenty labelled lines.
    ASSERT_EQ(lines.size(), drives + 21);
    EXPECT_EQ(lines[drives], u"");
    const std::size_t first = drives + 1;
    EXPECT_TRUE(lines[first].starts_with(u"UserName @ ComputerName = ")) << first;
    // "unit_system" is the name of the test program this file is built into, so renaming that
    // program means changing this line.
    EXPECT_EQ(lines[first + 1], u"AppFileTitle = unit_system");
    EXPECT_NE(
        report.find(u"\r\nGraphics Info = 800 * 600 @ 75 Hz (24 BPP)\r\nCursor X = 10\r\nCursor Y = 20\r\n"),
        std::u16string::npos);
    // The Swedish "och" in the uptime shows that the "/swedish" argument took effect all the way
    // into the live report.
    EXPECT_NE(lines.back().find(u" och "), std::u16string::npos);
}

}  // namespace
}  // namespace veilscript
