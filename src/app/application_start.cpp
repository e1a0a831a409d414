#include "app/application_start.h"

#include <QGuiApplication>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "app/main_window.h"
#include "app/window_services.h"
#include "system/interface_language.h"

namespace veilscript {

namespace {

// A command on a large text makes and frees buffers of megabytes, one form of the text after
// another. Above this size each buffer gets pages of its own that go back to the system when it
// is freed; the C library's default raises the limit after the first such buffer is freed, and
// the next ones then come from the heap, which keeps their pages after they are freed.
constexpr int kOwnPagesFrom = 128 * 1024;

void ReturnLargeBuffersWhenFreed() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, kOwnPagesFrom);
#endif
}

}  // namespace

void StartApplication(const QStringList& arguments) {
    std::vector<std::string> switches;
    switches.reserve(static_cast<std::size_t>(arguments.size()));
    for (const QString& argument : arguments) {
        // The command-line tool's spelling of the switches; in place, so the first one still wins.
        if (argument == QLatin1String("--swedish")) {
            switches.emplace_back("/SWEDISH");
        } else if (argument == QLatin1String("--english")) {
            switches.emplace_back("/ENGLISH");
        } else {
            switches.push_back(argument.toStdString());
        }
    }
    SetInterfaceArguments(std::move(switches));
    SetApplicationTitle(QString::fromUtf8(kSwedishTitle));
    // Wayland matches the window to its .desktop file, and so to its icon, by this id.
    QGuiApplication::setDesktopFileName(QStringLiteral(VEILSCRIPT_APP_ID));
    InstallDisplayProbe();
    ReturnLargeBuffersWhenFreed();
}

void SetApplicationTitle(const QString& title) { QGuiApplication::setApplicationDisplayName(title); }

}  // namespace veilscript
