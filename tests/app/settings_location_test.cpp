// Where a window started without a given settings file keeps its choices: beside the program only
// when a file is already there (a portable copy), otherwise in the user's configuration folder.
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/application_start.h"
#include "settings/settings_file.h"
#include "window_test_support.h"

using namespace veilscript;
using namespace veilscript::testing;

namespace {

// The file a portable copy of this very test program would use.
QString BesideProgram() {
    return QString::fromStdString(SettingsFilePathFor(QCoreApplication::applicationFilePath().toStdString()));
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the window as the program does (no settings file named), picks the choices, and closes it.
void RunAndPick(int encoding, int method) {
    StartApplication({QStringLiteral("/ENGLISH")});
    auto window = std::make_unique<TfrmMain>();
    window->findChild<QComboBox*>(QStringLiteral("cbEncoding"))->setCurrentIndex(encoding);
    window->findChild<QComboBox*>(QStringLiteral("cbEncryption"))->setCurrentIndex(method);
    window.reset();
}

std::pair<int, int> ChoicesAtStart() {
    StartApplication({QStringLiteral("/ENGLISH")});
    TfrmMain window;
    return {window.findChild<QComboBox*>(QStringLiteral("cbEncoding"))->currentIndex(),
            window.findChild<QComboBox*>(QStringLiteral("cbEncryption"))->currentIndex()};
}

}  // namespace

class SettingsLocationTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pathRule_data();
    void pathRule();
    void installedCopyRemembersInConfigFolder_data();
    void installedCopyRemembersInConfigFolder();
    void portableCopyKeepsFileBesideProgram();
    void unwritableConfigFolderIsSilent();
    void relativeConfigFolderIsIgnored();
    void damagedFileIsReadAndWrittenCleanOnQuit();

private:
    std::unique_ptr<QTemporaryDir> home_;
};

void SettingsLocationTest::init() {
    home_ = std::make_unique<QTemporaryDir>();
    QVERIFY(!QFile::exists(BesideProgram()));
    qputenv("HOME", home_->path().toLocal8Bit());
    qunsetenv("XDG_CONFIG_HOME");
}

void SettingsLocationTest::cleanup() {
    QFile::remove(BesideProgram());
    home_.reset();
}

void SettingsLocationTest::pathRule_data() {
    QTest::addColumn<QString>("configHome");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("expected");
    QTest::newRow("config folder given") << "/x/conf"
                                         << "/h"
                                         << "/x/conf/veilscript/veilscript.INI";
    QTest::newRow("config folder empty") << ""
                                         << "/h"
                                         << "/h/.config/veilscript/veilscript.INI";
    QTest::newRow("config folder unset") << QString() << "/h"
                                         << "/h/.config/veilscript/veilscript.INI";
    QTest::newRow("no home at all") << QString() << QString() << "";
    QTest::newRow("config folder relative") << "relcfg"
                                            << "/h"
                                            << "/h/.config/veilscript/veilscript.INI";
    QTest::newRow("config folder ./relative") << "./relcfg"
                                              << "/h"
                                              << "/h/.config/veilscript/veilscript.INI";
}

void SettingsLocationTest::pathRule() {
    QFETCH(QString, configHome);
    QFETCH(QString, home);
    QFETCH(QString, expected);
    const QByteArray configBytes = configHome.toUtf8();
    const QByteArray homeBytes = home.toUtf8();
    const std::string path =
        ChoicesFilePathFor("/nowhere/bin/veilscript", configHome.isNull() ? nullptr : configBytes.constData(),
                           home.isNull() ? nullptr : homeBytes.constData());
    QCOMPARE(QString::fromStdString(path), expected);
}

void SettingsLocationTest::installedCopyRemembersInConfigFolder_data() {
    QTest::addColumn<bool>("viaConfigHome");
    QTest::newRow("XDG_CONFIG_HOME") << true;
    QTest::newRow("~/.config") << false;
}

