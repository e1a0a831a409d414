/*
 * Opens real windows on a settings file in a temporary folder and checks what they read at the
 * start and what they leave on disk. The usual path is to write the file or leave it out, build a
 * WindowUnderTest on its path, compare the two combo boxes, let the window go, and read the file
 * back. The window has to be gone before the file is checked, because the choices are saved as it
 * closes; that is why several tests hold it in an inner block. The last test instead calls the
 * saving method directly from two threads while both windows live.
 */
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>
#include <utility>

#include "settings/settings_file.h"
#include "window_test_support.h"

using namespace veilscript;
using namespace veilscript::testing;

namespace {

// The file is closed, and so flushed, when the function returns, so a window opened next reads the
// full content. QVERIFY marks the test as failed but returns only from this helper, not from its
// caller.
void WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// A missing or unreadable file gives an empty string, so a later check for an entry fails on its
// own instead of needing a separate existence test.
QString ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// Position of "key = value" in the file, or -1.
qsizetype EntryPosition(const QString& content, const QString& key, const QString& value) {
    // The (?m) flag lets ^ and $ match at every line, so the whole line must be the entry: looking
    // for Encoding with 1 does not accept "Encoding=12". In "[Main]\nEncoding=1\n" the match
    // starts at 7. Escaping keeps the key and value literal.
    const QRegularExpression entry(
        QStringLiteral("(?m)^\\s*%1\\s*=\\s*%2\\s*$")
            .arg(QRegularExpression::escape(key), QRegularExpression::escape(value)));
    const QRegularExpressionMatch match = entry.match(content);
    return match.hasMatch() ? match.capturedStart() : -1;
}

}  // namespace

class SettingsUseTest : public QObject {
    Q_OBJECT

private slots:
    void noFileStartsWithDesignAndCreatesIt();
    void storedEncodingIsRestored_data();
    void storedEncodingIsRestored();
    void unreadableMethodFallsBack_data();
    void unreadableMethodFallsBack();
    void numberNamingNoItemLeavesNoSelection_data();
    void numberNamingNoItemLeavesNoSelection();
    void pickedMethodIsRememberedNextRun();
    void otherSectionsAndKeysSurvive();
    void unwritableFolderIsSilent();
    void windowsClosedAtOnceLeaveOnePairWhole();
};

void SettingsUseTest::noFileStartsWithDesignAndCreatesIt() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Veilscript.INI"));
    {
        // The inner block ends the window's life before the file is read; without it the save
        // would not have happened yet.
        WindowUnderTest ui({"/ENGLISH"}, path);
        QCOMPARE(ui.cbEncoding().currentText(), QStringLiteral("ENCODING_LETTERS"));
        QCOMPARE(ui.cbEncryption().currentText(), QStringLiteral("AES 256-bit (CBC)"));
        QVERIFY2(!QFile::exists(path), "nothing is written while the window lives");
    }
    const QString content = ReadFile(path);
    QVERIFY(content.contains(QStringLiteral("[Main]")));
    const qsizetype encoding = EntryPosition(content, QStringLiteral("Encoding"), QStringLiteral("1"));
    const qsizetype encryption = EntryPosition(content, QStringLiteral("Encryption"), QStringLiteral("1"));
    // These two comparisons also catch missing entries: EntryPosition gives -1 for one, which is
    // never greater than the position before it.
    QVERIFY(encoding > content.indexOf(QStringLiteral("[Main]")));
    QVERIFY(encryption > encoding);
}

// The readable rows expect 2 or 0, never 1, because 1 is also the default: a value that was
// ignored would otherwise pass as one that was read.
void SettingsUseTest::storedEncodingIsRestored_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("expected");
    QTest::newRow("2") << QByteArray("2") << 2;
    QTest::newRow("0x2") << QByteArray("0x2") << 2;
    QTest::newRow("0X2") << QByteArray("0X2") << 2;
    QTest::newRow("$2") << QByteArray("$2") << 2;
    QTest::newRow("0") << QByteArray("0") << 0;
    QTest::newRow("+0") << QByteArray("+0") << 0;
    QTest::newRow("junk keeps design") << QByteArray("two") << 1;
}

void SettingsUseTest::storedEncodingIsRestored() {
    QFETCH(QByteArray, stored);
    QFETCH(int, expected);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Veilscript.INI"));
    WriteFile(path, "[Main]\nEncoding=" + stored + "\n");
    WindowUnderTest ui({"/ENGLISH"}, path);
    QCOMPARE(ui.cbEncoding().currentIndex(), expected);
    // The file has no Encryption key, so the method keeps its default whatever the Encoding row
    // holds.
    QCOMPARE(ui.cbEncryption().currentIndex(), 1);
}

