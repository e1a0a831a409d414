// What the window says when a command cannot give what the user meant: a decryption that did not
// come out whole, a code whose end is missing, and where a refused character stands.
#include <QEvent>
#include <QTest>
#include <array>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cipher/cbc_envelope.h"
#include "cipher/cbc_envelope_given_iv.h"
#include "codec/text_codec.h"
#include "keys/key_derivation.h"
#include "window_test_support.h"

using namespace veilscript;
using namespace veilscript::testing;

namespace {

// Drives a real window through encrypting, decrypting, undoing and editing, and compares the box,
// the status line and the recorded messages with results computed apart from the window. KeyOf,
// FixedCode and DecryptDirectly form that second path: they derive a key, write a code with a
// fixed IV and read it through the cipher functions, which gives the expected bytes and whether
// they are whole. The test then puts the same code and password into the window and checks that it
// agrees. Failed decryptions show up in the status line, while refused input goes to the
// MessageRecorder as an error and leaves the box unchanged.
constexpr int kLetters = 1;
// These are positions in the window's encryption list and also the method numbers that KeyOf and
// UsesAes take, so a reordered list must be followed here and in both functions.
constexpr int kAes128 = 0;
constexpr int kAes256 = 1;
constexpr int kBlowfish256 = 3;

// The notices are compared as whole strings, so a change of wording in the window has to be made
// here as well.
const QString kNoticeEnglish = QStringLiteral(
    "The code did not decrypt to a whole text: check the password, the method and the code. "
    "Ctrl+Z brings the code back.");
const QString kNoticeSwedish = QStringLiteral(
    "Koden gav ingen hel text: kontrollera lösenordet, metoden och koden. Ctrl+Z ger tillbaka koden.");
const QString kOddEnglish = QStringLiteral("The code is incomplete: it has an odd number of symbols.");
const QString kOddSwedish = QStringLiteral("Koden är ofullständig: den har ett udda antal tecken.");
const QColor kAmber(0xff, 0xd5, 0x4f);

// Any value other than "swedish" counts as English, so a mistyped language in a data row would run
// as an English row.
bool IsSwedish(const QString& language) { return language == QStringLiteral("swedish"); }
QStringList SwitchFor(const QString& language) {
    return {IsSwedish(language) ? QStringLiteral("/SWEDISH") : QStringLiteral("/ENGLISH")};
}
QString NoticeIn(const QString& language) { return IsSwedish(language) ? kNoticeSwedish : kNoticeEnglish; }

// The column name must stay "language", because the tests that share these rows fetch it by that
// name.
void AddLanguageRows() {
    QTest::addColumn<QString>("language");
    QTest::newRow("swedish") << QStringLiteral("swedish");
    QTest::newRow("english") << QStringLiteral("english");
}

// Holds because the AES methods come first in the list: 0 and 1 are AES, and 2 to 4 take the
// Blowfish path.
bool UsesAes(int method) { return method <= kAes256; }

std::vector<std::uint8_t> KeyOf(int method, const std::string& password) {
    // The method decides the key length: 0 and 2 give 16 bytes, 1 and 3 give 32, and 4 gives 48.
    // Exactly one of the derivations below then matches.
    std::vector<std::uint8_t> key(method == 4 ? 48 : (method == 0 || method == 2 ? 16 : 32));
    // A span of fixed size must be given exactly that many elements, so each derivation is guarded
    // by the size of the vector.
    if (key.size() == 16) DeriveKey128(password, std::span<std::uint8_t, 16>(key.data(), 16));
    if (key.size() == 32) DeriveKey256(password, std::span<std::uint8_t, 32>(key.data(), 32));
    if (key.size() == 48) DeriveKey384(password, std::span<std::uint8_t, 48>(key.data(), 48));
    return key;
}

// When whole is false, plain still matters: it holds whatever bytes the decryption gave, and the
// tests expect the window to show exactly those.
struct Decryption {
    std::string plain;
    bool whole = false;
};

// A second reader of the code: the core's envelope, directly.
Decryption DecryptDirectly(const std::string& cipher, int method, const std::vector<std::uint8_t>& key) {
    EnvelopeStatus status = EnvelopeStatus::Complete;
    const auto length = static_cast<std::int32_t>(key.size());
    std::string plain = UsesAes(method) ? AesCbcDecryptString(cipher, key.data(), length, status)
                                        : BlowfishCbcDecryptString(cipher, key.data(), length, status);
    return {std::move(plain), status == EnvelopeStatus::Complete};
}

// Two letters stand for one byte, so "AB" becomes "LHLJ". A code written here can only be read by
// a window whose encoding list is set to letters.
QString CodeOf(const std::string& bytes) { return FromBytes(EncodeToSymbols(bytes, kAlphabetLetters)); }
// The reverse of CodeOf. Whitespace is dropped before decoding, so the line breaks and blanks of a
// wrapped code do not count as symbols.
std::string BytesOf(const QString& code) {
    return DecodeFromSymbols(WideToAnsi(WithoutCodeWhitespace(code.toStdU16String())), kAlphabetLetters);
}

// Counts every time the text box is locked or unlocked.
class LockWatcher : public QObject {
public:
    // The filter sees events from the moment the watcher is made, so a test creates it after its
    // preparations to count only the command it is about.
    explicit LockWatcher(QWidget& watched) { watched.installEventFilter(this); }
    int changes = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Disabling and enabling each send one EnabledChange, so a command that locks the box and
        // releases it adds two. The event is passed on, and the box behaves as usual.
        changes += event->type() == QEvent::EnabledChange ? 1 : 0;
        return QObject::eventFilter(watched, event);
    }
};

