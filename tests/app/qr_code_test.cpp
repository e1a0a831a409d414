// The window's QR code: the dialog, its saved images and its print, each read back by zbar,
// which shares nothing with the library that made the symbol.
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QUrl>
#include <functional>
#include <random>

#include "../unit/qr/qr_peer.h"
#include "app/qr_code_dialog.h"
#include "app/qr_code_reading.h"
#include "codec/text_codec.h"
#include "qr/code_qr.h"
#include "window_test_support.h"

using namespace veilscript;
using namespace veilscript::testing;

namespace {

// Symbols of whole bytes that one QR code holds: 3,391 and 2,331, less the odd one.
int LongestCode(int encodingItem) { return encodingItem == 2 ? 2330 : 3390; }

// Each random byte becomes two symbols, so 500 symbols take 250 bytes and an odd count is rounded
// down. The C++ standard fixes what mt19937 yields for a seed, so a failing code comes back the
// same on the next run.
std::string CodeOf(int symbols, int encodingItem, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(static_cast<std::size_t>(symbols / 2), '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
    return EncodeToSymbols(bytes, *AlphabetForItem(encodingItem));
}

QString Text(const std::string& ascii) { return QString::fromLatin1(ascii); }

// Null when the window has no such dialog, which the refusal tests rely on. The search goes by
// ownership and not by visibility, so a dialog merely hidden would still be found.
QrCodeDialog* ShownDialog(WindowUnderTest& ui) { return ui.window().findChild<QrCodeDialog*>("dlgQrCode"); }

// Deletes at once instead of closing, so that the next ShownDialog cannot return the dialog of an
// earlier round. findChildren hands back a list of its own, which the deletions do not disturb.
void CloseDialogs(WindowUnderTest& ui) {
    for (QrCodeDialog* dialog : ui.window().findChildren<QrCodeDialog*>()) delete dialog;
}

// zbar's reading of an image Qt holds, or nothing.
std::optional<std::string> ZbarReadImage(const QImage& image, const QString& path) {
    // The format is named, so the path's suffix does not matter, and PNG keeps every pixel. A
    // failed save gives nullopt, which never equals an expected code, so the comparison in the
    // test fails.
    if (!image.save(path, "PNG")) return std::nullopt;
    return qr_test::ZbarRead(path.toStdString());
}

// Draws the first page at 150 dots per inch and reads the picture. With -singlefile pdftoppm adds
// no page number to the name, so the result is simply the prefix and ".png".
std::optional<std::string> ZbarReadPdf(const QString& pdf, const QString& prefix) {
    if (QProcess::execute(QStringLiteral("pdftoppm"),
                          {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-png"),
                           QStringLiteral("-singlefile"), pdf, prefix}) != 0) {
        // execute() returns a negative number when the program cannot start or crashes, so this
        // covers those cases as well as an error exit.
        return std::nullopt;
    }
    return qr_test::ZbarRead((prefix + QStringLiteral(".png")).toStdString());
}

QString PdfText(const QString& pdf) {
    QProcess process;
    // The last "-" sends the text to standard output, from where it is collected; -layout keeps
    // the lines as they stand on the page.
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    process.waitForFinished();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A QR code made by Debian's qrencode, which shares nothing with the window's library.
bool QrencodePng(const std::string& content, const QString& path) {
    QProcess process;
    // Error correction level M and four pixels a module. The largest QR symbol holds 3,391
    // alphanumeric characters or 2,331 bytes at that level, so the longest codes of LongestCode
    // still fit.
    process.start(QStringLiteral("qrencode"),
                  {QStringLiteral("-l"), QStringLiteral("M"), QStringLiteral("-s"), QStringLiteral("4"),
                   QStringLiteral("-o"), path});
    process.write(content.data(), static_cast<qint64>(content.size()));
    // qrencode takes its content from standard input up to the end of it. Without this close it
    // would go on waiting for more, and waitForFinished would time out.
    process.closeWriteChannel();
    return process.waitForFinished() && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

QrCodeReading& Reading(WindowUnderTest& ui) { return ui.child<QrCodeReading>("qrCodeReading"); }

// Starts a reading and waits for its end; whether the box got a code.
bool WaitForReading(WindowUnderTest& ui, const std::function<void()>& begin) {
    // The spy has to listen before begin() runs, or a reading that ends inside begin() would go
    // unnoticed.
    QSignalSpy finished(&Reading(ui), &QrCodeReading::finished);
    begin();
    // wait() looks for a further signal, so it is called only if none has come yet. A reading that
    // does not end within two minutes counts as failed.
    if (finished.isEmpty() && !finished.wait(120000)) return false;
    // The signal's first argument tells whether a code was put into the box.
    return finished.takeFirst().at(0).toBool();
}

// False means a refused reading or one that ran out of time; the refusal tests also check the
// recorded message, which tells the two apart.
bool ReadFile(WindowUnderTest& ui, const QString& path) {
    return WaitForReading(ui, [&] { Reading(ui).readFile(path); });
}

}  // namespace

// Each test builds its own window, and files go into a temporary folder that is deleted with the
// test. A slot ending in _data fills the rows for the test of the same name, which then runs once
// per row.
class QrCodeTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() before every test function and every data row, so without zbarimg the
    // whole class is skipped, including the tests that read no image.
    void init() {
        if (!qr_test::HasProgram("zbarimg")) QSKIP("zbarimg (zbar-tools) is not installed");
    }

    void menuItemHasAPairAnAccessLetterAndAShortcutOfItsOwn_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::newRow("Swedish") << QStringLiteral("/SWEDISH") << QStringLiteral("&Visa som QR-kod");
        QTest::newRow("English") << QStringLiteral("/ENGLISH") << QStringLiteral("&Show as QR code");
    }
    // Checks the item's text, key and place, then compares it with every other action in the
    // window, and last presses the key with the focus in the text box.
    void menuItemHasAPairAnAccessLetterAndAShortcutOfItsOwn() {
        QFETCH(QString, language);
        QFETCH(QString, text);
        WindowUnderTest ui({language});
        QAction& show = ui.child<QAction>("mnuMainFileShowQrCode");
        QCOMPARE(show.text(), text);
        QCOMPARE(show.shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
        QMenu& file = ui.child<QMenu>("mnuMainFile");
        QVERIFY(file.actions().contains(&show));
        QVERIFY(file.actions().indexOf(&show) <
                file.actions().indexOf(&ui.child<QAction>("mnuMainFileQuit")));
        // Letters already taken in the File menu. Two items with the same letter would make Alt
        // and that letter ambiguous, so the test covers the whole menu and not just this item.
        QList<QChar> accessLetters;
        for (QAction* action : ui.window().findChildren<QAction*>()) {
            // Qt triggers neither of two actions that share an active shortcut, so a clash
            // anywhere in the window would silence both.
            if (action != &show && !action->shortcut().isEmpty())
                QVERIFY(action->shortcut() != show.shortcut());
            // In "&Show as QR code" the ampersand stands at 0 and the letter at 1, giving "s".
            // Lower case makes "&S" and "&s" count as the same.
            const int amp = action->text().indexOf(QLatin1Char('&'));
            if (file.actions().contains(action) && amp >= 0) {
                QVERIFY2(!accessLetters.contains(action->text().at(amp + 1).toLower()),
                         qPrintable(action->text()));
                accessLetters << action->text().at(amp + 1).toLower();
            }
        }
        // Typed in the text box, the key reaches the menu: the box has no use of its own for it
        // (as it has for Ctrl+K, deleting to the end of the line on X11).
        ui.pasteText(QStringLiteral("NHNJ"));
        QApplication::setActiveWindow(&ui.window());
        QVERIFY(QTest::qWaitForWindowActive(&ui.window()));
        ui.txtText().setFocus();
        // The cursor goes between "NH" and "NJ", so a key that the box used to insert, or to
        // delete in either direction, would change the text and be caught below.
        QTextCursor cursor = ui.txtText().textCursor();
        cursor.setPosition(2);
        ui.txtText().setTextCursor(cursor);
        QTest::keyClick(&ui.txtText(), Qt::Key_R, Qt::ControlModifier);
        QTRY_VERIFY(ShownDialog(ui) != nullptr);
        QCOMPARE(ui.txtText().toPlainText(), QStringLiteral("NHNJ"));
        CloseDialogs(ui);
    }

    // What the dialog shows, read off its picture as a phone reads it off the screen.
    void dialogShowsEveryAlphabetsCodeUpToTheLongest() {
        // Three lengths for each alphabet: a single byte, a middling code and the longest. Each is
        // compared with the code as made, not as pasted.
        WindowUnderTest ui({"/ENGLISH"});
        QTemporaryDir folder;
        for (int item = 0; item < 3; ++item) {
            for (const int symbols : {2, 500, LongestCode(item)}) {
                const std::string code = CodeOf(symbols, item, static_cast<unsigned>(symbols + item));
                ui.cbEncoding().setCurrentIndex(item);
                // Wrapped and followed by a line break, as a mail program hands it on.
                const std::size_t wrap = std::min<std::size_t>(40, code.size() / 2);
                // With 2 symbols the wrap is min(40, 1) = 1, so the break falls between them; with
                // 500 it comes after 40. None of these breaks may reach the symbol, since the
                // reading is compared with the unbroken code.
                ui.pasteText(Text(code.substr(0, wrap)) + QStringLiteral("\n") + Text(code.substr(wrap)) +
                             QStringLiteral("\n"));
                ui.child<QAction>("mnuMainFileShowQrCode").trigger();
                QrCodeDialog* dialog = ShownDialog(ui);
                QVERIFY2(dialog != nullptr, qPrintable(QString::number(symbols)));
                QVERIFY(dialog->isVisible());
                const QPixmap shown = dialog->findChild<QLabel*>("lblQrCode")->pixmap();
                // Large, as far as the screen has room: some 560 pixels, at least three a module.
                const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
                // The shorter side of the screen less 160 pixels for what surrounds the picture: a
                // screen with 600 pixels of free height leaves 440.
                const int room = std::min(screen.width(), screen.height()) - 160;
                // The largest symbol is 177 modules wide, 185 with its white border. Whole pixels
                // per module can therefore lose up to 185 pixels of the room, which is the slack
                // given here. With a room of 440 the picture needs at least 255, and two pixels a
                // module give 370.
                QVERIFY2(shown.width() >= std::min(500, room - 185),
                         qPrintable(QString::number(shown.width())));
                // On a screen with less room than 185 pixels the largest symbol still gets one
                // pixel a module.
                QVERIFY(shown.width() <= std::max(room, 185));
                const QString path =
                    folder.filePath(QStringLiteral("shown-%1-%2.png").arg(item).arg(symbols));
                QCOMPARE(ZbarReadImage(shown.toImage(), path), std::optional<std::string>(code));
                // The quiet zone: four modules of white all round.
                const QImage image = shown.toImage();
                // The symbol is made again to learn its number of modules; the 8 are the four
                // white modules on either side.
                const int side = MakeCodeQr(code.size() ? std::u16string(code.begin(), code.end()) : u"",
                                            *AlphabetForItem(item))
                                     .symbol.size +
                                 8;
                // The width must be a whole number of pixels per module, or modules would differ
                // in size. A 21-module symbol has a side of 29, so a picture 580 wide has 20
                // pixels a module and a border 80 deep.
                QCOMPARE(image.width() % side, 0);
                const int depth = 4 * (image.width() / side);
                for (int i = 0; i < image.width(); ++i) {
                    // d counts inward from the edge and i runs along it, so one pass covers top,
                    // left, bottom and right. The width serves for both directions, which takes
                    // the picture to be square. qGray gives 255 for pure white only.
                    for (int d = 0; d < depth; ++d) {
                        QCOMPARE(qGray(image.pixel(i, d)), 255);
                        QCOMPARE(qGray(image.pixel(d, i)), 255);
                        QCOMPARE(qGray(image.pixel(i, image.height() - 1 - d)), 255);
                        QCOMPARE(qGray(image.pixel(image.width() - 1 - d, i)), 255);
                    }
                }
                CloseDialogs(ui);
            }
        }
    }

    // The user's road: encode a text of the most one symbol takes, then show its code. (Codes are
    // shown in pieces only from 8,192 symbols on, far beyond what a QR code holds.)
    void showsTheCodeTheWindowJustWrote() {
        // The 1,695 letters become 3,390 symbols, the same as LongestCode for this alphabet. No
        // choice is made in the window, so the test also rests on its starting with letters and no
        // password.
        WindowUnderTest ui({"/ENGLISH"});
        QTemporaryDir folder;
        std::string text;
        for (int i = 0; i < 1695; ++i) text.push_back(static_cast<char>('a' + i % 26));
        ui.pasteText(Text(text));
        ui.clickEncode();
        const std::string code = EncodeToSymbols(text, kAlphabetLetters);
        QCOMPARE(ui.window().windowText(), std::u16string(code.begin(), code.end()));
        ui.child<QAction>("mnuMainFileShowQrCode").trigger();
        QrCodeDialog* dialog = ShownDialog(ui);
        QVERIFY(dialog != nullptr);
        const QPixmap shown = dialog->findChild<QLabel*>("lblQrCode")->pixmap();
        QCOMPARE(ZbarReadImage(shown.toImage(), folder.filePath(QStringLiteral("pieces.png"))),
                 std::optional<std::string>(code));
    }

    void refusalsUseTheCommandsWordsAndOpenNoDialog_data() {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // 3,392 is even and one above the limit, so the refusal has to come from the length and
        // not from an odd count. The row for signs does the same with 2,332.
        QTest::newRow("too long by one byte") << 1 << Text(std::string(3392, 'G'))
                                              << QStringLiteral(
                                                     "The code is too long for a QR code: it has 3,392 "
                                                     "symbols, and a QR code holds at most 3,391.");
        QTest::newRow("signs too long by one byte") << 2 << Text(std::string(2332, '!'))
                                                    << QStringLiteral(
                                                           "The code is too long for a QR code: it has 2,332 "
                                                           "symbols, and a QR code holds at most 2,331.");
        // Lines and columns count from 1, and the column starts again after the break: "A" is the
        // third character of "NKA". The seven symbols are also an odd count, so the illegal
        // character has to be reported first.
        QTest::newRow("illegal character") << 1 << QStringLiteral("NHNJ\nNKA")
                                           << QStringLiteral(
                                                  "The text contains illegal characters for this encoding. "
                                                  "The first is “A” (U+0041) at line 2, "
                                                  "column 3.");
        // Item 0 is hex, where "H" has no place. The five characters are odd in number too, and
        // again the illegal one takes precedence.
        QTest::newRow("a text, not a code") << 0 << QStringLiteral("Hello")
                                            << QStringLiteral(
                                                   "The text contains illegal characters for this encoding. "
                                                   "The first is “H” (U+0048) at line 1, "
                                                   "column 1.");
        QTest::newRow("odd count") << 1 << QStringLiteral("NHNJN")
                                   << QStringLiteral(
                                          "The code is incomplete: it has an odd number of symbols.");
        // No symbols at all would pass as an even count, so the empty box needs a refusal of its
        // own.
        QTest::newRow("empty") << 1 << QString() << QStringLiteral("There is no code to show as a QR code.");
    }
    // The recorder is set up before the action, to collect the message it raises. Exactly one
    // error is expected, no dialog, and the user's text as it was.
    void refusalsUseTheCommandsWordsAndOpenNoDialog() {
        QFETCH(int, item);
        QFETCH(QString, text);
        QFETCH(QString, message);
        WindowUnderTest ui({"/ENGLISH"});
        MessageRecorder recorder;
        ui.cbEncoding().setCurrentIndex(item);
        ui.pasteText(text);
        ui.child<QAction>("mnuMainFileShowQrCode").trigger();
        QCOMPARE(recorder.messages().size(), 1);
        QCOMPARE(recorder.messages()[0].kind, MessageKind::Error);
        QCOMPARE(recorder.messages()[0].text, message);
        QVERIFY(ShownDialog(ui) == nullptr);
        QCOMPARE(ui.txtText().toPlainText(), text);
    }

    // Swedish groups thousands with a no-break space, U+00A0, where the English message has a
    // comma. An ordinary blank there would fail the comparison.
    void refusalIsInSwedishOnASwedishInterface() {
        WindowUnderTest ui({"/SWEDISH"});
        MessageRecorder recorder;
        ui.pasteText(Text(std::string(3392, 'G')));
        ui.child<QAction>("mnuMainFileShowQrCode").trigger();
        QCOMPARE(recorder.messages().size(), 1);
        QCOMPARE(
            recorder.messages()[0].text,
            QStringLiteral("Koden är för lång för en QR-kod: den har 3\u00A0392 tecken, och en QR-kod rymmer "
                           "högst 3\u00A0391."));
    }

    // Saves the longest code of each alphabet as PNG and as SVG, and reads each back through a
    // renderer apart from the dialog.
    void savedImagesGiveBackTheCode() {
        WindowUnderTest ui({"/ENGLISH"});
        QTemporaryDir folder;
        for (int item = 0; item < 3; ++item) {
            const std::string code = CodeOf(LongestCode(item), item, 21);
            ui.cbEncoding().setCurrentIndex(item);
            ui.pasteText(Text(code));
            ui.child<QAction>("mnuMainFileShowQrCode").trigger();
            QrCodeDialog* dialog = ShownDialog(ui);
            QVERIFY(dialog != nullptr);

            const QString png = folder.filePath(QStringLiteral("saved-%1.png").arg(item));
            QVERIFY(dialog->saveImage(png));
            QImage saved(png);
            QVERIFY(!saved.isNull());
            QCOMPARE(qr_test::ZbarRead(png.toStdString()), std::optional<std::string>(code));

            // The SVG drawn by Qt's own renderer, then by librsvg where it is installed.
            const QString svg = folder.filePath(QStringLiteral("saved-%1.SVG").arg(item));
            // The format follows from the suffix, and upper case here shows that ".SVG" counts as
            // ".svg".
            QVERIFY(dialog->saveImage(svg));
            QSvgRenderer renderer(svg);
            QVERIFY(renderer.isValid());
            QImage drawn(renderer.defaultSize(), QImage::Format_RGB32);
            // A new QImage holds undefined pixels, so it is made white first; whatever the SVG
            // leaves unpainted would otherwise be chance data for zbar.
            drawn.fill(Qt::white);
            QPainter painter(&drawn);
            renderer.render(&painter);
            // Painting must be over before the image is saved and read.
            painter.end();
            QCOMPARE(ZbarReadImage(drawn, svg + QStringLiteral(".png")), std::optional<std::string>(code));
            // librsvg is an extra check, so a missing rsvg-convert leaves out this part and not
            // the test.
            if (qr_test::HasProgram("rsvg-convert")) {
                const QString rsvg = svg + QStringLiteral(".rsvg.png");
                QCOMPARE(QProcess::execute(QStringLiteral("rsvg-convert"), {QStringLiteral("-o"), rsvg, svg}),
                         0);
                QCOMPARE(qr_test::ZbarRead(rsvg.toStdString()), std::optional<std::string>(code));
            }
            CloseDialogs(ui);
        }
    }

    // Written into the file the name opens, so the file keeps what the user gave it.
    void savingOverAFileKeepsItsMode() {
        // An existing file is saved over and then asked for its permissions. Saving to a new file
        // and renaming it into place would give it a new file's mode instead of the old one's.
        WindowUnderTest ui({"/ENGLISH"});
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("kept.png"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("an older picture, longer than nothing at all");
        }
        // The block above has closed the file, so the old content is on disk before the mode is
        // set.
        QVERIFY(::chmod(path.toLocal8Bit().constData(), 0640) == 0);
        ui.pasteText(QStringLiteral("NHNJNK"));
        ui.child<QAction>("mnuMainFileShowQrCode").trigger();
        QrCodeDialog* dialog = ShownDialog(ui);
        QVERIFY(dialog != nullptr);
        QVERIFY(dialog->saveImage(path));
        struct stat status {};
        QVERIFY(::stat(path.toLocal8Bit().constData(), &status) == 0);
        // st_mode also holds the file type: a regular file with this mode reads 0100640, and the
        // mask leaves 0640.
        QCOMPARE(status.st_mode & 07777, 0640u);
        QCOMPARE(qr_test::ZbarRead(path.toStdString()), std::optional<std::string>("NHNJNK"));
        QString error;
        // The folder does not exist, so the save must return false and give its reason through the
        // second argument.
        QVERIFY(!dialog->saveImage(folder.filePath(QStringLiteral("no/such/folder.png")), &error));
        QVERIFY(!error.isEmpty());
    }

    // The printed page holds the code and its symbol, and the choices only when asked for.
    void printToPdfGivesTheCodeAndNothingElse() {
        if (!qr_test::HasProgram("pdftoppm") || !qr_test::HasProgram("pdftotext")) {
            QSKIP("pdftoppm and pdftotext (poppler-utils) are not installed");
        }
        WindowUnderTest ui({"/ENGLISH"});
        QTemporaryDir folder;
        // The password is typed so that it could turn up on the page. The exact comparison of the
        // printed text below would then fail.
        ui.typePassword(QStringLiteral("secret"));
        ui.cbEncryption().setCurrentIndex(1);
        for (int item = 0; item < 3; ++item) {
            // Each alphabet is printed without and with the line of choices, so the box is seen to
            // work both ways.
            for (const bool choices : {false, true}) {
                const std::string code = CodeOf(LongestCode(item), item, 33);
                ui.cbEncoding().setCurrentIndex(item);
                ui.pasteText(Text(code));
                ui.child<QAction>("mnuMainFileShowQrCode").trigger();
                QrCodeDialog* dialog = ShownDialog(ui);
                QVERIFY(dialog != nullptr);
                dialog->printChoicesBox().setChecked(choices);
                const QString pdf = folder.filePath(QStringLiteral("print-%1-%2.pdf").arg(item).arg(choices));
                QPrinter printer(QPrinter::HighResolution);
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(pdf);
                dialog->printTo(printer);
                // Only the first page is drawn, so the symbol must stand there even for the
                // longest code.
                QCOMPARE(ZbarReadPdf(pdf, pdf + QStringLiteral("-page")), std::optional<std::string>(code));

                QString printed = PdfText(pdf);
                const QString alphabet = ui.cbEncoding().currentText();
                const QString method = QStringLiteral("AES 256-bit (CBC)");
                // Comparing with choices checks both directions: the names must be there when the
                // box is ticked and absent when it is not.
                QCOMPARE(printed.contains(alphabet), choices);
                QCOMPARE(printed.contains(method), choices);
                // Takes out the line of choices as one piece, name, comma, blank and method. With
                // the box unticked there is nothing to remove and the text stays as it is.
                printed.remove(alphabet + QStringLiteral(", ") + method);
                // Every symbol of the code in its order, and nothing but blanks around them.
                printed.remove(QRegularExpression(QStringLiteral("\\s")));
                // Equality and not contains: a heading, a page number or any other word on the
                // page would be left over here and fail the test.
                QCOMPARE(printed, Text(code));
                // A full line is eight groups of eight with seven blanks between them: 64 + 7 =
                // 71.
                for (const QString& line : QrCodeDialog::codeLines(code)) QVERIFY(line.size() <= 71);
                CloseDialogs(ui);
            }
        }
    }

    // The 132 symbols make lines of 64, 64 and 4. The first two use up 128 of the 130 G's, so the
    // last holds two more and "HJ", with no padding.
    void printedLinesAreGroupsOfEightInLinesOfSixtyFour() {
        const QStringList lines = QrCodeDialog::codeLines(std::string(130, 'G') + "HJ");
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0],
                 QStringLiteral("GGGGGGGG GGGGGGGG GGGGGGGG GGGGGGGG GGGGGGGG GGGGGGGG GGGGGGGG GGGGGGGG"));
        QCOMPARE(lines[2], QStringLiteral("GGHJ"));
    }

