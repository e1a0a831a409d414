#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/command_transforms.h"
#include "strength/strength_verdict.h"

class QAction;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPainter;
class QPlainTextEdit;
class QPushButton;

namespace veilscript {

class CommandButton;
class FaithfulText;
class TextBoxEdit;
struct CharacterPlace;

// Built-in application title; FormCreate replaces it on an English interface.

// Client-area size in device-independent pixels, below the menu bar.
inline constexpr int kClientWidth = 265;
inline constexpr int kClientHeight = 377;

// The rows between the control groups where the form draws its grooves.
inline constexpr std::array<int, 4> kEtchedLineRows{144, 200, 272, 312};

class TfrmMain : public QMainWindow {
    Q_OBJECT

public:
    // settingsFile: the settings file to restore from and save to; empty means the user's own
    // (or the one beside a portable copy).
    explicit TfrmMain(QString settingsFile = {}, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Text of txtText as the commands see it: UTF-16 with CR LF line breaks.
    std::u16string windowText() const;
    void setWindowText(std::u16string text);

    // Runs just before every transform; lets a test make a transform fail midway.
    void setBeforeTransform(std::function<void()> hook) { beforeTransform_ = std::move(hook); }

    QWidget* form() const { return form_; }

    // Event handlers.
    void FormCreate();
    void FormDestroy();
    void FormPaint(QPainter& painter);
    void txtPasswordChange();
    void cbEncryptionChange();
    void txtTextKeyDown(const QKeyEvent& event);
    void btnEncodeEncryptClick();
    void btnDecodeDecryptClick();
    void mnuMainFileQuitClick();
    void mnuMainHelpAboutClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Command { Encode, Decode };

    void createControls();
    // A window larger than designed gives the room to the text box; the controls below it keep
    // their sizes and move down with its lower edge.
    void followFormSize();
    QRect belowText(const QRect& designed) const;
    void createMenu();
    void applyEnglishTexts();
    void restoreChoices();
    void saveChoices() const;
    std::string choicesFile() const;

    void runCommand(Command command);
    void runCheckedCommand(Command command);
    void showMemoryBox();
    // The box's text as the command reads it when it holds characters above U+00FF: composed
    // (a text to encode), or without the characters a code ignores (a code); nothing after a
    // refusal, which it shows.
    std::optional<std::string> readBeyondLatin1(Command command);
    void refuseNonAnsiPassword(const CharacterPlace& place);
    void refuseIllegalChars(std::string_view text);
    void refuseIllegalChars(std::u16string_view text);
    void toggleCommandControls();
    void unlockAfterCommand();
    // text: the box's text, kept for Undo unless the read changed it (asInBox false); cleaned:
    // the code without the blanks and breaks mail put in, when there were any, freed as soon as
    // the transform is done.
    bool transformText(Command command, std::shared_ptr<const std::string> text, std::string cleaned,
                       std::u16string_view password, bool asInBox);
    void runKeyStep(std::u16string_view password, CommandKeys& keys);
    void setStatus(const QString& text);
    // The line's text, which a screen reader reads as the line's name and is told of when it
    // changes; spoken: the text is a warning the user must not miss, and is spoken at once.
    void setStatusText(const QString& text, bool spoken);
    void showStatus(const QString& text);
    // The status line outside a key step: the Blowfish warning while it applies, and the
    // password's strength while the password box has the focus or, for a weak one, always.
    // passwordChanged: the password was put in while its box has no focus. spoken: a screen
    // reader is told the line at once (not when it comes back to what was heard already).
    void showSelectionNotice(bool passwordChanged = false, bool spoken = true);
    // The password's strength for the chosen method; none without a password, or for one the
    // commands would refuse. Never the password itself.
    std::optional<StrengthVerdict> passwordVerdict() const;
    // Dark on amber, in the band the Blowfish warning takes.
    void showWarning(const QString& text, bool spoken = true);
    // The same band in the theme's colours, for the strength of a password that is not weak.
    void showNote(const QString& text, bool spoken = true);
    // Has a screen reader speak the message now, whatever has the focus.
    void speak(const QString& message);
    void tellListChoice(QComboBox& list);
    void sendSpoken();
    void showNotWholeNotice();
    // Back to the selection's notice once what a command's notice spoke of has changed.
    void endCommandNotice();
    bool blowfishWithPassword() const;
    void applyAccessibleNames();
    // The text box's own keys pressed while a command button has the focus.
    bool forwardTextBoxKey(QEvent* event);

    QString settingsFile_;
    // How much larger than designed the form is.
    QSize growth_{0, 0};
    std::function<void()> beforeTransform_;
    FaithfulText* textContent_ = nullptr;
    // The status line holds a notice about the text the last command left.
    bool commandNotice_ = false;
    // The last command's transform wrote a whole new text into the box.
    bool wroteWholeText_ = false;

    QWidget* form_ = nullptr;
    QLabel* lblText = nullptr;
    TextBoxEdit* txtText = nullptr;
    QLabel* lblPassword = nullptr;
    QLineEdit* txtPassword = nullptr;
    QComboBox* cbEncoding = nullptr;
    QComboBox* cbEncryption = nullptr;
    QLabel* lblStatus = nullptr;
    // The status line's notification (see speak).
    QObject* notice_ = nullptr;
    QStringList spokenNext_;
    QLabel* lblEncoding = nullptr;
    QLabel* lblEncryption = nullptr;
    CommandButton* btnEncodeEncrypt = nullptr;
    CommandButton* btnDecodeDecrypt = nullptr;

    QMenu* mnuMainFile = nullptr;
    QAction* mnuMainFileQuit = nullptr;
    QAction* mnuMainFileSuggestPassphrase = nullptr;
    QMenu* mnuMainHelp = nullptr;
    QAction* mnuMainHelpAbout = nullptr;
};

}  // namespace veilscript
