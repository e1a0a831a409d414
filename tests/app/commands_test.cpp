/*
 * Drives a real window through its Encode and Decode buttons and checks what a user would see: the
 * text, messages, status line, focus and which controls are enabled. Each test builds its own
 * window, mostly with a recorder that collects the messages the commands raise, so no test depends
 * on what another left behind. Rows from the `_data` slots supply the inputs. Expected results
 * come from fixed strings, from length arithmetic, or from calling the codec, key and cipher
 * functions directly on the window's output. A hook that the window calls just before the
 * transform lets tests see the locked state, prove that no transform ran, or make it fail.
 */
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <array>
#include <new>
#include <vector>

#include "cipher/cbc_envelope.h"
#include "codec/text_codec.h"
#include "keys/key_derivation.h"
#include "window_test_support.h"

using namespace veilscript;
using namespace veilscript::testing;

namespace {

// The opening sentence of a refusal. The tests append the part that gives the place, which starts
// with its own space, and compare the whole message, so a change of wording or spacing in either
// part fails them.
const QString kIllegalChars = QStringLiteral("The text contains illegal characters for this encoding.");
const QString kAnsiOnly = QStringLiteral("This program is only compatible with ANSI chars.");

// A text that uses Latin-1 beyond ASCII and line breaks, of a length that is no multiple of
// either block size.
const QString kPlainText = QStringLiteral("Smörgåsbord für alle, 20 ¢ nicht\r\nzwei Zeilen ¤ ½ ÿ");

// 20 characters with the line break counted as CR LF, all at or below U+00FF, so the plain code of
// it has 40 symbols.
QString LatinText() { return QStringLiteral("Smörgås\r\nÅäö ÿ ¤ 123"); }

// Bytes in an encrypted text: the plain text padded up to the next whole block, with a full block
// of padding when it already fits, plus one block more. Nine bytes at block 8 give (1 + 2) * 8 =
// 24; sixteen bytes at block 16 give (1 + 2) * 16 = 48. Empty text stays empty.
int EnvelopeLength(int plainLength, int block) {
    return plainLength == 0 ? 0 : (plainLength / block + 2) * block;
}

// `method` is the index in the encryption list: 0 and 1 are the AES items, 2 to 4 the Blowfish
// ones. Reordering that list breaks this test and the key sizes chosen below.
bool UsesAes(int method) { return method <= 1; }

// Decrypts a code with the core operations directly, as a second reader of the same code would.
std::string DecryptDirectly(const QString& code, int encodingItem, int method, const std::string& password) {
    // The alphabet pointer is dereferenced unchecked, so `encodingItem` must be the index of a
    // real item, 0 to 2, and not the -1 of an empty selection.
    const std::string bytes = DecodeFromSymbols(code.toStdString(), *AlphabetForItem(encodingItem));
    // Key bytes by method: 16 for 0 and 2, 32 for 1 and 3, 48 for 4. Exactly one of the three
    // derivations below then matches the size and fills the key. The password has to be given as
    // Latin-1 bytes, not as UTF-8.
    std::vector<std::uint8_t> key(method == 4 ? 48 : (method == 0 || method == 2 ? 16 : 32));
    if (key.size() == 16) DeriveKey128(password, std::span<std::uint8_t, 16>(key.data(), 16));
    if (key.size() == 32) DeriveKey256(password, std::span<std::uint8_t, 32>(key.data(), 32));
    if (key.size() == 48) DeriveKey384(password, std::span<std::uint8_t, 48>(key.data(), 48));
    const auto length = static_cast<std::int32_t>(key.size());
    return UsesAes(method) ? AesCbcString(bytes, key.data(), length, 0)
                           : BlowfishCbcString(bytes, key.data(), length, 0);
}

// Uses the same search for illegal characters that the codec offers, so it tells that no foreign
// character is present, not that the code has the right length.
bool AllInAlphabet(const QString& code, int encodingItem) {
    return FindIllegalChars(code.toStdU16String(), *AlphabetForItem(encodingItem)).empty();
}

// The order of the members matters: `Capture` fills them by position, and since all are bools a
// swap would compile and report the wrong control.
struct ControlStates {
    bool text, password, encoding, encryption, encode, decode;
    bool busy;
};

ControlStates Capture(WindowUnderTest& ui) {
    // Qt returns null when no override cursor is set, hence the null test before the shape is
    // read. Another override cursor than the wait cursor does not count as busy.
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return {ui.txtText().isEnabled(),
            ui.txtPassword().isEnabled(),
            ui.cbEncoding().isEnabled(),
            ui.cbEncryption().isEnabled(),
            ui.btnEncodeEncrypt().isEnabled(),
            ui.btnDecodeDecrypt().isEnabled(),
            cursor != nullptr && cursor->shape() == Qt::WaitCursor};
}

// The encryption list is the exception to "all enabled": it follows whether a password is present,
// so callers pass that in. A failed check here marks the test as failed but returns from this
// helper alone; the calling test goes on.
void VerifyUnlocked(WindowUnderTest& ui, bool withPassword) {
    const ControlStates states = Capture(ui);
    QVERIFY(states.text && states.password && states.encoding && states.encode && states.decode);
    QCOMPARE(states.encryption, withPassword);
    // Stricter than `busy`: any override cursor left on Qt's stack fails, not just the wait
    // cursor, so each one that a command sets must be restored again.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace

class CommandsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the private slots as tests. A slot named like another plus `_data` is not a
    // test itself but fills the table for it, and the test then runs once per row; QFETCH finds a
    // column by its name, so names and types must agree in both.
    void plainRoundTripEveryAlphabet_data();
    void plainRoundTripEveryAlphabet();
    void plainEncodingIsTwoSymbolsPerByte();
    void encodingTwiceAndDecodingTwice();
    void decodeAcceptsLowerCase();
    void encryptedRoundTripEveryMethodAndAlphabet_data();
    void encryptedRoundTripEveryMethodAndAlphabet();
    void encryptionDrawsFreshVectors();
    void otherCipherSameKeyLengthGivesOtherText();
    void longestPasswordWorks();
    void commandLocksShowsStatusAndUnlocks();
    void emptyTextDoesNothing_data();
    void emptyTextDoesNothing();
    void nonAnsiTextOrPasswordIsRefused_data();
    void nonAnsiTextOrPasswordIsRefused();
    void illegalCharactersAreRefused_data();
    void illegalCharactersAreRefused();
    void noEncodingSelectedLeavesTextAlone();
    void noMethodSelectedLeavesTextAlone();
    void lineBreaksAloneAreEncoded();
    void failedTransformLeavesWindowUsable();
    void swedishMessages();
    void invisibleCharactersInACodeAreIgnored_data();
    void invisibleCharactersInACodeAreIgnored();
    void decomposedLettersAreTheLatin1Letters_data();
    void decomposedLettersAreTheLatin1Letters();
    void decomposedPasswordMakesTheComposedPasswordsKey();
};

void CommandsTest::plainRoundTripEveryAlphabet_data() {
    QTest::addColumn<int>("encoding");
    // The number is the item's index in the encoding list, and the row names are the item names
    // that the messages quote.
    QTest::newRow("ENCODING_HEX") << 0;
    QTest::newRow("ENCODING_LETTERS") << 1;
    QTest::newRow("ENCODING_SYMBOLS") << 2;
}

void CommandsTest::plainRoundTripEveryAlphabet() {
    QFETCH(int, encoding);
    WindowUnderTest ui({"/ENGLISH"});
    MessageRecorder recorder;
    ui.cbEncoding().setCurrentIndex(encoding);
    ui.pasteText(LatinText());
    // Compared through `windowText` because it spells a line break as CR LF, the form that is
    // encoded, while `toPlainText` gives a lone LF and would be shorter by one for each break.
    const std::u16string before = ui.window().windowText();

    ui.clickEncode();
    const QString code = ui.txtText().toPlainText();
    // Two symbols for each UTF-16 unit, since every character here is one byte in Latin-1: 20
    // units become 40 symbols.
    QCOMPARE(code.size(), 2 * static_cast<int>(before.size()));
    QVERIFY(AllInAlphabet(code, encoding));
    QCOMPARE(ui.window().focusWidget(), &ui.btnEncodeEncrypt());
    // No password was entered, so the encryption list must stay disabled after the command.
    VerifyUnlocked(ui, false);

    ui.clickDecode();
    QVERIFY(ui.window().windowText() == before);
    QCOMPARE(ui.window().focusWidget(), &ui.btnDecodeDecrypt());
    VerifyUnlocked(ui, false);
    QVERIFY(recorder.messages().isEmpty());
}

void CommandsTest::plainEncodingIsTwoSymbolsPerByte() {
    WindowUnderTest ui({"/ENGLISH"});
    // One spelling of the bytes 61 62 63 0D 0A in each alphabet, in the order of the encoding
    // list. The pasted text has a lone LF, yet two bytes come out for it, which pins the CR LF
    // form. In the letters alphabet 61 is NH and 0D is GW; in the symbols alphabet they are ?@ and
    // !-.
    const std::array<QString, 3> expected{QStringLiteral("6162630D0A"), QStringLiteral("NHNJNKGWGS"),
                                          QStringLiteral("?@?#?$!-!|")};
    for (int encoding = 0; encoding < 3; ++encoding) {
        ui.cbEncoding().setCurrentIndex(encoding);
        ui.pasteText(QStringLiteral("abc\n"));
        ui.clickEncode();
        QCOMPARE(ui.txtText().toPlainText(), expected[static_cast<std::size_t>(encoding)]);
    }
}

void CommandsTest::encodingTwiceAndDecodingTwice() {
    WindowUnderTest ui({"/ENGLISH"});
    ui.cbEncoding().setCurrentIndex(0);
    ui.pasteText(QStringLiteral("Az"));
    ui.clickEncode();
    QCOMPARE(ui.txtText().toPlainText(), QStringLiteral("417A"));
    // A code is ordinary text to the encoder. The second pass turns the characters 4, 1, 7 and A
    // into their own bytes 34 31 37 41, so two decodings are needed to get back to the start.
    ui.clickEncode();
    QCOMPARE(ui.txtText().toPlainText(), QStringLiteral("34313741"));
    ui.clickDecode();
    ui.clickDecode();
    QCOMPARE(ui.txtText().toPlainText(), QStringLiteral("Az"));
}

void CommandsTest::decodeAcceptsLowerCase() {
    WindowUnderTest ui({"/ENGLISH"});
    MessageRecorder recorder;
    // No encoding is chosen before this decode, so it also pins that a new window starts with the
    // letters alphabet. Upper and lower case are mixed within one code.
    ui.pasteText(QStringLiteral("nhnjNK"));
    ui.clickDecode();
    QCOMPARE(ui.txtText().toPlainText(), QStringLiteral("abc"));
    ui.cbEncoding().setCurrentIndex(0);
    // The pairs 6a, 6B, 61 and 06 give j, k, a and the control character U+0006, which must reach
    // the box unchanged.
    ui.pasteText(QStringLiteral("6a6B6106"));
    ui.clickDecode();
    QCOMPARE(ui.txtText().toPlainText(), QStringLiteral("jka\x06"));
    QVERIFY(recorder.messages().isEmpty());
}

void CommandsTest::encryptedRoundTripEveryMethodAndAlphabet_data() {
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("encoding");
    // Labels in the order of the encryption list; the loop index is what the test selects, so
    // position and label must stay in step. Five methods by three alphabets make 15 rows.
    const char* methods[] = {"AES 128", "AES 256", "Blowfish 128", "Blowfish 256", "Blowfish 384"};
    const char* encodings[] = {"hex", "letters", "symbols"};
    for (int method = 0; method < 5; ++method) {
        for (int encoding = 0; encoding < 3; ++encoding) {
            QTest::addRow("%s, %s", methods[method], encodings[encoding]) << method << encoding;
        }
    }
}

// The window's code has the envelope's length, reads back through the window, and is exactly
// what the core's own method and key make of it.
void CommandsTest::encryptedRoundTripEveryMethodAndAlphabet() {
    QFETCH(int, method);
    QFETCH(int, encoding);
    WindowUnderTest ui({"/ENGLISH"});
    MessageRecorder recorder;
    const QString password = QStringLiteral("Lösen ord Vq8#");
    ui.typePassword(password);
    ui.cbEncryption().setCurrentIndex(method);
    ui.cbEncoding().setCurrentIndex(encoding);
    // The block size decides the length. The 51 bytes of the text give (3 + 2) * 16 = 80 bytes or
    // 160 symbols with AES, and (6 + 2) * 8 = 64 bytes or 128 symbols with Blowfish.
    const int block = UsesAes(method) ? 16 : 8;
    const std::u16string plain = kPlainText.toStdU16String();

    ui.pasteText(kPlainText);
    ui.clickEncode();
    VerifyUnlocked(ui, true);
    const QString code = ui.txtText().toPlainText();
    QCOMPARE(code.size(), 2 * EnvelopeLength(static_cast<int>(plain.size()), block));
    QVERIFY(AllInAlphabet(code, encoding));
    // Has to come before the decode below, which replaces the code in the box. It runs for the hex
    // rows, one per method. The cipher text differs from run to run, so it is decrypted and
    // compared as Latin-1 bytes instead of being matched against a fixed string.
    if (encoding == 0) {
        QVERIFY(DecryptDirectly(code, encoding, method, WideToAnsi(password.toStdU16String())) ==
                WideToAnsi(plain));
    }
    ui.clickDecode();
    VerifyUnlocked(ui, true);
    QVERIFY(ui.window().windowText() == plain);
    QCOMPARE(ui.window().focusWidget(), &ui.btnDecodeDecrypt());
    QVERIFY(recorder.messages().isEmpty());
    // Outside the key step the status line holds only the Blowfish warning, which the selection
    // keeps up after a decryption as well.
    QCOMPARE(ui.lblStatus().text().isEmpty(), UsesAes(method));
}

// Equal text, password and method must still give different codes. Both have the same length: nine
// bytes become 24 with Blowfish, so 48 symbols. Were the two codes equal, anyone holding them
// could tell that the texts are.
void CommandsTest::encryptionDrawsFreshVectors() {
    WindowUnderTest ui({"/ENGLISH"});
    ui.typePassword(QStringLiteral("pw"));
    ui.cbEncryption().setCurrentIndex(2);
    ui.pasteText(QStringLiteral("same text"));
    ui.clickEncode();
    const QString first = ui.txtText().toPlainText();
    ui.pasteText(QStringLiteral("same text"));
    ui.clickEncode();
    const QString second = ui.txtText().toPlainText();
    QCOMPARE(first.size(), second.size());
    QVERIFY(first != second);
    // Decodes the second code, the one still in the box.
    ui.clickDecode();
    QCOMPARE(ui.txtText().toPlainText(), QStringLiteral("same text"));
}

void CommandsTest::otherCipherSameKeyLengthGivesOtherText() {
    WindowUnderTest ui({"/ENGLISH"});
    MessageRecorder recorder;
    ui.typePassword(QStringLiteral("pw"));
    ui.cbEncryption().setCurrentIndex(0);
    ui.pasteText(QStringLiteral("a secret that is longer than one block"));
    ui.clickEncode();
    const QString code = ui.txtText().toPlainText();
    // Items 0 and 2 both take a 16-byte key from the same derivation, so the key is the same and
    // just the cipher changes. The 38 bytes of text became 64 under AES, which is a whole number
    // of 8-byte blocks too, so the length gives Blowfish no reason to refuse.
    ui.cbEncryption().setCurrentIndex(2);
    ui.clickDecode();
    QVERIFY(ui.txtText().toPlainText() != QStringLiteral("a secret that is longer than one block"));
    // Decrypting with the wrong method raises no message: the user simply gets other text in the
    // box.
    QVERIFY(recorder.messages().isEmpty());
    VerifyUnlocked(ui, true);
}

void CommandsTest::longestPasswordWorks() {
    WindowUnderTest ui({"/ENGLISH"});
    ui.txtPassword().setText(QString(8192, QChar(0xE5)));
    // QLineEdit cuts a text that exceeds its maximum length without telling the caller. Without
    // this check a lower limit would go unnoticed, because encoding and decoding would both use
    // the same shortened password.
    QCOMPARE(ui.txtPassword().text().size(), 8192);
    ui.cbEncryption().setCurrentIndex(0);
    ui.pasteText(QStringLiteral("text"));
    ui.clickEncode();
    QVERIFY(ui.txtText().toPlainText() != QStringLiteral("text"));
    ui.clickDecode();
    QCOMPARE(ui.txtText().toPlainText(), QStringLiteral("text"));
}

// What the window shows at the points where it lets the message loop run, and during the
// transform itself.
void CommandsTest::commandLocksShowsStatusAndUnlocks() {
    WindowUnderTest ui({"/ENGLISH"});
    ui.typePassword(kStrongPassword);
    // An AES item, since a Blowfish one would keep its warning in the status line and the empty
    // strings expected below would not appear.
    ui.cbEncryption().setCurrentIndex(0);
    ui.pasteText(QStringLiteral("hello"));

    QStringList statusSeen;
    QTimer watcher;
    // A zero interval makes the timer fire each time the event loop runs, so the label is sampled
    // at those points and nowhere else. A text that is set and removed between two runs of the
    // loop is not seen, and the user would not see it painted either.
    watcher.setInterval(0);
    connect(&watcher, &QTimer::timeout, this, [&] {
        // Stores changes, not samples, so the result does not depend on how often the timer fires.
        if (statusSeen.isEmpty() || statusSeen.back() != ui.lblStatus().text()) {
            statusSeen << ui.lblStatus().text();
        }
    });
    std::vector<ControlStates> during;
    // Reads the controls from inside the command, after they are locked. The count checked below
    // also shows that the hook runs once per command.
    ui.window().setBeforeTransform([&] { during.push_back(Capture(ui)); });
    watcher.start();
    ui.clickEncode();
    watcher.stop();

    // Empty before the command, the key step's text while the key is made, and empty again at the
    // end. If the command did not let the loop run after setting the text, the middle entry would
    // be missing.
    QCOMPARE(statusSeen, (QStringList{QString(), QStringLiteral("Creating key..."), QString()}));
    QCOMPARE(during.size(), std::size_t{1});
    const ControlStates locked = during.front();
    QVERIFY(!locked.text && !locked.password && !locked.encoding && !locked.encryption && !locked.encode &&
            !locked.decode);
    QVERIFY(locked.busy);
    VerifyUnlocked(ui, true);
    QCOMPARE(ui.window().focusWidget(), &ui.btnEncodeEncrypt());
}

void CommandsTest::emptyTextDoesNothing_data() {
    QTest::addColumn<QString>("password");
    QTest::newRow("no password") << QString();
    // A password that would be refused if there were text. That no message comes shows that the
    // test for empty text is made first.
    QTest::newRow("password beyond Latin-1") << QStringLiteral("€uro");
}

void CommandsTest::emptyTextDoesNothing() {
    QFETCH(QString, password);
    WindowUnderTest ui({"/ENGLISH"});
    MessageRecorder recorder;
    ui.txtPassword().setText(password);
    ui.txtText().setFocus();
    bool transformed = false;
    ui.window().setBeforeTransform([&] { transformed = true; });
    // Clicked without taking the focus, as the keyboard would, so that any focus change is the command's.
    ui.btnEncodeEncrypt().click();
    ui.btnDecodeDecrypt().click();
    QVERIFY(!transformed);
    QVERIFY(recorder.messages().isEmpty());
    QVERIFY(ui.txtText().toPlainText().isEmpty());
    QCOMPARE(ui.window().focusWidget(), &ui.txtText());
}

void CommandsTest::nonAnsiTextOrPasswordIsRefused_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("place");
    // Places count from 1, so the euro sign after "20 " is in column 4.
    QTest::newRow("euro in text") << QStringLiteral("20 €") << QString()
                                  << QStringLiteral(" The text has U+20AC at line 1, column 4.");
    // Two UTF-16 units that must be reported as one character, with its full code point and the
    // column of the first unit.
    QTest::newRow("surrogate pair in text")
        << QStringLiteral("a \U0001F600") << QStringLiteral("pw")
        << QStringLiteral(" The text has \u201c\U0001F600\u201d (U+1F600) at line 1, column 3.");
    // For a password the message gives the column but not the character, so nothing of the
    // password is shown on screen.
    QTest::newRow("euro in password")
        << QStringLiteral("plain") << QStringLiteral("€")
        << QStringLiteral(" The password has a character above U+00FF in column 1.");
}

