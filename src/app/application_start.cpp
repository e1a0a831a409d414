#include "app/application_start.h"

#include <QGuiApplication>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "app/main_window.h"
#include "app/window_services.h"
#include "messages/interface_language.h"
#include "settings/settings_file.h"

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

std::vector<std::string> InterfaceSwitches(const std::vector<std::string>& arguments) {
    std::vector<std::string> switches;
    switches.reserve(arguments.size());
    for (const std::string& argument : arguments) {
        if (argument == "--swedish") {
            switches.emplace_back("/SWEDISH");
        } else if (argument == "--english") {
            switches.emplace_back("/ENGLISH");
        } else {
            switches.push_back(argument);
        }
    }
    return switches;
}

std::string UsageText() {
    const std::string file = ChoicesFilePath();
    return UserText(MessageId::WindowUsage, {file.empty() ? UserText(MessageId::NoHomeFolder) : file});
}

void StartApplication(const QStringList& arguments) {
    std::vector<std::string> plain;
    plain.reserve(static_cast<std::size_t>(arguments.size()));
    for (const QString& argument : arguments) {
        plain.push_back(argument.toStdString());
    }
    std::vector<std::string> switches = InterfaceSwitches(plain);
    SetInterfaceArguments(std::move(switches));
    SetApplicationTitle(QText(SwedishMessages(), MessageId::WindowTitle));
    // Wayland matches the window to its .desktop file, and so to its icon, by this id.
    QGuiApplication::setDesktopFileName(QStringLiteral(VEILSCRIPT_APP_ID));
    InstallDisplayProbe();
    ReturnLargeBuffersWhenFreed();
}

void SetApplicationTitle(const QString& title) { QGuiApplication::setApplicationDisplayName(title); }

}  // namespace veilscript
