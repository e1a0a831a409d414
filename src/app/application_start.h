#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace veilscript {

// The language switches among the arguments, the command-line tool's spelling (--swedish,
// --english) turned into the window's (/SWEDISH, /ENGLISH) in place, so the first one still wins.
std::vector<std::string> InterfaceSwitches(const std::vector<std::string>& arguments);

// The answer to --help or -h: the switches, where the choices are kept, and --version.
std::string UsageText();

// Everything the program does before it builds its window: the arguments that decide the
// interface language, the built-in (Swedish) application title, the desktop id and the display
// probe for the entropy snapshot.
void StartApplication(const QStringList& arguments);

// The application title doubles as the window caption and the taskbar title.
void SetApplicationTitle(const QString& title);

}  // namespace veilscript