void CommandsTest::nonAnsiTextOrPasswordIsRefused() {
    QFETCH(QString, text);
    QFETCH(QString, password);
    QFETCH(QString, place);
    WindowUnderTest ui({"/ENGLISH"});
    MessageRecorder recorder;
    ui.txtPassword().setText(password);
    ui.pasteText(text);
    ui.txtText().setFocus();
    bool transformed = false;
    ui.window().setBeforeTransform([&] { transformed = true; });
    // Both commands must refuse alike. The first refusal leaves the text as it was, so the second
    // button meets the same input; the recorder is cleared in between so that each pass expects
    // exactly one message.
    for (QPushButton* button : {&ui.btnEncodeEncrypt(), &ui.btnDecodeDecrypt()}) {
        recorder.clear();
        button->click();  // leaves the focus where it is, so that any change is the command's
        QCOMPARE(recorder.messages().size(), 1);
        QCOMPARE(recorder.messages().front().kind, MessageKind::Error);
        QCOMPARE(recorder.messages().front().caption, QStringLiteral("Error"));
        QCOMPARE(recorder.messages().front().text, kAnsiOnly + place);
        QCOMPARE(ui.txtText().toPlainText(), text);
        QCOMPARE(ui.window().focusWidget(), &ui.txtText());
        VerifyUnlocked(ui, !password.isEmpty());
    }
    QVERIFY(!transformed);
}

