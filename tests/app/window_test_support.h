#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>
#include <memory>
#include <string>

#include "app/main_window.h"
#include "app/window_services.h"

namespace veilscript::testing {

// A password whose strength the status line leaves unsaid once its box has lost the focus (a weak
// one stays in the line, amber), for tests of what else the line says.
inline const QString kStrongPassword = QStringLiteral("Vq8#rT2m-Lx");

struct RecordedMessage {
    MessageKind kind;
    QString caption;
    QString text;
};

// Catches what would have been modal message boxes for as long as it lives.
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    const QVector<RecordedMessage>& messages() const { return messages_; }
    void clear() { messages_.clear(); }

private:
    QVector<RecordedMessage> messages_;
};

// A main window started as the program starts it, with the given arguments, its settings file
// in a fresh temporary folder.
class WindowUnderTest {
public:
    explicit WindowUnderTest(const QStringList& arguments, const QString& settingsFile = {});
    ~WindowUnderTest();

    TfrmMain& window() { return *window_; }
    QString settingsFile() const { return settingsFile_; }
    // Destroys the window now, which saves its choices.
    void close();

    QPlainTextEdit& txtText() { return child<QPlainTextEdit>("txtText"); }
    QLineEdit& txtPassword() { return child<QLineEdit>("txtPassword"); }
    QComboBox& cbEncoding() { return child<QComboBox>("cbEncoding"); }
    QComboBox& cbEncryption() { return child<QComboBox>("cbEncryption"); }
    QLabel& lblStatus() { return child<QLabel>("lblStatus"); }
    QLabel& lblPassword() { return child<QLabel>("lblPassword"); }
    QPushButton& btnEncodeEncrypt() { return child<QPushButton>("btnEncodeEncrypt"); }
    QPushButton& btnDecodeDecrypt() { return child<QPushButton>("btnDecodeDecrypt"); }

    void typePassword(const QString& password);
    void clickEncode();
    void clickDecode();
    // What a paste or a type-in would leave in the text box.
    void pasteText(const QString& text);

    template <typename Widget>
    Widget& child(const char* name) {
        auto* widget = window_->findChild<Widget*>(QString::fromLatin1(name));
        if (widget == nullptr) {
            qFatal("no control named %s", name);
        }
        return *widget;
    }

private:
    std::unique_ptr<QTemporaryDir> folder_;
    QString settingsFile_;
    std::unique_ptr<TfrmMain> window_;
};

QString FromBytes(const std::string& bytes);

}  // namespace veilscript::testing
