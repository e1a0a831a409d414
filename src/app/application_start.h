#pragma once

#include <QString>
#include <QStringList>

namespace veilscript {

// Everything the program does before it builds its window: the arguments that decide the
// interface language, the built-in (Swedish) application title, the desktop id and the display
// probe for the entropy snapshot.
void StartApplication(const QStringList& arguments);

// The application title doubles as the window caption and the taskbar title.
void SetApplicationTitle(const QString& title);

}  // namespace veilscript
