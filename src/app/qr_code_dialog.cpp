/*
 * Shows a code as a QR symbol and puts it into an image file or onto paper. AddShowQrCodeAction
 * starts it: it reads the source, has MakeCodeQr build the symbol, and opens either an error box
 * or a QrCodeDialog that owns the symbol and its text. The screen and PNG files share symbolImage,
 * while printTo draws the modules itself in printer dots and sets the code as text below them.
 * Both add kQrQuietZone light modules on each side, so positions in the symbol are shifted by that
 * much.
 */
#include "app/qr_code_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "app/window_services.h"
#include "qr/qr_drawing.h"

namespace veilscript {

namespace {

constexpr int kGroupSymbols = 8;
// A full line holds 8 groups of 8, so 64 symbols, and is 71 characters wide with the blanks
// between groups.
constexpr int kGroupsPerLine = 8;
// A phone reads a symbol off a screen from about this size on, whatever its version.
constexpr int kShownPixels = 560;
constexpr int kSmallestModulePixels = 3;

}  // namespace

QrCodeDialog::QrCodeDialog(QrSymbol symbol, std::string code, QString alphabetName, QString methodName,
                           QWidget* parent)
    : QDialog(parent),
      symbol_(std::move(symbol)),
      code_(std::move(code)),
      alphabetName_(std::move(alphabetName)),
      methodName_(std::move(methodName)) {
    setObjectName(QStringLiteral("dlgQrCode"));
    setWindowTitle(QText(MessageId::QrDialogTitle));

    const int side = symbol_.size + 2 * kQrQuietZone;
    // Whole pixels a module, so the division rounds down: 560 / 185 gives 3. For a side of 200 it
    // gives 2, which is raised to 3, and the picture grows to 600 pixels.
    int modulePixels = std::max(kSmallestModulePixels, kShownPixels / side);
    // Never larger than the screen, but never so small that a module is less than a pixel.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const int room =
            std::min(screen->availableGeometry().width(), screen->availableGeometry().height()) - 160;
        // The screen limit may go below the smallest size above. With 600 pixels of available
        // height the room is 440, and a side of 185 gets 2 pixels a module instead of 3.
        modulePixels = std::max(1, std::min(modulePixels, room / side));
    }
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("lblQrCode"));
    picture->setPixmap(QPixmap::fromImage(symbolImage(modulePixels)));
    picture->setAlignment(Qt::AlignCenter);
    picture->setAccessibleName(QText(MessageId::QrPictureName));

    auto* caption = new QLabel(QText(MessageId::QrCaption, {code_.size()}), this);
    caption->setObjectName(QStringLiteral("lblQrCaption"));
    caption->setAlignment(Qt::AlignCenter);

    // Starts unchecked, so the alphabet and method are printed just when asked for; printTo reads
    // the box at the time of printing.
    printChoices_ = new QCheckBox(QText(MessageId::QrPrintChoices), this);
    printChoices_->setObjectName(QStringLiteral("chkQrPrintChoices"));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* save = buttons->addButton(QText(MessageId::QrSaveButton), QDialogButtonBox::ActionRole);
    save->setObjectName(QStringLiteral("btnQrSave"));
    QPushButton* print = buttons->addButton(QText(MessageId::QrPrintButton), QDialogButtonBox::ActionRole);
    print->setObjectName(QStringLiteral("btnQrPrint"));
    QPushButton* close = buttons->addButton(QText(MessageId::QrCloseButton), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btnQrClose"));
    connect(save, &QPushButton::clicked, this, [this] { saveClicked(); });
    connect(print, &QPushButton::clicked, this, [this] { printClicked(); });
    // Close has the reject role and so raises this signal. Save and Print have the action role,
    // which leaves the dialog open for another go.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture);
    layout->addWidget(caption);
    layout->addWidget(printChoices_);
    layout->addWidget(buttons);
    // Ties the dialog to its layout's preferred size, so it cannot be dragged smaller than the
    // picture.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    close->setFocus();
}

