// The window as a desktop user meets it: the Blowfish warning, codes pasted from mail, the
// keyboard, screen readers and the language switches of the command-line tool.
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <string>
#include <vector>

#include "codec/text_codec.h"
#include "window_test_support.h"

using namespace veilscript;
using namespace veilscript::testing;

namespace {

const QString kWarningSwedish =
    QStringLiteral("Varning: Blowfish-koder kan läsas utan lösenordet. Välj AES för att skydda texten.");
const QString kWarningEnglish = QStringLiteral(
    "Warning: Blowfish codes can be read without the password. Choose AES to protect the text.");

constexpr int kAes128 = 0;
constexpr int kAes256 = 1;
constexpr int kBlowfish128 = 2;
constexpr int kBlowfish384 = 4;

std::u16string CopyOfEverything(QPlainTextEdit& box) {
    box.selectAll();
    box.copy();
    return QApplication::clipboard()->text().toStdU16String();
}

bool IsSwedish(const QString& language) { return language == QStringLiteral("swedish"); }

QStringList SwitchFor(const QString& language) {
    return {IsSwedish(language) ? QStringLiteral("/SWEDISH") : QStringLiteral("/ENGLISH")};
}

void AddLanguageRows() {
    QTest::addColumn<QString>("language");
    QTest::newRow("swedish") << QStringLiteral("swedish");
    QTest::newRow("english") << QStringLiteral("english");
}

QString AccessibleName(QObject& object) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&object);
    return face == nullptr ? QString() : face->text(QAccessible::Name);
}

// What a screen reader says for a list: on Linux Qt gives a list's current item as its name, and
// the reader names the list by the label that labels it.
QString ListLabel(QObject& list) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&list);
    if (face == nullptr) {
        return {};
    }
    const auto labels = face->relations(QAccessible::Label);
    return labels.size() == 1 ? labels.front().first->text(QAccessible::Name) : QString();
}

// Breaks a code into lines of the given width, as a mail program wraps a long line.
QString Wrapped(const QString& code, int width, const QString& lineBreak) {
    QString wrapped;
    for (qsizetype start = 0; start < code.size(); start += width) {
        wrapped += code.mid(start, width) + lineBreak;
    }
    return wrapped;
}

// Share of the label's pixels whose colour differs clearly from the form around it.
double ContrastingShare(QWidget& label, const QColor& face) {
    const QImage picture = label.grab().toImage();
    int differing = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            const int distance = std::abs(pixel.red() - face.red()) + std::abs(pixel.green() - face.green()) +
                                 std::abs(pixel.blue() - face.blue());
            differing += distance > 60 ? 1 : 0;
        }
    }
    return static_cast<double>(differing) / (picture.width() * picture.height());
}

// What a screen reader is told, while a test listens.
struct HeardEvent {
    QObject* object;
    QAccessible::Event type;
    QString name;  // the object's name as the reader would read it then
};

class ScreenReaderListening {
public:
    ScreenReaderListening() {
        SetAccessibilityListener([this](QAccessibleEvent& event) {
            QAccessibleInterface* face = event.accessibleInterface();
            events.append(
                {event.object(), event.type(), face != nullptr ? face->text(QAccessible::Name) : QString()});
        });
    }
    ~ScreenReaderListening() { SetAccessibilityListener({}); }
    ScreenReaderListening(const ScreenReaderListening&) = delete;
    ScreenReaderListening& operator=(const ScreenReaderListening&) = delete;

    QStringList heard(QObject* object, QAccessible::Event type) const {
        QStringList names;
        for (const HeardEvent& event : events) {
            if (event.object == object && event.type == type) {
                names << event.name;
            }
        }
        return names;
    }

    QList<HeardEvent> events;
};

