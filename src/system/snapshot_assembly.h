#pragma once

// The snapshot split into what the machine is read for and the pure assembly of texts and check
// values from those readings, so the assembly can be checked on chosen values.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "system/entropy_snapshot.h"
#include "system/probes.h"
#include "system/text_forms.h"

namespace veilscript {

inline constexpr std::size_t kSnapshotItemCount = 15;

// Items that may change between two reads; the snapshot reads them twice.
struct LiveReadings {
    std::u16string userName;
    std::u16string computerName;
    std::uint32_t processId = 0;
    std::uint32_t threadId = 0;
    std::uint32_t tickCount = 0;
    DisplayState display;
    std::int32_t idleMilliseconds = 0;
    bool swedish = false;  // language of the uptime words
};

// How numbers and dates are written for the user; fixed for the run.
struct LocaleReadings {
    std::uint32_t localeId = 1033;
    std::u16string thousandsSeparator = u",";
    std::string timeLocaleName;  // source of month and weekday names
};

struct VolumeReadings {
    std::u16string letter;
    std::u16string serial;
    std::u16string fileSystemName;
    std::u16string label;
    std::int64_t totalBytes = 0;
    std::int64_t usedBytes = 0;
    std::int64_t freeBytes = 0;
};

struct SystemReadings {
    LiveReadings live;
    LocaleReadings locale;
    std::u16string programFileTitle;
    std::u16string windowsDirectory;
    std::u16string systemDirectory;
    std::u16string tempDirectory;
    std::u16string osName;
    std::vector<VolumeReadings> volumes;
};

LiveReadings ReadLiveState();
LocaleReadings ReadLocaleSettings();
SystemReadings ReadSystemState();

// Drive lines, then twenty labelled lines, "\r\n" between them, no final line break.
std::u16string BuildSystemReport(const SystemReadings& readings, const Timestamp& time);

// The fifteen item texts of one pass, each "\r\n", label, value and "\r\n".
std::array<std::u16string, kSnapshotItemCount> SnapshotItemTexts(const LiveReadings& live,
                                                                 const LocaleReadings& locale,
                                                                 const Timestamp& time);

// c[0] and c[31] from the report, c[1..15] from the first pass, c[16..30] complemented from the
// second pass wrapped in "X", each stored least significant byte first.
std::array<std::uint8_t, kEntropySnapshotSize> AssembleSnapshot(
    std::u16string_view report, const std::array<std::u16string, kSnapshotItemCount>& firstPass,
    const std::array<std::u16string, kSnapshotItemCount>& secondPass);

}  // namespace veilscript
