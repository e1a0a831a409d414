#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/application_start.h"
#include "app/main_window.h"
#include "messages/interface_language.h"

namespace {

// For start-up timing: ends the run as soon as the window has been painted once.
constexpr char kExitAfterFirstPaint[] = "--exit-after-first-paint";

class FirstPaintExit : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !quitting_) {
            quitting_ = true;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool quitting_ = false;
};

// Answered before the toolkit starts, so that they work without a display. The first of them
// given is answered; any other argument is left to the window, which ignores what it does not know.
bool AnswerIfAsked(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("veilscript %s\n", VEILSCRIPT_VERSION);
            return true;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            veilscript::SetInterfaceArguments(
                veilscript::InterfaceSwitches(std::vector<std::string>(argv + 1, argv + argc)));
            std::fputs(veilscript::UsageText().c_str(), stdout);
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (AnswerIfAsked(argc, argv)) {
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    veilscript::StartApplication(arguments);

    veilscript::TfrmMain frmMain;
    if (arguments.contains(QLatin1String(kExitAfterFirstPaint))) {
        frmMain.form()->installEventFilter(new FirstPaintExit(&frmMain));
    }
    frmMain.show();
    return application.exec();
}