// One press and release of the left button at the given input time, as the platform reports
// them; the second click of a double click arrives as a double-click press.
void ClickAt(QWidget& button, quint64 time, bool secondOfDouble) {
    const QPointF at = QRectF(button.rect()).center();
    const QPointF global = button.mapToGlobal(at);
    QMouseEvent press(secondOfDouble ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, at, global,
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    press.setTimestamp(time);
    QApplication::sendEvent(&button, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    release.setTimestamp(time + 1);
    QApplication::sendEvent(&button, &release);
}

void ReturnAt(QWidget& button, quint64 time) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    press.setTimestamp(time);
    QApplication::sendEvent(&button, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    release.setTimestamp(time + 1);
    QApplication::sendEvent(&button, &release);
}

}  // namespace

class DesktopUseTest : public QObject {
    Q_OBJECT

private slots:
    void blowfishWarningFollowsSelectionAndPassword_data() { AddLanguageRows(); }
    void blowfishWarningFollowsSelectionAndPassword();
    void blowfishWarningIsVisibleAtAGlance_data() { AddLanguageRows(); }
    void blowfishWarningIsVisibleAtAGlance();
    void blowfishWarningReturnsAfterEachEncryption_data() { AddLanguageRows(); }
    void blowfishWarningReturnsAfterEachEncryption();
    void aesCommandsLeaveStatusEmpty();
    void pastedCodeWithWhitespaceDecodes_data();
    void pastedCodeWithWhitespaceDecodes();
    void whitespaceAloneIsNothingToDecode();
    void returnAndEnterPressFocusedButton_data();
    void returnAndEnterPressFocusedButton();
    void undoBringsBackWhatACommandReplaced_data();
    void undoBringsBackWhatACommandReplaced();
    void longCodeIsShownInPiecesButCopiedAndReadWhole();
    void copyOffersPlainTextOnly_data();
    void copyOffersPlainTextOnly();
    void pastedLongCodeIsShownInPiecesButReadWhole_data();
    void pastedLongCodeIsShownInPiecesButReadWhole();
    void longCodePastedIntoATextIsShownInPiecesAndReadExactly_data();
    void longCodePastedIntoATextIsShownInPiecesAndReadExactly();
    void memoryRunningOutKeepsTheText_data();
    void memoryRunningOutKeepsTheText();
    void controlsHaveAccessibleNames_data() { AddLanguageRows(); }
    void controlsHaveAccessibleNames();
    void commandLineToolSwitchesChooseLanguage_data();
    void commandLineToolSwitchesChooseLanguage();
    void textBoxKeysWorkFromTheCommandButton_data();
    void textBoxKeysWorkFromTheCommandButton();
    void doubleActivationIsOneCommand_data();
    void doubleActivationIsOneCommand();
    void listsAreNamedNotByTheirItem_data() { AddLanguageRows(); }
    void listsAreNamedNotByTheirItem();
    void statusLineIsSpokenWhenItChanges_data() { AddLanguageRows(); }
    void statusLineIsSpokenWhenItChanges();
    void choicesAndNoticesAreSpoken_data() { AddLanguageRows(); }
    void choicesAndNoticesAreSpoken();
    void pictureIsPastedFromTheCommandButton();
};

void DesktopUseTest::blowfishWarningFollowsSelectionAndPassword() {
    QFETCH(QString, language);
    const QString warning = IsSwedish(language) ? kWarningSwedish : kWarningEnglish;
    WindowUnderTest ui(SwitchFor(language));
    QLabel& status = ui.lblStatus();
    QVERIFY(status.text().isEmpty());

    // Picked while the list is disabled (a remembered choice): nothing until a password is typed.
    ui.cbEncryption().setCurrentIndex(kBlowfish384);
    QVERIFY(status.text().isEmpty());
    ui.typePassword(kStrongPassword);
    QCOMPARE(status.text(), warning);
    ui.txtPassword().end(false);
    QTest::keyClick(&ui.txtPassword(), Qt::Key_Q);
    QCOMPARE(status.text(), warning);
    ui.txtPassword().clear();
    QVERIFY(status.text().isEmpty());

    ui.typePassword(kStrongPassword);
    ui.cbEncryption().setCurrentIndex(kAes128);
    QVERIFY(status.text().isEmpty());
    ui.cbEncryption().setCurrentIndex(kBlowfish128);
    QCOMPARE(status.text(), warning);
    ui.cbEncryption().setCurrentIndex(kAes256);
    QVERIFY(status.text().isEmpty());
    ui.cbEncryption().setCurrentIndex(-1);
    QVERIFY(status.text().isEmpty());
}

void DesktopUseTest::blowfishWarningIsVisibleAtAGlance() {
    QFETCH(QString, language);
    WindowUnderTest ui(SwitchFor(language));
    QLabel& status = ui.lblStatus();
    const QColor face = ui.window().form()->palette().color(QPalette::Window);
    ui.typePassword(kStrongPassword);
    ui.cbEncryption().setCurrentIndex(kBlowfish128);
    // The whole text fits the label: nothing of the warning is cut off.
    QVERIFY2(status.heightForWidth(status.width()) <= status.height(),
             qPrintable(QStringLiteral("needs %1 px, has %2")
                            .arg(status.heightForWidth(status.width()))
                            .arg(status.height())));
    QVERIFY(status.geometry().top() > 272 && status.geometry().bottom() < 312);  // between the grooves
    QVERIFY(ContrastingShare(status, face) > 0.5);
    // On a dark theme as well.
    QPalette dark = ui.window().form()->palette();
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    ui.window().form()->setPalette(dark);
    QVERIFY(ContrastingShare(status, dark.color(QPalette::Window)) > 0.5);

    ui.cbEncryption().setCurrentIndex(kAes256);
    QCOMPARE(status.geometry(), QRect(24, 280, 216, 24));  // the status line's own place again
    QVERIFY(ContrastingShare(status, dark.color(QPalette::Window)) < 0.05);
}

void DesktopUseTest::blowfishWarningReturnsAfterEachEncryption() {
    QFETCH(QString, language);
    const QString warning = IsSwedish(language) ? kWarningSwedish : kWarningEnglish;
    const QString keyStep =
        IsSwedish(language) ? QStringLiteral("Skapar nyckel...") : QStringLiteral("Creating key...");
    WindowUnderTest ui(SwitchFor(language));
    MessageRecorder recorder;
    ui.typePassword(QStringLiteral("pw"));
    ui.cbEncryption().setCurrentIndex(kBlowfish128);

    QStringList seenDuringCommand;
    ui.window().setBeforeTransform([&] { seenDuringCommand << ui.lblStatus().text(); });
    for (int run = 0; run < 2; ++run) {
        ui.pasteText(QStringLiteral("secret"));
        ui.clickEncode();
        QCOMPARE(ui.lblStatus().text(), warning);
        QVERIFY(ui.txtText().toPlainText() != QStringLiteral("secret"));
    }
    // Decrypting writes nothing of its own: the line keeps what the selection shows.
    ui.clickDecode();
    QCOMPARE(ui.txtText().toPlainText(), QStringLiteral("secret"));
    QCOMPARE(ui.lblStatus().text(), warning);
    QVERIFY(recorder.messages().isEmpty());
    QCOMPARE(seenDuringCommand.size(), 3);
    QVERIFY(!seenDuringCommand.contains(keyStep));  // the key step's text is gone before the transform
}

void DesktopUseTest::aesCommandsLeaveStatusEmpty() {
    WindowUnderTest ui({QStringLiteral("/ENGLISH")});
    ui.typePassword(kStrongPassword);
    ui.cbEncryption().setCurrentIndex(kAes128);
    ui.pasteText(QStringLiteral("secret"));
    ui.clickEncode();
    QVERIFY(ui.lblStatus().text().isEmpty());
    ui.clickDecode();
    QVERIFY(ui.lblStatus().text().isEmpty());
    QCOMPARE(ui.txtText().toPlainText(), QStringLiteral("secret"));
}

void DesktopUseTest::pastedCodeWithWhitespaceDecodes_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<int>("lineWidth");
    QTest::addColumn<QString>("lineBreak");
    QTest::addColumn<QString>("around");
    QTest::newRow("plain, trailing LF") << QString() << 1 << 100000 << "\n"
                                        << "";
    QTest::newRow("plain, trailing CR LF") << QString() << 0 << 100000 << "\r\n"
                                           << "";
    QTest::newRow("plain, wrapped at 76") << QString() << 2 << 76 << "\n"
                                          << "";
    QTest::newRow("plain, wrapped, tabs and blanks around") << QString() << 1 << 20 << "\r\n"
                                                            << " \t ";
    QTest::newRow("AES, wrapped by a mail program") << "pw" << 1 << 72 << "\r\n"
                                                    << "";
    QTest::newRow("AES, pasted with a blank in front") << "pw" << 0 << 100000 << "\n"
                                                       << "  ";
    QTest::newRow("AES, no-break spaces of an HTML mail")
        << "pw" << 1 << 16 << QStringLiteral("\u00a0") << QStringLiteral("\u00a0");
}

