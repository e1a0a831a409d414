#include <QApplication>
#include <QByteArray>
#include <QClipboard>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <map>
#include <string>

#include "app/faithful_text.h"
#include "codec/text_codec.h"
#include "window_test_support.h"

using namespace veilscript;
using namespace veilscript::testing;

namespace {

// Every byte from 0x01 to 0xFF, then the line-break shapes a decoded text can hold, a no-break
// space and tabs: what the document would otherwise fold into paragraphs or blanks.
std::string AwkwardBytes() {
    std::string bytes;
    for (int value = 1; value <= 0xFF; ++value) {
        bytes += static_cast<char>(value);
    }
    bytes += "lone\rCR lone\nLF pair\r\nend \xA0nbsp\t\ttabs\r\r\n\n\xA0";
    return bytes;
}

QString Hex(const std::string& bytes) {
    return QString::fromLatin1(
        QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toHex().toUpper());
}

std::u16string Wide(const std::string& bytes) { return FromBytes(bytes).toStdU16String(); }

// Long enough that its hexadecimal code is shown in pieces.
QString LongText() {
    QString text;
    for (int i = 0; text.size() < 6000; ++i) {
        text += QStringLiteral("line %1 of a long text\n").arg(i);
    }
    return text;
}

std::u16string CopyOfEverything(QPlainTextEdit& box) {
    box.selectAll();
    box.copy();
    return QApplication::clipboard()->text().toStdU16String();
}

void PressUndo(QPlainTextEdit& box) {
    box.setFocus();
    QTest::keySequence(&box, QKeySequence::Undo);
}

void PressRedo(QPlainTextEdit& box) {
    box.setFocus();
    QTest::keySequence(&box, QKeySequence::Redo);
}

// A code long enough to be shown in pieces, in the box as a command or a paste over everything
// leaves it.
std::u16string ShowLongCode(WindowUnderTest& ui, bool pasted) {
    ui.cbEncoding().setCurrentIndex(0);
    ui.pasteText(LongText());
    ui.clickEncode();
    if (pasted) {
        const QString code = QString::fromStdU16String(ui.window().windowText());
        ui.pasteText(QStringLiteral("old"));
        QApplication::clipboard()->setText(code);
        ui.txtText().selectAll();
        ui.txtText().paste();
    }
    return ui.window().windowText();
}

// Where in a code shown in pieces the cursor goes, and the offset in the code it stands for.
struct CodePlace {
    int position;
    std::size_t offset;
};

CodePlace PlaceIn(const QTextDocument& document, const QString& where) {
    const QTextBlock second = document.firstBlock().next();
    int position = 0;
    if (where == QLatin1String("middle of a piece")) {
        position = second.position() + 10;
    } else if (where == QLatin1String("start of a piece")) {
        position = second.position();
    } else if (where == QLatin1String("end of a piece")) {
        position = second.position() - 1;
    } else {
        position = document.characterCount() - 1;
    }
    // Before any edit every paragraph break is one of the pieces', which the code does not hold.
    return {position, static_cast<std::size_t>(position - document.findBlock(position).blockNumber())};
}

// R Return, E keypad Enter, B Backspace, D Delete, L the letters "0A", P a paste of lines.
void PressKeys(QPlainTextEdit& box, QChar key) {
    switch (key.toLatin1()) {
        case 'R':
            QTest::keyClick(&box, Qt::Key_Return);
            break;
        case 'E':
            QTest::keyClick(&box, Qt::Key_Enter, Qt::KeypadModifier);
            break;
        case 'B':
            QTest::keyClick(&box, Qt::Key_Backspace);
            break;
        case 'D':
            QTest::keyClick(&box, Qt::Key_Delete);
            break;
        case 'L':
            QTest::keyClicks(&box, QStringLiteral("0A"));
            break;
        case 'P':
            QApplication::clipboard()->setText(QStringLiteral("x\ny\r\nz"));
            QTest::keySequence(&box, QKeySequence::Paste);
            break;
        default:
            QFAIL("unknown key in the table");
    }
}

std::u16string ReadLatin1(WindowUnderTest& ui) {
    const auto* content = ui.txtText().findChild<FaithfulText*>();
    const std::optional<std::string> latin1 = content->readLatin1();
    return latin1 ? Wide(*latin1) : u"(not 8-bit)";
}

}  // namespace

