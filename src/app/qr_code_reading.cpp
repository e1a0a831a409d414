#include "app/qr_code_reading.h"

#include <QAction>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QProgressDialog>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <limits>
#include <optional>
#include <utility>

#include "app/faithful_text.h"
#include "app/window_services.h"

namespace veilscript {

namespace {

// A reading that takes longer than this shows the box that cancels it.
constexpr std::chrono::milliseconds kProgressDelay(300);

// The formats whose bytes a paste may offer, most faithful first.
const QStringList& PastedImageFormats() {
    static const QStringList formats = {QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
                                        QStringLiteral("image/gif"), QStringLiteral("image/bmp"),
                                        QStringLiteral("image/svg+xml")};
    return formats;
}

// Every picture format the data offers, the most faithful first: its bytes are decoded on a
// reading thread, as a file's are. The toolkit's own image of the data would decode them here,
// on the interface's thread, and without the bounds a file meets.
QStringList OfferedImageFormats(const QMimeData& data) {
    QStringList formats;
    for (const QString& format : PastedImageFormats()) {
        if (data.hasFormat(format)) formats << format;
    }
    for (const QString& format : data.formats()) {
        if (format.startsWith(QLatin1String("image/")) && !formats.contains(format)) formats << format;
    }
    return formats;
}

// An image the program itself put there, already decoded: nothing to decode, only to bound.
const QString& DecodedImageFormat() {
    static const QString format = QStringLiteral("application/x-qt-image");
    return format;
}

bool HasPictureName(const QString& path) {
    static const QStringList endings = {
        QStringLiteral("png"), QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("gif"),
        QStringLiteral("bmp"), QStringLiteral("svg"),  QStringLiteral("svgz"), QStringLiteral("pbm"),
        QStringLiteral("pgm"), QStringLiteral("ppm"),  QStringLiteral("xbm"),  QStringLiteral("xpm"),
        QStringLiteral("ico"), QStringLiteral("webp"), QStringLiteral("tif"),  QStringLiteral("tiff")};
    return endings.contains(QFileInfo(path).suffix().toLower());
}

// The first local file a drop names, if any.
QString DroppedFile(const QMimeData& data) {
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile()) return url.toLocalFile();
    }
    return {};
}

// Abandoned readings keep their thread until the QR library is done with them: a pool of a few
// threads, never waited for (not even when the program ends), bounds how many run at once.
QThreadPool& ReadingThreads() {
    static QThreadPool* const pool = [] {
        auto* threads = new QThreadPool;
        threads->setMaxThreadCount(4);
        return threads;
    }();
    return *pool;
}

bool HasParts(const std::vector<QrSymbolRead>& symbols) {
    return std::any_of(symbols.begin(), symbols.end(),
                       [](const QrSymbolRead& symbol) { return symbol.isPart(); });
}

// Runs on a reading thread.
PictureReading ReadPicture(const std::function<Picture()>& load) {
    const Picture picture = load();
    if (!picture.refusal.isEmpty()) return PictureReading{picture.refusal, {}};
    const QImage& grey = picture.grey;
    const auto rowBytes = static_cast<int>(grey.bytesPerLine());
    std::vector<QrSymbolRead> symbols =
        ReadQrSymbols(grey.constBits(), grey.width(), grey.height(), rowBytes, QrSearch::Quick);
    // The thorough search where the quick one found nothing, or only some parts of a sequence,
    // whose other parts may be in the picture too.
    if (symbols.empty() || HasParts(symbols)) {
        std::vector<QrSymbolRead> thorough =
            ReadQrSymbols(grey.constBits(), grey.width(), grey.height(), rowBytes, QrSearch::Thorough);
        if (thorough.size() > symbols.size()) symbols = std::move(thorough);
    }
    return PictureReading{QString(), std::move(symbols)};
}

}  // namespace