void DesktopUseTest::pastedCodeWithWhitespaceDecodes() {
    QFETCH(QString, password);
    QFETCH(int, encoding);
    QFETCH(int, lineWidth);
    QFETCH(QString, lineBreak);
    QFETCH(QString, around);
    const QString plain = QStringLiteral("Two lines\nof text, with blanks.");
    WindowUnderTest ui({QStringLiteral("/ENGLISH")});
    MessageRecorder recorder;
    ui.typePassword(password);
    ui.cbEncryption().setCurrentIndex(kAes256);
    ui.cbEncoding().setCurrentIndex(encoding);
    ui.pasteText(plain);
    ui.clickEncode();
    const QString code = ui.txtText().toPlainText();

    ui.pasteText(around + Wrapped(code, lineWidth, lineBreak) + around);
    ui.clickDecode();
    QVERIFY(recorder.messages().isEmpty());
    QVERIFY(ui.window().windowText() == u"Two lines\r\nof text, with blanks.");
}

void DesktopUseTest::whitespaceAloneIsNothingToDecode() {
    WindowUnderTest ui({QStringLiteral("/ENGLISH")});
    MessageRecorder recorder;
    ui.pasteText(QStringLiteral(" \r\n\t\n"));
    ui.clickDecode();
    QVERIFY(recorder.messages().isEmpty());
    QCOMPARE(ui.txtText().toPlainText(), QStringLiteral(" \n\t\n"));
}

void DesktopUseTest::returnAndEnterPressFocusedButton_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("withPassword");
    for (const char* language : {"swedish", "english"}) {
        for (const auto& [keyName, key] :
             {std::pair{"Return", Qt::Key_Return}, std::pair{"Enter", Qt::Key_Enter}}) {
            for (const bool withPassword : {false, true}) {
                QTest::addRow("%s, %s, %s", language, keyName, withPassword ? "password" : "no password")
                    << QString::fromLatin1(language) << static_cast<int>(key) << withPassword;
            }
        }
    }
}

void DesktopUseTest::returnAndEnterPressFocusedButton() {
    QFETCH(QString, language);
    QFETCH(int, key);
    QFETCH(bool, withPassword);
    WindowUnderTest ui(SwitchFor(language));
    MessageRecorder recorder;
    ui.typePassword(withPassword ? QStringLiteral("pw") : QString());
    ui.pasteText(QStringLiteral("AB"));
    QWidget* window = &ui.window();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));

    ui.btnEncodeEncrypt().setFocus();
    QTest::keyClick(&ui.btnEncodeEncrypt(), static_cast<Qt::Key>(key));
    const QString code = ui.txtText().toPlainText();
    QVERIFY(code != QStringLiteral("AB"));
    if (!withPassword) {
        QCOMPARE(code, QStringLiteral("LHLJ"));
    }
    ui.btnDecodeDecrypt().setFocus();
    QTest::keyClick(&ui.btnDecodeDecrypt(), static_cast<Qt::Key>(key));
    QCOMPARE(ui.txtText().toPlainText(), QStringLiteral("AB"));
    QVERIFY(recorder.messages().isEmpty());
}

void DesktopUseTest::undoBringsBackWhatACommandReplaced_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("decode");
    QTest::newRow("encode") << QString() << false;
    QTest::newRow("decode") << QString() << true;
    QTest::newRow("encrypt") << QStringLiteral("pw") << false;
    QTest::newRow("decrypt with a wrong password") << QStringLiteral("wrong") << true;
}

void DesktopUseTest::undoBringsBackWhatACommandReplaced() {
    QFETCH(QString, password);
    QFETCH(bool, decode);
    WindowUnderTest ui({QStringLiteral("/ENGLISH")});
    // A code of "the pasted code", made with the password "pw" and AES 256.
    QString pasted = QStringLiteral("the pasted code");
    if (decode) {
        ui.typePassword(password.isEmpty() ? QString() : QStringLiteral("pw"));
        ui.pasteText(pasted);
        ui.clickEncode();
        pasted = ui.txtText().toPlainText();
    }
    ui.typePassword(password);
    ui.pasteText(pasted + QStringLiteral("\n"));
    decode ? ui.clickDecode() : ui.clickEncode();
    QVERIFY(ui.txtText().toPlainText() != pasted + QStringLiteral("\n"));
    QVERIFY(ui.txtText().document()->isUndoAvailable());

    ui.txtText().setFocus();
    QTest::keyClick(&ui.txtText(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(ui.txtText().toPlainText(), pasted + QStringLiteral("\n"));
    QVERIFY(ui.window().windowText() == (pasted + QStringLiteral("\r\n")).toStdU16String());
}

void DesktopUseTest::copyOffersPlainTextOnly_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("copied");
    QTest::newRow("part of two lines") << "first line\nsecond line" << 6 << 17 << "line\nsecond";
    QTest::newRow("the whole text") << "first line\nsecond line" << 0 << 22 << "first line\nsecond line";
    QTest::newRow("a decoded text with a lone CR") << "a\rb" << 0 << 3 << "a\rb";
}

// The box holds plain text, and a copy offers nothing else: the toolkit's HTML, Markdown and
// office renderings of a text of megabytes kept the window busy for seconds.
void DesktopUseTest::copyOffersPlainTextOnly() {
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, copied);
    WindowUnderTest ui({QStringLiteral("/ENGLISH")});
    if (text.contains(QLatin1Char('\r'))) {
        ui.window().setWindowText(text.toStdU16String());  // as a decode leaves it
    } else {
        ui.pasteText(text);
    }
    QTextCursor cursor = ui.txtText().textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    ui.txtText().setTextCursor(cursor);
    ui.txtText().copy();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    QVERIFY(data != nullptr);
    QCOMPARE(data->formats(), QStringList{QStringLiteral("text/plain")});
    QCOMPARE(data->text(), copied);
}

