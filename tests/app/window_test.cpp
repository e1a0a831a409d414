/*
 * Drives the real main window through Qt Test and checks its texts, geometry, fonts, keyboard
 * handling, menus, line wrapping and painted grooves against literal expected values. Methods
 * ending in _data fill a table, and Qt Test runs the partner method once per row, which reads the
 * columns by name with QFETCH. Apart from the usage test, which starts the program as a separate
 * process, each test builds its own WindowUnderTest. Most of them pass an explicit language
 * switch, so that the locale of the machine cannot change the outcome.
 */
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "app/form_drawing.h"
#include "window_test_support.h"

using namespace veilscript;
using namespace veilscript::testing;

namespace {

// The two tables below fill this aggregate by position and every field is a QString, so two
// swapped entries would still compile. encode and decode are the button captions while the
// password is empty, encrypt and decrypt those while it is not.
struct InterfaceTexts {
    QString title, file, quit, help, about, password, encode, decode, encrypt, decrypt, aboutWord,
        authorIntro;
};

// The ampersands are part of the expected values, because Qt returns menu and button texts with
// their mnemonic markers. The version is written out in the title here, whereas the About test
// takes it from VEILSCRIPT_VERSION.
const InterfaceTexts kSwedish{
    QStringLiteral("Gömskrift 3.50"), QStringLiteral("&Arkiv"),  QStringLiteral("&Avsluta!"),
    QStringLiteral("&Hjälp"),         QStringLiteral("&Om..."),  QStringLiteral("Lösenord:"),
    QStringLiteral("Koda!"),          QStringLiteral("Avkoda!"), QStringLiteral("Kryptera!"),
    QStringLiteral("Dekryptera!"),    QStringLiteral("Om"),      QStringLiteral("Skapat av ")};
const InterfaceTexts kEnglish{
    QStringLiteral("Veilscript 3.50"), QStringLiteral("&File"),     QStringLiteral("&Quit!"),
    QStringLiteral("&Help"),           QStringLiteral("&About..."), QStringLiteral("Password:"),
    QStringLiteral("Encode!"),         QStringLiteral("Decode!"),   QStringLiteral("Encrypt!"),
    QStringLiteral("Decrypt!"),        QStringLiteral("About"),     QStringLiteral("Created by ")};

// The name is an ordinary string looked up at run time, so renaming a menu item in the window
// still compiles here and shows only when the tests run.
QAction& Action(WindowUnderTest& ui, const char* name) { return ui.child<QAction>(name); }
QMenu& Menu(WindowUnderTest& ui, const char* name) { return ui.child<QMenu>(name); }

// Expects a window with an empty password, since it compares the buttons with the encode and
// decode captions. A failing QCOMPARE returns from this helper only and not from the test that
// called it, which is why both callers make it their last step.
void VerifyTexts(WindowUnderTest& ui, const InterfaceTexts& expected) {
    QCOMPARE(ui.window().windowTitle(), expected.title);
    QCOMPARE(QGuiApplication::applicationDisplayName(), expected.title);
    QCOMPARE(Menu(ui, "mnuMainFile").title(), expected.file);
    QCOMPARE(Action(ui, "mnuMainFileQuit").text(), expected.quit);
    QCOMPARE(Menu(ui, "mnuMainHelp").title(), expected.help);
    QCOMPARE(Action(ui, "mnuMainHelpAbout").text(), expected.about);
    QCOMPARE(ui.lblPassword().text(), expected.password);
    QCOMPARE(ui.btnEncodeEncrypt().text(), expected.encode);
    QCOMPARE(ui.btnDecodeDecrypt().text(), expected.decode);
    // The same in both languages.
    QCOMPARE(ui.child<QLabel>("lblText").text(), QStringLiteral("Text:"));
    // Only the last entry of each list is sampled here; listsStartWithDesignSelection compares the
    // lists in full.
    QCOMPARE(ui.cbEncoding().itemText(2), QStringLiteral("ENCODING_SYMBOLS"));
    QCOMPARE(ui.cbEncryption().itemText(4), QStringLiteral("Blowfish 384-bit (CBC)"));
}

// Judged by the glyphs themselves: fontconfig does not flag every monospaced face as fixed pitch.
bool IsMonospaced(const QFont& font) {
    // A narrow and a wide letter have the same advance only when the face gives all letters one
    // width; in a proportional font W is clearly wider than i.
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(QLatin1Char('i')) == metrics.horizontalAdvance(QLatin1Char('W'));
}

// The comparison is exact and case-sensitive, and any other word counts as English.
bool IsSwedish(const QString& language) { return language == QStringLiteral("swedish"); }

QColor Pixel(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

}  // namespace

// Qt Test finds the tests through the meta-object, so a new one has to be declared among the
// private slots to run at all. The class has no fields and therefore carries nothing from one test
// to the next, but the clipboard and the application display name belong to the whole process.
class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void textsFollowLanguageSwitch_data();
    void textsFollowLanguageSwitch();
    void localeDecidesWithoutSwitch_data();
    void localeDecidesWithoutSwitch();
    void controlsSitWhereDesigned_data();
    void controlsSitWhereDesigned();
    void windowOpensAtDesignedSizeAndNeverSmaller();
    void largerWindowGivesTheTextBoxTheRoom_data();
    void largerWindowGivesTheTextBoxTheRoom();
    void listsStartWithDesignSelection();
    void fontsAreFixedWidthAndSmallSans();
    void tabOrderFollowsTheForm();
    void passwordIsMaskedAndLimited();
    void passwordTogglesCaptionsAndMethodList_data();
    void passwordTogglesCaptionsAndMethodList();
    void controlAOnlySelectsAll_data();
    void controlAOnlySelectsAll();
    void aboutBoxNamesAuthorAndHomePage_data();
    void aboutBoxNamesAuthorAndHomePage();
    void menuShortcutsAndQuit();
    void helpPrintsUsageAndExits_data();
    void helpPrintsUsageAndExits();
    void longCodesWrapAnywhereShortTextsAtWords();
    void buttonsCarryPadlocksAndWindowAnIcon();
    void etchedColoursClampEachChannel_data();
    void etchedColoursClampEachChannel();
    void paintsFourEtchedDoubleLines_data();
    void paintsFourEtchedDoubleLines();
};

