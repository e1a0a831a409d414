/*
 * Runs the real main window for tests and keeps its message boxes from blocking them. While a
 * recorder lives, each message goes into its list; the window helper settles on a settings file,
 * starts the application and only then builds the window, whose controls the remaining methods
 * drive.
 */
#include "window_test_support.h"

#include <QTest>

#include "app/application_start.h"

namespace veilscript::testing {

MessageRecorder::MessageRecorder() {
    SetMessageBoxSink([this](QWidget*, MessageKind kind, const QString& caption, const QString& text) {
        messages_.push_back({kind, caption, text});
    });
}

MessageRecorder::~MessageRecorder() { SetMessageBoxSink({}); }

WindowUnderTest::WindowUnderTest(const QStringList& arguments, const QString& settingsFile) {
    if (settingsFile.isEmpty()) {
        folder_ = std::make_unique<QTemporaryDir>();
        settingsFile_ = folder_->filePath(QStringLiteral("Veilscript.INI"));
    } else {
        settingsFile_ = settingsFile;
    }
    StartApplication(arguments);
    window_ = std::make_unique<TfrmMain>(settingsFile_);
    window_->show();
}

WindowUnderTest::~WindowUnderTest() = default;

// The temporary folder outlives the window, so the saved settings can still be read; window() and
// the controls must not be used afterwards.
void WindowUnderTest::close() { window_.reset(); }

void WindowUnderTest::typePassword(const QString& password) {
    // Typed as one insertion: key clicks cannot carry letters beyond ASCII.
    txtPassword().clear();
    txtPassword().insert(password);
}

void WindowUnderTest::clickEncode() { QTest::mouseClick(&btnEncodeEncrypt(), Qt::LeftButton); }

void WindowUnderTest::clickDecode() { QTest::mouseClick(&btnDecodeDecrypt(), Qt::LeftButton); }

void WindowUnderTest::pasteText(const QString& text) {
    txtText().clear();
    txtText().insertPlainText(text);
}

QString FromBytes(const std::string& bytes) {
    QString text;
    for (const char byte : bytes) {
        // Without the unsigned step, byte 0xE5 could sign-extend to U+FFE5 instead of U+00E5.
        text += QChar(static_cast<char16_t>(static_cast<unsigned char>(byte)));
    }
    return text;
}

}  // namespace veilscript::testing
