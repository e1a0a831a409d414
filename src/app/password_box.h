#pragma once

#include <QLineEdit>

class QAccessibleInterface;

namespace veilscript {

// The password box: typed characters show as asterisks, and assistive technology learns of it
// what a careful toolkit tells of a password field: its role, its name and its length, as
// bullets, never a character. Qt's own line edit masks only its text query; its text events
// carry every character typed, deleted or replaced to any program on the session's bus.
class PasswordBox : public QLineEdit {
    Q_OBJECT

public:
    explicit PasswordBox(QWidget* parent = nullptr);
};

// The interface assistive technology gets for a password box (nullptr for anything else), for
// the window's accessibility factory.
QAccessibleInterface* PasswordBoxAccessibleFor(const QString& className, QObject* object);

// Every accessibility event of the program passes here before it reaches the platform (or the
// handler a test installed first): the text events of a line edit in a password mode go on with
// bullets in place of its characters. Installed once.
void InstallAccessibilityGate();

}  // namespace veilscript
