// Reading a QR code from pictures nobody vouches for: files that are no files, pictures that name
// other files, bombs, huge photos, crafted pictures that keep the QR library busy, codes in parts
// and several codes in one picture. Each reading runs as the user starts it, and the window must
// stay answering while it does.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <zlib.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

#include "app/qr_code_dialog.h"
#include "app/qr_code_reading.h"
#include "codec/text_codec.h"
#include "window_test_support.h"

using namespace veilscript;
using namespace veilscript::testing;
using namespace std::chrono_literals;

namespace {

QString Text(const std::string& ascii) { return QString::fromLatin1(ascii); }

QrCodeReading& Reading(WindowUnderTest& ui) { return ui.child<QrCodeReading>("qrCodeReading"); }

// Starts a reading and waits for its end; whether the box got a code.
bool WaitForReading(WindowUnderTest& ui, const std::function<void()>& begin) {
    QSignalSpy finished(&Reading(ui), &QrCodeReading::finished);
    begin();
    if (finished.isEmpty() && !finished.wait(120000)) return false;
    return finished.takeFirst().at(0).toBool();
}

bool ReadFile(WindowUnderTest& ui, const QString& path) {
    return WaitForReading(ui, [&] { Reading(ui).readFile(path); });
}

bool HasProgram(const QString& name) {
    return QProcess::execute(QStringLiteral("sh"),
                             {QStringLiteral("-c"),
                              QStringLiteral("command -v ") + name + QStringLiteral(" >/dev/null")}) == 0;
}

// Debian's qrencode, which shares nothing with the window's libraries; content on its input.
bool Qrencode(const QByteArray& content, const QStringList& options, const QString& path) {
    QProcess process;
    process.start(QStringLiteral("qrencode"), options + QStringList{QStringLiteral("-o"), path});
    process.write(content);
    process.closeWriteChannel();
    return process.waitForFinished() && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

bool QrencodePng(const QByteArray& content, const QString& path) {
    return Qrencode(content, {QStringLiteral("-s"), QStringLiteral("6")}, path);
}

// Pictures side by side on white, with room between them.
QImage SideBySide(const QList<QImage>& pictures) {
    int width = 20;
    int height = 0;
    for (const QImage& picture : pictures) {
        width += picture.width() + 20;
        height = std::max(height, picture.height() + 40);
    }
    QImage joined(width, height, QImage::Format_RGB32);
    joined.fill(Qt::white);
    QPainter painter(&joined);
    int x = 20;
    for (const QImage& picture : pictures) {
        painter.drawImage(x, 20, picture);
        x += picture.width() + 20;
    }
    painter.end();
    return joined;
}

// The peak of the process's resident memory since the last reset, in MB (Linux).
void ResetPeakMemory() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}
long PeakMemoryMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) / 1024;
    }
    return -1;
}

// Watches a named pipe from another thread: whether anything holds it open for reading while it
// watches (a writer's non-blocking open succeeds only then). A reader blocked in its open is
// released by that open, so a window that would hang on the pipe goes on, and the test fails
// instead of hanging. The watch starts after the given delay.
class PipeWatch {
public:
    PipeWatch(const QString& path, std::chrono::milliseconds delay)
        : path_(QFile::encodeName(path).toStdString()), thread_([this, delay] { run(delay); }) {}
    ~PipeWatch() { stop(); }
    void stop() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    bool sawReader() const { return sawReader_; }

private:
    void run(std::chrono::milliseconds delay) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (wake_.wait_for(lock, delay, [this] { return stopping_; })) return;
        while (!wake_.wait_for(lock, 50ms, [this] { return stopping_; })) {
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                sawReader_ = true;
                ::close(fd);
            }
        }
    }

    std::string path_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::atomic<bool> sawReader_{false};
    std::thread thread_;
};

// gzip of an SVG that is all blanks after its first element: tiny packed, huge unpacked.
QByteArray SvgzBomb(std::size_t unpackedBytes) {
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    QByteArray packed;
    std::string chunk = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">";
    const std::string blanks(1 << 20, ' ');
    std::size_t written = 0;
    char out[1 << 16];
    auto feed = [&](const std::string& bytes, int flush) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        stream.avail_in = static_cast<uInt>(bytes.size());
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out);
            stream.avail_out = sizeof out;
            deflate(&stream, flush);
            packed.append(out, static_cast<qsizetype>(sizeof out - stream.avail_out));
        } while (stream.avail_out == 0);
    };
    feed(chunk, Z_NO_FLUSH);
    for (; written < unpackedBytes; written += blanks.size()) feed(blanks, Z_NO_FLUSH);
    feed("</svg>", Z_FINISH);
    deflateEnd(&stream);
    return packed;
}

// A PNG whose header claims the given size, its data a small picture's: refused by its size before
// anything is decoded.
QByteArray PngClaiming(int width, int height) {
    QImage small(8, 8, QImage::Format_Grayscale8);
    small.fill(255);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        small.save(&buffer, "PNG");
    }
    // Signature (8), then the IHDR chunk: length (4), type (4), width and height, ..., CRC.
    auto put = [&png](int at, quint32 value) {
        for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
    };
    put(16, static_cast<quint32>(width));
    put(20, static_cast<quint32>(height));
    const quint32 crc =
        static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(png.constData()) + 12, 17));
    put(29, crc);
    return png;
}