QImage QrCodeDialog::symbolImage(int modulePixels) const {
    const int side = symbol_.size + 2 * kQrQuietZone;
    QImage image(side * modulePixels, side * modulePixels, QImage::Format_Grayscale8);
    // The light modules and the quiet zone come from this fill; the loops below paint dark modules
    // alone.
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < symbol_.size; ++y) {
        for (int x = 0; x < symbol_.size; ++x) {
            if (symbol_.Dark(x, y)) {
                painter.fillRect((x + kQrQuietZone) * modulePixels, (y + kQrQuietZone) * modulePixels,
                                 modulePixels, modulePixels, Qt::black);
            }
        }
    }
    return image;
}

bool QrCodeDialog::saveImage(const QString& path, QString* error) const {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error) *error = file.errorString();
        return false;
    }
    bool written = false;
    // The ending picks the format: .svg in upper or lower case gives SVG, and another ending or
    // none gives PNG. error may be null if the caller wants no reason.
    if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        const std::string svg = QrSvg(symbol_);
        // A short write counts as a failure too, not just the -1 of an error.
        written = file.write(svg.data(), static_cast<qint64>(svg.size())) == static_cast<qint64>(svg.size());
    } else {
        // Eight pixels a module, as the SVG is drawn: sharp when printed at a few centimetres.
        written = symbolImage(8).save(&file, "PNG");
    }
    // flush() stands first so that it runs even after a failed write. Data may still be buffered
    // until here, so a full disk can show up at this point and not before.
    written = file.flush() && written;
    // Read before close(), which can reset the file's error text.
    if (!written && error) *error = file.errorString();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

QStringList QrCodeDialog::codeLines(const std::string& code) {
    QStringList lines;
    const std::size_t perLine = kGroupSymbols * kGroupsPerLine;
    for (std::size_t start = 0; start < code.size(); start += perLine) {
        QString line;
        // Stops at the line's or the code's end, and substr cuts the last group short. A code of
        // 150 symbols gives lines of 64, 64 and 22, the last as groups of 8, 8 and 6; an empty
        // code gives no lines.
        for (std::size_t group = start; group < std::min(code.size(), start + perLine);
             group += kGroupSymbols) {
            if (!line.isEmpty()) line += QLatin1Char(' ');
            line += QString::fromLatin1(code.substr(group, kGroupSymbols));
        }
        lines << line;
    }
    return lines;
}

void QrCodeDialog::printTo(QPrinter& printer) const {
    QPainter painter;
    if (!painter.begin(&printer)) return;
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    // Starts at 0, 0 because the painter's origin is already the corner of the printable area;
    // using the page rectangle's own offset would shift everything by the margins.
    const QRectF area(0, 0, page.width(), page.height());
    // A point is 1/72 inch, so at 600 dots per inch it is 8.33 dots, and the gap of 18 points
    // below comes to 150.
    const double dotsPerPoint = printer.resolution() / 72.0;

    QStringList lines = codeLines(code_);
    if (printChoices_->isChecked()) {
        // Prepended in reverse: the blank line goes in first and ends up between the choices and
        // the code. Both lines count in the fitting of the font below.
        lines.prepend(QString());
        lines.prepend(methodName_.isEmpty() ? QText(MessageId::QrNotEncrypted, {alphabetName_.toStdString()})
                                            : alphabetName_ + QStringLiteral(", ") + methodName_);
    }

    // The symbol takes at most half the page; the code fills what is left, in a font of at most
    // 11 points, smaller for a long code.
    const double symbolSide = std::min(area.width() * 0.7, area.height() * 0.5);
    const double gap = 18 * dotsPerPoint;
    const double textHeight = area.height() - symbolSide - gap;
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    double points = 11;
    // The width of a full line, used even for a shorter code, so the left edge depends on the font
    // size and not on the code's length.
    const QString widest = QString(kGroupSymbols * kGroupsPerLine + kGroupsPerLine - 1, QLatin1Char('M'));
    for (; points > 4; points -= 0.5) {
        font.setPointSizeF(points);
        // Measured for the printer, so the results are in the same dots as area; screen metrics
        // would not compare.
        const QFontMetricsF metrics(font, &printer);
        if (metrics.lineSpacing() * lines.size() <= textHeight &&
            metrics.horizontalAdvance(widest) <= area.width()) {
            break;
        }
    }
    // Needed when no size fitted: the loop ends at 4 points without having set that size, and the
    // font would still have 4.5.
    font.setPointSizeF(points);
    painter.setFont(font);

    const int side = symbol_.size + 2 * kQrQuietZone;
    // Whole dots keep the modules equally wide, without seams. With 3000 dots for a side of 185, a
    // module is 16 dots and the symbol 2960, and the rest goes to the margins.
    const double module = std::floor(symbolSide / side);
    const double left = (area.width() - module * side) / 2;
    painter.fillRect(QRectF(left, 0, module * side, module * side), Qt::white);
    for (int y = 0; y < symbol_.size; ++y) {
        for (int x = 0; x < symbol_.size; ++x) {
            if (symbol_.Dark(x, y)) {
                painter.fillRect(
                    QRectF(left + (x + kQrQuietZone) * module, (y + kQrQuietZone) * module, module, module),
                    Qt::black);
            }
        }
    }

    const QFontMetricsF metrics(font, &printer);
    const double textLeft = (area.width() - metrics.horizontalAdvance(widest)) / 2;
    // Text is drawn from its baseline, so the ascent is added to bring the top of the first line
    // just below the gap.
    double baseline = module * side + gap + metrics.ascent();
    painter.setPen(Qt::black);
    for (const QString& line : lines) {
        // If even the smallest font is too wide, textLeft is negative; the text then starts at the
        // edge and not outside it.
        painter.drawText(QPointF(std::max(0.0, textLeft), baseline), line);
        baseline += metrics.lineSpacing();
    }
    painter.end();
}