// Thirty bytes, with the line break as CR LF because that is how the window's text is read back.
// \xE5 is one byte outside ASCII and has to end the literal, since a hex escape swallows any hex
// digits that follow it.
const std::string kLetter = "Hemligt brev, rad ett\r\nrad tv\xE5";

// A code of kLetter written under kStrongPassword with a fixed IV, the first one for which reading it with
// the given password and method comes out whole or not as asked, so that a test is the same on
// every run; and what that reading gives.
std::pair<QString, Decryption> FixedCode(int writtenWith, const QString& password, int readWith,
                                         int symbolsCut, bool whole) {
    const std::vector<std::uint8_t> writeKey = KeyOf(writtenWith, "Vq8#rT2m-Lx");
    // toStdString gives UTF-8, which matches the one-byte-per-character form only for ASCII
    // passwords, as those in the rows are.
    const std::vector<std::uint8_t> readKey = KeyOf(readWith, password.toStdString());
    QString code;
    Decryption expected;
    // The test for an empty code forces the first pass, because a default Decryption already
    // counts as not whole. With a wrong password, seed 0 is kept unless its reading happens to
    // look whole, and then seed 1 is tried. After 64 misses the last try is returned, so callers
    // check expected.whole themselves.
    for (std::uint8_t seed = 0; seed < 64 && (code.isEmpty() || expected.whole != whole); ++seed) {
        std::array<std::uint8_t, 16> iv{};
        // All sixteen bytes take the same value, enough for an AES block; a Blowfish block is
        // eight bytes.
        iv.fill(seed);
        const auto length = static_cast<std::int32_t>(writeKey.size());
        const std::string cipher =
            UsesAes(writtenWith) ? AesCbcEncryptWithIv(kLetter, writeKey.data(), length, iv.data())
                                 : BlowfishCbcEncryptWithIv(kLetter, writeKey.data(), length, iv.data());
        code = CodeOf(cipher);
        // The cut is made before the direct reading, so the expected result belongs to the
        // shortened code. Cutting two symbols removes one byte and leaves the last cipher block
        // incomplete.
        code.chop(symbolsCut);
        expected = DecryptDirectly(BytesOf(code), readWith, readKey);
    }
    return {code, expected};
}