class TextFidelityTest : public QObject {
    Q_OBJECT

private slots:
    void documentSeparatorsBecomeCrLf_data();
    void documentSeparatorsBecomeCrLf();
    void decodedTextEncodesBackByteForByte_data();
    void decodedTextEncodesBackByteForByte();
    void zeroBytesKeepWhatFollows();
    void typedLineBreaksReadAsCrLf();
    void pastedLineBreaksReadAsCrLf();
    void editAfterDecodeReadsTheDocument();
    void formattingAloneKeepsTheWrittenText();
    void undoAndRedoGiveBackExactTexts_data();
    void undoAndRedoGiveBackExactTexts();
    void undoOfAnEditGivesBackTheWrittenText();
    void undoAndRedoPassThroughACommandAndAnEditAfterIt_data();
    void undoAndRedoStayExactWhileTheWindowRuns_data();
    void undoAndRedoStayExactWhileTheWindowRuns();
    void undoAndRedoPassThroughACommandAndAnEditAfterIt();
    void undoOfAPasteOverALongCodeGivesBackTheCode();
    void copyOfAWrittenTextIsExact();
    void copyKeepsEveryCharacter_data();
    void copyKeepsEveryCharacter();
    void pasteOfAClipboardWithoutTextChangesNothing();
    void textSetWithoutUndoIsReadAsSet();
    void userBreaksInALongCodeAreContent_data();
    void userBreaksInALongCodeAreContent();
    void partOfALongCodeIsCopiedWithTheUsersBreaksOnly();
    void editsOfOneStepFarApartKeepThePiecesBreaks();
    void aLongCodesBlanksAreTheDecodersBlanks_data();
    void aLongCodesBlanksAreTheDecodersBlanks();
};

void TextFidelityTest::documentSeparatorsBecomeCrLf_data() {
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("window");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("paragraphs") << QStringLiteral("a\u2029b\u2029") << QStringLiteral("a\r\nb\r\n");
    QTest::newRow("line separator") << QStringLiteral("a\u2028b") << QStringLiteral("a\r\nb");
    QTest::newRow("no-break space and tab kept") << QStringLiteral("\u00A0\t") << QStringLiteral("\u00A0\t");
}

void TextFidelityTest::documentSeparatorsBecomeCrLf() {
    QFETCH(QString, document);
    QFETCH(QString, window);
    QCOMPARE(QString::fromStdU16String(WindowTextFromDocument(document)), window);
}

void TextFidelityTest::decodedTextEncodesBackByteForByte_data() {
    QTest::addColumn<int>("encoding");
    QTest::newRow("ENCODING_HEX") << 0;
    QTest::newRow("ENCODING_LETTERS") << 1;
    QTest::newRow("ENCODING_SYMBOLS") << 2;
}

void TextFidelityTest::decodedTextEncodesBackByteForByte() {
    QFETCH(int, encoding);
    WindowUnderTest ui({"/ENGLISH"});
    MessageRecorder recorder;
    const std::string bytes = AwkwardBytes();

    // The hexadecimal code comes from Qt, independently of the window; the other alphabets start
    // from the window's own encoding of the same bytes.
    ui.cbEncoding().setCurrentIndex(0);
    ui.pasteText(Hex(bytes));
    ui.clickDecode();
    QVERIFY(ui.window().windowText() == Wide(bytes));
    ui.cbEncoding().setCurrentIndex(encoding);
    ui.clickEncode();
    const QString code = ui.txtText().toPlainText();
    if (encoding == 0) {
        QCOMPARE(code, Hex(bytes));
    }

    ui.pasteText(code);
    ui.clickDecode();
    QVERIFY(ui.window().windowText() == Wide(bytes));
    ui.clickEncode();
    QCOMPARE(ui.txtText().toPlainText(), code);
    QVERIFY(recorder.messages().isEmpty());
}

// Chosen behaviour: a decoded zero byte stays in the box and so does everything after it.
void TextFidelityTest::zeroBytesKeepWhatFollows() {
    WindowUnderTest ui({"/ENGLISH"});
    ui.cbEncoding().setCurrentIndex(0);
    const std::string bytes("ab\0cd\0", 6);
    ui.pasteText(Hex(bytes));
    ui.clickDecode();
    QVERIFY(ui.window().windowText() == Wide(bytes));
    QCOMPARE(ui.txtText().toPlainText().size(), 6);
    ui.clickEncode();
    QCOMPARE(ui.txtText().toPlainText(), QStringLiteral("616200636400"));
}

