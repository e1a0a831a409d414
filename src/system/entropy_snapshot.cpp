/*
 * Gathers facts about the machine, the session and the moment, writes them as labelled UTF-16 text
 * and boils that text down to a row of CRC-32 values. The Read functions take the readings and
 * ItemValues turns them into strings. Those strings go into one long report through
 * BuildSystemReport, or one by one into framed texts through SnapshotItemTexts. AssembleSnapshot
 * then checksums the report and two passes of items into the final bytes. The exact characters,
 * labels and line breaks included, decide the result, so a change of wording changes the
 * checksums.
 */
#include "system/entropy_snapshot.h"

#include <utility>

#include "messages/interface_language.h"
#include "messages/locale_id.h"
#include "system/snapshot_assembly.h"
#include "system/user_locale.h"

namespace veilscript {
namespace {

// Entry n is what eight shift steps, lowest bit first, make of the byte n under the reflected
// polynomial. Byte 0x80 is shifted down to 1 in seven steps and the eighth leaves the polynomial
// alone, so table[128] is 0xEDB88320.
constexpr std::array<std::uint32_t, 256> MakeCrc32Table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        std::uint32_t value = byte;
        for (int bit = 0; bit < 8; ++bit) value = (value & 1) != 0 ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        table[byte] = value;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kCrc32Table = MakeCrc32Table();

// Label i belongs to value i of ItemValues: the two lists are joined by index alone and must be
// reordered together.
constexpr std::array<std::u16string_view, kSnapshotItemCount> kItemLabels{u"UserName @ ComputerName = ",
                                                                          u"Current Process ID = ",
                                                                          u"Current Thread ID = ",
                                                                          u"System LCID = ",
                                                                          u"System Date = ",
                                                                          u"System Time = ",
                                                                          u"MS = ",
                                                                          u"OS TickCount = ",
                                                                          u"Graphics Info = ",
                                                                          u"Cursor X = ",
                                                                          u"Cursor Y = ",
                                                                          u"IdleTime = ",
                                                                          u"Date Formatted = ",
                                                                          u"Time Formatted = ",
                                                                          u"Speakable OS UpTime = "};

constexpr std::u16string_view kLineBreak = u"\r\n";

std::u16string UserAtComputer(const LiveReadings& live) { return live.userName + u" @ " + live.computerName; }

std::u16string LocaleIdText(std::uint32_t localeId) {
    return DecimalText(localeId) + u" ($" + HexUpper(localeId, 2) + u")";
}

std::u16string TickCountText(std::uint32_t tickCount, std::u16string_view separator) {
    return FormatGrouped(tickCount, separator) + u" MS";
}

std::u16string GraphicsInfoText(const DisplayState& display, std::u16string_view separator) {
    return FormatGrouped(display.width, separator) + u" * " + FormatGrouped(display.height, separator) +
           u" @ " + FormatGrouped(display.refreshRate, separator) + u" Hz (" +
           FormatGrouped(display.bitsPerPixel, separator) + u" BPP)";
}

std::u16string DateFormattedText(const Timestamp& time, const LocaleReadings& locale) {
    return LongDayName(time.weekday, locale.timeLocaleName, locale.localeId) + u", " + DecimalText(time.day) +
           u" " + LongMonthName(time.month, locale.timeLocaleName, locale.localeId) + u", " +
           DecimalText(time.year);
}

std::u16string TimeFormattedText(const Timestamp& time) {
    return ZeroPad(time.hour, 2) + u":" + ZeroPad(time.minute, 2) + u":" + ZeroPad(time.second, 2);
}

// In the order of kItemLabels. Date and time items come from the timestamp given, not from the
// clock, and the tick count is used twice, as a number and in words, so both tell of the same
// reading.
std::array<std::u16string, kSnapshotItemCount> ItemValues(const LiveReadings& live,
                                                          const LocaleReadings& locale,
                                                          const Timestamp& time) {
    // A view into locale, which has to stay alive until the strings are built.
    const std::u16string_view separator = locale.thousandsSeparator;
    return {UserAtComputer(live),
            DecimalText(live.processId),
            DecimalText(live.threadId),
            LocaleIdText(locale.localeId),
            IsoDateText(time),
            ClockTimeText(time),
            DecimalText(time.millisecond),
            TickCountText(live.tickCount, separator),
            GraphicsInfoText(live.display, separator),
            FormatGrouped(live.display.cursorX, separator),
            FormatGrouped(live.display.cursorY, separator),
            FormatGrouped(live.idleMilliseconds, separator),
            DateFormattedText(time, locale),
            TimeFormattedText(time),
            UptimeWords(live.tickCount, live.swedish)};
}

// One volume as "C:\, serial, file system, label, total B - used B = free B" with its line end.
// The three sizes are printed as they were read; none is worked out from the others.
std::u16string DriveLine(const VolumeReadings& volume, std::u16string_view separator) {
    return volume.letter + u":\\, " + volume.serial + u", " + volume.fileSystemName + u", " + volume.label +
           u", " + FormatGrouped(volume.totalBytes, separator) + u" B - " +
           FormatGrouped(volume.usedBytes, separator) + u" B = " +
           FormatGrouped(volume.freeBytes, separator) + u" B" + std::u16string(kLineBreak);
}

// The letter must not be empty, since front() needs a character. The queries get that first
// character, while the text keeps the whole string.
VolumeReadings ReadVolume(const std::u16string& letter) {
    const char16_t drive = letter.front();
    return {letter,
            VolumeSerialText(drive),
            FileSystemName(drive),
            VolumeLabel(drive),
            DiskTotalBytes(drive),
            DiskUsedBytes(drive),
            DiskFreeBytes(drive)};
}

// Shifting instead of copying memory fixes the byte order on every host: 0x12345678 becomes 78 56
// 34 12.
void StoreLittleEndian(std::uint32_t value, std::uint8_t* out) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

// One table step for each 16-bit unit, of which only the low byte takes part. Text within Latin-1
// therefore gets the ordinary CRC-32 of its Latin-1 bytes, and U+0141 counts like U+0041. Empty
// text gives 0.
std::uint32_t TextCrc32(std::u16string_view text) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char16_t unit : text) crc = (crc >> 8) ^ kCrc32Table[(crc ^ unit) & 0xFF];
    return ~crc;
}

