#pragma once

#include <QAccessible>
#include <QString>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "messages/messages.h"

class QWidget;

namespace veilscript {

// A catalog message in Qt's string type, for texts that go straight into widgets: in the
// interface language, or in the given one.
QString QText(MessageId id, std::initializer_list<MessageArgument> arguments = {});
QString QText(const MessageLanguage& language, MessageId id,
              std::initializer_list<MessageArgument> arguments = {});

// A text the core worded (UTF-8) in Qt's string type.
inline QString Utf8(const std::string& text) { return QString::fromStdString(text); }

enum class MessageKind { Error, Information };

// Where message boxes go. The default shows a modal box; tests install a recorder so that no
// modal loop blocks them. An empty sink restores the default.
using MessageBoxSink =
    std::function<void(QWidget* owner, MessageKind kind, const QString& caption, const QString& text)>;
void SetMessageBoxSink(MessageBoxSink sink);

void ShowErrorBox(QWidget* owner, const QString& message);
void ShowInfoBox(QWidget* owner, const QString& message, const QString& caption);

// Tells assistive technology, a screen reader, of a change to an object. The toolkit passes such
// news on only while a reader is attached; tests install a listener that hears every event the
// program sends, as it leaves (see InstallAccessibilityGate). An empty listener removes it.
using AccessibilityListener = std::function<void(QAccessibleEvent& event)>;
void SetAccessibilityListener(AccessibilityListener listener);
void NotifyAccessibilityListener(QAccessibleEvent& event);
void Announce(QObject* object, QAccessible::Event change);

// Lets queued repaints and input run, so a locked window is drawn before long work starts.
void ProcessPendingMessages();

void ShowBusyCursor();
void ShowDefaultCursor();

// Hands the entropy snapshot what only a window can see: the screen and the cursor.
void InstallDisplayProbe();

}  // namespace veilscript