void TextFidelityTest::typedLineBreaksReadAsCrLf() {
    WindowUnderTest ui({"/ENGLISH"});
    ui.cbEncoding().setCurrentIndex(0);
    QTest::keyClicks(&ui.txtText(), QStringLiteral("ab"));
    QTest::keyClick(&ui.txtText(), Qt::Key_Return);
    QTest::keyClick(&ui.txtText(), Qt::Key_Enter);
    QTest::keyClicks(&ui.txtText(), QStringLiteral("c"));
    QVERIFY(ui.window().windowText() == u"ab\r\n\r\nc");
    ui.clickEncode();
    QCOMPARE(ui.txtText().toPlainText(), QStringLiteral("61620D0A0D0A63"));
}

void TextFidelityTest::pastedLineBreaksReadAsCrLf() {
    WindowUnderTest ui({"/ENGLISH"});
    ui.pasteText(QStringLiteral("x\ny\rz\r\n\u00A0"));
    QVERIFY(ui.window().windowText() == u"x\r\ny\r\nz\r\n\u00A0");
}

// Once the user edits, the text is what the document shows: every line break is CR LF, while
// no-break spaces and tabs stay.
void TextFidelityTest::editAfterDecodeReadsTheDocument() {
    WindowUnderTest ui({"/ENGLISH"});
    ui.cbEncoding().setCurrentIndex(0);
    ui.pasteText(
        Hex("a\xA0"
            "b\nc\rd\te"));
    ui.clickDecode();
    ui.txtText().moveCursor(QTextCursor::End);
    QTest::keyClicks(&ui.txtText(), QStringLiteral("!"));
    QVERIFY(ui.window().windowText() == u"a\u00A0b\r\nc\r\nd\te!");
}

void TextFidelityTest::formattingAloneKeepsTheWrittenText() {
    WindowUnderTest ui({"/ENGLISH"});
    ui.cbEncoding().setCurrentIndex(0);
    ui.pasteText(Hex("lone\rcr"));
    ui.clickDecode();
    QFont font = ui.txtText().font();
    font.setPixelSize(14);
    ui.txtText().setFont(font);
    ui.txtText().selectAll();
    QVERIFY(ui.window().windowText() == u"lone\rcr");
}

void TextFidelityTest::undoAndRedoGiveBackExactTexts_data() {
    QTest::addColumn<QString>("pasted");   // a hexadecimal code
    QTest::addColumn<QString>("steps");    // commands from the paste to the text under test
    QTest::addColumn<QString>("command");  // the command that replaces it
    const QString longCode = Hex(LongText().toStdString());
    const QString loneBreaks = Hex("lone\rCR, lone\nLF\r");
    QTest::newRow("pasted long code, decoded") << longCode << ""
                                               << "D";
    QTest::newRow("pasted long code, encoded") << longCode << ""
                                               << "E";
    QTest::newRow("long code written by a command, decoded") << longCode << "DE"
                                                             << "D";
    QTest::newRow("long code written by a command, encoded") << longCode << "DE"
                                                             << "E";
    QTest::newRow("lone CR and LF written by a command, encoded") << loneBreaks << "D"
                                                                  << "E";
}

// Undo and Redo give back what the box held, to the character: a long code without the
// breaks it is shown with, a decoded text with its lone CR and LF.
void TextFidelityTest::undoAndRedoGiveBackExactTexts() {
    QFETCH(QString, pasted);
    QFETCH(QString, steps);
    QFETCH(QString, command);
    WindowUnderTest ui({"/ENGLISH"});
    MessageRecorder recorder;
    const auto run = [&ui](QChar step) { step == QLatin1Char('D') ? ui.clickDecode() : ui.clickEncode(); };
    ui.cbEncoding().setCurrentIndex(0);
    ui.pasteText(pasted);
    for (const QChar step : steps) {
        run(step);
    }
    const std::u16string before = ui.window().windowText();
    const QTextOption::WrapMode wrappedBefore = ui.txtText().wordWrapMode();
    QVERIFY(before.find(u'\x2029') == std::u16string::npos);
    run(command.front());
    const std::u16string after = ui.window().windowText();
    const QTextOption::WrapMode wrappedAfter = ui.txtText().wordWrapMode();
    QVERIFY(after != before);

    // Each text also comes back wrapped as it was: a code anywhere, lines of words at words.
    for (int round = 0; round < 2; ++round) {
        PressUndo(ui.txtText());
        QVERIFY(ui.window().windowText() == before);
        QVERIFY(CopyOfEverything(ui.txtText()) == before);
        QCOMPARE(ui.txtText().wordWrapMode(), wrappedBefore);
        PressRedo(ui.txtText());
        QVERIFY(ui.window().windowText() == after);
        QVERIFY(CopyOfEverything(ui.txtText()) == after);
        QCOMPARE(ui.txtText().wordWrapMode(), wrappedAfter);
    }
    // The text brought back gives the same result as it gave before.
    PressUndo(ui.txtText());
    run(command.front());
    QVERIFY(ui.window().windowText() == after);
    QVERIFY(recorder.messages().isEmpty());
}

