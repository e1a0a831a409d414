#pragma once

#include <QDialog>
#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;

namespace veilscript {

// A suggested passphrase in a box with Use (into the password box), Copy, New and Close. Nothing
// of it is kept: the box forgets it when it closes.
class PassphraseDialog : public QDialog {
    Q_OBJECT

public:
    PassphraseDialog(std::function<int()> methodItem, std::function<void(const QString&)> use,
                     QWidget* parent = nullptr);
    ~PassphraseDialog() override;

    QString passphrase() const;

private:
    void suggest();
    void forget();

    std::function<int()> methodItem_;
    QLineEdit* phrase_ = nullptr;
    QLabel* strength_ = nullptr;
};

// "Suggest a passphrase..." in the File menu, before the given action. methodItem tells the
// method the code will be written with, for the strength; use takes the chosen passphrase.
QAction* AddSuggestPassphraseAction(QMenu& fileMenu, QAction* before, QWidget& window,
                                    std::function<int()> methodItem, std::function<void(const QString&)> use);

}  // namespace veilscript