void CommandsTest::illegalCharactersAreRefused_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("first");
    // A code all in another alphabet says which one to choose; a mixture does not.
    QTest::newRow("hex code read as letters")
        << "6162" << 1 << QString()
        << QStringLiteral(
               " The first is “6” (U+0036) at line 1, column 1. The code is in ENCODING_HEX: choose "
               "that encoding.");
    // The line break neither counts as illegal nor hinders recognising the alphabet, so a code
    // wrapped over lines still gets the advice.
    QTest::newRow("wrapped symbols code read as hex")
        << "?@?#\r\n?$" << 0 << QString()
        << QStringLiteral(
               " The first is “?” (U+003F) at line 1, column 1. The code is in ENCODING_SYMBOLS: "
               "choose that encoding.");
    QTest::newRow("hex and letters mixed")
        << "61NH" << 2 << QString() << QStringLiteral(" The first is “6” (U+0036) at line 1, column 1.");
    // The soft hyphen in column 3 is passed over as invisible but keeps its column, which puts the
    // not sign in column 5 and not 4.
    QTest::newRow("not sign after a soft hyphen")
        << QStringLiteral("NH\u00adN\u00acJ") << 1 << QString()
        << QStringLiteral(" The first is \u201c\u00ac\u201d (U+00AC) at line 1, column 5.");
    // Control characters other than line breaks are not skipped, in the middle or at the end. They
    // have no visible shape, so the message gives the code point without quoting the character.
    QTest::newRow("vertical tab inside") << QStringLiteral("NH\vNJ") << 1 << QString()
                                         << QStringLiteral(" The first is U+000B at line 1, column 3.");
    QTest::newRow("form feed at the end") << QStringLiteral("NHNJ\f") << 1 << QString()
                                          << QStringLiteral(" The first is U+000C at line 1, column 5.");
    QTest::newRow("comma between lines") << QStringLiteral("41,\n42") << 0 << QString()
                                         << QStringLiteral(" The first is “,” (U+002C) at line 1, column 3.");
    // Lower-case letters count when the alphabet is recognised. With a password present the
    // refusal must be the same as without one.
    QTest::newRow("letters read as symbols, with password")
        << "nhNJ" << 2 << kStrongPassword
        << QStringLiteral(
               " The first is “n” (U+006E) at line 1, column 1. The code is in ENCODING_LETTERS: choose "
               "that encoding.");
}

