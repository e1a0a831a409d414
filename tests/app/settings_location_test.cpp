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

QTEST_MAIN(SettingsLocationTest)
#include "settings_location_test.moc"