// A failed check returns from this helper only; the calling test is marked as failed but runs on.
void VerifyNotice(WindowUnderTest& ui, const QString& language) {
    QLabel& status = ui.lblStatus();
    QCOMPARE(status.text(), NoticeIn(language));
    QVERIFY(status.autoFillBackground());
    QCOMPARE(status.palette().color(QPalette::Window), kAmber);
    // heightForWidth gives the height the wrapped text needs at the label's present width, so a
    // longer translation that would be cut off fails here.
    QVERIFY2(status.heightForWidth(status.width()) <= status.height(), "the whole notice fits its band");
}

}  // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first to get its rows, so the two names must be changed together.
class DecryptNoticeTest : public QObject {
    Q_OBJECT

private slots:
    void typoInThePasswordEndsWithTheCodeBack_data() { AddLanguageRows(); }
    void typoInThePasswordEndsWithTheCodeBack();
    void undoRightAfterTheNoticeBringsTheCodeBack_data() { AddLanguageRows(); }
    void undoRightAfterTheNoticeBringsTheCodeBack();
    void noticeAfterADecryptThatIsNotWhole_data();
    void noticeAfterADecryptThatIsNotWhole();
    void noticeEndsWithWhatItSpeaksOf_data();
    void noticeEndsWithWhatItSpeaksOf();
    void oddCodeIsRefusedBeforeAnythingIsLocked_data();
    void oddCodeIsRefusedBeforeAnythingIsLocked();
    void refusalsSayWhereAndWhat_data();
    void refusalsSayWhereAndWhat();
};

// The user's own steps: a note encrypted under a mistyped password, decrypted with the intended
// one. The window's IV is random, and one wrong key in 16 still ends in a valid closing block,
// so the note is encrypted again until the core says this code decrypts to no whole text with
// the intended password (each try has a chance of 15 in 16).
void DecryptNoticeTest::typoInThePasswordEndsWithTheCodeBack() {
    QFETCH(QString, language);
    WindowUnderTest ui(SwitchFor(language));
    MessageRecorder recorder;
    const QString note = QStringLiteral("Köp mjölk\r\noch bröd");
    const std::vector<std::uint8_t> intendedKey = KeyOf(kAes256, "horse staple Vq8#");
    ui.cbEncryption().setCurrentIndex(kAes256);
    ui.typePassword(QStringLiteral("horse stapel Vq8#"));
    ui.pasteText(note);
    std::u16string code;
    Decryption expected;
    // With a chance of 1 in 16 for a code that looks whole, twelve such codes in a row are
    // practically ruled out. If it happened, the check after the loop would stop the test.
    for (int attempt = 0; attempt < 12 && (code.empty() || expected.whole); ++attempt) {
        // The note has to be put back before each try, because the last encryption left its code
        // in the box and that code would be encrypted in turn.
        ui.window().setWindowText(note.toStdU16String());
        ui.clickEncode();
        code = ui.window().windowText();
        expected = DecryptDirectly(BytesOf(QString::fromStdU16String(code)), kAes256, intendedKey);
    }
    QVERIFY(!expected.whole);
    QVERIFY(ui.lblStatus().text().isEmpty());

    ui.typePassword(QStringLiteral("horse staple Vq8#"));
    ui.clickDecode();
    // The box holds what the decryption gave, byte for byte, and the notice says so.
    QVERIFY(ui.window().windowText() == FromBytes(expected.plain).toStdU16String());
    VerifyNotice(ui, language);
    QVERIFY(recorder.messages().isEmpty());

    ui.txtText().setFocus();
    QTest::keyClick(&ui.txtText(), Qt::Key_Z, Qt::ControlModifier);
    // One undo has to step over the whole decryption at once. The decryption further down also
    // needs it, as it reads this restored code.
    QVERIFY(ui.window().windowText() == code);
    QVERIFY(ui.lblStatus().text().isEmpty());

    // With the password as it was typed the note comes back, without a notice.
    ui.typePassword(QStringLiteral("horse stapel Vq8#"));
    ui.clickDecode();
    QVERIFY(ui.window().windowText() == note.toStdU16String());
    QVERIFY(ui.lblStatus().text().isEmpty());
}

