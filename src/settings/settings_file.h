#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "settings/setting_integer.h"

namespace veilscript {

// The executable's path with its extension replaced by ".INI".
std::string SettingsFilePath();

// An empty fileName stands for SettingsFilePath(). Neither reports an error.
std::int32_t ReadSettingInteger(std::string_view section, std::string_view key, std::int32_t defaultValue,
                                const std::string& fileName = {});

struct SettingValue {
    std::string_view key;
    std::int32_t value;
};
// Sets every key of the section in one replacement of the file, so that a reader or another
// writer never meets some of the values without the others; keys are added in the given order.
void WriteSettingIntegers(std::string_view section, std::initializer_list<SettingValue> values,
                          const std::string& fileName = {});
void WriteSettingInteger(std::string_view section, std::string_view key, std::int32_t value,
                         const std::string& fileName = {});

// The settings file that belongs to a program stored at programPath: the extension (from the last "."
// of the file name on) becomes ".INI", and a file name without a "." gets ".INI" appended.
std::string SettingsFilePathFor(std::string_view programPath);

// Where the window keeps its choices. A settings file that already exists beside the program marks
// a portable copy and is used as it stands; everyone else gets a file of their own under
// $XDG_CONFIG_HOME (or ~/.config when that is unset, empty or relative), since an installed program's folder
// is not the user's to write. The environment values are passed in (null for unset) so the rule
// can be checked without touching the real environment.
std::string ChoicesFilePathFor(std::string_view programPath, const char* configHome, const char* home);
std::string ChoicesFilePath();

// Creates the folders above a choices file that are missing, readable by the user alone. Returns
// false when they cannot be made; the caller's write then fails silently as any other.
bool PrepareChoicesFolder(const std::string& choicesFile);

}  // namespace veilscript