// The readings that may differ from one call to the next. EntropySnapshot comes through here three
// times: once for the report and once for each pass.
LiveReadings ReadLiveState() {
    LiveReadings live;
    live.userName = UserNameText();
    live.computerName = ComputerNameText();
    live.processId = ProcessId();
    live.threadId = ThreadId();
    live.tickCount = TickCount();
    // Filled by position, so this order has to follow the members of DisplayState.
    live.display = {ScreenWidth(),        ScreenHeight(), ScreenRefreshRate(),
                    ScreenBitsPerPixel(), CursorX(),      CursorY()};
    live.idleMilliseconds = IdleMilliseconds();
    live.swedish = IsSwedishInterface();
    return live;
}

LocaleReadings ReadLocaleSettings() {
    return {SystemLocaleId(), UserThousandsSeparator(), UserLocaleName("LC_TIME")};
}

// The drives are asked first, so the tick count and cursor are read after those queries. Without
// fixed drives the volumes stay empty and the report starts with its first item.
SystemReadings ReadSystemState() {
    SystemReadings readings;
    for (const std::u16string& letter : FixedDriveLetters()) readings.volumes.push_back(ReadVolume(letter));
    readings.live = ReadLiveState();
    readings.locale = ReadLocaleSettings();
    readings.programFileTitle = ProgramFileTitle();
    readings.windowsDirectory = WindowsDirectory();
    readings.systemDirectory = SystemDirectory();
    readings.tempDirectory = TempDirectory();
    readings.osName = OsNameText();
    return readings;
}

