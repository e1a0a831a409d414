#include "app/application_start.h"

#include <QGuiApplication>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "app/main_window.h"
#include "app/window_services.h"
#include "settings/settings_file.h"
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
    const std::string where = file.empty() ? std::string(PickText("(ingen hemmapp)", "(no home folder)")) : file;
    return std::string(PickText(
               "Användning: veilscript [/SWEDISH | /ENGLISH | --swedish | --english]\n"
               "            veilscript --version\n"
               "            veilscript --help\n"
               "\n"
               "Öppnar fönstret som gör text till en kod av skrivbara tecken och tillbaka, med ett\n"
               "lösenord även krypterad.\n"
               "\n"
               "  /SWEDISH, --swedish   svenskt gränssnitt\n"
               "  /ENGLISH, --english   engelskt gränssnitt (utan växel avgör språkinställningen:\n"
               "                        svenska för sv_SE)\n"
               "  --version             skriv ut versionen och avsluta\n"
               "  -h, --help            skriv ut denna hjälp och avsluta\n"
               "\n"
               "Valen av kodning och metod sparas i $XDG_CONFIG_HOME/veilscript/veilscript.INI\n"
               "(~/.config/veilscript/veilscript.INI om variabeln saknas, är tom eller relativ), eller i\n"
               "veilscript.INI bredvid programmet om den filen finns. Här: ",
               "Usage: veilscript [/SWEDISH | /ENGLISH | --swedish | --english]\n"
               "       veilscript --version\n"
               "       veilscript --help\n"
               "\n"
               "Opens the window that turns text into a code of printable symbols and back, with a\n"
               "password encrypted as well.\n"
               "\n"
               "  /SWEDISH, --swedish   Swedish interface\n"
               "  /ENGLISH, --english   English interface (without a switch the locale decides:\n"
               "                        Swedish for sv_SE)\n"
               "  --version             print the version and exit\n"
               "  -h, --help            print this help and exit\n"
               "\n"
               "The chosen alphabet and method are kept in $XDG_CONFIG_HOME/veilscript/veilscript.INI\n"
               "(~/.config/veilscript/veilscript.INI when the variable is unset, empty or relative), or in\n"
               "veilscript.INI beside the program when that file exists. Here: ")) +
           where + "\n";
}

void StartApplication(const QStringList& arguments) {
    std::vector<std::string> plain;
    plain.reserve(static_cast<std::size_t>(arguments.size()));
    for (const QString& argument : arguments) {
        plain.push_back(argument.toStdString());
    }
    std::vector<std::string> switches = InterfaceSwitches(plain);
    SetInterfaceArguments(std::move(switches));
    SetApplicationTitle(QString::fromUtf8(kSwedishTitle));
    // Wayland matches the window to its .desktop file, and so to its icon, by this id.
    QGuiApplication::setDesktopFileName(QStringLiteral(VEILSCRIPT_APP_ID));
    InstallDisplayProbe();
    ReturnLargeBuffersWhenFreed();
}

void SetApplicationTitle(const QString& title) { QGuiApplication::setApplicationDisplayName(title); }

}  // namespace veilscript