void WindowTest::textsFollowLanguageSwitch_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("swedish");
    QTest::newRow("/SWEDISH") << QStringList{"/SWEDISH"} << true;
    QTest::newRow("/Swedish alone") << QStringList{"/Swedish"} << true;
    QTest::newRow("/ENGLISH") << QStringList{"/ENGLISH"} << false;
    QTest::newRow("first match wins: /english /swedish") << QStringList{"/english", "/swedish"} << false;
    // The leading x shows that an argument which is no switch is passed over and does not end the
    // search.
    QTest::newRow("first match wins: /swedish /english") << QStringList{"x", "/swedish", "/english"} << true;
    // Matching by prefix would take the first argument as Swedish; only a comparison of the whole
    // argument reaches /ENGLISH.
    QTest::newRow("whole argument: /SWEDISH2 then /ENGLISH") << QStringList{"/SWEDISH2", "/ENGLISH"} << false;
    QTest::newRow("whole argument: -SWEDISH then /SWEDISH") << QStringList{"-SWEDISH", "/SWEDISH"} << true;
}

void WindowTest::textsFollowLanguageSwitch() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, swedish);
    WindowUnderTest ui(arguments);
    VerifyTexts(ui, swedish ? kSwedish : kEnglish);
}

// Run by CTest under several locales, each naming the language it expects.
void WindowTest::localeDecidesWithoutSwitch_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no arguments") << QStringList{};
    QTest::newRow("/SWEDISH2 matches nothing") << QStringList{"/SWEDISH2"};
    QTest::newRow("-ENGLISH matches nothing") << QStringList{"-ENGLISH", "ENGLISH"};
}

void WindowTest::localeDecidesWithoutSwitch() {
    const QString expected = qEnvironmentVariable("VEILSCRIPT_TEST_EXPECTED_LANGUAGE");
    // Without the variable there is nothing to compare with, so each row is reported as skipped
    // instead of passing unchecked.
    if (expected.isEmpty()) {
        QSKIP("run through CTest, which sets the locale and the expected language");
    }
    QFETCH(QStringList, arguments);
    WindowUnderTest ui(arguments);
    VerifyTexts(ui, IsSwedish(expected) ? kSwedish : kEnglish);
}

