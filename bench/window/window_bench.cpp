// Times the real window on a large text, as a user meets it: paste, encrypt, the code copied and
// pasted back, decrypt, each until the window has painted again, beside the key derivation alone.
// Run on the offscreen platform:
//   build/bench-window/bench/window/veilscript_window_bench 1 10     (sizes in MB)
// A GUI command is one long step, not a loop of small ones, so each is timed once per run.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "app/application_start.h"
#include "app/command_transforms.h"
#include "app/main_window.h"
#include "app/window_services.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Processor time of this thread: the machine may be shared, and the key derivation and the
// text box both run on the one GUI thread, so their difference is not blurred by other load.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Kibibytes of a /proc/self/status field: VmRSS now, VmHWM the peak so far.
long StatusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    const std::string wanted = field + ":";
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, wanted.size(), wanted) == 0) {
            return std::atol(line.c_str() + wanted.size());
        }
    }
    return -1;
}

// Only the peak since the last reset counts; writing "5" to clear_refs resets VmHWM.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Printable Latin-1 prose with line breaks, the kind of text users paste.
QString SampleText(qsizetype characters) {
    static const QString line = QStringLiteral("Hej! Åsa bad om kaffe och en smörgås, tack. 0123456789\n");
    QString text;
    text.reserve(characters);
    while (text.size() < characters) {
        text += line;
    }
    text.truncate(characters);
    return text;
}

void Settle(QWidget& window) {
    QCoreApplication::processEvents();
    window.repaint();
    QCoreApplication::processEvents();
}

struct Figures {
    double key = 0, paste = 0, encrypt = 0, pasteCode = 0, decrypt = 0;  // wall-clock seconds
    double keyCpu = 0, encryptCpu = 0, decryptCpu = 0;                   // this thread's seconds
    long baseKiB = 0;
    // The highest resident set during each step, over the one before the first paste.
    long pastePeakKiB = 0, encryptPeakKiB = 0, pasteCodePeakKiB = 0, decryptPeakKiB = 0;
    bool roundTrip = false;
};

// Runs one step until the window has painted again and returns the peak of the resident set
// during it, over base.
template <typename Step>
long PeakDuring(QWidget& window, long baseKiB, Step step) {
    ResetPeak();
    step();
    Settle(window);
    return StatusKiB("VmHWM") - baseKiB;
}

Figures Measure(veilscript::TfrmMain& window, qsizetype characters) {
    auto* text = window.findChild<QPlainTextEdit*>(QStringLiteral("txtText"));
    auto* password = window.findChild<QLineEdit*>(QStringLiteral("txtPassword"));
    auto* encrypt = window.findChild<QPushButton*>(QStringLiteral("btnEncodeEncrypt"));
    auto* decrypt = window.findChild<QPushButton*>(QStringLiteral("btnDecodeDecrypt"));
    window.findChild<QComboBox*>(QStringLiteral("cbEncryption"))->setCurrentIndex(1);
    text->clear();
    password->setText(QStringLiteral("correct horse battery staple"));
    Settle(window);

    Figures figures;
    {
        veilscript::CommandKeys keys;
        const auto start = Clock::now();
        const double cpu = ThreadSeconds();
        veilscript::MakeCommandKey(veilscript::CipherMethod::Aes256, u"correct horse battery staple", keys);
        figures.keyCpu = ThreadSeconds() - cpu;
        figures.key = SecondsSince(start);
    }
    const QString sample = SampleText(characters);
    // The clipboard shares the sample's characters, so it adds nothing of its own.
    QApplication::clipboard()->setText(sample);
    Settle(window);
    figures.baseKiB = StatusKiB("VmRSS");

    auto start = Clock::now();
    text->setFocus();
    figures.pastePeakKiB = PeakDuring(window, figures.baseKiB, [&] { text->paste(); });
    figures.paste = SecondsSince(start);

    start = Clock::now();
    double cpu = ThreadSeconds();
    figures.encryptPeakKiB = PeakDuring(window, figures.baseKiB, [&] { encrypt->click(); });
    figures.encryptCpu = ThreadSeconds() - cpu;
    figures.encrypt = SecondsSince(start);

    // The code goes out and comes back as a user would move it: copied whole, pasted into the
    // emptied box. The copy on the clipboard is this process's own here; once pasted it is
    // dropped, as a code pasted from a mail program lives in that program, not in the window.
    text->selectAll();
    text->copy();
    text->clear();
    Settle(window);
    start = Clock::now();
    figures.pasteCodePeakKiB = PeakDuring(window, figures.baseKiB, [&] { text->paste(); });
    figures.pasteCode = SecondsSince(start);
    QApplication::clipboard()->clear();
    Settle(window);

    start = Clock::now();
    cpu = ThreadSeconds();
    figures.decryptPeakKiB = PeakDuring(window, figures.baseKiB, [&] { decrypt->click(); });
    figures.decryptCpu = ThreadSeconds() - cpu;
    figures.decrypt = SecondsSince(start);

    QString expected = sample;
    figures.roundTrip =
        window.windowText() == expected.replace(QLatin1Char('\n'), QStringLiteral("\r\n")).toStdU16String();
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    veilscript::StartApplication({QStringLiteral("/ENGLISH")});
    veilscript::SetMessageBoxSink([](QWidget*, veilscript::MessageKind, const QString&, const QString& text) {
        std::fprintf(stderr, "message box: %s\n", qPrintable(text));
    });
    QTemporaryDir folder;
    veilscript::TfrmMain window(folder.filePath(QStringLiteral("bench.INI")));
    window.show();

    // Wall-clock seconds; "cpu-key" is the command's processor time beyond its key derivation;
    // "x text" the peak growth of the resident set during each step over the text's size in bytes.
    std::printf("%7s %7s %7s %8s %10s %8s %12s %12s %9s %8s %8s %8s %8s %4s\n", "size MB", "key s", "paste s",
                "encrypt", "paste code", "decrypt", "enc cpu-key", "dec cpu-key", "base MiB", "paste x",
                "enc x", "pcode x", "dec x", "ok");
    for (int i = 1; i < argc; ++i) {
        const double megabytes = std::atof(argv[i]);
        const auto characters = static_cast<qsizetype>(megabytes * 1000 * 1000);
        const Figures f = Measure(window, characters);
        const auto times = [&](long kib) {
            return static_cast<double>(kib) * 1024 / static_cast<double>(characters);
        };
        std::printf("%7.1f %7.3f %7.3f %8.3f %10.3f %8.3f %12.3f %12.3f %9.1f %8.1f %8.1f %8.1f %8.1f %4s\n",
                    megabytes, f.key, f.paste, f.encrypt, f.pasteCode, f.decrypt, f.encryptCpu - f.keyCpu,
                    f.decryptCpu - f.keyCpu, static_cast<double>(f.baseKiB) / 1024, times(f.pastePeakKiB),
                    times(f.encryptPeakKiB), times(f.pasteCodePeakKiB), times(f.decryptPeakKiB),
                    f.roundTrip ? "yes" : "NO");
        std::fflush(stdout);
    }
    return 0;
}