QrCodeReading::QrCodeReading(QWidget& window, TextBoxEdit& box, std::function<int()> encodingItem)
    : QObject(&window), window_(window), box_(box), encodingItem_(std::move(encodingItem)) {
    // Qt's own bound, 128 MB, stops short of a phone's photo; the pictures' own bound holds (see
    // qr_picture.h). A process-wide setting, made here once.
    QImageReader::setAllocationLimit(static_cast<int>(kPictureMegapixels * 5));
    window_.setAcceptDrops(true);
    window_.installEventFilter(this);
    box_.installEventFilter(this);
    box_.viewport()->installEventFilter(this);
}

QrCodeReading::~QrCodeReading() { stop(); }

void QrCodeReading::readImage(const QImage& image) {
    start([image] { return PreparePicture(image); });
}

void QrCodeReading::readFile(const QString& path) {
    start([path] { return LoadPictureFile(path); });
}

// An image file, named by a file manager's copy or drag (which may add its name as text), or a
// picture without any text: text of any kind stays the box's own paste. The file itself is not
// looked at: a drag passes over the window without anything being opened.
bool QrCodeReading::offersImage(const QMimeData& data) const {
    const QString file = DroppedFile(data);
    if (!file.isEmpty()) return HasPictureName(file);
    if (data.hasFormat(QStringLiteral("text/plain"))) return false;
    return data.hasFormat(DecodedImageFormat()) || !OfferedImageFormats(data).isEmpty();
}

void QrCodeReading::readMimeData(const QMimeData& data) {
    const QString file = DroppedFile(data);
    if (!file.isEmpty()) {
        readFile(file);
        return;
    }
    // The bytes as the clipboard holds them, so that a paste meets the bounds a file meets.
    for (const QString& format : OfferedImageFormats(data)) {
        const QByteArray bytes = data.data(format);
        if (bytes.isEmpty()) continue;
        start([bytes] { return LoadPictureBytes(bytes, QString()); });
        return;
    }
    if (data.hasFormat(DecodedImageFormat())) {
        readImage(qvariant_cast<QImage>(data.imageData()));
        return;
    }
    readImage(QImage());
}

void QrCodeReading::chooseFile() {
    if (isReading()) return;
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        if (HasPictureName(QStringLiteral("a.") + QString::fromLatin1(format))) {
            patterns << QStringLiteral("*.") + QString::fromLatin1(format);
        }
    }
    const QString path = QFileDialog::getOpenFileName(
        &window_, QText(MessageId::QrReadTitle), QString(),
        QText(MessageId::QrImagesFilter, {patterns.join(QLatin1Char(' ')).toStdString()}));
    if (!path.isEmpty()) readFile(path);
}

void QrCodeReading::start(std::function<Picture()> load) {
    if (isReading()) return;
    watcher_ = new QFutureWatcher<PictureReading>(this);
    connect(watcher_, &QFutureWatcherBase::finished, this, [this] {
        const PictureReading reading = watcher_->result();
        stop();
        take(reading);
    });
    progress_ = new QProgressDialog(QText(MessageId::QrReadingPicture), QText(MessageId::QrReadingCancel), 0,
                                    0, &window_);
    progress_->setObjectName(QStringLiteral("dlgQrReading"));
    progress_->setWindowTitle(QText(MessageId::QrReadTitle));
    progress_->setWindowModality(Qt::WindowModal);
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    // Shown by the timer below, never by the box's own: that one, started with the box, would
    // show it after four seconds even once the reading is over, while a message box's loop, which
    // does not delete the box, keeps it alive. Its timer restarts only at the first value.
    progress_->setMinimumDuration(std::numeric_limits<int>::max());
    progress_->setValue(0);
    progress_->setMinimumDuration(std::numeric_limits<int>::max());
    connect(progress_, &QProgressDialog::canceled, this, &QrCodeReading::cancel);
    // Stopped with the reading: a message box's loop, which may follow at once, does not run the
    // deletion of the box, and the box must not turn up over the message.
    showProgress_ = new QTimer(this);
    showProgress_->setSingleShot(true);
    connect(showProgress_, &QTimer::timeout, progress_.data(), &QWidget::show);
    showProgress_->start(kProgressDelay);
    limit_ = new QTimer(this);
    limit_->setSingleShot(true);
    connect(limit_, &QTimer::timeout, this, &QrCodeReading::timedOut);
    limit_->start(timeLimit_);
    watcher_->setFuture(
        QtConcurrent::run(&ReadingThreads(), [load = std::move(load)] { return ReadPicture(load); }));
}