void TextFidelityTest::undoOfAnEditGivesBackTheWrittenText() {
    WindowUnderTest ui({"/ENGLISH"});
    ui.cbEncoding().setCurrentIndex(0);
    ui.pasteText(Hex("lone\rcr"));
    ui.clickDecode();
    ui.txtText().setFocus();
    ui.txtText().moveCursor(QTextCursor::Start);
    QTest::keyClicks(&ui.txtText(), QStringLiteral("x"));
    QVERIFY(ui.window().windowText() == u"xlone\r\ncr");
    PressUndo(ui.txtText());
    QVERIFY(ui.window().windowText() == u"lone\rcr");
    PressRedo(ui.txtText());
    QVERIFY(ui.window().windowText() == u"xlone\r\ncr");
}

void TextFidelityTest::undoAndRedoPassThroughACommandAndAnEditAfterIt_data() {
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<bool>("decode");
    QTest::addColumn<bool>("typeAtEnd");
    QTest::addColumn<QString>("typed");
    QTest::newRow("text encoded to a long code, symbols typed after it")
        << LongText() << false << true << "0A";
    QTest::newRow("code decoded to lone CR, a letter typed before it")
        << Hex("lone\rcr") << true << false << "x";
    QTest::newRow("long code decoded, a letter typed after it")
        << Hex(LongText().toStdString()) << true << true << "x";
}

// The command's own step sits between the document's steps: Undo goes back through an edit made
// after the command to the text the command replaced, and Redo comes forward again, each text
// exact and copied exactly.
void TextFidelityTest::undoAndRedoPassThroughACommandAndAnEditAfterIt() {
    QFETCH(QString, pasted);
    QFETCH(bool, decode);
    QFETCH(bool, typeAtEnd);
    QFETCH(QString, typed);
    WindowUnderTest ui({"/ENGLISH"});
    MessageRecorder recorder;
    ui.cbEncoding().setCurrentIndex(0);
    ui.pasteText(pasted);
    const std::u16string replaced = ui.window().windowText();
    decode ? ui.clickDecode() : ui.clickEncode();
    const std::u16string written = ui.window().windowText();
    QVERIFY(written != replaced);
    ui.txtText().setFocus();
    ui.txtText().moveCursor(typeAtEnd ? QTextCursor::End : QTextCursor::Start);
    QTest::keyClicks(&ui.txtText(), typed);
    const std::u16string edited = ui.window().windowText();
    QVERIFY(edited != written && edited.find(typed.toStdU16String()) != std::u16string::npos);

    const std::vector<std::u16string> back{written, replaced};
    for (const std::u16string& expected : back) {
        PressUndo(ui.txtText());
        QVERIFY(ui.window().windowText() == expected);
        // A copy of lines the document gives back ends them with LF, as the desktop does.
        if (expected.find(u"\r\n") == std::u16string::npos) {
            QVERIFY(CopyOfEverything(ui.txtText()) == expected);
        }
    }
    const std::vector<std::u16string> forward{written, edited};
    for (const std::u16string& expected : forward) {
        PressRedo(ui.txtText());
        QVERIFY(ui.window().windowText() == expected);
    }
    QVERIFY(recorder.messages().isEmpty());
}