void CommandsTest::illegalCharactersAreRefused() {
    QFETCH(QString, code);
    QFETCH(int, encoding);
    QFETCH(QString, password);
    QFETCH(QString, first);
    WindowUnderTest ui({"/ENGLISH"});
    MessageRecorder recorder;
    ui.typePassword(password);
    // Item 0 is AES and shows no warning, which lets the status line be checked for being empty
    // after the refusal.
    ui.cbEncryption().setCurrentIndex(0);
    ui.cbEncoding().setCurrentIndex(encoding);
    ui.pasteText(code);
    const std::u16string before = ui.window().windowText();
    ui.clickDecode();
    QCOMPARE(recorder.messages().size(), 1);
    QCOMPARE(recorder.messages().front().kind, MessageKind::Error);
    QCOMPARE(recorder.messages().front().text, kIllegalChars + first);
    QVERIFY(ui.window().windowText() == before);
    QCOMPARE(ui.window().focusWidget(), &ui.btnDecodeDecrypt());
    QVERIFY(ui.lblStatus().text().isEmpty());
    VerifyUnlocked(ui, !password.isEmpty());
}

void CommandsTest::noEncodingSelectedLeavesTextAlone() {
    WindowUnderTest ui({"/ENGLISH"});
    MessageRecorder recorder;
    // Index -1 means that nothing is selected, so there is no alphabet to encode with or to check
    // a code against. Both commands then leave the text alone and stay silent, but must still
    // unlock the controls.
    ui.cbEncoding().setCurrentIndex(-1);
    ui.pasteText(QStringLiteral("zz"));
    ui.clickEncode();
    QCOMPARE(ui.txtText().toPlainText(), QStringLiteral("zz"));
    ui.clickDecode();
    QCOMPARE(ui.txtText().toPlainText(), QStringLiteral("zz"));
    QVERIFY(recorder.messages().isEmpty());
    QCOMPARE(ui.window().focusWidget(), &ui.btnDecodeDecrypt());
    VerifyUnlocked(ui, false);
}