// A code of megabytes is laid out paragraph by paragraph; the paragraphs must never become part
// of the code, whether it is read by a command, copied, or edited by hand.
void DesktopUseTest::longCodeIsShownInPiecesButCopiedAndReadWhole() {
    WindowUnderTest ui({QStringLiteral("/ENGLISH")});
    MessageRecorder recorder;
    QString plain;
    for (int i = 0; plain.size() < 6000; ++i) {
        plain += QStringLiteral("line %1 of a long text\n").arg(i);
    }
    ui.cbEncoding().setCurrentIndex(0);
    ui.pasteText(plain);
    ui.clickEncode();
    const std::u16string code = ui.window().windowText();
    QCOMPARE(code.size(), 2 * (plain.size() + plain.count(QLatin1Char('\n'))));  // LF became CR LF
    QCOMPARE(code.find_first_not_of(u"0123456789ABCDEF"), std::u16string::npos);
    // Made a piece at a time as the box takes it, the code is still the codec's, symbol for symbol.
    QString withCrLf = plain;
    withCrLf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    QCOMPARE(QString::fromStdU16String(code), QString::fromLatin1(withCrLf.toLatin1().toHex().toUpper()));
    QVERIFY(ui.txtText().blockCount() > 1);  // shown in pieces
    // Each piece but the last fills its lines, so the box looks as if the one line had wrapped.
    QCoreApplication::processEvents();
    for (QTextBlock piece = ui.txtText().document()->firstBlock(); piece.next().isValid();
         piece = piece.next()) {
        ui.txtText().document()->documentLayout()->blockBoundingRect(piece);  // lays the piece out
        const QTextLayout* layout = piece.layout();
        QVERIFY(layout != nullptr && layout->lineCount() > 1);
        const int width = layout->lineAt(0).textLength();
        for (int line = 1; line < layout->lineCount(); ++line) {
            QCOMPARE(layout->lineAt(line).textLength(), width);
        }
    }

    ui.txtText().selectAll();
    ui.txtText().copy();
    QVERIFY(QApplication::clipboard()->text().toStdU16String() == code);

    // An edit by hand: the box is read from the document again, still without the pieces' breaks.
    ui.txtText().moveCursor(QTextCursor::End);
    QTest::keyClicks(&ui.txtText(), QStringLiteral("0A"));
    QVERIFY(ui.window().windowText() == code + u"0A");
    ui.clickDecode();
    QVERIFY(recorder.messages().isEmpty());
    QString expected = plain;
    expected.replace(QStringLiteral("\n"), QStringLiteral("\r\n")) += QLatin1Char('\n');  // 0A is a lone LF
    QVERIFY(ui.window().windowText() == expected.toStdU16String());
}

void DesktopUseTest::pastedLongCodeIsShownInPiecesButReadWhole_data() {
    QTest::addColumn<QString>("before");  // the box's text before the paste
    QTest::addColumn<bool>("selectAll");  // the paste replaces everything
    QTest::addColumn<bool>("inPieces");
    QTest::addColumn<QString>("after");      // what follows the code on the clipboard
    QTest::addColumn<QString>("afterRead");  // and how the box reads it
    QTest::newRow("into the empty box") << QString() << false << true << QString() << QString();
    QTest::newRow("over everything") << QStringLiteral("old\ntext") << true << true << QString() << QString();
    QTest::newRow("after a text") << QStringLiteral("old\ntext") << false << true << QString() << QString();
    QTest::newRow("from a mail, LF after it")
        << QString() << false << true << QStringLiteral("\n") << QStringLiteral("\r\n");
    QTest::newRow("over everything, CR LF after it")
        << QStringLiteral("old\ntext") << true << true << QStringLiteral("\r\n") << QStringLiteral("\r\n");
    QTest::newRow("breaks of every kind after it")
        << QString() << false << true << QStringLiteral("\r\n\n\r\r") << QStringLiteral("\r\n\r\n\r\n\r\n");
}

// A code of megabytes pasted in place of everything or after a text is laid out in pieces, as a
// command lays out its code; what is read, copied, decoded and undone is still exactly what was
// pasted.
void DesktopUseTest::pastedLongCodeIsShownInPiecesButReadWhole() {
    QFETCH(QString, before);
    QFETCH(bool, selectAll);
    QFETCH(bool, inPieces);
    QFETCH(QString, after);
    QFETCH(QString, afterRead);
    WindowUnderTest ui({QStringLiteral("/ENGLISH")});
    MessageRecorder recorder;
    ui.cbEncoding().setCurrentIndex(0);
    QString plain;
    for (int i = 0; plain.size() < 6000; ++i) {
        plain += QStringLiteral("line %1 of a long text\r\n").arg(i);
    }
    const QString code = QString::fromLatin1(plain.toLatin1().toHex().toUpper());
    ui.pasteText(before);
    const std::u16string old = ui.window().windowText();
    selectAll ? ui.txtText().selectAll() : ui.txtText().moveCursor(QTextCursor::End);
    QApplication::clipboard()->setText(code + after);
    ui.txtText().paste();

    const std::u16string expected =
        (selectAll ? std::u16string() : old) + (code + afterRead).toStdU16String();
    QVERIFY(ui.window().windowText() == expected);
    int longestParagraph = 0;
    for (QTextBlock block = ui.txtText().document()->begin(); block.isValid(); block = block.next()) {
        longestParagraph = std::max(longestParagraph, block.length() - 1);
    }
    QCOMPARE(longestParagraph < code.size(), inPieces);
    // A whole copy of a text with a code in pieces gives it as the box reads it, line breaks and all.
    QCOMPARE(QString::fromStdU16String(CopyOfEverything(ui.txtText())), QString::fromStdU16String(expected));
    ui.txtText().setFocus();
    QTest::keySequence(&ui.txtText(), QKeySequence::Undo);
    QVERIFY(ui.window().windowText() == old);
    QTest::keySequence(&ui.txtText(), QKeySequence::Redo);
    QVERIFY(ui.window().windowText() == expected);
    // Where the box holds nothing but the code, it decodes.
    if (selectAll || before.isEmpty()) {
        ui.clickDecode();
        QCOMPARE(QString::fromStdU16String(ui.window().windowText()), plain);
        QTest::keySequence(&ui.txtText(), QKeySequence::Undo);
        QVERIFY(ui.window().windowText() == expected);
    }
    QVERIFY(recorder.messages().isEmpty());
}