void WindowTest::controlsSitWhereDesigned_data() {
    QTest::addColumn<QString>("name");
    // Positions are relative to the form, below the menu bar. QRect takes x, y, width and height,
    // so the text box covers columns 24 to 240, and the right-hand button, 136 + 105 - 1 = 240,
    // ends in the same column.
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("lblText") << "lblText" << QRect(24, 24, 30, 13);
    QTest::newRow("txtText") << "txtText" << QRect(24, 40, 217, 97);
    QTest::newRow("lblPassword") << "lblPassword" << QRect(24, 152, 57, 13);
    QTest::newRow("txtPassword") << "txtPassword" << QRect(24, 168, 217, 23);
    QTest::newRow("cbEncoding") << "cbEncoding" << QRect(24, 208, 217, 23);
    QTest::newRow("cbEncryption") << "cbEncryption" << QRect(24, 240, 217, 23);
    QTest::newRow("lblStatus") << "lblStatus" << QRect(24, 280, 216, 24);
    QTest::newRow("btnEncodeEncrypt") << "btnEncodeEncrypt" << QRect(24, 320, 105, 33);
    QTest::newRow("btnDecodeDecrypt") << "btnDecodeDecrypt" << QRect(136, 320, 105, 33);
}

void WindowTest::controlsSitWhereDesigned() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    WindowUnderTest ui({"/ENGLISH"});
    // The temporary byte array lives until the end of the full expression, so the pointer stays
    // valid during the lookup. Keeping the pointer in a variable first would leave it dangling.
    QWidget& control = ui.child<QWidget>(name.toLatin1().constData());
    // geometry() is relative to the parent widget, so the rectangle means what the table says only
    // if the parent is the form itself.
    QCOMPARE(control.parentWidget(), ui.window().form());
    QCOMPARE(control.geometry(), geometry);
}

void WindowTest::windowOpensAtDesignedSizeAndNeverSmaller() {
    WindowUnderTest ui({"/ENGLISH"});
    TfrmMain& window = ui.window();
    QCOMPARE(window.form()->size(), QSize(265, 377));
    // The height of the menu bar depends on style and font, so it is measured and added instead of
    // being written into the expected number.
    QCOMPARE(window.height(), 377 + window.menuBar()->height());
    QCOMPARE(window.minimumSize(), window.size());
    // Asks for less than the minimum size; Qt has to hold the window at the minimum, and the form
    // must come out of it unchanged.
    window.resize(200, 150);
    QCoreApplication::processEvents();
    QCOMPARE(window.form()->size(), QSize(265, 377));
    const Qt::WindowFlags flags = window.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QCOMPARE(ui.lblStatus().alignment(), Qt::AlignCenter);
    QVERIFY(ui.lblStatus().text().isEmpty());
    QVERIFY(!ui.cbEncoding().isEditable());
    QVERIFY(!ui.cbEncryption().isEditable());
}

void WindowTest::largerWindowGivesTheTextBoxTheRoom_data() {
    QTest::addColumn<QSize>("form");
    QTest::addColumn<bool>("warningFirst");  // the Blowfish warning shown before the window grows
    QTest::newRow("designed size") << QSize(265, 377) << false;
    QTest::newRow("wider only") << QSize(700, 377) << false;
    QTest::newRow("taller only") << QSize(265, 600) << false;
    QTest::newRow("maximised on 1920x1080") << QSize(1920, 1040) << false;
    QTest::newRow("maximised, warning shown first") << QSize(1920, 1040) << true;
}