// Forgets the reading under way, if any: its thread finishes alone and nothing waits for it.
void QrCodeReading::stop() {
    if (watcher_ != nullptr) {
        watcher_->disconnect(this);
        watcher_->deleteLater();
        watcher_ = nullptr;
    }
    if (showProgress_ != nullptr) {
        showProgress_->stop();
        showProgress_->deleteLater();
        showProgress_ = nullptr;
    }
    if (limit_ != nullptr) {
        limit_->stop();
        limit_->deleteLater();
        limit_ = nullptr;
    }
    if (progress_) {
        progress_->disconnect(this);
        progress_->hide();
        progress_->deleteLater();
        progress_ = nullptr;
    }
}

void QrCodeReading::cancel() {
    if (!isReading()) return;
    stop();
    emit finished(false);
}

void QrCodeReading::timedOut() {
    if (!isReading()) return;
    stop();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeLimit_).count();
    ShowErrorBox(&window_, QText(MessageId::QrReadTimedOut, {std::max<std::int64_t>(1, seconds)}));
    emit finished(false);
}

void QrCodeReading::take(const PictureReading& reading) {
    if (!reading.refusal.isEmpty()) {
        ShowErrorBox(&window_, reading.refusal);
        emit finished(false);
        return;
    }
    const std::optional<Alphabet> alphabet = AlphabetForItem(encodingItem_());
    if (!alphabet) {
        emit finished(false);
        return;
    }
    const QrReading code = assembly_.take(reading.symbols, *alphabet);
    if (code.refusal == QrReadRefusal::PartsMissing) {
        ShowInfoBox(&window_, Utf8(QrReadRefusalMessage(code)), QText(MessageId::QrReadTitle));
        emit finished(false);
        return;
    }
    if (code.refusal != QrReadRefusal::None) {
        ShowErrorBox(&window_, Utf8(QrReadRefusalMessage(code)));
        emit finished(false);
        return;
    }
    // In place of what the box held, as one step: one Undo brings that back.
    box_.selectAll();
    box_.insertAsPasted(QString::fromStdU16String(code.code));
    box_.setFocus();
    emit finished(true);
}

// Only pictures are taken here; everything else goes on to the box and the window.
bool QrCodeReading::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
            if (watched == &box_ && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
                const QMimeData* data = QGuiApplication::clipboard()->mimeData();
                if (data != nullptr && offersImage(*data)) {
                    readMimeData(*data);
                    return true;
                }
            }
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (drag->mimeData() != nullptr && offersImage(*drag->mimeData())) {
                drag->acceptProposedAction();
                return true;
            }
            break;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (drop->mimeData() != nullptr && offersImage(*drop->mimeData())) {
                drop->acceptProposedAction();
                readMimeData(*drop->mimeData());
                return true;
            }
            break;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

QAction* AddReadQrCodeAction(QMenu& fileMenu, QAction* before, QWidget& window, TextBoxEdit& box,
                             std::function<int()> encodingItem) {
    auto* reading = new QrCodeReading(window, box, std::move(encodingItem));
    reading->setObjectName(QStringLiteral("qrCodeReading"));
    auto* action = new QAction(QText(MessageId::QrReadAction), &fileMenu);
    action->setObjectName(QStringLiteral("mnuMainFileReadQrCode"));
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    // Beside "Show as QR code", on the same side of the separator before Quit.
    const QList<QAction*> actions = fileMenu.actions();
    const qsizetype at = actions.indexOf(before);
    fileMenu.insertAction(at > 0 && actions[at - 1]->isSeparator() ? actions[at - 1] : before, action);
    QObject::connect(action, &QAction::triggered, reading, [reading] { reading->chooseFile(); });
    return action;
}

}  // namespace veilscript
