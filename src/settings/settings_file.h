#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace veilscript {

// The executable's path with its extension replaced by ".INI".
std::string SettingsFilePath();

// An empty fileName stands for SettingsFilePath(). Neither reports an error.
std::int32_t ReadSettingInteger(std::string_view section, std::string_view key, std::int32_t defaultValue,
                                const std::string& fileName = {});
void WriteSettingInteger(std::string_view section, std::string_view key, std::int32_t value,
                         const std::string& fileName = {});

}  // namespace veilscript