void DesktopUseTest::longCodePastedIntoATextIsShownInPiecesAndReadExactly_data() {
    QTest::addColumn<int>("at");          // where in "old\ntext" the paste goes
    QTest::addColumn<QString>("around");  // "|" stands for the code on the clipboard
    QTest::addColumn<QString>("aroundRead");
    QTest::newRow("in a line") << 2 << "|"
                               << "|";
    QTest::newRow("at the start of a line") << 4 << "|"
                                            << "|";
    QTest::newRow("at the start") << 0 << "|"
                                  << "|";
    QTest::newRow("in a line, with lines of its own") << 2 << "\nmy code:\r\n|\n\n"
                                                      << "\r\nmy code:\r\n|\r\n\r\n";
    QTest::newRow("two codes and a lone CR") << 3 << "|\r|"
                                             << "|\r\n|";
}

// A code of megabytes pasted into the middle of a text is laid out in pieces as well; the text
// read, copied, encoded, undone and edited afterwards is the old text with the paste at its place.
void DesktopUseTest::longCodePastedIntoATextIsShownInPiecesAndReadExactly() {
    QFETCH(int, at);
    QFETCH(QString, around);
    QFETCH(QString, aroundRead);
    WindowUnderTest ui({QStringLiteral("/ENGLISH")});
    MessageRecorder recorder;
    QString code;
    for (int i = 0; code.size() < 20000; ++i) {
        code += QString::number(i * 7919, 16).toUpper();
    }
    const QString old = QStringLiteral("old\r\ntext");
    ui.pasteText(QStringLiteral("old\ntext"));
    QTextCursor cursor(ui.txtText().document());
    cursor.setPosition(at);
    ui.txtText().setTextCursor(cursor);
    QApplication::clipboard()->setText(QString(around).replace(QLatin1Char('|'), code));
    ui.txtText().paste();

    const int place = at < 4 ? at : at + 1;  // the document's one break is CR LF in the text
    const QString expected = QString(old).insert(place, QString(aroundRead).replace(QLatin1Char('|'), code));
    QCOMPARE(QString::fromStdU16String(ui.window().windowText()), expected);
    int longestParagraph = 0;
    for (QTextBlock block = ui.txtText().document()->begin(); block.isValid(); block = block.next()) {
        longestParagraph = std::max(longestParagraph, block.length() - 1);
    }
    QVERIFY(longestParagraph < code.size() / 2);
    QCOMPARE(QString::fromStdU16String(CopyOfEverything(ui.txtText())), expected);
    ui.txtText().setFocus();
    QTest::keySequence(&ui.txtText(), QKeySequence::Undo);
    QCOMPARE(QString::fromStdU16String(ui.window().windowText()), old);
    QTest::keySequence(&ui.txtText(), QKeySequence::Redo);
    QCOMPARE(QString::fromStdU16String(ui.window().windowText()), expected);

    // An Enter typed in the middle of the pasted code is a break of the text at its place: after
    // the symbols before the cursor, whatever breaks the box shows between them.
    const int position = static_cast<int>(at + around.indexOf(QLatin1Char('|')) + code.size() / 2);
    cursor.setPosition(position);
    ui.txtText().setTextCursor(cursor);
    QTest::keyClick(&ui.txtText(), Qt::Key_Return);
    const QString edited = QString::fromStdU16String(ui.window().windowText());
    QCOMPARE(edited.size(), expected.size() + 2);
    qsizetype typed = 0;
    while (edited[typed] == expected[typed]) {
        ++typed;
    }
    QCOMPARE(edited.mid(typed, 2), QStringLiteral("\r\n"));
    QCOMPARE(QString(edited).remove(typed, 2), expected);
    const auto symbols = [](QString text) {
        return text.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    };
    QCOMPARE(symbols(expected.left(typed)), symbols(ui.txtText().toPlainText().left(position)));
    QVERIFY(ui.txtText().blockCount() > 3);

    ui.cbEncoding().setCurrentIndex(0);
    ui.clickEncode();
    QCOMPARE(QString::fromStdU16String(ui.window().windowText()),
             QString::fromLatin1(edited.toLatin1().toHex().toUpper()));
    QVERIFY(recorder.messages().isEmpty());
}

void DesktopUseTest::memoryRunningOutKeepsTheText_data() {
    QTest::addColumn<bool>("decode");
    QTest::addColumn<QString>("language");
    QTest::newRow("encode") << false << "english";
    QTest::newRow("decode") << true << "swedish";
}

// A cap on the address space, as ulimit -v sets it, just above what the window uses now.
void DesktopUseTest::memoryRunningOutKeepsTheText() {
    QFETCH(bool, decode);
    QFETCH(QString, language);
    WindowUnderTest ui(SwitchFor(language));
    MessageRecorder recorder;
    ui.cbEncoding().setCurrentIndex(0);
    // Six million characters in lines to encode, or a code of twelve million symbols to decode,
    // put there as a command would put it.
    if (decode) {
        ui.window().setWindowText(std::u16string(12'000'000, u'B'));
    } else {
        ui.pasteText(QString(63, QLatin1Char('b')).append(QLatin1Char('\n')).repeated(6'000'000 / 64));
    }
    const std::u16string before = ui.window().windowText();
    QCoreApplication::processEvents();
    malloc_trim(0);  // what the setup freed goes back, so the cap below leaves little to spare

    rlimit original{};
    QVERIFY(getrlimit(RLIMIT_AS, &original) == 0);
    std::size_t used = 0;
    {
        QFile status(QStringLiteral("/proc/self/statm"));
        QVERIFY(status.open(QIODevice::ReadOnly));
        used = status.readAll().split(' ').front().toULongLong() *
               static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    }
    const rlimit capped{used + 48u * 1024 * 1024, original.rlim_max};
    QVERIFY(setrlimit(RLIMIT_AS, &capped) == 0);
    decode ? ui.clickDecode() : ui.clickEncode();
    QVERIFY(setrlimit(RLIMIT_AS, &original) == 0);

    QCOMPARE(recorder.messages().size(), 1);
    QCOMPARE(recorder.messages().front().text,
             IsSwedish(language) ? QStringLiteral("Minnet räckte inte till för att behandla texten.")
                                 : QStringLiteral("There was not enough memory to process the text."));
    QVERIFY(ui.window().windowText() == before);
    // Not blank: the box still shows the text, from its first line on.
    QVERIFY(!ui.txtText().document()->isEmpty());
    QCOMPARE(ui.txtText().document()->firstBlock().text().left(8),
             QString::fromStdU16String(before.substr(0, 8)));
    QVERIFY(ui.txtText().isEnabled() && ui.btnEncodeEncrypt().isEnabled());
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);

    // The box is whole again, not stuck halfway through an edit: a keystroke is an edit of its
    // own that Undo takes back.
    ui.txtText().setFocus();
    ui.txtText().moveCursor(QTextCursor::Start);
    QTest::keyClicks(&ui.txtText(), QStringLiteral("x"));
    QVERIFY(ui.window().windowText() == u"x" + before);
    QTest::keySequence(&ui.txtText(), QKeySequence::Undo);
    QVERIFY(ui.window().windowText() == before);
}