void SettingsUseTest::unreadableMethodFallsBack_data() {
    QTest::addColumn<QByteArray>("stored");
    // 2147483648 is one more than a signed 32-bit integer can hold; the other values are not whole
    // numbers in an accepted form. The empty value needs a row name of its own.
    for (const char* value : {"0x", "abc", "2.0", "", "2147483648", "3 4"}) {
        QTest::newRow(value[0] != '\0' ? value : "empty") << QByteArray(value);
    }
}

void SettingsUseTest::unreadableMethodFallsBack() {
    QFETCH(QByteArray, stored);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Veilscript.INI"));
    WriteFile(path, "[Main]\nEncoding=0\nEncryption=" + stored + "\n");
    WindowUnderTest ui({"/ENGLISH"}, path);
    // The readable neighbour is still used: one bad entry does not send the other back to its
    // default.
    QCOMPARE(ui.cbEncoding().currentIndex(), 0);
    QCOMPARE(ui.cbEncryption().currentText(), QStringLiteral("AES 256-bit (CBC)"));
}

// Unlike junk text, these are readable integers, so they do not fall back to the default; they
// reach the box and select nothing if no item has that index.
void SettingsUseTest::numberNamingNoItemLeavesNoSelection_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("3") << QByteArray("3");
    QTest::newRow("7") << QByteArray("7");
    QTest::newRow("-1") << QByteArray("-1");
}

void SettingsUseTest::numberNamingNoItemLeavesNoSelection() {
    QFETCH(QByteArray, stored);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Veilscript.INI"));
    WriteFile(path, "[Main]\nEncoding=" + stored + "\nEncryption=" + stored + "\n");
    {
        WindowUnderTest ui({"/ENGLISH"}, path);
        QCOMPARE(ui.cbEncoding().currentIndex(), -1);
        // The same number goes to both keys, but the method list is longer: 3 is past the end of
        // the encodings and still names a method.
        if (stored != "3") {
            QCOMPARE(ui.cbEncryption().currentIndex(), -1);
        } else {
            QCOMPARE(ui.cbEncryption().currentIndex(), 3);
        }
    }
    const QString content = ReadFile(path);
    // The empty selection is what gets saved, so a stored 7 becomes -1 in the file.
    QVERIFY(EntryPosition(content, QStringLiteral("Encoding"), QStringLiteral("-1")) >= 0);
}

void SettingsUseTest::pickedMethodIsRememberedNextRun() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Veilscript.INI"));
    {
        WindowUnderTest ui({"/ENGLISH"}, path);
        ui.typePassword(QStringLiteral("pw"));
        ui.cbEncryption().setCurrentIndex(4);
        ui.cbEncoding().setCurrentIndex(0);
    }
    const QString content = ReadFile(path);
    QVERIFY(EntryPosition(content, QStringLiteral("Encryption"), QStringLiteral("4")) >= 0);
    QVERIFY(EntryPosition(content, QStringLiteral("Encoding"), QStringLiteral("0")) >= 0);
    WindowUnderTest next({"/ENGLISH"}, path);
    QCOMPARE(next.cbEncryption().currentText(), QStringLiteral("Blowfish 384-bit (CBC)"));
    QCOMPARE(next.cbEncoding().currentText(), QStringLiteral("ENCODING_HEX"));
    // The stored method is shown although its box starts disabled; the password typed in the first
    // run does not carry over to enable it.
    QVERIFY(!next.cbEncryption().isEnabled());
}

void SettingsUseTest::otherSectionsAndKeysSurvive() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Veilscript.INI"));
    // Foreign content stands before, between and after the two known keys, so a save that rewrote
    // the section or the file from scratch would lose some of it.
    WriteFile(path,
              "; kept by hand\n[Other]\nColour=blue\n\n[Main]\nEncoding=2\nWidth=640\nEncryption=0\n\n"
              "[Last]\nName=value\n");
    {
        WindowUnderTest ui({"/ENGLISH"}, path);
        QCOMPARE(ui.cbEncoding().currentIndex(), 2);
        QCOMPARE(ui.cbEncryption().currentIndex(), 0);
        ui.cbEncoding().setCurrentIndex(1);
    }
    const QString content = ReadFile(path);
    QVERIFY(content.contains(QStringLiteral("; kept by hand")));
    QVERIFY(content.contains(QStringLiteral("[Other]")));
    QVERIFY(EntryPosition(content, QStringLiteral("Colour"), QStringLiteral("blue")) >= 0);
    QVERIFY(EntryPosition(content, QStringLiteral("Width"), QStringLiteral("640")) >= 0);
    QVERIFY(EntryPosition(content, QStringLiteral("Name"), QStringLiteral("value")) >= 0);
    QVERIFY(EntryPosition(content, QStringLiteral("Encoding"), QStringLiteral("1")) >= 0);
    QVERIFY(EntryPosition(content, QStringLiteral("Encryption"), QStringLiteral("0")) >= 0);
}