// The text box takes all the room a larger window gives; every other control keeps its size and
// its place relative to the text box's lower edge, and the grooves follow.
void WindowTest::largerWindowGivesTheTextBoxTheRoom() {
    QFETCH(QSize, form);
    QFETCH(bool, warningFirst);
    WindowUnderTest ui({"/ENGLISH"});
    TfrmMain& window = ui.window();
    // This path makes the status line take its taller band before the resize, so the row shows
    // that the later positions do not depend on which band was showing when the window grew.
    if (warningFirst) {
        ui.typePassword(kStrongPassword);
        ui.cbEncryption().setCurrentIndex(3);
    }
    window.resize(form.width(), form.height() + window.menuBar()->height());
    QCoreApplication::processEvents();
    QCOMPARE(window.form()->size(), form);
    // Growth beyond the designed 265 by 377. For a form of 1920 by 1040, dx is 1655 and dy is 663,
    // so the text box becomes 1872 by 760 while its top left corner stays at 24, 40.
    const int dx = form.width() - 265;
    const int dy = form.height() - 377;
    QCOMPARE(ui.txtText().geometry(), QRect(24, 40, 217 + dx, 97 + dy));
    QCOMPARE(ui.child<QLabel>("lblText").geometry(), QRect(24, 24, 30, 13));
    // The status line is left out because its height depends on the selected method; it is checked
    // separately further down.
    const QList<QPair<const char*, QRect>> below{
        {"lblPassword", QRect(24, 152, 57, 13)},       {"txtPassword", QRect(24, 168, 217, 23)},
        {"cbEncoding", QRect(24, 208, 217, 23)},       {"cbEncryption", QRect(24, 240, 217, 23)},
        {"btnEncodeEncrypt", QRect(24, 320, 105, 33)}, {"btnDecodeDecrypt", QRect(136, 320, 105, 33)}};
    for (const auto& [name, designed] : below) {
        // These controls move down but never sideways or in size: with a form 600 high, dy is 223
        // and lblPassword moves from y 152 to 375.
        QCOMPARE(ui.child<QWidget>(name).geometry(), designed.translated(0, dy));
    }
    // The status line's two bands, whichever it showed when the window grew.
    ui.typePassword(kStrongPassword);
    ui.cbEncryption().setCurrentIndex(3);
    // The tall band covers rows 274 to 311 of the designed form, exactly between the light line of
    // one groove at 273 and the dark line of the next at 312. One row more at either end would
    // paint over a groove.
    QCOMPARE(ui.lblStatus().geometry(), QRect(24, 274 + dy, 216, 38));
    ui.cbEncryption().setCurrentIndex(1);
    QCOMPARE(ui.lblStatus().geometry(), QRect(24, 280 + dy, 216, 24));

    // The grooves lie below the text box, as wide as it is.
    QWidget& formWidget = *window.form();
    const QColor face = formWidget.palette().color(QPalette::Button);
    const EtchedColours colours = EtchedColoursFor(face, 40);
    const QImage image = formWidget.grab().toImage();
    // These are the dark rows of the designed form; the light line lies directly beneath each.
    // Both end columns and one in between are sampled, and the pixels just outside, 23 and 240 +
    // dx, must still have the face colour, which pins the length of the line.
    for (const int y : {144, 200, 272, 312}) {
        for (const int x : {24, 100, 239 + dx}) {
            QCOMPARE(Pixel(image, x, y + dy), colours.dark);
            QCOMPARE(Pixel(image, x, y + dy + 1), colours.light);
        }
        QCOMPARE(Pixel(image, 23, y + dy), face);
        QCOMPARE(Pixel(image, 240 + dx, y + dy), face);
    }
}

void WindowTest::listsStartWithDesignSelection() {
    WindowUnderTest ui({"/ENGLISH"});
    const QStringList encodings{"ENCODING_HEX", "ENCODING_LETTERS", "ENCODING_SYMBOLS"};
    const QStringList methods{"AES 128-bit (CBC)", "AES 256-bit (CBC)", "Blowfish 128-bit (CBC)",
                              "Blowfish 256-bit (CBC)", "Blowfish 384-bit (CBC)"};
    // Comparing the count first makes a surplus entry fail too, which the loop over the expected
    // names would not notice.
    QCOMPARE(ui.cbEncoding().count(), encodings.size());
    for (int item = 0; item < encodings.size(); ++item) {
        QCOMPARE(ui.cbEncoding().itemText(item), encodings[item]);
    }
    QCOMPARE(ui.cbEncryption().count(), methods.size());
    for (int item = 0; item < methods.size(); ++item) {
        QCOMPARE(ui.cbEncryption().itemText(item), methods[item]);
    }
    QCOMPARE(ui.cbEncoding().currentIndex(), 1);
    QCOMPARE(ui.cbEncryption().currentIndex(), 1);
    // The password is still empty at this point, and the method list is enabled only while there
    // is one.
    QVERIFY(!ui.cbEncryption().isEnabled());
    for (QComboBox* list : {&ui.cbEncoding(), &ui.cbEncryption()}) {
        // Height in pixels of a row in the drop-down list, taken from the view and not from the
        // closed box.
        QCOMPARE(list->view()->sizeHintForRow(0), 15);
    }
}

void WindowTest::fontsAreFixedWidthAndSmallSans() {
    WindowUnderTest ui({"/ENGLISH"});
    for (const char* name : {"txtText", "txtPassword", "cbEncoding", "cbEncryption", "lblStatus"}) {
        const QFont font = ui.child<QWidget>(name).font();
        // QFont returns -1 for the unit it was not set in, so this also requires these fonts to be
        // set in pixels, and the check in the next loop requires the others to be set in points.
        QCOMPARE(font.pixelSize(), 12);
        QVERIFY2(IsMonospaced(font), name);
    }
    for (const char* name : {"lblText", "lblPassword", "btnEncodeEncrypt", "btnDecodeDecrypt"}) {
        const QFont font = ui.child<QWidget>(name).font();
        QCOMPARE(font.pointSize(), 8);
        QVERIFY2(!IsMonospaced(font), name);
    }
}