void QrCodeDialog::saveClicked() {
    const QString png = QText(MessageId::QrPngFilter);
    const QString svg = QText(MessageId::QrSvgFilter);
    QFileDialog dialog(this, QText(MessageId::QrSaveTitle));
    dialog.setObjectName(QStringLiteral("dlgQrSave"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({png, svg});
    // The ending is the dialog's to add, so that it asks before replacing the file the name
    // with its ending is: "photo" beside an existing photo.png is that file.
    dialog.setDefaultSuffix(QStringLiteral("png"));
    // Keeps the added ending in step with the chosen filter; the png set above matches the filter
    // listed first.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, svg](const QString& filter) {
        dialog.setDefaultSuffix(filter == svg ? QStringLiteral("svg") : QStringLiteral("png"));
    });
    dialog.selectFile(QStringLiteral("qr-code.png"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().constFirst();
    if (path.isEmpty()) return;
    QString error;
    if (!saveImage(path, &error)) {
        ShowErrorBox(this, QText(MessageId::QrSaveFailed, {path.toStdString(), error.toStdString()}));
    }
}

void QrCodeDialog::printClicked() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QText(MessageId::QrDialogTitle));
    QPrintDialog dialog(&printer, this);
    // The dialog stores the user's choices in printer, so printTo draws with the resolution and
    // page chosen there. Cancelling prints nothing.
    if (dialog.exec() == QDialog::Accepted) printTo(printer);
}

QAction* AddShowQrCodeAction(QMenu& fileMenu, QAction* before, QWidget& window,
                             std::function<QrCodeSource()> source) {
    auto* action = new QAction(QText(MessageId::QrShowAction), &fileMenu);
    action->setObjectName(QStringLiteral("mnuMainFileShowQrCode"));
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    fileMenu.insertAction(before, action);
    fileMenu.insertSeparator(before);
    QObject::connect(action, &QAction::triggered, &window, [&window, source = std::move(source)] {
        // Read at each trigger, so the symbol shows the text and choices of that moment. An item
        // without an alphabet ends this without a message.
        const QrCodeSource read = source();
        const std::optional<Alphabet> alphabet = AlphabetForItem(read.encodingItem);
        if (!alphabet) return;
        CodeQr made = MakeCodeQr(read.text, *alphabet);
        // Has to be settled before the symbol and payload are moved out of made. The dialog gets
        // the payload and not the text read, so the printed lines come from the same result as the
        // symbol.
        if (made.refusal != QrRefusal::None) {
            ShowErrorBox(&window, Utf8(QrRefusalMessage(made, read.text)));
            return;
        }
        auto* dialog = new QrCodeDialog(std::move(made.symbol), std::move(made.payload), read.alphabetName,
                                        read.methodName, &window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    });
    return action;
}

}  // namespace veilscript