void DesktopUseTest::controlsHaveAccessibleNames() {
    QFETCH(QString, language);
    const bool swedish = IsSwedish(language);
    WindowUnderTest ui(SwitchFor(language));
    QCOMPARE(AccessibleName(ui.txtText()), QStringLiteral("Text"));
    QCOMPARE(AccessibleName(ui.txtPassword()),
             swedish ? QStringLiteral("Lösenord") : QStringLiteral("Password"));
    QCOMPARE(ListLabel(ui.cbEncoding()), swedish ? QStringLiteral("Kodning") : QStringLiteral("Encoding"));
    QCOMPARE(ListLabel(ui.cbEncryption()),
             swedish ? QStringLiteral("Krypteringsmetod") : QStringLiteral("Encryption method"));
    QCOMPARE(ListLabel(ui.txtPassword()),
             swedish ? QStringLiteral("Lösenord:") : QStringLiteral("Password:"));
    QCOMPARE(ListLabel(ui.txtText()), QStringLiteral("Text:"));
    QCOMPARE(AccessibleName(ui.btnEncodeEncrypt()),
             swedish ? QStringLiteral("Koda!") : QStringLiteral("Encode!"));
    QCOMPARE(AccessibleName(ui.btnDecodeDecrypt()),
             swedish ? QStringLiteral("Avkoda!") : QStringLiteral("Decode!"));

    // The labels name their boxes.
    QLabel& lblText = ui.child<QLabel>("lblText");
    QCOMPARE(lblText.buddy(), &ui.txtText());
    QCOMPARE(ui.lblPassword().buddy(), &ui.txtPassword());
    for (QLabel* label : {&lblText, &ui.lblPassword()}) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(label);
        QVERIFY(face != nullptr);
        const auto relations = face->relations(QAccessible::Labelled);
        QCOMPARE(relations.size(), 1);
        QCOMPARE(relations.front().first->object(), label->buddy());
    }
    // Every other name changes with the password like the captions do.
    ui.typePassword(QStringLiteral("pw"));
    QCOMPARE(AccessibleName(ui.btnEncodeEncrypt()),
             swedish ? QStringLiteral("Kryptera!") : QStringLiteral("Encrypt!"));
}

void DesktopUseTest::commandLineToolSwitchesChooseLanguage_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("title");
    QTest::newRow("--swedish") << QStringList{"--swedish"} << QStringLiteral("Gömskrift 3.50");
    QTest::newRow("--english") << QStringList{"--english"} << QStringLiteral("Veilscript 3.50");
    QTest::newRow("--english then /SWEDISH")
        << QStringList{"--english", "/SWEDISH"} << QStringLiteral("Veilscript 3.50");
    QTest::newRow("/swedish then --english")
        << QStringList{"/swedish", "--english"} << QStringLiteral("Gömskrift 3.50");
    QTest::newRow("--swedish then /ENGLISH")
        << QStringList{"--swedish", "/ENGLISH"} << QStringLiteral("Gömskrift 3.50");
}

void DesktopUseTest::commandLineToolSwitchesChooseLanguage() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, title);
    WindowUnderTest ui(arguments);
    QCOMPARE(ui.window().windowTitle(), title);
}

void DesktopUseTest::textBoxKeysWorkFromTheCommandButton_data() {
    QTest::addColumn<bool>("decode");     // the command run last: decode, else encode
    QTest::addColumn<QString>("keys");    // pressed one after the other where the focus is
    QTest::addColumn<QString>("box");     // "plain" or "code": what the box holds afterwards
    QTest::addColumn<QString>("copied");  // "plain" or "code": the clipboard afterwards; "" none
    QTest::addColumn<bool>("selected");   // the whole text is selected afterwards
    QTest::newRow("select all, copy the code") << false << "Ctrl+A Ctrl+C"
                                               << "code"
                                               << "code" << true;
    QTest::newRow("select all, cut the code") << false << "Ctrl+A Ctrl+X"
                                              << ""
                                              << "code" << false;
    QTest::newRow("copy without select all") << false << "Ctrl+C"
                                             << "code"
                                             << "" << false;
    QTest::newRow("undo the encoding") << false << "Ctrl+Z"
                                       << "plain"
                                       << "" << false;
    QTest::newRow("undo and redo the encoding") << false << "Ctrl+Z Ctrl+Shift+Z"
                                                << "code"
                                                << "" << false;
    QTest::newRow("undo the decoding") << true << "Ctrl+Z"
                                       << "code"
                                       << "" << false;
    QTest::newRow("undo, redo, copy the decoding") << true << "Ctrl+Z Ctrl+Shift+Z Ctrl+A Ctrl+C"
                                                   << "plain"
                                                   << "plain" << true;
    QTest::newRow("select all and paste after decrypt") << true << "Ctrl+A Ctrl+V"
                                                        << "before"
                                                        << "" << false;
    QTest::newRow("shift+A is no select all") << false << "Ctrl+Shift+A Ctrl+C"
                                              << "code"
                                              << "" << false;
}