void WindowTest::tabOrderFollowsTheForm() {
    WindowUnderTest ui({"/ENGLISH"});
    ui.window().activateWindow();
    // Keyboard focus follows the active window, so without this wait focusWidget() could still be
    // null when the first key is sent.
    QVERIFY(QTest::qWaitForWindowActive(&ui.window()));
    ui.typePassword(QStringLiteral("pw"));  // the method list takes part only when enabled
    ui.txtText().setFocus();
    const QList<QWidget*> order{&ui.txtPassword(), &ui.cbEncoding(), &ui.cbEncryption(),
                                &ui.btnEncodeEncrypt(), &ui.btnDecodeDecrypt()};
    for (QWidget* expected : order) {
        // The key goes to whichever control has the focus. The first one goes to the text box, so
        // Tab has to leave that box and not insert a character.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), expected);
    }
}

void WindowTest::passwordIsMaskedAndLimited() {
    WindowUnderTest ui({"/ENGLISH"});
    ui.typePassword(QStringLiteral("sëcret"));
    QCOMPARE(ui.txtPassword().text(), QStringLiteral("sëcret"));
    // One star for each character, not for each byte: ë takes two bytes in UTF-8 but shows as a
    // single star.
    QCOMPARE(ui.txtPassword().displayText(), QStringLiteral("******"));
    // Eight characters over the limit; the surplus is cut off and the text is not refused as a
    // whole.
    ui.txtPassword().setText(QString(8200, QLatin1Char('p')));
    QCOMPARE(ui.txtPassword().text().size(), 8192);
}

void WindowTest::passwordTogglesCaptionsAndMethodList_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("swedish") << "swedish";
    QTest::newRow("english") << "english";
}

void WindowTest::passwordTogglesCaptionsAndMethodList() {
    QFETCH(QString, language);
    const InterfaceTexts& texts = IsSwedish(language) ? kSwedish : kEnglish;
    WindowUnderTest ui({IsSwedish(language) ? "/SWEDISH" : "/ENGLISH"});
    // A disabled list can still be changed from code. Entry 4 differs from the initial entry 1, so
    // the last check shows that enabling and disabling the list leaves the selection alone.
    ui.cbEncryption().setCurrentIndex(4);

    QTest::keyClick(&ui.txtPassword(), Qt::Key_X);
    QCOMPARE(ui.btnEncodeEncrypt().text(), texts.encrypt);
    QCOMPARE(ui.btnDecodeDecrypt().text(), texts.decrypt);
    QVERIFY(ui.cbEncryption().isEnabled());

    // A second character must not switch the list off again: what counts is whether the password
    // is empty, not that it changed.
    QTest::keyClick(&ui.txtPassword(), Qt::Key_Y);
    QVERIFY(ui.cbEncryption().isEnabled());

    QTest::keyClick(&ui.txtPassword(), Qt::Key_Backspace);
    QTest::keyClick(&ui.txtPassword(), Qt::Key_Backspace);
    QCOMPARE(ui.btnEncodeEncrypt().text(), texts.encode);
    QCOMPARE(ui.btnDecodeDecrypt().text(), texts.decode);
    QVERIFY(!ui.cbEncryption().isEnabled());
    QCOMPARE(ui.cbEncryption().currentIndex(), 4);
}

void WindowTest::controlAOnlySelectsAll_data() {
    // The modifiers are stored as int and turned back into Qt flags in the test.
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("selectsAll");
    QTest::newRow("Ctrl+A") << int(Qt::ControlModifier) << true;
    QTest::newRow("Ctrl+Shift+A") << int(Qt::ControlModifier | Qt::ShiftModifier) << false;
    QTest::newRow("Ctrl+Alt+A") << int(Qt::ControlModifier | Qt::AltModifier) << false;
}