// Many finder-like marks and no symbol: the QR library tries their triples, for tens of seconds.
QImage FinderMarks(int across) {
    const int pitch = 10;
    QImage image(across * pitch + 8, across * pitch + 8, QImage::Format_Grayscale8);
    image.fill(255);
    QPainter painter(&image);
    for (int row = 0; row < across; ++row) {
        for (int column = 0; column < across; ++column) {
            const int x = 4 + column * pitch;
            const int y = 4 + row * pitch;
            painter.fillRect(x, y, 7, 7, Qt::black);
            painter.fillRect(x + 1, y + 1, 5, 5, Qt::white);
            painter.fillRect(x + 2, y + 2, 3, 3, Qt::black);
        }
    }
    painter.end();
    return image;
}

std::string LettersCode(int symbols, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(static_cast<std::size_t>(symbols / 2), '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
    return EncodeToSymbols(bytes, kAlphabetLetters);
}

}  // namespace

class QrReadingTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        if (!HasProgram(QStringLiteral("qrencode"))) QSKIP("qrencode is not installed");
    }

    // qrencode -S splits a code over a structured-append sequence. Part 1 alone is no code: the
    // window says which part is missing and keeps part 1 until part 2 comes, in either order, or
    // reads both at once from one picture.
    void aCodeInPartsIsTakenOnlyWhole_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("notice");
        QTest::newRow("part 1, then part 2") << QStringLiteral("/ENGLISH") << QStringLiteral("12")
                                             << QStringLiteral("Part 1 of 2 read: read part 2 too.");
        QTest::newRow("part 2, then part 1") << QStringLiteral("/ENGLISH") << QStringLiteral("21")
                                             << QStringLiteral("Part 2 of 2 read: read part 1 too.");
        QTest::newRow("Swedish") << QStringLiteral("/SWEDISH") << QStringLiteral("12")
                                 << QStringLiteral("Del 1 av 2 läst: läs del 2 också.");
        QTest::newRow("both in one picture")
            << QStringLiteral("/ENGLISH") << QStringLiteral("both") << QString();
    }
    void aCodeInPartsIsTakenOnlyWhole() {
        QFETCH(QString, language);
        QFETCH(QString, order);
        QFETCH(QString, notice);
        WindowUnderTest ui({language});
        MessageRecorder recorder;
        QTemporaryDir folder;
        const std::string code = LettersCode(118, 3);
        const QString prefix = folder.filePath(QStringLiteral("part.png"));
        QVERIFY(Qrencode(QByteArray::fromStdString(code),
                         {QStringLiteral("-S"), QStringLiteral("-v"), QStringLiteral("4")}, prefix));
        const QString part1 = folder.filePath(QStringLiteral("part-01.png"));
        const QString part2 = folder.filePath(QStringLiteral("part-02.png"));
        QVERIFY(QFile::exists(part1) && QFile::exists(part2) &&
                !QFile::exists(folder.filePath("part-03.png")));
        ui.cbEncoding().setCurrentIndex(1);
        ui.pasteText(QStringLiteral("kept"));
        if (order == QStringLiteral("both")) {
            const QString both = folder.filePath(QStringLiteral("both.png"));
            QVERIFY(SideBySide({QImage(part1), QImage(part2)}).save(both));
            QVERIFY(ReadFile(ui, both));
        } else {
            QVERIFY(!ReadFile(ui, order == QStringLiteral("12") ? part1 : part2));
            QCOMPARE(ui.txtText().toPlainText(), QStringLiteral("kept"));
            QCOMPARE(recorder.messages().size(), 1);
            QCOMPARE(recorder.messages()[0].kind, MessageKind::Information);
            QCOMPARE(recorder.messages()[0].text, notice);
            QVERIFY(Reading(ui).collectingParts());
            recorder.clear();
            QVERIFY(ReadFile(ui, order == QStringLiteral("12") ? part2 : part1));
        }
        QCOMPARE(recorder.messages().size(), 0);
        QCOMPARE(ui.txtText().toPlainText(), Text(code));
        QVERIFY(!Reading(ui).collectingParts());
        ui.clickDecode();
        QCOMPARE(recorder.messages().size(), 0);
    }

    // Which of several codes the user meant is not known: none is taken. A symbol holding only
    // blanks holds no code.
    void picturesWithNoOneCodeAreRefused_data() {
        QTest::addColumn<QStringList>("contents");
        QTest::addColumn<QString>("message");
        QTest::newRow("two codes") << QStringList{Text(LettersCode(40, 1)), Text(LettersCode(40, 2))}
                                   << QStringLiteral(
                                          "The picture holds several QR codes: read a picture of only one.");
        QTest::newRow("a code and a web address")
            << QStringList{Text(LettersCode(40, 1)), QStringLiteral("https://example.org/")}
            << QStringLiteral("The picture holds several QR codes: read a picture of only one.");
        QTest::newRow("blanks only") << QStringList{QStringLiteral("    ")}
                                     << QStringLiteral("The QR code holds no code, only blanks.");
        QTest::newRow("line breaks and blanks") << QStringList{QStringLiteral(" \r\n \t ")}
                                                << QStringLiteral("The QR code holds no code, only blanks.");
    }
    void picturesWithNoOneCodeAreRefused() {
        QFETCH(QStringList, contents);
        QFETCH(QString, message);
        WindowUnderTest ui({"/ENGLISH"});
        MessageRecorder recorder;
        QTemporaryDir folder;
        QList<QImage> symbols;
        for (const QString& content : contents) {
            const QString png = folder.filePath(QStringLiteral("%1.png").arg(symbols.size()));
            QVERIFY(QrencodePng(content.toUtf8(), png));
            symbols << QImage(png);
        }
        const QString picture = folder.filePath(QStringLiteral("picture.png"));
        QVERIFY(SideBySide(symbols).save(picture));
        ui.cbEncoding().setCurrentIndex(1);
        ui.pasteText(QStringLiteral("kept"));
        QVERIFY(!ReadFile(ui, picture));
        QCOMPARE(recorder.messages().size(), 1);
        QCOMPARE(recorder.messages()[0].text, message);
        QCOMPARE(ui.txtText().toPlainText(), QStringLiteral("kept"));
    }

    // Light on dark, as a dark theme or a photographed screen shows it; dark on nothing, as a
    // picture with a transparent background holds it.
    void readsLightOnDarkAndTransparentPictures_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("light on dark") << QStringLiteral("inverted");
        QTest::newRow("dark on transparent") << QStringLiteral("transparent");
        QTest::newRow("light on transparent") << QStringLiteral("light on transparent");
    }
    void readsLightOnDarkAndTransparentPictures() {
        QFETCH(QString, kind);
        WindowUnderTest ui({"/ENGLISH"});
        MessageRecorder recorder;
        QTemporaryDir folder;
        const std::string code = LettersCode(200, 8);
        const QString png = folder.filePath(QStringLiteral("code.png"));
        QVERIFY(QrencodePng(QByteArray::fromStdString(code), png));
        QImage picture = QImage(png).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const bool dark = qGray(picture.pixel(x, y)) < 128;
                if (kind == QStringLiteral("inverted")) {
                    picture.setPixel(x, y, dark ? qRgb(250, 250, 250) : qRgb(20, 20, 30));
                } else if (kind == QStringLiteral("transparent")) {
                    picture.setPixel(x, y, dark ? qRgba(0, 0, 0, 255) : qRgba(0, 0, 0, 0));
                } else {
                    // White modules on a clear ground read as a negative on white: the light
                    // modules of the negative are the dark ones of the code.
                    picture.setPixel(x, y, dark ? qRgba(0, 0, 0, 0) : qRgba(255, 255, 255, 255));
                }
            }
        }
        const QString shown = folder.filePath(QStringLiteral("shown.png"));
        QVERIFY(picture.save(shown));
        ui.pasteText(QStringLiteral("kept"));
        if (kind == QStringLiteral("light on transparent")) {
            // On white, white modules vanish: no code, and the box is kept.
            QVERIFY(!ReadFile(ui, shown));
            QCOMPARE(ui.txtText().toPlainText(), QStringLiteral("kept"));
            return;
        }
        QVERIFY2(ReadFile(ui, shown), qPrintable(recorder.messages().value(0).text));
        QCOMPARE(ui.txtText().toPlainText(), Text(code));
    }

    // A named pipe, a device or a folder, whatever its name, is refused at once, from a drop as
    // from the menu; dragging it over the window opens nothing.
    void onlyRegularFilesAreOpened() {
        WindowUnderTest ui({"/ENGLISH"});
        MessageRecorder recorder;
        QTemporaryDir folder;
        const QString pipe = folder.filePath(QStringLiteral("pipe.png"));
        QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
        const QString directory = folder.filePath(QStringLiteral("folder.png"));
        QVERIFY(QDir().mkdir(directory));
        ui.pasteText(QStringLiteral("kept"));

        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(pipe)});
        {
            PipeWatch watch(pipe, 0ms);
            for (QObject* target :
                 {static_cast<QObject*>(&ui.window()), static_cast<QObject*>(ui.txtText().viewport())}) {
                QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(target, &enter);
                QVERIFY(enter.isAccepted());
                QDragMoveEvent move(QPoint(12, 12), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(target, &move);
            }
            QTest::qWait(300);
            watch.stop();
            QVERIFY2(!watch.sawReader(), "the drag opened the pipe");
        }
        const QString notAFile = QStringLiteral(" is not a regular file: only picture files are read.");
        {
            // Released after a while, should anything still wait on the pipe.
            PipeWatch release(pipe, 10s);
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QVERIFY(!WaitForReading(ui, [&] { QCoreApplication::sendEvent(&ui.window(), &drop); }));
            QVERIFY2(!release.sawReader(), "the pipe was still open");
        }
        QCOMPARE(recorder.messages().size(), 1);
        QCOMPARE(recorder.messages()[0].text, pipe + notAFile);
        for (const QString& path :
             {pipe, directory, QStringLiteral("/dev/zero"), QStringLiteral("/dev/null")}) {
            recorder.clear();
            PipeWatch release(pipe, 10s);
            QVERIFY(!ReadFile(ui, path));
            QCOMPARE(recorder.messages().size(), 1);
            QCOMPARE(recorder.messages()[0].text, path + notAFile);
        }
        QCOMPARE(ui.txtText().toPlainText(), QStringLiteral("kept"));
    }

    // A message box runs a loop of its own while the user reads it: the reading's box, due after
    // a moment, does not turn up over it.
    void theReadingBoxIsGoneWhenTheMessageComes() {
        WindowUnderTest ui({"/ENGLISH"});
        QTemporaryDir folder;
        const QString pipe = folder.filePath(QStringLiteral("pipe.png"));
        QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
        bool readingBoxShown = false;
        int messages = 0;
        SetMessageBoxSink([&](QWidget*, MessageKind, const QString&, const QString&) {
            ++messages;
            QEventLoop loop;
            // Longer than the four seconds after which a progress box shows itself.
            QTimer::singleShot(5s, &loop, &QEventLoop::quit);
            QTimer check;
            connect(&check, &QTimer::timeout, [&] {
                for (QProgressDialog* box : ui.window().findChildren<QProgressDialog*>()) {
                    readingBoxShown = readingBoxShown || box->isVisible();
                }
            });
            check.start(20);
            loop.exec();
        });
        PipeWatch release(pipe, 10s);
        const bool took = ReadFile(ui, pipe);
        SetMessageBoxSink({});
        QVERIFY(!took);
        QCOMPARE(messages, 1);
        QVERIFY(!readingBoxShown);
    }

    // The reasons are the window's own, in its language.
    void refusalsNameTheRealReasonInTheInterfaceLanguage() {
        WindowUnderTest ui({"/SWEDISH"});
        MessageRecorder recorder;
        QTemporaryDir folder;
        const QString missing = folder.filePath(QStringLiteral("missing.png"));
        QVERIFY(!ReadFile(ui, missing));
        QCOMPARE(recorder.messages().value(0).text,
                 QStringLiteral("Filen ") + missing + QStringLiteral(" finns inte."));

        recorder.clear();
        const QString note = folder.filePath(QStringLiteral("note.png"));
        {
            QFile file(note);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a picture at all");
        }
        QVERIFY(!ReadFile(ui, note));
        QCOMPARE(
            recorder.messages().value(0).text,
            QStringLiteral("Bilden ") + note +
                QStringLiteral(" kunde inte läsas: den är ingen bild i ett format som läses här (PNG, JPEG, "
                               "GIF, BMP, SVG)"));

        recorder.clear();
        const QString cut = folder.filePath(QStringLiteral("cut.png"));
        {
            QImage picture(300, 300, QImage::Format_RGB32);
            picture.fill(Qt::gray);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
            QFile file(cut);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(png.left(png.size() / 2));
        }
        QVERIFY(!ReadFile(ui, cut));
        QCOMPARE(recorder.messages().value(0).text,
                 QStringLiteral("Bilden ") + cut +
                     QStringLiteral(" kunde inte läsas: bildens data är skadade eller ofullständiga"));

        if (::geteuid() != 0) {
            recorder.clear();
            const QString locked = folder.filePath(QStringLiteral("locked.png"));
            QVERIFY(QImage(10, 10, QImage::Format_RGB32).save(locked));
            QVERIFY(::chmod(QFile::encodeName(locked).constData(), 0) == 0);
            QVERIFY(!ReadFile(ui, locked));
            QCOMPARE(
                recorder.messages().value(0).text,
                QStringLiteral("Filen ") + locked + QStringLiteral(" kunde inte öppnas: åtkomst nekad."));
        }
    }

    // The size a picture's header claims is refused before anything is decoded, in the same words
    // for a file and a paste.
    void aPictureTooLargeIsRefusedAlikeFromFileAndClipboard() {
        WindowUnderTest ui({"/ENGLISH"});
        MessageRecorder recorder;
        QTemporaryDir folder;
        const QByteArray png = PngClaiming(20000, 20000);
        const QString path = folder.filePath(QStringLiteral("huge.png"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(png);
        }
        const QString tooLarge = QStringLiteral(
            "The picture is too large: it has 20,000 × 20,000 pixels, and at most 64 megapixels are read.");
        ui.pasteText(QStringLiteral("kept"));
        QVERIFY(!ReadFile(ui, path));
        QCOMPARE(recorder.messages().size(), 1);
        QCOMPARE(recorder.messages()[0].text, tooLarge);

        recorder.clear();
        auto* data = new QMimeData;
        data->setData(QStringLiteral("image/png"), png);
        QGuiApplication::clipboard()->setMimeData(data);
        ui.txtText().setFocus();
        QVERIFY(!WaitForReading(ui, [&] { QTest::keyClick(&ui.txtText(), Qt::Key_V, Qt::ControlModifier); }));
        QCOMPARE(recorder.messages().size(), 1);
        QCOMPARE(recorder.messages()[0].text, tooLarge);
        QCOMPARE(ui.txtText().toPlainText(), QStringLiteral("kept"));
    }

    // A paste is held to a file's bound: a clipboard offering more bytes than a picture file may
    // have is refused in a file's words, before anything of it is decoded or copied.
    void aHugePastedPictureIsRefusedWithinBoundedMemory() {
        WindowUnderTest ui({"/ENGLISH"});
        MessageRecorder recorder;
        ui.pasteText(QStringLiteral("kept"));
        // A small picture's header, then 150 MB that its data never needs.
        QByteArray huge = PngClaiming(8, 8);
        huge.append(QByteArray(150 * 1024 * 1024 - huge.size(), '\x5a'));
        auto* data = new QMimeData;
        data->setData(QStringLiteral("image/png"), huge);
        huge.clear();
        QGuiApplication::clipboard()->setMimeData(data);
        ResetPeakMemory();
        const long before = PeakMemoryMb();
        ui.txtText().setFocus();
        QVERIFY(!WaitForReading(ui, [&] { QTest::keyClick(&ui.txtText(), Qt::Key_V, Qt::ControlModifier); }));
        const long grown = PeakMemoryMb() - before;
        QCOMPARE(recorder.messages().size(), 1);
        QCOMPARE(recorder.messages()[0].text,
                 QStringLiteral("The pasted picture is too large: pictures of at most 100 MB are read."));
        QCOMPARE(ui.txtText().toPlainText(), QStringLiteral("kept"));
        QVERIFY2(grown < 64, qPrintable(QStringLiteral("%1 MB more").arg(grown)));
        QGuiApplication::clipboard()->clear();
    }

    // Whatever picture format the clipboard offers is read from its bytes on the reading's
    // thread; the toolkit's own image of it would be decoded on the window's.
    void aPastedPictureInAnyFormatIsReadFromItsBytes() {
        WindowUnderTest ui({"/ENGLISH"});
        MessageRecorder recorder;
        QTemporaryDir folder;
        const std::string code = LettersCode(40, 3);
        const QString png = folder.filePath(QStringLiteral("code.png"));
        QVERIFY(QrencodePng(QByteArray::fromStdString(code), png));
        QByteArray pgm;
        {
            QBuffer buffer(&pgm);
            buffer.open(QIODevice::WriteOnly);
            QVERIFY(QImage(png).convertToFormat(QImage::Format_Grayscale8).save(&buffer, "PGM"));
        }
        auto* data = new QMimeData;
        data->setData(QStringLiteral("image/x-portable-graymap"), pgm);
        QGuiApplication::clipboard()->setMimeData(data);
        ui.txtText().setFocus();
        QVERIFY(WaitForReading(ui, [&] { QTest::keyClick(&ui.txtText(), Qt::Key_V, Qt::ControlModifier); }));
        QCOMPARE(recorder.messages().size(), 0);
        QCOMPARE(ui.txtText().toPlainText(), Text(code));
        QGuiApplication::clipboard()->clear();
    }

    // A plain SVG is held to the bound a compressed one meets once unpacked: drawn, 40 MB of
    // elements took 480 MB and seconds before anything said it held no code.
    void aLargePlainSvgIsRefusedWithinItsBound() {
        WindowUnderTest ui({"/ENGLISH"});
        MessageRecorder recorder;
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("large.svg"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>");
            const QByteArray elements = QByteArray("<rect x='1' y='1' width='1' height='1'/>").repeated(1000);
            for (int i = 0; i < 600; ++i) file.write(elements);
            file.write("</svg>");
        }
        ui.pasteText(QStringLiteral("kept"));
        ResetPeakMemory();
        const long before = PeakMemoryMb();
        QVERIFY(!ReadFile(ui, path));
        const long grown = PeakMemoryMb() - before;
        QCOMPARE(recorder.messages().size(), 1);
        QCOMPARE(recorder.messages()[0].text,
                 QStringLiteral("The image ") + path +
                     QStringLiteral(" could not be read: the SVG is larger than 8 MB"));
        QCOMPARE(ui.txtText().toPlainText(), QStringLiteral("kept"));
        QVERIFY2(grown < 100, qPrintable(QStringLiteral("%1 MB more").arg(grown)));
    }

    // A compressed SVG is unpacked only so far: a bomb of 256 MB costs neither the memory nor
    // the time of unpacking it.
    void aCompressedSvgBombIsRefusedWithinItsBound() {
        WindowUnderTest ui({"/ENGLISH"});
        MessageRecorder recorder;
        QTemporaryDir folder;
        const QString bomb = folder.filePath(QStringLiteral("bomb.svgz"));
        {
            const QByteArray packed = SvgzBomb(std::size_t{256} << 20);
            QVERIFY(packed.size() > 0 && packed.size() < 2 * 1024 * 1024);
            QFile file(bomb);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(packed);
        }
        ResetPeakMemory();
        const long before = PeakMemoryMb();
        QVERIFY(!ReadFile(ui, bomb));
        const long peak = PeakMemoryMb() - before;
        QVERIFY2(peak < 120, qPrintable(QString::number(peak)));
        QCOMPARE(recorder.messages().size(), 1);
        QCOMPARE(recorder.messages()[0].text, QStringLiteral("The image ") + bomb +
                                                  QStringLiteral(" could not be read: the compressed SVG "
                                                                 "unpacks to more than 8 MB"));
    }

    // What the window saves as SVG, plain or compressed, it reads back.
    void readsItsOwnSvgPlainAndCompressed() {
        WindowUnderTest ui({"/ENGLISH"});
        MessageRecorder recorder;
        QTemporaryDir folder;
        const std::string code = LettersCode(3390, 12);
        ui.pasteText(Text(code));
        ui.child<QAction>("mnuMainFileShowQrCode").trigger();
        auto* dialog = ui.window().findChild<QrCodeDialog*>("dlgQrCode");
        QVERIFY(dialog != nullptr);
        const QString svg = folder.filePath(QStringLiteral("own.svg"));
        QVERIFY(dialog->saveImage(svg));
        delete dialog;
        QVERIFY(QProcess::execute(QStringLiteral("sh"),
                                  {QStringLiteral("-c"), QStringLiteral("gzip -c '%1' > '%1z'").arg(svg)}) ==
                0);
        for (const QString& path : {svg, svg + QStringLiteral("z")}) {
            ui.pasteText(QString());
            QVERIFY2(ReadFile(ui, path), qPrintable(recorder.messages().value(0).text));
            QCOMPARE(ui.txtText().toPlainText(), Text(code));
        }
    }

    // A phone's photo of 8,160 × 6,120 pixels (50 megapixels) of a large QR code, read within a
    // bound of memory far below the full picture's.
    void readsAFiftyMegapixelPhoto() {
        WindowUnderTest ui({"/ENGLISH"});
        MessageRecorder recorder;
        QTemporaryDir folder;
        const std::string code = LettersCode(400, 50);
        const QString symbol = folder.filePath(QStringLiteral("symbol.png"));
        QVERIFY(QrencodePng(QByteArray::fromStdString(code), symbol));
        const QString photo = folder.filePath(QStringLiteral("photo.jpg"));
        {
            QImage picture(8160, 6120, QImage::Format_RGB32);
            picture.fill(qRgb(200, 196, 190));
            QPainter painter(&picture);
            painter.drawImage(QRect(1500, 500, 5000, 5000), QImage(symbol));
            painter.end();
            QVERIFY(picture.save(photo, "JPEG", 85));
        }
        ResetPeakMemory();
        const long before = PeakMemoryMb();
        QVERIFY2(ReadFile(ui, photo), qPrintable(recorder.messages().value(0).text));
        const long peak = PeakMemoryMb() - before;
        QCOMPARE(ui.txtText().toPlainText(), Text(code));
        // The whole picture alone would be 200 MB.
        QVERIFY2(peak < 190, qPrintable(QString::number(peak)));
    }

    // Typing "photo" beside photo.png means photo.png: the dialog asks before replacing it.
    void saveImageAsksBeforeReplacingAFileOfTheNameWithItsEnding() {
        WindowUnderTest ui({"/ENGLISH"});
        QTemporaryDir folder;
        const QString existing = folder.filePath(QStringLiteral("photo.png"));
        {
            QFile file(existing);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("the user's own photo");
        }
        ui.pasteText(QStringLiteral("NHNJNK"));
        ui.child<QAction>("mnuMainFileShowQrCode").trigger();
        auto* dialog = ui.window().findChild<QrCodeDialog*>("dlgQrCode");
        QVERIFY(dialog != nullptr);
        bool asked = false;
        QTimer::singleShot(0, [&] {
            auto* save = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (save == nullptr) return;
            save->setDirectory(folder.path());
            auto* name = save->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (name == nullptr) {
                save->reject();
                return;
            }
            name->setText(QStringLiteral("photo"));
            QTimer::singleShot(0, [&] {
                auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (question != nullptr) {
                    asked = true;
                    question->button(QMessageBox::No)->click();
                }
                if (auto* still = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
                    still->reject();
            });
            QTest::keyClick(name, Qt::Key_Return);
        });
        dialog->findChild<QPushButton*>(QStringLiteral("btnQrSave"))->click();
        QVERIFY(asked);
        QFile file(existing);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("the user's own photo"));
        delete dialog;
    }

    // A directional mark inside a code (which the codec ignores, as a messenger may leave it
    // there) never turns the symbols around: the box shows them in the order they decode, and
    // what the box gives back, copied, undone or read, is the code with its marks.
    void directionalMarksNeverReorderTheCodeShown_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("item");
        QTest::newRow("signs, a right-to-left mark") << QStringLiteral("!@#$\u200F/=?+*|<>") << 2;
        QTest::newRow("signs, a mark at the end") << QStringLiteral("!@#$/=?+*|<>\u200F") << 2;
        QTest::newRow("signs, two right-to-left marks") << QStringLiteral("!@#$\u200F/=?+\u200F*|<>") << 2;
        QTest::newRow("signs, marks at both ends") << QStringLiteral("\u200F!@#$/=?+*|<>\u200F") << 2;
        QTest::newRow("signs, marks of every kind")
            << QStringLiteral("\u200E!@\u061C#$\u200F/=\u202E?+\u2067*|\u202B<>\u200F") << 2;
        QTest::newRow("signs, a left-to-right mark beside a right-to-left one")
            << QStringLiteral("!@#$\u200F\u200E/=?+\u200E\u200F*|<>") << 2;
        QTest::newRow("hex, an arabic letter mark") << QStringLiteral("00\u061CFF12\u200F34") << 0;
    }
    void directionalMarksNeverReorderTheCodeShown() {
        QFETCH(QString, code);
        QFETCH(int, item);
        WindowUnderTest ui({"/ENGLISH"});
        MessageRecorder recorder;
        QTemporaryDir folder;
        const QString png = folder.filePath(QStringLiteral("marked.png"));
        QVERIFY(QrencodePng(code.toUtf8(), png));
        ui.cbEncoding().setCurrentIndex(item);
        ui.pasteText(QStringLiteral("kept"));
        QPlainTextEdit& box = ui.txtText();
        const auto inOrder = [&box, &code] {
            box.resize(600, 200);
            QTextCursor cursor(box.document());
            int last = -1;
            for (int position = 0; position <= code.size(); ++position) {
                if (position > 0 && QChar::category(code.at(position - 1).unicode()) == QChar::Other_Format)
                    continue;
                cursor.setPosition(position);
                const int x = box.cursorRect(cursor).x();
                if (x < last) {
                    qWarning("at %d: %d after %d", position, x, last);
                    return false;
                }
                last = x;
            }
            return true;
        };
        const auto paste = [&box](const QString& text) {
            QGuiApplication::clipboard()->setText(text);
            box.selectAll();
            box.paste();
        };
        const auto copied = [&box] {
            box.copy();
            return QGuiApplication::clipboard()->text();
        };
        const bool took = ReadFile(ui, png);
        recorder.clear();
        if (!took) {
            // Not every mark is one the codec ignores; a pasted code meets the same box.
            paste(code);
        }
        box.selectAll();
        QCOMPARE(copied(), code);
        QVERIFY(inOrder());
        // The symbols stand where the bare code's stand.
        QString bare = code;
        bare.removeIf([](QChar character) { return character.category() == QChar::Other_Format; });
        const auto shown = [&box] {
            box.moveCursor(QTextCursor::Start);
            box.setCursorWidth(0);
            const QImage image = box.viewport()->grab().toImage();
            box.setCursorWidth(1);
            return image;
        };
        const QImage marked = shown();
        paste(bare);
        QCOMPARE(shown(), marked);
        box.undo();
        box.selectAll();
        QCOMPARE(copied(), code);
        // A part copied keeps the marks it spans.
        QTextCursor part(box.document());
        part.setPosition(1);
        part.setPosition(static_cast<int>(code.size()), QTextCursor::KeepAnchor);
        box.setTextCursor(part);
        QCOMPARE(copied(), code.mid(1, code.size() - 1));
        // Undo gives back the text the code replaced, Redo the code with its marks.
        box.undo();
        box.selectAll();
        QCOMPARE(copied(), QStringLiteral("kept"));
        box.redo();
        box.selectAll();
        QCOMPARE(copied(), code);
        // The commands read the marks too: the codec passes over them.
        QCOMPARE(recorder.messages().size(), 0);
        // Typed, the marks are shown the same way.
        box.clear();
        box.setFocus();
        for (const QChar character : code) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(character));
            QApplication::sendEvent(&box, &press);
            QApplication::sendEvent(&box, &release);
        }
        box.selectAll();
        QCOMPARE(copied(), code);
        QVERIFY(inOrder());
    }

    // 1,600 finder-like marks keep the QR library busy for tens of seconds. The window answers
    // all the while, shows that it reads, and the reading ends when the user cancels it or when
    // its time is up. Last here: the readings given up run on until the library is done.
    void aCraftedPictureNeitherFreezesTheWindowNorOutlastsItsBound() {
        WindowUnderTest ui({"/ENGLISH"});
        MessageRecorder recorder;
        QTemporaryDir folder;
        const QString crafted = folder.filePath(QStringLiteral("marks.png"));
        QVERIFY(FinderMarks(40).save(crafted));
        QVERIFY(QFileInfo(crafted).size() < 8 * 1024);
        ui.pasteText(QStringLiteral("kept"));
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(10);

        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(crafted)});
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&ui.window(), &enter);
        QCoreApplication::sendEvent(&ui.window(), &drop);
        // The drop returned with the picture still being read: nothing said, nothing taken.
        QVERIFY2(Reading(ui).isReading(), qPrintable(recorder.messages().value(0).text));
        QCOMPARE(recorder.messages().size(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 50, 20000);
        QVERIFY(Reading(ui).isReading());
        QTRY_VERIFY(Reading(ui).progressDialog() != nullptr && Reading(ui).progressDialog()->isVisible());
        QSignalSpy finished(&Reading(ui), &QrCodeReading::finished);
        QTest::keyClick(Reading(ui).progressDialog(), Qt::Key_Escape);
        QCOMPARE(finished.size(), 1);
        QVERIFY(!Reading(ui).isReading());
        QCOMPARE(recorder.messages().size(), 0);
        QCOMPARE(ui.txtText().toPlainText(), QStringLiteral("kept"));

        Reading(ui).setTimeLimit(2s);
        QVERIFY(!ReadFile(ui, crafted));
        QCOMPARE(recorder.messages().size(), 1);
        QCOMPARE(
            recorder.messages()[0].text,
            QStringLiteral("No QR code was found in the picture in 2 seconds, and reading it was stopped."));
        QCOMPARE(ui.txtText().toPlainText(), QStringLiteral("kept"));
        // And the next picture reads as ever.
        const std::string code = LettersCode(100, 6);
        const QString png = folder.filePath(QStringLiteral("next.png"));
        QVERIFY(QrencodePng(QByteArray::fromStdString(code), png));
        Reading(ui).setTimeLimit(60s);
        QVERIFY(ReadFile(ui, png));
        QCOMPARE(ui.txtText().toPlainText(), Text(code));
    }

    // A picture an SVG names is not the user's choice: it is not opened, however it is named.
    void anSvgDrawsNothingItNames_data() {
        QTest::addColumn<QString>("image");
        QTest::newRow("absolute path")
            << QStringLiteral("<image xlink:href=\"%1\" width=\"300\" height=\"300\"/>");
        QTest::newRow("file address")
            << QStringLiteral("<image xlink:href=\"file://%1\" width=\"300\" height=\"300\"/>");
        QTest::newRow("relative path")
            << QStringLiteral("<image xlink:href=\"other.png\" width=\"300\" height=\"300\"/>%1");
        QTest::newRow("other prefix") << QStringLiteral(
            "<image xmlns:l=\"http://www.w3.org/1999/xlink\" l:href=\"%1\" width=\"300\" height=\"300\"/>");
        QTest::newRow("plain href") << QStringLiteral("<image href=\"%1\" width=\"300\" height=\"300\"/>");
        QTest::newRow("inside a group")
            << QStringLiteral("<g><g><image xlink:href=\"%1\" width=\"300\" height=\"300\"/></g></g>");
        // The same code drawn in another SVG, whose group a use, a paint or a style sheet names.
        QTest::newRow("use of another file's group")
            << QStringLiteral("<use xlink:href=\"other.svg#QRcode\" transform=\"scale(10)\"/>");
        QTest::newRow("paint from another file")
            << QStringLiteral("<rect width=\"300\" height=\"300\" fill=\"url(other.svg#QRcode)\"/>%1");
        QTest::newRow("style sheet importing another") << QStringLiteral(
            "<style>@import url(other.css); @import \"%1\";</style>"
            "<rect class=\"code\" width=\"300\" height=\"300\"/>");
    }
    void anSvgDrawsNothingItNames() {
        QFETCH(QString, image);
        WindowUnderTest ui({"/ENGLISH"});
        MessageRecorder recorder;
        QTemporaryDir folder;
        const QString other = folder.filePath(QStringLiteral("other.png"));
        QVERIFY(QrencodePng(QByteArray::fromStdString(LettersCode(60, 4)), other));
        QVERIFY(Qrencode(QByteArray::fromStdString(LettersCode(60, 4)),
                         {QStringLiteral("-t"), QStringLiteral("SVG")},
                         folder.filePath(QStringLiteral("other.svg"))));
        {
            QFile css(folder.filePath(QStringLiteral("other.css")));
            QVERIFY(css.open(QIODevice::WriteOnly));
            css.write(".code { fill: url(other.svg#QRcode) }");
        }
        const QString svg = folder.filePath(QStringLiteral("naming.svg"));
        {
            QFile file(svg);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(
                QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" "
                               "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"300\" height=\"300\">"
                               "<rect width=\"300\" height=\"300\" fill=\"white\"/>%1</svg>")
                    .arg(image.arg(other))
                    .toUtf8());
        }
        // Where a relative name would lead.
        const QString before = QDir::currentPath();
        QDir::setCurrent(folder.path());
        ui.pasteText(QStringLiteral("kept"));
        const bool took = ReadFile(ui, svg);
        QDir::setCurrent(before);
        QVERIFY(!took);
        QCOMPARE(ui.txtText().toPlainText(), QStringLiteral("kept"));
        QCOMPARE(recorder.messages().size(), 1);
        QCOMPARE(recorder.messages()[0].text, QStringLiteral("No QR code could be read in the image."));
    }
};

QTEST_MAIN(QrReadingTest)
#include "qr_reading_test.moc"