// A folder the program cannot write to: the run ends normally, nothing is shown, and the next
// run starts from what was there before.
void SettingsUseTest::unwritableFolderIsSilent() {
    QTemporaryDir folder;
    QString path;
    if (geteuid() == 0) {
        // Permissions do not stop root; a plain file standing where the folder should be does.
        WriteFile(folder.filePath(QStringLiteral("not-a-folder")), "x");
        path = folder.filePath(QStringLiteral("not-a-folder/Veilscript.INI"));
    } else {
        const QString locked = folder.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkdir(locked));
        // The file must be written before the folder is locked, since nothing can be created there
        // afterwards.
        WriteFile(locked + QStringLiteral("/Veilscript.INI"), "[Main]\nEncoding=2\n");
        // Only the folder loses its write permission; the file keeps its own. The check below that
        // Encoding=2 survives therefore relies on a save having to create or replace a file in the
        // folder, not write into the existing one.
        QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        path = locked + QStringLiteral("/Veilscript.INI");
    }
    // Under root the path leads through a plain file, so nothing can be read and the default 1
    // applies; otherwise the stored 2 does.
    const int storedEncoding = geteuid() == 0 ? 1 : 2;
    MessageRecorder recorder;
    // Each run picks 0 and fails to save it, so the second run must start from the same value as
    // the first.
    for (int run = 0; run < 2; ++run) {
        WindowUnderTest ui({"/ENGLISH"}, path);
        QCOMPARE(ui.cbEncoding().currentIndex(), storedEncoding);
        ui.cbEncoding().setCurrentIndex(0);
    }
    QVERIFY(recorder.messages().isEmpty());
    if (geteuid() != 0) {
        QVERIFY(ReadFile(path).contains(QStringLiteral("Encoding=2")));
        // The folder must be writable again before QTemporaryDir can delete what is in it.
        QFile::setPermissions(QFileInfo(path).absolutePath(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

// Two windows closed at the same moment, each saving its choices as often as a user could close
// it: the file holds one window's pair whole, never the alphabet of one with the method of the
// other.
void SettingsUseTest::windowsClosedAtOnceLeaveOnePairWhole() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Veilscript.INI"));
    const std::string file = path.toStdString();
    WindowUnderTest first({"/ENGLISH"}, path);
    WindowUnderTest second({"/ENGLISH"}, path);
    first.cbEncoding().setCurrentIndex(0);
    first.cbEncryption().setCurrentIndex(0);
    second.cbEncoding().setCurrentIndex(2);
    second.cbEncryption().setCurrentIndex(4);
    // The pairs differ in both numbers, so either mixture, 0 with 4 or 2 with 0, matches neither
    // of them.
    const std::pair<int, int> firstPair{0, 0};
    const std::pair<int, int> secondPair{2, 4};
    for (int round = 0; round < 40; ++round) {
        std::atomic<int> ready{0};
        // Only the saving runs on the two threads; the GUI thread waits for them meanwhile.
        const auto close = [&ready](TfrmMain& window) {
            ++ready;
            // Each thread spins until both have arrived, so the saves overlap instead of running
            // one after the other.
            while (ready.load() < 2) {
            }
            for (int i = 0; i < 3; ++i) {
                window.FormDestroy();
            }
        };
        // std::thread copies its arguments, and a window cannot be copied, so it is passed by
        // reference; both windows outlive the joins below.
        std::thread one(close, std::ref(first.window()));
        std::thread other(close, std::ref(second.window()));
        one.join();
        other.join();
        // The default -9 is in neither pair, so a missing or unreadable entry fails the check too.
        const std::pair<int, int> stored{ReadSettingInteger("Main", "Encoding", -9, file),
                                         ReadSettingInteger("Main", "Encryption", -9, file)};
        QVERIFY2(stored == firstPair || stored == secondPair,
                 qPrintable(QStringLiteral("round %1 left Encoding %2 with Encryption %3")
                                .arg(round)
                                .arg(stored.first)
                                .arg(stored.second)));
    }
    // No temporary is left beside the file.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("Veilscript.INI")});
}

// The test class is defined in this source file, so its generated moc code has to be included
// after it.
QTEST_MAIN(SettingsUseTest)
#include "settings_use_test.moc"