void WindowTest::controlAOnlySelectsAll() {
    QFETCH(int, modifiers);
    QFETCH(bool, selectsAll);
    WindowUnderTest ui({"/ENGLISH"});
    ui.pasteText(QStringLiteral("first line\nsecond line"));
    // Puts the cursor at the end with nothing selected, so a selection found afterwards can only
    // come from the key press.
    ui.txtText().moveCursor(QTextCursor::End);
    QTest::keyClick(&ui.txtText(), Qt::Key_A, Qt::KeyboardModifiers(modifiers));
    const QString selected = ui.txtText().textCursor().selectedText();
    // selectedText() separates lines with U+2029 instead of a newline. Comparing the result with
    // selectsAll checks both directions: plain Ctrl+A must select everything, and the other
    // combinations must not.
    QCOMPARE(selected == QStringLiteral("first line\u2029second line"), selectsAll);
}

void WindowTest::aboutBoxNamesAuthorAndHomePage_data() { passwordTogglesCaptionsAndMethodList_data(); }

void WindowTest::aboutBoxNamesAuthorAndHomePage() {
    QFETCH(QString, language);
    const InterfaceTexts& texts = IsSwedish(language) ? kSwedish : kEnglish;
    WindowUnderTest ui({IsSwedish(language) ? "/SWEDISH" : "/ENGLISH"});
    // Has to exist before the action is triggered, because the kind, caption and text of the box
    // are read from it afterwards.
    MessageRecorder recorder;
    Action(ui, "mnuMainHelpAbout").trigger();
    QCOMPARE(recorder.messages().size(), 1);
    const RecordedMessage& box = recorder.messages().front();
    QCOMPARE(box.kind, MessageKind::Information);
    // Gives "Om Gömskrift 3.50" or "About Veilscript 3.50".
    QCOMPARE(box.caption, texts.aboutWord + QLatin1Char(' ') + texts.title);
    const QString author =
        IsSwedish(language) ? QStringLiteral(VEILSCRIPT_AUTHOR_SWEDISH) : QStringLiteral(VEILSCRIPT_AUTHOR);
    // The author's line as ever, and beside it the version and the licence.
    const QStringList lines = box.text.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 3);
    // authorIntro already ends in a space, so the name follows directly. The home page macro must
    // be a string literal, as it is joined to its neighbours at compile time.
    QCOMPARE(lines[0], texts.authorIntro + author + QStringLiteral(" (" VEILSCRIPT_HOMEPAGE ")"));
    QCOMPARE(lines[1],
             IsSwedish(language)
                 ? QStringLiteral("Version " VEILSCRIPT_VERSION ", fri programvara under MIT-licensen.")
                 : QStringLiteral("Version " VEILSCRIPT_VERSION ", free software under the MIT licence."));
    // The word lists of the strength estimate and the passphrases, by name and licence.
    QVERIFY(lines[2].contains(QStringLiteral("zxcvbn-c (MIT)")) &&
            lines[2].contains(QStringLiteral("Viggo Kann")) && lines[2].contains(QStringLiteral("EFF")));
    // Every word of the Swedish interface is Swedish: no English author line leaks into it.
    QCOMPARE(box.text.contains(QStringLiteral("developers"), Qt::CaseInsensitive), !IsSwedish(language));
}

void WindowTest::helpPrintsUsageAndExits_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("firstLine");
    QTest::newRow("--help") << QStringList{"--help"}
                            << "Usage: veilscript [/SWEDISH | /ENGLISH | --swedish | --english]";
    QTest::newRow("-h") << QStringList{"-h"}
                        << "Usage: veilscript [/SWEDISH | /ENGLISH | --swedish | --english]";
    QTest::newRow("Swedish -h") << QStringList{"/swedish", "-h"}
                                << "Användning: veilscript [/SWEDISH | /ENGLISH | --swedish | --english]";
    // The first language switch decides the language, yet the arguments after it are still read,
    // so the help request at the end is answered in Swedish.
    QTest::newRow("--swedish, then --english --help")
        << QStringList{"--swedish", "--english", "--help"}
        << "Användning: veilscript [/SWEDISH | /ENGLISH | --swedish | --english]";
}

