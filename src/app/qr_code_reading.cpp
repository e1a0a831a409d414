#include "app/qr_code_reading.h"

#include <QAction>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <optional>
#include <utility>

#include "app/faithful_text.h"
#include "app/window_services.h"
#include "qr/qr_reading.h"

namespace veilscript {

namespace {

// The first local file a drop names, if any.
QString DroppedFile(const QMimeData& data) {
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile()) return url.toLocalFile();
    }
    return {};
}

}  // namespace

QrCodeReading::QrCodeReading(QWidget& window, TextBoxEdit& box, std::function<int()> encodingItem)
    : QObject(&window), window_(window), box_(box), encodingItem_(std::move(encodingItem)) {
    window_.setAcceptDrops(true);
    window_.installEventFilter(this);
    box_.installEventFilter(this);
    box_.viewport()->installEventFilter(this);
}

bool QrCodeReading::readImage(const QImage& image) {
    const std::optional<Alphabet> alphabet = AlphabetForItem(encodingItem_());
    if (!alphabet) return false;
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const QrReading reading = ReadCodeQr(grey.constBits(), grey.width(), grey.height(),
                                         static_cast<int>(grey.bytesPerLine()), *alphabet);
    if (reading.refusal != QrReadRefusal::None) {
        ShowErrorBox(&window_, Utf8(QrReadRefusalMessage(reading)));
        return false;
    }
    box_.insertAsPasted(QString::fromStdU16String(reading.code));
    box_.setFocus();
    return true;
}

bool QrCodeReading::readFile(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        ShowErrorBox(&window_, QText(MessageId::QrImageUnreadable,
                                     {path.toStdString(), reader.errorString().toStdString()}));
        return false;
    }
    return readImage(image);
}

// An image file, named by a file manager's copy or drag (which may add its name as text), or a
// picture without any text: text of any kind stays the box's own paste.
bool QrCodeReading::offersImage(const QMimeData& data) const {
    const QString file = DroppedFile(data);
    if (!file.isEmpty()) return !QImageReader::imageFormat(file).isEmpty();
    return data.hasImage() && !data.hasFormat(QStringLiteral("text/plain"));
}

bool QrCodeReading::readMimeData(const QMimeData& data) {
    const QString file = DroppedFile(data);
    if (!file.isEmpty()) return readFile(file);
    return readImage(qvariant_cast<QImage>(data.imageData()));
}

void QrCodeReading::chooseFile() {
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    }
    const QString path = QFileDialog::getOpenFileName(
        &window_, QText(MessageId::QrReadTitle), QString(),
        QText(MessageId::QrImagesFilter, {patterns.join(QLatin1Char(' ')).toStdString()}));
    if (!path.isEmpty()) readFile(path);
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