void TextFidelityTest::undoAndRedoStayExactWhileTheWindowRuns_data() {
    QTest::addColumn<QString>("pasted");  // a hexadecimal code, decoded
    QTest::newRow("long code decoded to lines") << Hex(LongText().toStdString());
    QTest::newRow("code decoded to lone CR and LF") << Hex("lone\rCR, lone\nLF\r");
}

// Between the presses the window's events run, and with them the tidying of the history after
// each Undo and Redo: the texts, the copies and what Undo and Redo offer stay as they were.
void TextFidelityTest::undoAndRedoStayExactWhileTheWindowRuns() {
    QFETCH(QString, pasted);
    WindowUnderTest ui({"/ENGLISH"});
    MessageRecorder recorder;
    ui.cbEncoding().setCurrentIndex(0);
    ui.pasteText(pasted);
    ui.clickDecode();
    const std::u16string written = ui.window().windowText();
    const QTextDocument& document = *ui.txtText().document();
    for (int round = 0; round < 3; ++round) {
        PressUndo(ui.txtText());
        QCoreApplication::processEvents();
        QVERIFY(ui.window().windowText() == pasted.toStdU16String());
        QVERIFY(CopyOfEverything(ui.txtText()) == pasted.toStdU16String());
        QVERIFY(!document.isUndoAvailable() && document.isRedoAvailable());
        PressRedo(ui.txtText());
        QCoreApplication::processEvents();
        QVERIFY(ui.window().windowText() == written);
        QVERIFY(CopyOfEverything(ui.txtText()) == written || written.find(u"\r\n") != std::u16string::npos);
        QVERIFY(document.isUndoAvailable() && !document.isRedoAvailable());
    }
    QVERIFY(recorder.messages().isEmpty());
}

void TextFidelityTest::undoOfAPasteOverALongCodeGivesBackTheCode() {
    WindowUnderTest ui({"/ENGLISH"});
    ui.cbEncoding().setCurrentIndex(0);
    ui.pasteText(LongText());
    ui.clickEncode();
    const std::u16string code = ui.window().windowText();
    QVERIFY(ui.txtText().blockCount() > 1);

    QApplication::clipboard()->setText(QStringLiteral("short\ntext"));
    ui.txtText().selectAll();
    ui.txtText().paste();
    QVERIFY(ui.window().windowText() == u"short\r\ntext");
    PressUndo(ui.txtText());
    QVERIFY(ui.window().windowText() == code);
    QVERIFY(CopyOfEverything(ui.txtText()) == code);
    PressRedo(ui.txtText());
    QVERIFY(ui.window().windowText() == u"short\r\ntext");
}

// An empty clipboard, or one holding only an image or a file list, still hands the box a mime
// object on paste: there is nothing to insert, and the text stays as it was.
void TextFidelityTest::pasteOfAClipboardWithoutTextChangesNothing() {
    WindowUnderTest ui({"/ENGLISH"});
    ui.pasteText(QStringLiteral("kept\ntext"));
    auto* image = new QMimeData;
    image->setData(QStringLiteral("image/png"), QByteArray("\x89PNG", 4));
    for (QMimeData* held : {new QMimeData, image}) {
        QApplication::clipboard()->setMimeData(held);
        ui.txtText().setFocus();
        QTest::keySequence(&ui.txtText(), QKeySequence::Paste);
        QVERIFY(ui.window().windowText() == u"kept\r\ntext");
    }
}

// Copying the whole of a text a command wrote gives that text, not the document's reading of it;
// a part of it is copied as the document shows it.
void TextFidelityTest::copyOfAWrittenTextIsExact() {
    WindowUnderTest ui({"/ENGLISH"});
    ui.cbEncoding().setCurrentIndex(0);
    ui.pasteText(Hex("lone\rcr\nend"));
    ui.clickDecode();
    QVERIFY(CopyOfEverything(ui.txtText()) == u"lone\rcr\nend");
    QTextCursor part(ui.txtText().document());
    part.setPosition(1);
    part.setPosition(6, QTextCursor::KeepAnchor);
    ui.txtText().setTextCursor(part);
    ui.txtText().copy();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("one\nc"));
}