// The notice says Ctrl+Z brings the code back, and it does with the focus where the decryption
// left it, on its button; Ctrl+Shift+Z gives the unreadable text again.
void DecryptNoticeTest::undoRightAfterTheNoticeBringsTheCodeBack() {
    QFETCH(QString, language);
    const QString password = QStringLiteral("horse staple Vq8#");
    // The lists are not set in this test, so it relies on the window starting with letters and AES
    // 256, the settings this code is written for.
    const auto [code, expected] = FixedCode(kAes256, password, kAes256, 0, false);
    QVERIFY(!expected.whole);
    WindowUnderTest ui(SwitchFor(language));
    MessageRecorder recorder;
    ui.typePassword(password);
    ui.pasteText(code);
    ui.clickDecode();
    VerifyNotice(ui, language);
    QCOMPARE(ui.window().focusWidget(), &ui.btnDecodeDecrypt());

    // The key goes to the button, so the undo only happens if the window hands it on to the text
    // box.
    QTest::keyClick(ui.window().focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(QString::fromStdU16String(ui.window().windowText()), code);
    QVERIFY(ui.lblStatus().text().isEmpty());
    QCOMPARE(ui.window().focusWidget(), &ui.btnDecodeDecrypt());
    QTest::keyClick(ui.window().focusWidget(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(ui.window().windowText() == FromBytes(expected.plain).toStdU16String());
    QVERIFY(recorder.messages().isEmpty());
}

void DecryptNoticeTest::noticeAfterADecryptThatIsNotWhole_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("writtenWith");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("readWith");
    QTest::addColumn<int>("symbolsCut");
    // FixedCode is asked for the opposite of this value: a row that expects the notice needs a
    // reading that is not whole.
    QTest::addColumn<bool>("notice");
    for (const QString& language : {QStringLiteral("swedish"), QStringLiteral("english")}) {
        const QByteArray suffix = " (" + language.toLatin1() + ")";
        QTest::newRow("wrong password" + suffix)
            << language << kAes256 << "horse staple Vq8#" << kAes256 << 0 << true;
        // The password is the right one, and both methods derive the same 32-byte key from it, so
        // only the cipher differs.
        QTest::newRow("wrong method" + suffix)
            << language << kAes256 << "Vq8#rT2m-Lx" << kBlowfish256 << 0 << true;
        QTest::newRow("truncated code" + suffix)
            << language << kAes128 << "Vq8#rT2m-Lx" << kAes128 << 2 << true;
        QTest::newRow("good decrypt" + suffix)
            << language << kAes256 << "Vq8#rT2m-Lx" << kAes256 << 0 << false;
        // A whole decryption does not leave the line empty here, because the standing Blowfish
        // warning is shown in place of the notice.
        QTest::newRow("good Blowfish decrypt" + suffix)
            << language << kBlowfish256 << "Vq8#rT2m-Lx" << kBlowfish256 << 0 << false;
    }
}

// The codes are made here with a fixed IV, the first one for which the mistaken reading comes
// out not whole, so each row is the same on every run.
void DecryptNoticeTest::noticeAfterADecryptThatIsNotWhole() {
    QFETCH(QString, language);
    QFETCH(int, writtenWith);
    QFETCH(QString, password);
    QFETCH(int, readWith);
    QFETCH(int, symbolsCut);
    QFETCH(bool, notice);
    const std::string plain = kLetter;
    const auto [code, expected] = FixedCode(writtenWith, password, readWith, symbolsCut, !notice);
    // Fails if the search through the seeds ended without a code of the kind asked for, before the
    // window is blamed for it.
    QCOMPARE(expected.whole, !notice);

    WindowUnderTest ui(SwitchFor(language));
    MessageRecorder recorder;
    ui.cbEncoding().setCurrentIndex(kLetters);
    ui.typePassword(password);
    ui.cbEncryption().setCurrentIndex(readWith);
    ui.pasteText(code);
    ui.clickDecode();
    QVERIFY(recorder.messages().isEmpty());
    // The result is the one the core gives, notice or not.
    QVERIFY(ui.window().windowText() == FromBytes(expected.plain).toStdU16String());
    if (notice) {
        VerifyNotice(ui, language);
    } else if (readWith == kBlowfish256) {
        // Only the beginning is compared, which is enough to tell the warning from the notice.
        QVERIFY(ui.lblStatus().text().startsWith(IsSwedish(language) ? QStringLiteral("Varning: Blowfish")
                                                                     : QStringLiteral("Warning: Blowfish")));
        QCOMPARE(ui.window().windowText(), FromBytes(plain).toStdU16String());
    } else {
        QVERIFY(ui.lblStatus().text().isEmpty());
        QVERIFY(ui.window().windowText() == FromBytes(plain).toStdU16String());
    }
}

void DecryptNoticeTest::noticeEndsWithWhatItSpeaksOf_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("blowfishAfter");
    for (const char* change :
         {"typing", "undo", "password", "encoding", "method", "encode", "refused decode"}) {
        // The row's name is also the change to make. The test's last branch takes every word it
        // does not recognise, so a new change needs a branch of its own.
        QTest::newRow(change) << QString::fromLatin1(change) << false;
    }
    QTest::newRow("method to Blowfish") << QStringLiteral("method") << true;
}

void DecryptNoticeTest::noticeEndsWithWhatItSpeaksOf() {
    QFETCH(QString, change);
    QFETCH(bool, blowfishAfter);
    WindowUnderTest ui({QStringLiteral("/ENGLISH")});
    MessageRecorder recorder;
    ui.typePassword(kStrongPassword);
    ui.cbEncryption().setCurrentIndex(kAes128);
    // Two symbols short of an envelope: never whole.
    ui.pasteText(QStringLiteral("GHJKLMNPQRSTVWXZGHJKLMNPQRSTVWXZGHJKLMNPQRSTVWXZGHJKLMNPQRSTVWXZGH"));
    // The 66 letters pasted are 33 bytes, which is not a multiple of the 16-byte AES block, so the
    // result does not depend on chance.
    ui.clickDecode();
    VerifyNotice(ui, QStringLiteral("english"));

    // Looking around changes nothing it speaks of.
    ui.txtText().setFocus();
    ui.txtText().moveCursor(QTextCursor::End);
    ui.txtPassword().setFocus();
    // Runs whatever the focus changes have queued, so that a notice cleared late would be caught
    // as well.
    QCoreApplication::processEvents();
    VerifyNotice(ui, QStringLiteral("english"));

    if (change == QStringLiteral("typing")) {
        ui.txtText().setFocus();
        QTest::keyClick(&ui.txtText(), Qt::Key_A);
    } else if (change == QStringLiteral("undo")) {
        ui.txtText().setFocus();
        QTest::keyClick(&ui.txtText(), Qt::Key_Z, Qt::ControlModifier);
    } else if (change == QStringLiteral("password")) {
        ui.txtPassword().setFocus();
        QTest::keyClick(&ui.txtPassword(), Qt::Key_X);
    } else if (change == QStringLiteral("encoding")) {
        ui.cbEncoding().setCurrentIndex(0);
    } else if (change == QStringLiteral("method")) {
        ui.cbEncryption().setCurrentIndex(blowfishAfter ? kBlowfish256 : kAes256);
    } else if (change == QStringLiteral("encode")) {
        ui.clickEncode();
    } else {
        ui.pasteText(QStringLiteral("\u2019"));
        // From here on, only what the decryption reports is counted.
        recorder.clear();
        ui.typePassword(kStrongPassword);
        ui.clickDecode();
        QCOMPARE(recorder.messages().size(), 1);
    }
    QVERIFY(ui.lblStatus().text() != kNoticeEnglish);
    if (blowfishAfter) {
        QVERIFY(ui.lblStatus().text().startsWith(QStringLiteral("Warning: Blowfish")));
    } else if (ui.txtPassword().hasFocus()) {
        // Back to what the selection shows: with the focus in the password box, its strength.
        QCOMPARE(ui.lblStatus().text(),
                 QStringLiteral("One graphics card would find this password in more than a thousand years."));
        // The encoding and method rows come here too, not just the password row: the focus was
        // left in the password box, and choosing an item from code does not move it.
        QVERIFY(!ui.lblStatus().autoFillBackground());
    } else {
        QVERIFY(ui.lblStatus().text().isEmpty());
        QVERIFY(!ui.lblStatus().autoFillBackground());
        // The notice takes a larger band, so the label must also return to its usual place and
        // size.
        QCOMPARE(ui.lblStatus().geometry(), QRect(24, 280, 216, 24));
    }
}

void DecryptNoticeTest::oddCodeIsRefusedBeforeAnythingIsLocked_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("password");
    QTest::newRow("five symbols") << "english"
                                  << "LHGGL" << QString();
    QTest::newRow("five symbols, Swedish") << "swedish"
                                           << "LHGGL" << QString();
    // With its blank and line breaks this text has an even length; only the five letters left
    // without them are odd. The row fails if the length is taken too early.
    QTest::newRow("broken over lines") << "english"
                                       << "LH GG\r\nL\r\n"
                                       << QString();
    QTest::newRow("no-break spaces") << "swedish" << QStringLiteral("LH\u00a0GG\u00a0L") << QString();
    // An AES code of "ok" under kStrongPassword without its last symbol.
    QTest::newRow("encrypted, last symbol cut") << "english" << QString() << "Vq8#rT2m-Lx";
}