void CommandsTest::noMethodSelectedLeavesTextAlone() {
    WindowUnderTest ui({"/ENGLISH"});
    MessageRecorder recorder;
    ui.typePassword(QStringLiteral("pw"));
    // A password without a method must not fall back to plain encoding: that would turn these four
    // characters into eight symbols and pass for an encrypted text.
    ui.cbEncryption().setCurrentIndex(-1);
    ui.pasteText(QStringLiteral("NHNJ"));
    ui.clickEncode();
    QCOMPARE(ui.txtText().toPlainText(), QStringLiteral("NHNJ"));
    ui.clickDecode();
    QCOMPARE(ui.txtText().toPlainText(), QStringLiteral("NHNJ"));
    QVERIFY(recorder.messages().isEmpty());
    // The illegal-characters check still comes first.
    ui.pasteText(QStringLiteral("nope!"));
    ui.clickDecode();
    QCOMPARE(recorder.messages().size(), 1);
    VerifyUnlocked(ui, true);
}

void CommandsTest::lineBreaksAloneAreEncoded() {
    WindowUnderTest ui({"/ENGLISH"});
    ui.cbEncoding().setCurrentIndex(0);
    // Text made of line breaks alone is not empty text. Each break is encoded as 0D 0A, eight
    // symbols in all.
    ui.pasteText(QStringLiteral("\n\n"));
    ui.clickEncode();
    QCOMPARE(ui.txtText().toPlainText(), QStringLiteral("0D0A0D0A"));
}

