#pragma once

namespace veilscript {

// Where the window keeps the two list positions in its settings file; the page keeps them in the
// browser under "veilscript.<section>.<key>" (web/bridge/core_facts_tool.cpp). Each is an integer,
// read with ParseSettingInteger's rules.
inline constexpr char kSettingsSection[] = "Main";
inline constexpr char kEncodingKey[] = "Encoding";
inline constexpr char kEncryptionKey[] = "Encryption";

}  // namespace veilscript