void SettingsLocationTest::installedCopyRemembersInConfigFolder() {
    QFETCH(bool, viaConfigHome);
    const QString configHome =
        viaConfigHome ? home_->filePath(QStringLiteral("conf")) : home_->filePath(QStringLiteral(".config"));
    if (viaConfigHome) {
        qputenv("XDG_CONFIG_HOME", configHome.toLocal8Bit());
    } else {
        qputenv("XDG_CONFIG_HOME", QByteArray());
    }
    const QString file = configHome + QStringLiteral("/veilscript/veilscript.INI");

    QCOMPARE(ChoicesAtStart(), std::make_pair(1, 1));  // nothing stored yet
    QVERIFY(QFile::remove(file));                      // that run saved the defaults
    RunAndPick(2, 4);
    QVERIFY(QFile::exists(file));
    QVERIFY(!QFile::exists(BesideProgram()));
    const QByteArray content = ReadAll(file);
    QVERIFY(content.contains("[Main]"));
    QVERIFY(content.indexOf("Encoding") < content.indexOf("Encryption"));
    QCOMPARE(ChoicesAtStart(), std::make_pair(2, 4));
    // Only the user can look into the folder that was made for them.
    QCOMPARE(QFileInfo(configHome + QStringLiteral("/veilscript")).permissions() &
                 (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
}

void SettingsLocationTest::portableCopyKeepsFileBesideProgram() {
    QFile beside(BesideProgram());
    QVERIFY(beside.open(QIODevice::WriteOnly));
    beside.close();
    RunAndPick(0, 3);
    QVERIFY(ReadAll(BesideProgram()).contains("Encryption"));
    QVERIFY(!QFileInfo::exists(home_->filePath(QStringLiteral(".config/veilscript"))));
    QCOMPARE(ChoicesAtStart(), std::make_pair(0, 3));
}

void SettingsLocationTest::unwritableConfigFolderIsSilent() {
    if (geteuid() == 0) {
        QSKIP("root writes through any permission");
    }
    QVERIFY(QFile::setPermissions(home_->path(), QFile::ReadOwner | QFile::ExeOwner));
    RunAndPick(2, 4);
    QVERIFY(!QFileInfo::exists(home_->filePath(QStringLiteral(".config"))));
    QCOMPARE(ChoicesAtStart(), std::make_pair(1, 1));
    QVERIFY(QFile::setPermissions(home_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// Nothing appears in the working folder; the choices go to ~/.config as if the value were unset.
void SettingsLocationTest::relativeConfigFolderIsIgnored() {
    QTemporaryDir working;
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(working.path()));
    qputenv("XDG_CONFIG_HOME", "relcfg");
    RunAndPick(2, 4);
    QVERIFY(QDir::setCurrent(previous));
    QVERIFY(QDir(working.path()).isEmpty());
    QVERIFY(QFile::exists(home_->filePath(QStringLiteral(".config/veilscript/veilscript.INI"))));
    QCOMPARE(ChoicesAtStart(), std::make_pair(2, 4));
}

// What a crash can leave: a file of the right length holding zeros, and the temporary of a save
// that was killed. The next run starts with the defaults, and its quit writes a clean file and
// clears the leftover.
void SettingsLocationTest::damagedFileIsReadAndWrittenCleanOnQuit() {
    const QString folder = home_->filePath(QStringLiteral(".config/veilscript"));
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/veilscript.INI");
    QFile zeros(file);
    QVERIFY(zeros.open(QIODevice::WriteOnly));
    zeros.write(QByteArray(31, '\0'));
    zeros.close();
    // A process number that cannot be running: above the kernel's largest.
    const QString leftover = file + QStringLiteral(".tmp-99999999-0");
    QFile stale(leftover);
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("[Main]\nEnc");
    stale.close();
    const QString running = file + QStringLiteral(".tmp-%1-7").arg(QCoreApplication::applicationPid());
    QFile live(running);
    QVERIFY(live.open(QIODevice::WriteOnly));
    live.close();

    QCOMPARE(ChoicesAtStart(), std::make_pair(1, 1));
    RunAndPick(0, 3);
    const QByteArray content = ReadAll(file);
    QVERIFY(!content.contains('\0'));
    QCOMPARE(content, QByteArray("[Main]\nEncoding=0\nEncryption=3\n"));
    QCOMPARE(ChoicesAtStart(), std::make_pair(0, 3));
    QVERIFY(!QFile::exists(leftover));
    QVERIFY(QFile::exists(running));  // a process that is still running may be saving right now
}

QTEST_MAIN(SettingsLocationTest)
#include "settings_location_test.moc"
