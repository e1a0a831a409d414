// What the window says of the password being typed: the strength every front end gives it, in the
// status line, amber while it is weak, never the password itself; and the suggested passphrase.
#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <map>
#include <set>
#include <string>

#include "../unit/strength/password_table.h"
#include "app/passphrase_dialog.h"
#include "strength/passphrase.h"
#include "window_test_support.h"

using namespace veilscript;
using namespace veilscript::testing;

namespace {

// Types passwords into a live window and compares its status line with sentences and colours
// rebuilt here. Each test shows the window and waits until it is active, since the verdict depends
// on which box has the focus. The table test takes passwords, methods and durations from a shared
// table, and the others fix one case by hand. The helpers turn a duration into the expected
// sentence, judge the amber background and fetch what a screen reader would say. The last test
// follows a suggested passphrase from its dialog to the clipboard and the password box.
const QColor kAmber(0xff, 0xd5, 0x4f);
const QString kBlowfishEnglish = QStringLiteral(
    "Warning: Blowfish codes can be read without the password. Choose AES to protect the text.");

// "at once" has a sentence of its own; any other duration is set into the common one, so "about 24
// days" gives "One graphics card would find this password in about 24 days."
QString EnglishVerdict(const std::string& duration) {
    return QString::fromStdString(duration == "at once"
                                      ? "Found at once: it is among the most common passwords."
                                      : "One graphics card would find this password in " + duration + ".");
}

// Both halves are needed: a label paints its palette's window colour only while autoFillBackground
// is on, so the colour alone would not show that amber is seen.
bool IsAmber(const QLabel& status) {
    return status.autoFillBackground() && status.palette().color(QPalette::Window) == kAmber;
}

// What a screen reader is given for the status line.
QString SpokenStatus(QLabel& status) {
    // Name and value are joined by a bar, so one search covers both and no match can run from the
    // end of one into the start of the other.
    QAccessibleInterface* line = QAccessible::queryAccessibleInterface(&status);
    return line ? line->text(QAccessible::Name) + QLatin1Char('|') + line->text(QAccessible::Value)
                : QString();
}

// fromStdString reads UTF-8, so a password beyond ASCII reaches the box as its characters and not
// as single bytes.
QString WindowTextOf(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

// Qt Test runs the private slots as tests, and each builds its own window, so no typed password
// carries over. Q_OBJECT in a .cpp file is why the .moc is included at the end.
class PasswordStrengthTest : public QObject {
    Q_OBJECT

private slots:
    void everyPasswordOfTheTableGetsItsVerdict();
    void aWeakVerdictStaysAmberAfterEncryptInBothLanguages();
    void aStrongVerdictGoesWithTheFocus();
    void theVerdictFollowsTheMethod();
    void aSuggestedPassphraseIsUsedCopiedAndForgotten();
};

// One window serves all rows, so every verdict has to replace that of the row before. The method
// is chosen after the password is typed.
void PasswordStrengthTest::everyPasswordOfTheTableGetsItsVerdict() {
    // The table's method names and their places in the encryption list. at() throws on a name that
    // is not here, so a new method in the table needs an entry, and a reordered list needs new
    // numbers.
    static const std::map<std::string, int> kItems{
        {"aes128", 0}, {"aes256", 1}, {"blowfish128", 2}, {"blowfish256", 3}, {"blowfish384", 4}};
    WindowUnderTest ui({QStringLiteral("/ENGLISH")});
    ui.window().show();
    QVERIFY(QTest::qWaitForWindowActive(&ui.window()));
    for (const auto& row : strength_test::ReadPasswordTable()) {
        ui.txtPassword().setFocus();
        ui.typePassword(WindowTextOf(row.password));
        ui.cbEncryption().setCurrentIndex(kItems.at(row.methodName));
        const QString verdict = EnglishVerdict(row.duration);
        const bool blowfish = row.methodName.starts_with("blowfish");
        // A Blowfish code is read without the password: its warning is what the line says.
        const QString expected = blowfish ? kBlowfishEnglish : verdict;
        const QString shown = ui.lblStatus().text();
        QVERIFY2(shown == expected, qPrintable(WindowTextOf(row.password) + QStringLiteral(": ") + shown));
        // Only the longest duration counts as strong. With aes256 "about 2 months" must be amber
        // and "more than a thousand years" must not; with blowfish256 both must be, because the
        // warning is amber whatever the password.
        const bool weak = row.duration != "more than a thousand years";
        QVERIFY2(IsAmber(ui.lblStatus()) == (weak || blowfish), qPrintable(WindowTextOf(row.password)));
        const QString password = WindowTextOf(row.password);
        // ("password" is a word of the verdict itself.)
        if (!expected.contains(password)) {
            QVERIFY(!shown.contains(password));
            QVERIFY(!SpokenStatus(ui.lblStatus()).contains(password));
        }
        // heightForWidth gives the height the wrapped text needs at the label's present width;
        // more than the label has would cut off its last line.
        QVERIFY2(ui.lblStatus().heightForWidth(ui.lblStatus().width()) <= ui.lblStatus().height(),
                 qPrintable(QStringLiteral("the whole verdict fits its band: ") + shown));
    }
}

// The verdict is compared before and after Encode, so the second comparison shows that it stayed
// and was not replaced by another message.
void PasswordStrengthTest::aWeakVerdictStaysAmberAfterEncryptInBothLanguages() {
    struct Case {
        QString language;
        QString verdict;
    };
    const Case cases[] = {
        {QStringLiteral("/ENGLISH"),
         QStringLiteral("One graphics card would find this password in about 2 hours.")},
        {QStringLiteral("/SWEDISH"),
         QStringLiteral("Ett grafikkort skulle hitta lösenordet på ungefär 2 timmar.")},
    };
    for (const Case& c : cases) {
        WindowUnderTest ui({c.language});
        ui.window().show();
        QVERIFY(QTest::qWaitForWindowActive(&ui.window()));
        // Item 1 is aes256 in the table test's numbering; the two hours expected above hold for
        // that method.
        ui.cbEncryption().setCurrentIndex(1);
        ui.pasteText(QStringLiteral("hej"));
        ui.txtPassword().setFocus();
        ui.typePassword(QStringLiteral("kalle1985!x"));
        QCOMPARE(ui.lblStatus().text(), c.verdict);
        ui.clickEncode();
        QVERIFY(ui.window().windowText() != u"hej");  // encrypted, not refused
        QCOMPARE(ui.lblStatus().text(), c.verdict);
        QVERIFY(IsAmber(ui.lblStatus()));
    }
}

// A strong verdict shows only while the password box has the focus: it goes when the text box
// takes over, returns with the focus, and goes again when the password is emptied.
void PasswordStrengthTest::aStrongVerdictGoesWithTheFocus() {
    WindowUnderTest ui({QStringLiteral("/ENGLISH")});
    ui.window().show();
    QVERIFY(QTest::qWaitForWindowActive(&ui.window()));
    ui.txtPassword().setFocus();
    ui.typePassword(QStringLiteral("hV7qPz3nW8yT"));
    QCOMPARE(ui.lblStatus().text(), EnglishVerdict("more than a thousand years"));
    QVERIFY(!IsAmber(ui.lblStatus()));
    ui.txtText().setFocus();
    // QTRY_COMPARE keeps the event loop running until the texts agree or time runs out, so the
    // line may change a little after the focus does.
    QTRY_COMPARE(ui.lblStatus().text(), QString());
    ui.txtPassword().setFocus();
    QTRY_COMPARE(ui.lblStatus().text(), EnglishVerdict("more than a thousand years"));
    ui.typePassword(QString());
    QCOMPARE(ui.lblStatus().text(), QString());
}

// The same password costs a Blowfish-384 attacker more per guess than an AES-128 one.
void PasswordStrengthTest::theVerdictFollowsTheMethod() {
    WindowUnderTest ui({QStringLiteral("/ENGLISH")});
    ui.window().show();
    QVERIFY(QTest::qWaitForWindowActive(&ui.window()));
    ui.txtPassword().setFocus();
    ui.typePassword(QStringLiteral("mL4qz9"));
    // Items 0 and 1 are aes128 and aes256. Nothing is typed between the two checks, so the step
    // from 24 days to 2 months comes from the change of method alone.
    ui.cbEncryption().setCurrentIndex(0);
    QCOMPARE(ui.lblStatus().text(), EnglishVerdict("about 24 days"));
    ui.cbEncryption().setCurrentIndex(1);
    QCOMPARE(ui.lblStatus().text(), EnglishVerdict("about 2 months"));
}

void PasswordStrengthTest::aSuggestedPassphraseIsUsedCopiedAndForgotten() {
    for (const QString& language : {QStringLiteral("/ENGLISH"), QStringLiteral("/SWEDISH")}) {
        WindowUnderTest ui({language});
        ui.window().show();
        QVERIFY(QTest::qWaitForWindowActive(&ui.window()));
        auto* action = ui.window().findChild<QAction*>(QStringLiteral("mnuMainFileSuggestPassphrase"));
        QVERIFY(action != nullptr);
        QVERIFY(action->text().contains(QLatin1Char('&')));
        action->trigger();
        // The search comes right after trigger(), so the action has to return with the dialog
        // still open and owned by the window.
        auto* dialog = ui.window().findChild<PassphraseDialog*>();
        QVERIFY(dialog != nullptr);
        const QString phrase = dialog->passphrase();
        const auto list = PassphraseWordList(language == QStringLiteral("/SWEDISH") ? "sv" : "en");
        std::set<QString> words;
        for (const char* word : list) words.insert(QString::fromLatin1(word));
        const QStringList parts = phrase.split(QLatin1Char(' '));
        // The phrase was split at single blanks, so this also fails on a doubled blank or a list
        // word with a blank in it.
        QCOMPARE(parts.size(), kDefaultPassphraseWords);
        for (const QString& part : parts) QVERIFY2(words.contains(part), qPrintable(part));
        auto* strength = dialog->findChild<QLabel*>(QStringLiteral("lblPassphraseStrength"));
        // Five draws from 7,776 words give 5 × log2(7776) = 5 × 12.925, or 64.6 bits. The Swedish
        // check stops at the first digit of the list's size, so the rest of that number is left
        // open.
        QVERIFY(
            strength->text().startsWith(language == QStringLiteral("/SWEDISH")
                                            ? QStringLiteral("5 ord ur en lista med 4")
                                            : QStringLiteral("5 words from a list of 7,776: 64.6 bits.")));
        // New draws again; Copy is the only way to the clipboard.
        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnPassphraseNew")),
                          Qt::LeftButton);
        const QString fresh = dialog->passphrase();
        // Two even draws would agree once in 7,776 to the fifth power, about 2.8 × 10^19, so
        // chance does not upset this check.
        QVERIFY(fresh != phrase);
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnPassphraseCopy")),
                          Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), fresh);
        // The dialog is asked for its phrase after this click, so Use may not delete it on the
        // spot.
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnPassphraseUse")),
                          Qt::LeftButton);
        QCOMPARE(ui.txtPassword().text(), fresh);
        QVERIFY(dialog->passphrase().isEmpty());  // the box forgot it
        QVERIFY(!ui.lblStatus().text().contains(fresh));
        // The phrase now stands in the password box, so the status line must speak of it, though
        // without quoting it.
        QVERIFY(!ui.lblStatus().text().isEmpty());
        QGuiApplication::clipboard()->clear();
    }
}

QTEST_MAIN(PasswordStrengthTest)
#include "password_strength_test.moc"