void CommandsTest::failedTransformLeavesWindowUsable() {
    WindowUnderTest ui({"/ENGLISH"});
    MessageRecorder recorder;
    ui.typePassword(QStringLiteral("pw"));
    ui.cbEncryption().setCurrentIndex(2);
    ui.pasteText(QStringLiteral("keep me"));
    // Throws from inside the command, when the controls are already locked and the key step is
    // done, so everything set up by then has to be undone on the way out.
    ui.window().setBeforeTransform([] { throw std::bad_alloc(); });
    ui.clickEncode();
    QCOMPARE(ui.txtText().toPlainText(), QStringLiteral("keep me"));
    QCOMPARE(recorder.messages().size(), 1);
    QCOMPARE(recorder.messages().front().kind, MessageKind::Error);
    // Requires some explanation but does not pin its wording.
    QVERIFY(!recorder.messages().front().text.isEmpty());
    // A Blowfish method is selected with a password: its warning stays, the key step's text goes.
    QVERIFY(ui.lblStatus().text().startsWith(QStringLiteral("Warning: Blowfish")));
    VerifyUnlocked(ui, true);
    QCOMPARE(ui.window().focusWidget(), &ui.btnEncodeEncrypt());

    // Removes the hook, which would otherwise throw again. The round trip that follows shows that
    // the failure left no state behind that hinders the next command.
    ui.window().setBeforeTransform({});
    ui.clickEncode();
    ui.clickDecode();
    QCOMPARE(ui.txtText().toPlainText(), QStringLiteral("keep me"));
}