// After a command the focus is on its button, and the keys the user presses next are for the
// text the command wrote; the focus stays on the button all the while.
void DesktopUseTest::textBoxKeysWorkFromTheCommandButton() {
    QFETCH(bool, decode);
    QFETCH(QString, keys);
    QFETCH(QString, box);
    QFETCH(QString, copied);
    QFETCH(bool, selected);
    WindowUnderTest ui({QStringLiteral("/ENGLISH")});
    MessageRecorder recorder;
    const QString plain = QStringLiteral("meet at noon");
    ui.pasteText(plain);
    ui.clickEncode();
    const QString code = ui.txtText().toPlainText();
    if (decode) {
        ui.clickDecode();
    }
    QPushButton& button = decode ? ui.btnDecodeDecrypt() : ui.btnEncodeEncrypt();
    QCOMPARE(ui.window().focusWidget(), &button);
    // What the user copied before the command is still on the clipboard.
    const QString before = QStringLiteral("what was copied before");
    QApplication::clipboard()->setText(before);

    for (const QString& key : keys.split(QLatin1Char(' '))) {
        QTest::keySequence(ui.window().focusWidget(), QKeySequence::fromString(key));
    }
    QCOMPARE(ui.window().focusWidget(), &button);
    const auto named = [&](const QString& which) {
        return which == QStringLiteral("plain")    ? plain
               : which == QStringLiteral("code")   ? code
               : which == QStringLiteral("before") ? before
                                                   : QString();
    };
    QCOMPARE(ui.txtText().toPlainText(), named(box));
    QCOMPARE(QApplication::clipboard()->text(), copied.isEmpty() ? before : named(copied));
    const QTextCursor cursor = ui.txtText().textCursor();
    QCOMPARE(cursor.hasSelection() && cursor.selectionStart() == 0 &&
                 cursor.selectionEnd() == ui.txtText().document()->characterCount() - 1,
             selected);
    QVERIFY(recorder.messages().isEmpty());
}

void DesktopUseTest::doubleActivationIsOneCommand_data() {
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    QTest::addColumn<bool>("decode");
    QTest::addColumn<bool>("keyboard");  // Return twice, else a double click
    QTest::addColumn<int>("gap");        // milliseconds between the two activations
    QTest::addColumn<int>("commands");
    for (const bool decode : {false, true}) {
        const QByteArray command = decode ? "decode" : "encode";
        QTest::newRow(command + ", double click 60 ms") << decode << false << 60 << 1;
        QTest::newRow(command + ", double click 200 ms") << decode << false << 200 << 1;
        QTest::newRow(command + ", double click just within") << decode << false << interval - 1 << 1;
        QTest::newRow(command + ", two clicks just apart") << decode << false << interval << 2;
        QTest::newRow(command + ", two clicks a second apart") << decode << false << 1000 << 2;
        QTest::newRow(command + ", Return twice quickly") << decode << true << 100 << 1;
        QTest::newRow(command + ", Return twice slowly") << decode << true << interval + 100 << 2;
    }
}

// A second activation that comes within the platform's double-click interval of the first is the
// same command: a double click encodes once, and a code is not encoded again by accident.
void DesktopUseTest::doubleActivationIsOneCommand() {
    QFETCH(bool, decode);
    QFETCH(bool, keyboard);
    QFETCH(int, gap);
    QFETCH(int, commands);
    WindowUnderTest ui({QStringLiteral("/ENGLISH")});
    MessageRecorder recorder;
    // Encoded three times over, so that decoding twice still gives a code.
    const std::string plain = "AB";
    std::vector<std::string> encodings{plain};
    for (int i = 0; i < 3; ++i) {
        encodings.push_back(WideToAnsi(AnsiToWide(EncodeToSymbols(encodings.back(), kAlphabetLetters))));
    }
    ui.pasteText(FromBytes(decode ? encodings[3] : plain));
    QPushButton& button = decode ? ui.btnDecodeDecrypt() : ui.btnEncodeEncrypt();
    const quint64 first = 100000;
    const auto second = first + static_cast<quint64>(gap);
    if (keyboard) {
        ReturnAt(button, first);
        ReturnAt(button, second);
    } else {
        ClickAt(button, first, false);
        ClickAt(button, second, true);
    }
    const std::size_t expected =
        decode ? 3 - static_cast<std::size_t>(commands) : static_cast<std::size_t>(commands);
    QCOMPARE(ui.txtText().toPlainText(), FromBytes(encodings[expected]));
    // A click after the interval is a command of its own again.
    ClickAt(button, second + 5000, false);
    QCOMPARE(ui.txtText().toPlainText(), FromBytes(encodings[decode ? expected - 1 : expected + 1]));
    QVERIFY(recorder.messages().isEmpty());
}

// A screen reader names a list by its own name and reads the chosen item as its value, in both
// languages, whichever item is chosen.
void DesktopUseTest::listsAreNamedNotByTheirItem() {
    QFETCH(QString, language);
    const bool swedish = IsSwedish(language);
    WindowUnderTest ui(SwitchFor(language));
    const QList<QPair<QComboBox*, QString>> lists{
        {&ui.cbEncoding(), swedish ? QStringLiteral("Kodning") : QStringLiteral("Encoding")},
        {&ui.cbEncryption(),
         swedish ? QStringLiteral("Krypteringsmetod") : QStringLiteral("Encryption method")}};
    ui.typePassword(QStringLiteral("pw"));
    for (const auto& [list, name] : lists) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list);
        QVERIFY(face != nullptr);
        QCOMPARE(face->role(), QAccessible::ComboBox);
        for (const int item : {0, 2, 1}) {
            list->setCurrentIndex(item);
            QCOMPARE(face->text(QAccessible::Name), name);
            QCOMPARE(face->text(QAccessible::Value), list->itemText(item));
            // Where a reader looks for what a list shows.
            QAccessibleTextInterface* shown = face->textInterface();
            QVERIFY(shown != nullptr);
            QCOMPARE(shown->text(0, shown->characterCount()), list->itemText(item));
        }
        // The popup's list is still there to be read item by item, and opened by the list's action.
        QCOMPARE(face->childCount(), 1);
        QCOMPARE(face->child(0)->object(), list->view());
        QCOMPARE(face->indexOfChild(face->child(0)), 0);
        QVERIFY(face->state().expandable && face->state().collapsed);
        QAccessibleActionInterface* actions = face->actionInterface();
        QVERIFY(actions != nullptr);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
        actions->doAction(QAccessibleActionInterface::showMenuAction());
        QVERIFY(list->view()->isVisible());
        QVERIFY(face->state().expanded);
        list->hidePopup();
    }
}