void TextFidelityTest::copyKeepsEveryCharacter_data() {
    QTest::addColumn<QString>("decoded");  // the text a decode writes
    QTest::addColumn<QString>("typed");    // then typed at the end by the user
    QTest::addColumn<int>("from");         // the part copied, in the document's positions;
    QTest::addColumn<int>("to");           // -1: select all
    QTest::addColumn<QString>("copied");
    const QString nbsp{QChar(0xA0)};
    const QString lineSeparator{QChar(QChar::LineSeparator)};
    QTest::newRow("no-break spaces, whole")
        << "a" + nbsp + "b c" + nbsp << "" << 0 << -1 << "a" + nbsp + "b c" + nbsp;
    QTest::newRow("no-break spaces, part") << "a" + nbsp + "b c" + nbsp << "" << 1 << 5 << nbsp + "b c";
    QTest::newRow("lines with no-break spaces, whole") << "x" + nbsp + "y\r\n" + nbsp + "z"
                                                       << "" << 0 << -1 << "x" + nbsp + "y\n" + nbsp + "z";
    QTest::newRow("lines with no-break spaces, part") << "x" + nbsp + "y\r\n" + nbsp + "z"
                                                      << "" << 1 << 5 << nbsp + "y\n" + nbsp;
    QTest::newRow("edited after the decode, whole") << "p" + nbsp + "q"
                                                    << "!" + nbsp << 0 << -1 << "p" + nbsp + "q!" + nbsp;
    QTest::newRow("Shift+Return's line separator ends a line")
        << "one" << lineSeparator + "two" << 0 << -1 << "one\ntwo";
    QTest::newRow("every Latin-1 character but the breaks") << [] {
        QString all;
        for (int unit = 1; unit <= 0xFF; ++unit) {
            if (unit != '\r' && unit != '\n') all += QChar(unit);
        }
        return all;
    }() << "" << 0 << -1 << "";
}

// A copy gives the characters the box holds, no-break spaces and all, so that it encodes to the
// code it came from; only the lines end in LF, as on the desktop.
void TextFidelityTest::copyKeepsEveryCharacter() {
    QFETCH(QString, decoded);
    QFETCH(QString, typed);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, copied);
    if (copied.isEmpty()) {
        copied = decoded;
    }
    WindowUnderTest ui({"/ENGLISH"});
    ui.cbEncoding().setCurrentIndex(0);
    ui.pasteText(Hex(WideToAnsi(decoded.toStdU16String())));
    ui.clickDecode();
    QVERIFY(ui.window().windowText() == decoded.toStdU16String());
    if (!typed.isEmpty()) {
        ui.txtText().moveCursor(QTextCursor::End);
        ui.txtText().insertPlainText(typed);
    }
    if (to < 0) {
        ui.txtText().selectAll();
    } else {
        QTextCursor part(ui.txtText().document());
        part.setPosition(from);
        part.setPosition(to, QTextCursor::KeepAnchor);
        ui.txtText().setTextCursor(part);
    }
    ui.txtText().copy();
    QCOMPARE(QApplication::clipboard()->text(), copied);
    // Cut gives the same.
    ui.txtText().cut();
    QCOMPARE(QApplication::clipboard()->text(), copied);
}

// Replacing the whole text past the undo history (as clear and setPlainText do) leaves nothing
// of the history's texts or wrapping behind.
void TextFidelityTest::textSetWithoutUndoIsReadAsSet() {
    WindowUnderTest ui({"/ENGLISH"});
    ui.cbEncoding().setCurrentIndex(0);
    ui.pasteText(Hex("lone\rcr"));
    ui.clickDecode();
    const QString code = Hex(LongText().toStdString());
    ui.txtText().setPlainText(code);
    QVERIFY(ui.window().windowText() == code.toStdU16String());
    QCOMPARE(ui.txtText().wordWrapMode(), QTextOption::WrapAnywhere);
    ui.txtText().clear();
    QVERIFY(ui.window().windowText().empty());
}