void CommandsTest::swedishMessages() {
    WindowUnderTest ui({"/SWEDISH"});
    MessageRecorder recorder;
    ui.pasteText(QStringLiteral("€"));
    ui.clickEncode();
    ui.pasteText(QStringLiteral("xyz"));
    ui.cbEncoding().setCurrentIndex(0);
    ui.clickDecode();
    ui.pasteText(QStringLiteral("NHNJ"));
    ui.clickDecode();
    // Ends the test if the count is wrong, so the indices 0 to 2 below are in range. The messages
    // are in the order of the commands: the euro sign, "xyz", then "NHNJ".
    QCOMPARE(recorder.messages().size(), 3);
    // The sentence is translated while the name of the encoding stays as it is in the list.
    QCOMPARE(recorder.messages()[2].text,
             QStringLiteral(
                 "Texten innehåller otillåtna tecken för denna kodning. Det första är ”N” (U+004E) på rad 1, "
                 "kolumn 1. Koden är skriven i ENCODING_LETTERS: välj den kodningen."));
    QCOMPARE(recorder.messages()[0].caption, QStringLiteral("Fel"));
    QCOMPARE(recorder.messages()[0].text,
             QStringLiteral(
                 "Programmet är endast kompatibelt med ANSI-tecken. Texten har U+20AC på rad 1, kolumn 1."));
    QCOMPARE(recorder.messages()[1].caption, QStringLiteral("Fel"));
    QCOMPARE(recorder.messages()[1].text,
             QStringLiteral(
                 "Texten innehåller otillåtna tecken för denna kodning. Det första är ”x” (U+0078) på rad 1, "
                 "kolumn 1."));
}

// A code pasted from a messenger, a web page or a Windows text file, with characters in it that
// no one can see: decoded as if they were not there, and Undo gives back the box as it was.
void CommandsTest::invisibleCharactersInACodeAreIgnored_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    // Without their invisible characters all rows read NHNJNK, which is 61 62 63 in the letters
    // alphabet.
    QTest::newRow("zero-width space") << QStringLiteral("NHN\u200BJNK") << QStringLiteral("abc");
    QTest::newRow("byte-order mark first") << QStringLiteral("\uFEFFNHNJNK\r\n") << QStringLiteral("abc");
    QTest::newRow("word joiner and narrow no-break space")
        << QStringLiteral("NH\u2060NJ\u202FNK") << QStringLiteral("abc");
    QTest::newRow("soft hyphen, a Latin-1 character")
        << QStringLiteral("NH\u00ADNJNK") << QStringLiteral("abc");
    QTest::newRow("directional marks and Unicode spaces")
        << QStringLiteral("\u200ENH\u200F\u2000NJ\u200A\u205F\u3000NK\u2061\u2064\u200C\u200D")
        << QStringLiteral("abc");
}

