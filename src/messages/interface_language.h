#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "messages/messages.h"

namespace veilscript {

// The program's arguments (without the program name), kept for IsSwedishInterface.
void SetInterfaceArguments(std::vector<std::string> arguments);

// First whole, case-insensitive /SWEDISH or /ENGLISH argument wins; else locale 1053 means Swedish.
bool IsSwedishInterface(const std::vector<std::string>& arguments, std::uint32_t localeId);
bool IsSwedishInterface();

// Texts are UTF-8.
std::string_view PickText(std::string_view swedish, std::string_view english);

// The catalog's column for the interface language, and a message from it.
const MessageLanguage& InterfaceMessages();
std::string UserText(MessageId id, std::initializer_list<MessageArgument> arguments = {});

}  // namespace veilscript