    void readMenuItemStandsBesideShowWithAShortcutOfItsOwn() {
        WindowUnderTest ui({"/SWEDISH"});
        QAction& read = ui.child<QAction>("mnuMainFileReadQrCode");
        QCOMPARE(read.text(), QStringLiteral("&Läs QR-kod..."));
        QCOMPARE(read.shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
        const QList<QAction*> actions = ui.child<QMenu>("mnuMainFile").actions();
        // Read comes directly after Show, and the separator after it closes the pair off from the
        // rest of the menu.
        QCOMPARE(actions.indexOf(&read), actions.indexOf(&ui.child<QAction>("mnuMainFileShowQrCode")) + 1);
        QVERIFY(actions[actions.indexOf(&read) + 1]->isSeparator());
        WindowUnderTest english({"/ENGLISH"});
        QCOMPARE(english.child<QAction>("mnuMainFileReadQrCode").text(), QStringLiteral("&Read QR code..."));
    }

    // qrencode's symbols, every alphabet and the longest code, go into the box in place of its
    // text, and one Undo brings that text back.
    void readsQrencodeSymbolsFromAFileInPlaceOfTheTextAsOneStep() {
        if (!qr_test::HasProgram("qrencode")) QSKIP("qrencode is not installed");
        WindowUnderTest ui({"/ENGLISH"});
        MessageRecorder recorder;
        QTemporaryDir folder;
        // Nine readings in one window, each with a seed of its own, so a code left over from the
        // round before cannot pass for the new one.
        for (int item = 0; item < 3; ++item) {
            for (const int symbols : {2, 600, LongestCode(item)}) {
                const std::string code = CodeOf(symbols, item, static_cast<unsigned>(7 * symbols + item));
                const QString png =
                    folder.filePath(QStringLiteral("qrencode-%1-%2.png").arg(item).arg(symbols));
                QVERIFY(QrencodePng(code, png));
                ui.cbEncoding().setCurrentIndex(item);
                ui.pasteText(QStringLiteral("before\n"));
                // Without its history the box has only the reading to undo, so a single undo()
                // must bring back "before" with its line break. A reading done as separate delete
                // and insert steps would show a half-way state.
                ui.txtText().document()->clearUndoRedoStacks();
                // With the cursor at the end, a reading that inserted instead of replacing would
                // give "before", the break and then the code.
                ui.txtText().moveCursor(QTextCursor::End);
                QVERIFY(ReadFile(ui, png));
                QCOMPARE(ui.txtText().toPlainText(), Text(code));
                // The window's own text is checked besides the box's, since the two are fetched by
                // different calls.
                QCOMPARE(ui.window().windowText(), std::u16string(code.begin(), code.end()));
                ui.txtText().undo();
                QCOMPARE(ui.txtText().toPlainText(), QStringLiteral("before\n"));
                ui.txtText().redo();
                QCOMPARE(ui.txtText().toPlainText(), Text(code));
            }
        }
        // Read once for all nine rounds: a successful reading shows no message.
        QCOMPARE(recorder.messages().size(), 0);
    }

    // Then the user decodes as always.
    void aReadCodeDecodesAsAPastedOne() {
        if (!qr_test::HasProgram("qrencode")) QSKIP("qrencode is not installed");
        WindowUnderTest ui({"/ENGLISH"});
        QTemporaryDir folder;
        const QString png = folder.filePath(QStringLiteral("hello.png"));
        QVERIFY(QrencodePng(EncodeToSymbols("Hello, phone", kAlphabetLetters), png));
        // The box is emptied first, so what is decoded can only have come from the picture.
        ui.pasteText(QString());
        QVERIFY(ReadFile(ui, png));
        ui.clickDecode();
        QCOMPARE(ui.txtText().toPlainText(), QStringLiteral("Hello, phone"));
    }

    void readsAnImagePastedIntoTheTextBox() {
        if (!qr_test::HasProgram("qrencode")) QSKIP("qrencode is not installed");
        WindowUnderTest ui({"/ENGLISH"});
        QTemporaryDir folder;
        const std::string code = CodeOf(80, 0, 5);
        const QString png = folder.filePath(QStringLiteral("pasted.png"));
        QVERIFY(QrencodePng(code, png));
        ui.cbEncoding().setCurrentIndex(0);
        ui.pasteText(QString());
        // The picture itself goes on the clipboard, not the name of its file.
        QGuiApplication::clipboard()->setImage(QImage(png));
        ui.txtText().setFocus();
        // The key press starts the reading, so it is sent from within WaitForReading, whose spy is
        // then already listening.
        QVERIFY(WaitForReading(ui, [&] { QTest::keyClick(&ui.txtText(), Qt::Key_V, Qt::ControlModifier); }));
        QCOMPARE(ui.txtText().toPlainText(), Text(code));
        // Text on the clipboard is pasted as text, as before.
        QGuiApplication::clipboard()->setText(QStringLiteral(" 00FF"));
        // Pasting text starts no reading, so the result is there at once. It lands after the code,
        // which shows that the reading left the cursor at the end.
        QTest::keyClick(&ui.txtText(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(ui.txtText().toPlainText(), Text(code) + QStringLiteral(" 00FF"));
    }

    void readsAnImageFileOrAnImageDroppedOntoTheWindow() {
        if (!qr_test::HasProgram("qrencode")) QSKIP("qrencode is not installed");
        WindowUnderTest ui({"/ENGLISH"});
        QTemporaryDir folder;
        const std::string code = CodeOf(120, 2, 9);
        const QString png = folder.filePath(QStringLiteral("dropped.png"));
        QVERIFY(QrencodePng(code, png));
        ui.cbEncoding().setCurrentIndex(2);
        // Two kinds of data on two targets make four drops: a file's address or a picture, onto
        // the window or onto the text box.
        for (const bool asFile : {true, false}) {
            ui.pasteText(QString());
            QMimeData data;
            if (asFile) {
                data.setUrls({QUrl::fromLocalFile(png)});
            } else {
                data.setImageData(QImage(png));
            }
            // The text box receives its drag events through its viewport, so the viewport stands
            // for it here. It could otherwise take the drop as text before the window saw it.
            for (QObject* target :
                 {static_cast<QObject*>(&ui.window()), static_cast<QObject*>(ui.txtText().viewport())}) {
                const QPoint where(10, 10);
                // The events are made by hand, in the order of a real drag. A target that does not
                // accept the entry would not be sent the drop, so acceptance is checked first.
                QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(target, &enter);
                QVERIFY(enter.isAccepted());
                QDropEvent drop(QPointF(where), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                // The event only points to the mime data, which lives until the end of the round,
                // past the end of the reading.
                QVERIFY(WaitForReading(ui, [&] { QCoreApplication::sendEvent(target, &drop); }));
                QVERIFY(drop.isAccepted());
                QCOMPARE(ui.txtText().toPlainText(), Text(code));
                // Other text takes the code's place, so the second target has to bring the code in
                // itself.
                ui.pasteText(QStringLiteral("other"));
            }
        }
    }

    void refusesAPictureWithNoCodeOfTheAlphabet_data() {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("message");
        // A reading refuses with this sentence alone, without the position that showing a code
        // adds to it. Where the whole content fits another alphabet, the rows append that
        // alphabet's name.
        const QString illegal = QStringLiteral("The text contains illegal characters for this encoding.");
        QTest::newRow("a web address") << 1 << QStringLiteral("https://example.org/") << illegal;
        // The alphabets share no character: a code all in another one says which.
        QTest::newRow("a hex code read as letters")
            << 1 << QStringLiteral("616263")
            << illegal + QStringLiteral(" The code is in ENCODING_HEX: choose that encoding.");
        QTest::newRow("a letters code read as hex")
            << 0 << QStringLiteral("NHNJNK")
            << illegal + QStringLiteral(" The code is in ENCODING_LETTERS: choose that encoding.");
        // Half hex and half letters: no one alphabet covers it, so the message may not suggest
        // one.
        QTest::newRow("a code of two alphabets read as signs") << 2 << QStringLiteral("61NH") << illegal;
        // Empty content is the sign for a picture without a symbol; the test paints one instead of
        // calling qrencode.
        QTest::newRow("no QR code at all")
            << 1 << QString() << QStringLiteral("No QR code could be read in the image.");
    }
    void refusesAPictureWithNoCodeOfTheAlphabet() {
        if (!qr_test::HasProgram("qrencode")) QSKIP("qrencode is not installed");
        QFETCH(int, item);
        QFETCH(QString, content);
        QFETCH(QString, message);
        WindowUnderTest ui({"/ENGLISH"});
        MessageRecorder recorder;
        QTemporaryDir folder;
        const QString png = folder.filePath(QStringLiteral("picture.png"));
        // The picture holds "NHNJNK" as plain writing. These are valid symbols of the chosen
        // alphabet, but only a QR code counts, so nothing may be read.
        if (content.isEmpty()) {
            QImage blank(200, 200, QImage::Format_RGB32);
            blank.fill(Qt::white);
            QPainter painter(&blank);
            painter.drawText(20, 100, QStringLiteral("NHNJNK"));
            painter.end();
            QVERIFY(blank.save(png));
        } else {
            QVERIFY(QrencodePng(content.toStdString(), png));
        }
        ui.cbEncoding().setCurrentIndex(item);
        ui.pasteText(QStringLiteral("kept"));
        // The reading must end with false, show one error and leave "kept" in the box: the old
        // text may go only once a usable code has been found.
        QVERIFY(!ReadFile(ui, png));
        QCOMPARE(recorder.messages().size(), 1);
        QCOMPARE(recorder.messages()[0].kind, MessageKind::Error);
        QCOMPARE(recorder.messages()[0].text, message);
        QCOMPARE(ui.txtText().toPlainText(), QStringLiteral("kept"));
    }

    // The name ends in .png but the content is no image, so the failure has to come from the
    // content.
    void refusesAFileThatIsNoPicture() {
        WindowUnderTest ui({"/SWEDISH"});
        MessageRecorder recorder;
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("note.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        // Closing writes out the buffered bytes; the reading opens the file anew by its path.
        file.close();
        QVERIFY(!ReadFile(ui, path));
        QCOMPARE(recorder.messages().size(), 1);
        // Only the beginning is fixed, with the path in it. The reason after the colon is left
        // open.
        QVERIFY2(recorder.messages()[0].text.startsWith(QStringLiteral("Bilden ") + path +
                                                        QStringLiteral(" kunde inte läsas: ")),
                 qPrintable(recorder.messages()[0].text));
    }

    // What the window shows and saves, the window reads back.
    void readsBackItsOwnSavedImage() {
        // The longest letters code goes from the box into a saved picture and back, so the
        // window's reader has to cope with the largest symbol its own dialog makes.
        WindowUnderTest ui({"/ENGLISH"});
        QTemporaryDir folder;
        const std::string code = CodeOf(LongestCode(1), 1, 77);
        ui.pasteText(Text(code));
        ui.child<QAction>("mnuMainFileShowQrCode").trigger();
        QrCodeDialog* dialog = ShownDialog(ui);
        QVERIFY(dialog != nullptr);
        const QString png = folder.filePath(QStringLiteral("own.png"));
        QVERIFY(dialog->saveImage(png));
        CloseDialogs(ui);
        // The box still held the same code, so it is emptied; otherwise a reading that wrote
        // nothing could pass the comparison.
        ui.pasteText(QString());
        QVERIFY(ReadFile(ui, png));
        QCOMPARE(ui.txtText().toPlainText(), Text(code));
    }
};

QTEST_MAIN(QrCodeTest)
#include "qr_code_test.moc"