void CommandsTest::invisibleCharactersInACodeAreIgnored() {
    QFETCH(QString, code);
    QFETCH(QString, text);
    WindowUnderTest ui({"/ENGLISH"});
    MessageRecorder recorder;
    ui.cbEncoding().setCurrentIndex(1);
    ui.pasteText(code);
    const std::u16string before = ui.window().windowText();
    ui.clickDecode();
    // `value(0)` gives an empty record when the list is empty, where `front()` would not be
    // allowed, so the argument can be formed when the check passes as well.
    QVERIFY2(recorder.messages().isEmpty(), qPrintable(recorder.messages().value(0).text));
    QCOMPARE(ui.txtText().toPlainText(), text);
    // One undo must be enough, so the command has to replace the text as a single step, and the
    // text it restores includes the invisible characters.
    QTest::keyClick(&ui.txtText(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(ui.window().windowText() == before);

    // Not symbols either: without one of its symbols the code is incomplete.
    ui.pasteText(code.replace(QLatin1Char('K'), QString()));
    ui.clickDecode();
    QCOMPARE(recorder.messages().size(), 1);
    QCOMPARE(recorder.messages().front().text,
             QStringLiteral("The code is incomplete: it has an odd number of symbols."));
    // Another character after them is placed in the box as it stands, the invisible ones counted.
    recorder.clear();
    // Columns: the zero-width space is 1, N and H are 2 and 3, the second space is 4, N is 5 and
    // the exclamation mark is 6.
    ui.pasteText(QStringLiteral("\u200BNH\u200BN!J"));
    ui.clickDecode();
    QCOMPARE(recorder.messages().size(), 1);
    QCOMPARE(recorder.messages().front().text,
             kIllegalChars + QStringLiteral(" The first is \u201c!\u201d (U+0021) at line 1, column 6."));
}

// Letters as macOS, phones and file names give them, a base and a combining mark, are the Latin-1
// letters they look like; Undo gives back the text as it was typed.
void CommandsTest::decomposedLettersAreTheLatin1Letters_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("composed");
    // A row fills either `composed` or `refusal`; an empty refusal means that the text is
    // accepted.
    QTest::addColumn<QString>("refusal");
    QTest::newRow("Swedish") << QStringLiteral("Smo\u0308rga\u030As A\u030Aa\u0308")
                             << QStringLiteral("Smörgås Åä") << QString();
    QTest::newRow("French, over lines")
        << QStringLiteral("cafe\u0301\r\nc\u0327a") << QStringLiteral("café\r\nça") << QString();
    QTest::newRow("Angstrom sign") << QStringLiteral("\u212Bngstr\u00F6m") << QStringLiteral("Ångström")
                                   << QString();
    // The first accent joins the e to make é, which leaves the second without a letter. Columns
    // count the text as typed, so n, e and the first mark come before it and it is in column 4.
    QTest::newRow("a mark too many") << QStringLiteral("ne\u0301\u0301") << QString()
                                     << kAnsiOnly +
                                            QStringLiteral(" The text has U+0301 at line 1, column 4.");
    // C with an acute accent exists in Unicode but lies above U+00FF, so the pair stays apart and
    // the mark is what gets reported, in column 2 of its line.
    QTest::newRow("a letter Latin-1 lacks")
        << QStringLiteral("o\r\nC\u0301") << QString()
        << kAnsiOnly + QStringLiteral(" The text has U+0301 at line 2, column 2.");
    // The å takes up two columns as typed, so the emoji is in column 3 although it follows a
    // single visible letter.
    QTest::newRow("an emoji after it")
        << QStringLiteral("a\u030A\U0001F44B") << QString()
        << kAnsiOnly + QStringLiteral(" The text has \u201c\U0001F44B\u201d (U+1F44B) at line 1, column 3.");
}

void CommandsTest::decomposedLettersAreTheLatin1Letters() {
    QFETCH(QString, text);
    QFETCH(QString, composed);
    QFETCH(QString, refusal);
    WindowUnderTest ui({"/ENGLISH"});
    MessageRecorder recorder;
    ui.cbEncoding().setCurrentIndex(0);
    ui.pasteText(text);
    const std::u16string before = ui.window().windowText();
    ui.clickEncode();
    // Refused rows end here: their text must be untouched, not even composed, and they have no
    // `composed` value to compare with.
    if (!refusal.isEmpty()) {
        QCOMPARE(recorder.messages().size(), 1);
        QCOMPARE(recorder.messages().front().text, refusal);
        QVERIFY(ui.window().windowText() == before);
        return;
    }
    QVERIFY2(recorder.messages().isEmpty(), qPrintable(recorder.messages().value(0).text));
    // The expected code is made from the composed letters, so each base and mark must have become
    // one byte: "cafe" with its accent gives four bytes, not five.
    QCOMPARE(ui.txtText().toPlainText(),
             QString::fromStdString(EncodeToSymbols(WideToAnsi(composed.toStdU16String()), kAlphabetHex)));
    QTest::keyClick(&ui.txtText(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(ui.window().windowText() == before);
    ui.clickEncode();
    ui.clickDecode();
    // Decoding returns the composed spelling, because the code does not hold how the letters were
    // typed. The original spelling comes back through Undo alone.
    QVERIFY(ui.window().windowText() == composed.toStdU16String());
}

// A Swedish password typed on macOS arrives decomposed: the code it makes opens with the same
// letters typed anywhere else.
void CommandsTest::decomposedPasswordMakesTheComposedPasswordsKey() {
    WindowUnderTest ui({"/ENGLISH"});
    MessageRecorder recorder;
    ui.typePassword(QStringLiteral("ra\u0308ksmo\u0308rga\u030As"));
    ui.cbEncryption().setCurrentIndex(0);
    ui.cbEncoding().setCurrentIndex(0);
    ui.pasteText(QStringLiteral("hemligt"));
    ui.clickEncode();
    QVERIFY2(recorder.messages().isEmpty(), qPrintable(recorder.messages().value(0).text));
    // The Latin-1 bytes of the composed letters: E4, F6 and E5. Each escape ends after two digits
    // because the letter that follows is no hex digit; one from a to f there would be read as part
    // of the number.
    QCOMPARE(DecryptDirectly(ui.txtText().toPlainText(), 0, 0, "r\xE4ksm\xF6rg\xE5s"),
             std::string("hemligt"));

    // Latin-1 has no a with a dot below, so the mark in column 3 remains and the password is
    // refused. The code from before is still in the box, which keeps the empty-text case from
    // applying.
    ui.typePassword(QStringLiteral("pa\u0323"));
    ui.clickDecode();
    QCOMPARE(recorder.messages().size(), 1);
    QCOMPARE(recorder.messages().front().text,
             kAnsiOnly + QStringLiteral(" The password has a character above U+00FF in column 3."));
}

QTEST_MAIN(CommandsTest)
#include "commands_test.moc"