// The status line is read by what it says, and each new text is told to the reader as a change
// of its name; the warnings in amber and a command's end are spoken at once, as its notification
// showing anew.
void DesktopUseTest::statusLineIsSpokenWhenItChanges() {
    QFETCH(QString, language);
    const bool swedish = IsSwedish(language);
    const QString empty = QStringLiteral("Status");
    WindowUnderTest ui(SwitchFor(language));
    ScreenReaderListening reader;
    QLabel& status = ui.lblStatus();
    QObject* notice = status.findChild<QObject*>(QStringLiteral("notice"));
    QVERIFY(notice != nullptr);
    QAccessibleInterface* noticeFace = QAccessible::queryAccessibleInterface(notice);
    QVERIFY(noticeFace != nullptr);
    QCOMPARE(noticeFace->role(), QAccessible::Notification);
    QCOMPARE(noticeFace->parent()->object(), &status);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&status);
    QVERIFY(face != nullptr);
    QCOMPARE(face->text(QAccessible::Name), empty);

    ui.typePassword(kStrongPassword);
    ui.cbEncryption().setCurrentIndex(kBlowfish128);
    const QString warning = swedish ? kWarningSwedish : kWarningEnglish;
    QCOMPARE(status.text(), warning);
    QCOMPARE(face->text(QAccessible::Name), warning);
    QCOMPARE(reader.heard(&status, QAccessible::NameChanged), QStringList{warning});
    QTRY_COMPARE(reader.heard(notice, QAccessible::ObjectShow), QStringList{warning});

    // The same warning again is not told again.
    reader.events.clear();
    ui.cbEncryption().setCurrentIndex(kBlowfish384);
    QVERIFY(reader.events.isEmpty());

    // Back to an empty line, then the key step's text and the empty line after it.
    ui.cbEncryption().setCurrentIndex(kAes128);
    QCOMPARE(face->text(QAccessible::Name), empty);
    ui.pasteText(QStringLiteral("note"));
    ui.clickEncode();
    const QString keyStep = swedish ? QStringLiteral("Skapar nyckel...") : QStringLiteral("Creating key...");
    QCOMPARE(reader.heard(&status, QAccessible::NameChanged), (QStringList{empty, keyStep, empty}));
    QTRY_COMPARE(reader.heard(notice, QAccessible::ObjectShow),
                 QStringList{swedish ? QStringLiteral("Krypterat.") : QStringLiteral("Encrypted.")});
}

// What the user does not see at the focus is spoken: the item chosen with the arrow keys in a
// closed list (with the warning it brings), a command's end, the notice after a decryption that
// is not whole, in one message each.
void DesktopUseTest::choicesAndNoticesAreSpoken() {
    QFETCH(QString, language);
    const bool swedish = IsSwedish(language);
    WindowUnderTest ui(SwitchFor(language));
    MessageRecorder recorder;
    ScreenReaderListening reader;
    QObject* notice = ui.lblStatus().findChild<QObject*>(QStringLiteral("notice"));
    QVERIFY(notice != nullptr);
    ui.window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&ui.window()));

    ui.cbEncoding().setFocus();
    QTRY_VERIFY(ui.cbEncoding().hasFocus());
    QTest::keyClick(&ui.cbEncoding(), Qt::Key_Down);
    QTRY_COMPARE(reader.heard(notice, QAccessible::ObjectShow),
                 QStringList{QStringLiteral("ENCODING_SYMBOLS")});
    QTest::keyClick(&ui.cbEncoding(), Qt::Key_Up);
    QTRY_VERIFY(reader.heard(notice, QAccessible::ObjectShow).contains(QStringLiteral("ENCODING_LETTERS")));

    ui.typePassword(kStrongPassword);
    ui.cbEncryption().setFocus();
    QTRY_VERIFY(ui.cbEncryption().hasFocus());
    reader.events.clear();
    QTest::keyClick(&ui.cbEncryption(), Qt::Key_Down);
    const QString warning = swedish ? kWarningSwedish : kWarningEnglish;
    QTRY_COMPARE(reader.heard(notice, QAccessible::ObjectShow),
                 QStringList{QStringLiteral("Blowfish 128-bit (CBC) ") + warning});
    QTest::keyClick(&ui.cbEncryption(), Qt::Key_Up);
    QTRY_VERIFY(reader.heard(notice, QAccessible::ObjectShow).contains(QStringLiteral("AES 256-bit (CBC)")));

    reader.events.clear();
    ui.pasteText(QStringLiteral("note"));
    ui.clickEncode();
    QTRY_COMPARE(reader.heard(notice, QAccessible::ObjectShow),
                 QStringList{swedish ? QStringLiteral("Krypterat.") : QStringLiteral("Encrypted.")});

    // Cut by less than a block, the code never decrypts to a whole text.
    QString code = ui.txtText().toPlainText();
    code.chop(2);
    ui.pasteText(code);
    reader.events.clear();
    ui.clickDecode();
    QTRY_COMPARE(reader.heard(notice, QAccessible::ObjectShow), QStringList{ui.lblStatus().text()});
    QVERIFY(ui.lblStatus().text().startsWith(swedish ? QStringLiteral("Koden gav")
                                                     : QStringLiteral("The code did")));
}

// Ctrl+V from the button reaches the text box as Ctrl+A does, a picture of a QR code included,
// which is read there as a paste into the box itself reads it.
void DesktopUseTest::pictureIsPastedFromTheCommandButton() {
    if (QStandardPaths::findExecutable(QStringLiteral("qrencode")).isEmpty())
        QSKIP("qrencode is not installed");
    WindowUnderTest ui({QStringLiteral("/ENGLISH")});
    MessageRecorder recorder;
    ui.typePassword(kStrongPassword);
    ui.pasteText(QStringLiteral("answer"));
    ui.clickEncode();
    const QString code = ui.txtText().toPlainText();
    ui.clickDecode();
    QCOMPARE(ui.window().focusWidget(), &ui.btnDecodeDecrypt());

    QTemporaryDir folder;
    const QString png = folder.filePath(QStringLiteral("code.png"));
    QCOMPARE(QProcess::execute(QStringLiteral("qrencode"), {QStringLiteral("-o"), png, code}), 0);
    QApplication::clipboard()->setImage(QImage(png));
    for (const char* key : {"Ctrl+A", "Ctrl+V"}) {
        QTest::keySequence(ui.window().focusWidget(), QKeySequence::fromString(QString::fromLatin1(key)));
    }
    // The picture is read away from the window's thread.
    QTRY_COMPARE_WITH_TIMEOUT(ui.txtText().toPlainText(), code, 20000);
    QVERIFY(recorder.messages().isEmpty());
}

QTEST_MAIN(DesktopUseTest)
#include "desktop_use_test.moc"