void TextFidelityTest::userBreaksInALongCodeAreContent_data() {
    QTest::addColumn<bool>("pasted");       // the code came by a paste, else by a command
    QTest::addColumn<QString>("where");     // where the cursor goes in the code
    QTest::addColumn<QString>("keys");      // what the user does there, see PressKeys
    QTest::addColumn<QString>("inserted");  // what the text then holds at that place
    const struct {
        const char* name;
        const char* where;
        const char* keys;
        const char* inserted;
    } rows[] = {
        {"Enter in the middle of a piece", "middle of a piece", "R", "\r\n"},
        {"keypad Enter in the middle of a piece", "middle of a piece", "E", "\r\n"},
        {"Enter at the end of the code", "end of the code", "R", "\r\n"},
        {"Enter at the start of a piece", "start of a piece", "R", "\r\n"},
        {"Enter at the end of a piece", "end of a piece", "R", "\r\n"},
        {"two Enters and letters", "middle of a piece", "RRL", "\r\n\r\n0A"},
        {"letters, Enter, letters", "middle of a piece", "LRL", "0A\r\n0A"},
        {"lines pasted into a piece", "middle of a piece", "P", "x\r\ny\r\nz"},
        {"lines pasted at the start of a piece", "start of a piece", "P", "x\r\ny\r\nz"},
        {"lines pasted after the code", "end of the code", "P", "x\r\ny\r\nz"},
        {"Backspace at the start of a piece", "start of a piece", "B", ""},
        {"Delete at the end of a piece", "end of a piece", "D", ""},
        {"Backspace at the start of a piece, then Enter", "start of a piece", "BR", "\r\n"},
        {"Backspace over a typed Enter", "middle of a piece", "RB", ""},
        {"Enter at the start of a piece, Backspace twice", "start of a piece", "RBB", ""},
        {"Enter at the end of a piece, then Delete", "end of a piece", "RD", "\r\n"},
    };
    for (const bool pasted : {false, true}) {
        for (const auto& row : rows) {
            QTest::addRow("%s, %s", pasted ? "pasted code" : "written code", row.name)
                << pasted << QString::fromLatin1(row.where) << QString::fromLatin1(row.keys)
                << QString::fromLatin1(row.inserted);
        }
    }
}

// A code shown in pieces holds only the breaks the user typed or pasted into it: they are read
// at their place as CR LF, copied, undone and redone exactly, and encoded; the pieces' own breaks
// never are, even when the user deletes one.
void TextFidelityTest::userBreaksInALongCodeAreContent() {
    QFETCH(bool, pasted);
    QFETCH(QString, where);
    QFETCH(QString, keys);
    QFETCH(QString, inserted);
    WindowUnderTest ui({"/ENGLISH"});
    MessageRecorder recorder;
    const std::u16string code = ShowLongCode(ui, pasted);
    QTextDocument& document = *ui.txtText().document();
    QVERIFY(ui.txtText().blockCount() > 2);
    const CodePlace place = PlaceIn(document, where);
    QTextCursor cursor(&document);
    cursor.setPosition(place.position);
    ui.txtText().setTextCursor(cursor);
    ui.txtText().setFocus();

    // What the box holds after each step of the document's history.
    std::map<int, std::u16string> texts{{document.availableUndoSteps(), code}};
    for (const QChar key : keys) {
        PressKeys(ui.txtText(), key);
        texts[document.availableUndoSteps()] = ui.window().windowText();
    }
    std::u16string expected = code;
    expected.insert(place.offset, inserted.toStdU16String());
    const std::u16string edited = ui.window().windowText();
    QCOMPARE(QString::fromStdU16String(edited), QString::fromStdU16String(expected));
    QVERIFY(ReadLatin1(ui) == expected);
    QVERIFY(CopyOfEverything(ui.txtText()) == expected);

    for (int round = 0; round < 2; ++round) {
        while (document.isUndoAvailable() && document.availableUndoSteps() > texts.begin()->first) {
            PressUndo(ui.txtText());
            const auto known = texts.find(document.availableUndoSteps());
            QVERIFY(known != texts.end());
            QVERIFY(ui.window().windowText() == known->second);
            QVERIFY(ReadLatin1(ui) == known->second);
        }
        QVERIFY(ui.window().windowText() == code);
        QVERIFY(CopyOfEverything(ui.txtText()) == code);
        while (document.availableUndoSteps() < texts.rbegin()->first) {
            PressRedo(ui.txtText());
            const auto known = texts.find(document.availableUndoSteps());
            QVERIFY(known != texts.end());
            QVERIFY(ui.window().windowText() == known->second);
        }
        QVERIFY(ui.window().windowText() == expected);
        QVERIFY(CopyOfEverything(ui.txtText()) == expected);
    }

    // The text with the user's breaks is what a command reads.
    ui.clickEncode();
    const std::string bytes = QString::fromStdU16String(expected).toStdString();
    QCOMPARE(QString::fromStdU16String(ui.window().windowText()), Hex(bytes));
    PressUndo(ui.txtText());
    QVERIFY(ui.window().windowText() == expected);
    QVERIFY(CopyOfEverything(ui.txtText()) == expected);
    QVERIFY(recorder.messages().isEmpty());
}