void DecryptNoticeTest::oddCodeIsRefusedBeforeAnythingIsLocked() {
    QFETCH(QString, language);
    QFETCH(QString, code);
    QFETCH(QString, password);
    WindowUnderTest ui(SwitchFor(language));
    MessageRecorder recorder;
    ui.typePassword(password);
    ui.cbEncryption().setCurrentIndex(kAes256);
    if (code.isEmpty()) {
        ui.pasteText(QStringLiteral("ok"));
        ui.clickEncode();
        // An encrypted code has two symbols for each byte and so an even count; taking one away
        // makes it odd. The empty code in the row is the sign to make one here.
        code = ui.txtText().toPlainText();
        code.chop(1);
    }
    ui.pasteText(code);
    // Read back from the window after the paste, so that the comparison uses the window's own form
    // of the line breaks.
    const std::u16string before = ui.window().windowText();
    LockWatcher locks(ui.txtText());
    bool transformed = false;
    ui.window().setBeforeTransform([&] { transformed = true; });
    ui.txtText().setFocus();
    // click() presses the button without giving it the focus, so the focus check below shows
    // whether the refused command moved it.
    ui.btnDecodeDecrypt().click();
    QCOMPARE(recorder.messages().size(), 1);
    QCOMPARE(recorder.messages().front().kind, MessageKind::Error);
    QCOMPARE(recorder.messages().front().text, IsSwedish(language) ? kOddSwedish : kOddEnglish);
    QVERIFY(ui.window().windowText() == before);
    QVERIFY(!transformed);
    QCOMPARE(locks.changes, 0);
    QCOMPARE(ui.window().focusWidget(), &ui.txtText());
    QVERIFY(!ui.txtText().document()->isUndoAvailable() || ui.window().windowText() == before);

    // The same text is encoded as any other, and a code with a foreign character is told as such.
    recorder.clear();
    ui.window().setBeforeTransform({});
    ui.typePassword(QString());
    ui.pasteText(QStringLiteral("LHGGL"));
    ui.clickEncode();
    QVERIFY(recorder.messages().isEmpty());
    // Five characters again, yet the foreign character is what gets reported: that check comes
    // before the one for an odd count.
    ui.pasteText(QStringLiteral("LHGG!"));
    ui.clickDecode();
    QCOMPARE(recorder.messages().size(), 1);
    QVERIFY(recorder.messages().front().text.startsWith(
        IsSwedish(language) ? QStringLiteral("Texten innehåller otillåtna tecken")
                            : QStringLiteral("The text contains illegal characters")));
}