std::u16string BuildSystemReport(const SystemReadings& readings, const Timestamp& time) {
    // Kept in a named variable because lines below holds only views of these strings, which must
    // live until the report is put together.
    const auto items = ItemValues(readings.live, readings.locale, time);
    // The snapshot items in their order, with the five facts about the machine placed among them.
    const std::array<std::pair<std::u16string_view, std::u16string_view>, 20> lines{{
        {kItemLabels[0], items[0]},
        {u"AppFileTitle = ", readings.programFileTitle},
        {kItemLabels[1], items[1]},
        {kItemLabels[2], items[2]},
        {u"Windows Directory = ", readings.windowsDirectory},
        {u"System Directory = ", readings.systemDirectory},
        {u"Temp Directory = ", readings.tempDirectory},
        {kItemLabels[3], items[3]},
        {kItemLabels[4], items[4]},
        {kItemLabels[5], items[5]},
        {kItemLabels[6], items[6]},
        {kItemLabels[7], items[7]},
        {u"OS Name = ", readings.osName},
        {kItemLabels[8], items[8]},
        {kItemLabels[9], items[9]},
        {kItemLabels[10], items[10]},
        {kItemLabels[11], items[11]},
        {kItemLabels[12], items[12]},
        {kItemLabels[13], items[13]},
        {kItemLabels[14], items[14]},
    }};
    std::u16string report;
    // Each drive line ends with a line break and each item begins with one, so an empty line parts
    // the drives from the items. The last item gets no break after it.
    for (const VolumeReadings& volume : readings.volumes) {
        report += DriveLine(volume, readings.locale.thousandsSeparator);
    }
    for (const auto& [label, value] : lines) {
        report += kLineBreak;
        report += label;
        report += value;
    }
    return report;
}

// Each item as a text of its own with a line break on both sides, such as "\r\nMS = 250\r\n" for
// millisecond 250.
std::array<std::u16string, kSnapshotItemCount> SnapshotItemTexts(const LiveReadings& live,
                                                                 const LocaleReadings& locale,
                                                                 const Timestamp& time) {
    auto texts = ItemValues(live, locale, time);
    for (std::size_t i = 0; i < kSnapshotItemCount; ++i) {
        texts[i] = std::u16string(kLineBreak) + std::u16string(kItemLabels[i]) + texts[i] +
                   std::u16string(kLineBreak);
    }
    return texts;
}

// With n items, value 0 is the report, values 1 to n the first pass, n + 1 to 2n the second, and
// the last one closes the row. For 15 items that takes 2 * 15 + 2 = 32 values, or 128 bytes; the
// size constant must leave that room.
std::array<std::uint8_t, kEntropySnapshotSize> AssembleSnapshot(
    std::u16string_view report, const std::array<std::u16string, kSnapshotItemCount>& firstPass,
    const std::array<std::u16string, kSnapshotItemCount>& secondPass) {
    std::array<std::uint32_t, kEntropySnapshotSize / 4> checks{};
    const std::u16string framedReport = u"$\r\n" + std::u16string(report) + u"\r\n$";
    checks.front() = TextCrc32(framedReport);
    for (std::size_t k = 1; k <= kSnapshotItemCount; ++k) {
        checks[k] = TextCrc32(firstPass[k - 1]);
        // The X on each side keeps an item that did not change between the passes from giving just
        // the inverse of its first value. The ~ undoes the final inversion in TextCrc32, so the
        // bare register is stored.
        checks[kSnapshotItemCount + k] = ~TextCrc32(u"X" + secondPass[k - 1] + u"X");
    }
    // The report is not built again, so the last value always repeats the first.
    checks.back() = checks.front();
    std::array<std::uint8_t, kEntropySnapshotSize> bytes{};
    for (std::size_t i = 0; i < checks.size(); ++i) StoreLittleEndian(checks[i], &bytes[4 * i]);
    return bytes;
}

// C++ leaves open which argument is evaluated first, so the timestamp may be from just before or
// just after the readings.
std::u16string SystemReport() { return BuildSystemReport(ReadSystemState(), CurrentTimestamp()); }

// One timestamp and one set of locale settings serve both passes, so their date and time items are
// equal and only the live readings can differ. The report takes a timestamp of its own, which may
// be some milliseconds later.
std::array<std::uint8_t, kEntropySnapshotSize> EntropySnapshot() {
    const Timestamp time = CurrentTimestamp();
    const std::u16string report = SystemReport();
    const LocaleReadings locale = ReadLocaleSettings();
    const auto firstPass = SnapshotItemTexts(ReadLiveState(), locale, time);
    const auto secondPass = SnapshotItemTexts(ReadLiveState(), locale, time);
    return AssembleSnapshot(report, firstPass, secondPass);
}

}  // namespace veilscript