// A part copied across the pieces carries the break the user typed, as the desktop ends lines,
// and none of the pieces' own.
void TextFidelityTest::partOfALongCodeIsCopiedWithTheUsersBreaksOnly() {
    WindowUnderTest ui({"/ENGLISH"});
    const std::u16string code = ShowLongCode(ui, false);
    QTextDocument& document = *ui.txtText().document();
    const CodePlace place = PlaceIn(document, QStringLiteral("middle of a piece"));
    QTextCursor cursor(&document);
    cursor.setPosition(place.position);
    ui.txtText().setTextCursor(cursor);
    ui.txtText().setFocus();
    QTest::keyClick(&ui.txtText(), Qt::Key_Return);

    // From inside the first piece, over its break, over the typed one, into the next piece.
    const int from = 5;
    const int to = ui.txtText().textCursor().position() + 7;
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    ui.txtText().setTextCursor(cursor);
    ui.txtText().copy();
    const std::u16string expected =
        code.substr(from, place.offset - from) + u"\n" + code.substr(place.offset, 7);
    QCOMPARE(QApplication::clipboard()->text(), QString::fromStdU16String(expected));
}

// One step of the history may change the text in two places, as a drop moves text: the pieces
// between them and their breaks stay as they were.
void TextFidelityTest::editsOfOneStepFarApartKeepThePiecesBreaks() {
    WindowUnderTest ui({"/ENGLISH"});
    const std::u16string code = ShowLongCode(ui, false);
    QTextDocument& document = *ui.txtText().document();
    QVERIFY(document.blockCount() > 2);
    const int lastPiece = document.lastBlock().position();
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    cursor.setPosition(lastPiece + 4);
    cursor.insertText(QStringLiteral("0A"));
    cursor.setPosition(3);
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.endEditBlock();
    std::u16string expected = code;
    expected.insert(static_cast<std::size_t>(lastPiece + 4 - document.lastBlock().blockNumber()), u"0A");
    expected.erase(3, 2);
    QCOMPARE(QString::fromStdU16String(ui.window().windowText()), QString::fromStdU16String(expected));
    PressUndo(ui.txtText());
    QVERIFY(ui.window().windowText() == code);
    PressRedo(ui.txtText());
    QVERIFY(ui.window().windowText() == expected);
}

void TextFidelityTest::aLongCodesBlanksAreTheDecodersBlanks_data() {
    QTest::addColumn<char16_t>("character");
    QTest::addColumn<bool>("blank");
    // Every character decoding passes over in a code, beyond the line breaks and controls, which
    // end a code's run whatever they are.
    for (char32_t c = 0x20; c <= 0xFFFF; ++c) {
        if (IsCodeWhitespace(c)) {
            QTest::addRow("U+%04X, a blank to decoding", static_cast<unsigned>(c))
                << static_cast<char16_t>(c) << true;
        }
    }
    // Blanks to the toolkit or to a browser that decoding refuses like any other foreign character.
    for (const char16_t c : {u'\u0085', u'\u1680', u'\u180E', u'\uFFFE', u'\u00B7'}) {
        QTest::addRow("U+%04X, not a blank to decoding", static_cast<unsigned>(c)) << c << false;
    }
}

// A long code is shown in pieces only when it is one run of symbols as decoding sees it: a
// character decoding drops is a blank that makes the text something other than a code, and one
// it refuses is not.
void TextFidelityTest::aLongCodesBlanksAreTheDecodersBlanks() {
    QFETCH(char16_t, character);
    QFETCH(bool, blank);
    WindowUnderTest ui({QStringLiteral("/ENGLISH")});
    const QString half = QStringLiteral("0123456789ABCDEF").repeated(320);
    const QString text = half + QChar(character) + half;
    QApplication::clipboard()->setText(text);
    ui.txtText().paste();
    QVERIFY(ui.window().windowText() == text.toStdU16String());
    const bool inPieces = ui.txtText().document()->blockCount() > 1;
    QCOMPARE(inPieces, !blank);
}

QTEST_MAIN(TextFidelityTest)
#include "text_fidelity_test.moc"