// Answered without a display, as a shell asks it: the usage on standard output, exit status 0.
void WindowTest::helpPrintsUsageAndExits() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, firstLine);
    QTemporaryDir home;
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too, since the test run itself may have set it to work without a
    // screen. With XDG_CONFIG_HOME gone, the configuration path falls back to .config under HOME,
    // which the last check relies on.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME"}) {
        environment.remove(QString::fromLatin1(name));
    }
    environment.insert(QStringLiteral("HOME"), home.path());
    // The rows without a switch expect English, so the locale must not be a Swedish one, and UTF-8
    // output is needed for the Swedish letters to survive the decoding below.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VEILSCRIPT_WINDOW_PROGRAM), arguments);
    // Also false when the program could not be started, so a wrong path fails here and not in the
    // later comparisons.
    QVERIFY(program.waitForFinished(60000));
    // Checked before the exit code, which is meaningful only after a normal exit.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(program.readAllStandardError().isEmpty());
    const QString usage = QString::fromUtf8(program.readAllStandardOutput());
    QCOMPARE(usage.section(QLatin1Char('\n'), 0, 0), firstLine);
    for (const char* needle : {"/ENGLISH, --english", "--version", "-h, --help", "veilscript.INI"}) {
        QVERIFY2(usage.contains(QLatin1String(needle)), needle);
    }
    // The place the choices would go for this user.
    QVERIFY(usage.endsWith(home.path() + QStringLiteral("/.config/veilscript/veilscript.INI\n")));
}