void DecryptNoticeTest::refusalsSayWhereAndWhat_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<bool>("decode");
    QTest::addColumn<QString>("message");
    const QString ansi = QStringLiteral("This program is only compatible with ANSI chars. ");
    const QString illegal = QStringLiteral("The text contains illegal characters for this encoding. ");
    QTest::newRow("quote on line 4 after CR LF, CR and LF")
        << "english" << QStringLiteral("one\r\ntwo\rthree\nI\u2019m") << QString() << kLetters << false
        << ansi + QStringLiteral("The text has U+2019 at line 4, column 2.");
    QTest::newRow("quote in a code to decode")
        << "english" << QStringLiteral("LHGG\nLH\u2019") << QString() << kLetters << true
        << ansi + QStringLiteral("The text has U+2019 at line 2, column 3.");
    // The emoji takes two UTF-16 units but is named as one character. The é before it is within
    // ANSI and only fills column 1.
    QTest::newRow("character beyond the first plane")
        << "english" << QStringLiteral("\u00e9\U0001F600 x") << QString() << kLetters << false
        << ansi + QStringLiteral("The text has \u201c\U0001F600\u201d (U+1F600) at line 1, column 2.");
    // The message gives the column but neither the character nor its code point, so no part of the
    // password appears on screen.
    QTest::newRow("password, character never named")
        << "english" << QStringLiteral("plain") << QStringLiteral("pw\u20ac") << kLetters << false
        << ansi + QStringLiteral("The password has a character above U+00FF in column 3.");
    // The soft hyphen is passed over but still takes column 3, so the vertical tab stands in
    // column 5.
    QTest::newRow("invisible illegal character by code point")
        << "english" << QStringLiteral("NH\u00adN\vJ") << QString() << kLetters << true
        << illegal + QStringLiteral("The first is U+000B at line 1, column 5.");
    // The blank that opens the second line is counted: blank, 4, z puts the z in column 3.
    QTest::newRow("visible illegal character, blanks counted")
        << "english" << QStringLiteral("41\r\n 4z") << QString() << 0 << true
        << illegal + QStringLiteral("The first is \u201cz\u201d (U+007A) at line 2, column 3.");
    QTest::newRow("Swedish, text")
        << "swedish" << QStringLiteral("20 \u20ac") << QString() << kLetters << false
        << QStringLiteral(
               "Programmet är endast kompatibelt med ANSI-tecken. Texten har U+20AC på rad 1, kolumn 4.");
    // "plain" is no valid code either, being five characters long, so this row also shows that the
    // password is checked before the text.
    QTest::newRow("Swedish, password")
        << "swedish" << QStringLiteral("plain") << QStringLiteral("\u20ac") << kLetters << true
        << QStringLiteral(
               "Programmet är endast kompatibelt med ANSI-tecken. Lösenordet har ett tecken över U+00FF "
               "i kolumn 1.");
    // All three letters are outside the hexadecimal symbols, but only the first is named.
    QTest::newRow("Swedish, illegal") << "swedish" << QStringLiteral("xyz") << QString() << 0 << true
                                      << QStringLiteral(
                                             "Texten innehåller otillåtna tecken för denna kodning. Det "
                                             "första är \u201dx\u201d (U+0078) på "
                                             "rad 1, kolumn 1.");
}

void DecryptNoticeTest::refusalsSayWhereAndWhat() {
    QFETCH(QString, language);
    QFETCH(QString, text);
    QFETCH(QString, password);
    QFETCH(int, encoding);
    QFETCH(bool, decode);
    QFETCH(QString, message);
    WindowUnderTest ui(SwitchFor(language));
    MessageRecorder recorder;
    ui.typePassword(password);
    ui.cbEncoding().setCurrentIndex(encoding);
    ui.pasteText(text);
    const std::u16string before = ui.window().windowText();
    decode ? ui.clickDecode() : ui.clickEncode();
    QCOMPARE(recorder.messages().size(), 1);
    QCOMPARE(recorder.messages().front().kind, MessageKind::Error);
    QCOMPARE(recorder.messages().front().text, message);
    // A refusal must leave the text exactly as it was, whichever command was pressed.
    QVERIFY(ui.window().windowText() == before);
}

// Supplies main with a QApplication, which widgets need. The moc file is included after it because
// the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(DecryptNoticeTest)
#include "decrypt_notice_test.moc"