void WindowTest::menuShortcutsAndQuit() {
    WindowUnderTest ui({"/ENGLISH"});
    QCOMPARE(Action(ui, "mnuMainFileQuit").shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    QCOMPARE(Action(ui, "mnuMainHelpAbout").shortcut(), QKeySequence(Qt::Key_F1));
    QVERIFY(ui.window().isVisible());
    Action(ui, "mnuMainFileQuit").trigger();
    QVERIFY(!ui.window().isVisible());
}

// Word-boundary wrapping of one long run costs time quadratic in its length; a pasted or written
// code wraps anywhere, ordinary text at words.
void WindowTest::longCodesWrapAnywhereShortTextsAtWords() {
    WindowUnderTest ui({"/ENGLISH"});
    auto& box = ui.txtText();
    QCOMPARE(box.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Goes through the clipboard and the box's own paste(), as a user's paste would.
    QApplication::clipboard()->setText(QString(3000, QLatin1Char('K')));
    box.paste();
    QCOMPARE(box.toPlainText().size(), 3000);
    QCOMPARE(box.wordWrapMode(), QTextOption::WrapAnywhere);
    // With no password and the letter encoding preselected, this is plain decoding: two letters
    // make one byte, so 3000 letters give 1500 bytes. The result is again a single run without
    // spaces and keeps wrapping anywhere.
    ui.clickDecode();
    QCOMPARE(box.toPlainText(), QString(1500, QLatin1Char('3')));  // KK is 0x33
    QCOMPARE(box.wordWrapMode(), QTextOption::WrapAnywhere);
    ui.pasteText(QStringLiteral("short words"));
    QCOMPARE(box.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Replacing each group of four by three letters and a space keeps the length at 2000 but
    // leaves no run longer than three. After the round trip this text wraps at words although it
    // is longer than the 1500 digits above, so length alone does not decide the mode.
    ui.pasteText(QString(2000, QLatin1Char('a')).replace(QLatin1String("aaaa"), QLatin1String("aaa ")));
    ui.clickEncode();
    QCOMPARE(box.wordWrapMode(), QTextOption::WrapAnywhere);
    ui.clickDecode();
    QCOMPARE(box.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void WindowTest::buttonsCarryPadlocksAndWindowAnIcon() {
    WindowUnderTest ui({"/ENGLISH"});
    for (QPushButton* button : {&ui.btnEncodeEncrypt(), &ui.btnDecodeDecrypt()}) {
        QCOMPARE(button->iconSize(), QSize(16, 16));
        const QImage picture = button->icon().pixmap(16, 16).toImage();
        QCOMPARE(picture.size(), QSize(16, 16));
        QCOMPARE(picture.pixelColor(0, 0).alpha(), 0);          // transparent background
        QCOMPARE(picture.pixelColor(2, 7), QColor(Qt::black));  // outline of the body
    }
    // Closed and open pictures differ where the shackle's right leg meets the body.
    const QImage closed = ui.btnEncodeEncrypt().icon().pixmap(16, 16).toImage();
    const QImage open = ui.btnDecodeDecrypt().icon().pixmap(16, 16).toImage();
    QCOMPARE(closed.pixelColor(10, 5), QColor(Qt::black));
    QCOMPARE(open.pixelColor(10, 5).alpha(), 0);
    const QIcon icon = ui.window().windowIcon();
    // Further sizes are allowed; only these three must be present.
    for (const int size : {16, 32, 48}) {
        QVERIFY(icon.availableSizes().contains(QSize(size, size)));
    }
}

void WindowTest::etchedColoursClampEachChannel_data() {
    QTest::addColumn<QColor>("face");
    QTest::addColumn<QColor>("dark");
    QTest::addColumn<QColor>("light");
    QTest::newRow("mid grey") << QColor(240, 240, 240) << QColor(200, 200, 200) << QColor(255, 255, 255);
    QTest::newRow("button face") << QColor(212, 208, 200) << QColor(172, 168, 160) << QColor(252, 248, 240);
    // Each channel moves by 40 and stops at the ends of the range: 10 - 40 is held at 0, 40 - 40
    // reaches 0 exactly, and 100 gives 60.
    QTest::newRow("clamped low") << QColor(10, 40, 100) << QColor(0, 0, 60) << QColor(50, 80, 140);
    // Both sides of the upper edge: 216 + 40 = 256 is held at 255, while 215 + 40 = 255 just fits.
    QTest::newRow("clamped high") << QColor(216, 215, 0) << QColor(176, 175, 0) << QColor(255, 255, 40);
}

void WindowTest::etchedColoursClampEachChannel() {
    QFETCH(QColor, face);
    QFETCH(QColor, dark);
    QFETCH(QColor, light);
    const EtchedColours colours = EtchedColoursFor(face, 40);
    QCOMPARE(colours.dark, dark);
    QCOMPARE(colours.light, light);
}

void WindowTest::paintsFourEtchedDoubleLines_data() {
    QTest::addColumn<QColor>("face");
    // An invalid colour tells the test to leave the form's palette as it is.
    QTest::newRow("style's own face colour") << QColor();
    QTest::newRow("bright face, light line clamps") << QColor(230, 100, 250);
}

void WindowTest::paintsFourEtchedDoubleLines() {
    QFETCH(QColor, face);
    WindowUnderTest ui({"/ENGLISH"});
    QWidget& form = *ui.window().form();
    if (face.isValid()) {
        QPalette palette = form.palette();
        // The groove colours are derived from the Button role, while the form's background comes
        // from Window. Both are set alike because the pixels beside the grooves are compared with
        // the Button colour.
        palette.setColor(QPalette::Button, face);
        palette.setColor(QPalette::Window, face);
        form.setPalette(palette);
    }
    const QColor faceColour = form.palette().color(QPalette::Button);
    const EtchedColours colours = EtchedColoursFor(faceColour, 40);
    // On a black face the dark colour would clamp to the face itself, and the search below would
    // take plain background for grooves.
    QVERIFY(colours.dark != faceColour);
    const QImage image = form.grab().toImage();
    // Also makes sure that one image pixel is one form coordinate; on a scaled display the grabbed
    // image would be larger and the positions below would not fit.
    QCOMPARE(image.size(), QSize(265, 377));

    // Column 100 crosses every groove; the controls it also crosses draw their own frames.
    auto underControl = [&form](int y) {
        // Only direct children have a geometry in form coordinates; that of a nested widget is
        // relative to its own parent and would exclude the wrong rows.
        for (const QWidget* control : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (control->geometry().contains(100, y)) return true;
        }
        return false;
    };
    QList<int> darkRows;
    QList<int> lightRows;
    // Scans the whole height instead of probing the known rows, so an additional or displaced line
    // outside the controls fails as well.
    for (int y = 0; y < image.height(); ++y) {
        if (underControl(y)) continue;
        const QColor colour = Pixel(image, 100, y);
        if (colour == colours.dark) darkRows << y;
        if (colour == colours.light) lightRows << y;
    }
    QCOMPARE(darkRows, (QList<int>{144, 200, 272, 312}));
    QCOMPARE(lightRows, (QList<int>{145, 201, 273, 313}));
    for (const int y : darkRows) {
        for (int x = 24; x <= 239; ++x) {
            QCOMPARE(Pixel(image, x, y), colours.dark);
            QCOMPARE(Pixel(image, x, y + 1), colours.light);
        }
        QCOMPARE(Pixel(image, 23, y), faceColour);
        QCOMPARE(Pixel(image, 240, y), faceColour);
        QCOMPARE(Pixel(image, 240, y + 1), faceColour);
    }
    if (face.isValid()) {
        // Written out as numbers so that the result does not rest on EtchedColoursFor alone: 230 +
        // 40 and 250 + 40 are held at 255, and 100 + 40 gives 140.
        QCOMPARE(colours.light, QColor(255, 140, 255));
    }
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
