/*
 * Turns a picture file, pasted bytes or an already decoded image into the 8-bit grey picture the
 * QR search reads, or into a refusal worded for the user. LoadPictureFile reads the bytes and
 * hands them to LoadPictureBytes, which decodes a raster picture itself and sends an SVG, plain or
 * gzipped, through LoadSvg. Decoded pictures then pass through PreparePicture, which bounds,
 * shrinks, flattens and greys them. Size limits are checked as early as each stage allows, before
 * the costly step they guard. No state is kept between calls.
 */
#include "app/qr_picture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <cerrno>
#include <cmath>
#include <string>

#include "app/self_contained_svg.h"
#include "app/window_services.h"
#include "qr/gzip_inflate.h"
#include "system/descriptor.h"

namespace veilscript {

namespace {

// A null image with a reason: callers test refusal before they touch grey.
Picture Refused(QString reason) { return Picture{QImage(), std::move(reason)}; }

// An empty name means the bytes were pasted, so the message has no file to name.
Picture Unreadable(const QString& name, MessageId reason,
                   std::initializer_list<MessageArgument> arguments = {}) {
    const std::string why = QText(reason, arguments).toStdString();
    if (name.isEmpty()) return Refused(QText(MessageId::QrPastedUnreadable, {why}));
    return Refused(QText(MessageId::QrImageUnreadable, {name.toStdString(), why}));
}

Picture TooLarge(QSize size) {
    return Refused(QText(MessageId::QrPictureTooLarge,
                         {size.width(), size.height(), static_cast<std::uint64_t>(kPictureMegapixels)}));
}

// Widened before multiplying: 50000 x 50000 is 2.5 billion, more than a 32-bit int holds. A
// picture exactly at the bound passes.
bool WithinPixels(QSize size) {
    return static_cast<qint64>(size.width()) * size.height() <= kPictureMegapixels * 1000 * 1000;
}

// The size that holds at most kReadingPixels, in the picture's proportions.
QSize ReadingSize(QSize size) {
    const double pixels = static_cast<double>(size.width()) * size.height();
    if (pixels <= kReadingPixels) return size;
    // Scaling both sides by f scales the area by f squared, hence the root: with four times
    // kReadingPixels the factor is 0.5 and each side is halved. The max below keeps the short side
    // of a very thin picture from being cut to 0, which would be an empty size.
    const double factor = std::sqrt(kReadingPixels / pixels);
    return QSize(std::max(1, static_cast<int>(size.width() * factor)),
                 std::max(1, static_cast<int>(size.height() * factor)));
}

// The list is checked against the format found in the content, so a format that an installed Qt
// plugin adds is still refused unless it stands here.
bool IsReadFormat(const QByteArray& format) {
    static const QList<QByteArray> formats = {"png", "jpeg", "jpg", "gif", "bmp",  "pbm",  "pgm",
                                              "ppm", "xbm",  "xpm", "ico", "webp", "tiff", "tif"};
    return formats.contains(format.toLower());
}

QImage DrawSvg(const QByteArray& svg) {
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) return {};
    // The shape falls back from the viewBox to the default size, then to a square, so the division
    // by longest never meets zero. A viewBox of 200 x 100 is drawn kSvgDrawnSide wide and half as
    // high.
    QSizeF shape = renderer.viewBoxF().size();
    if (shape.isEmpty()) shape = renderer.defaultSize();
    if (shape.isEmpty()) shape = QSizeF(1, 1);
    const double longest = std::max(shape.width(), shape.height());
    const QSize drawn(std::max(1, static_cast<int>(kSvgDrawnSide * shape.width() / longest)),
                      std::max(1, static_cast<int>(kSvgDrawnSide * shape.height() / longest)));
    QImage image(drawn, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, and an SVG need not paint its background.
    image.fill(Qt::white);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    return image;
}

Picture LoadSvg(const QByteArray& bytes, const QString& name) {
    QByteArray svg = bytes;
    // Gzipped bytes are taken for an SVG whatever the name says. The bound goes into the unpacking
    // itself, since a small file can unpack to a huge one.
    if (IsGzip(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
        const Inflated inflated =
            InflateGzip(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                        static_cast<std::size_t>(kSvgUnpackedBytes));
        if (inflated.status == InflateStatus::TooLarge) {
            return Unreadable(name, MessageId::QrReasonSvgTooLarge,
                              {static_cast<std::uint64_t>(kSvgUnpackedBytes / (1024 * 1024))});
        }
        if (inflated.status != InflateStatus::Done) return Unreadable(name, MessageId::QrReasonDamaged);
        svg = QByteArray(inflated.bytes.data(), static_cast<qsizetype>(inflated.bytes.size()));
    } else if (bytes.size() > kSvgUnpackedBytes) {
        // Drawn, an SVG costs a dozen times its size, and a picture of a QR code needs a few
        // kilobytes: a plain one is held to the bound an unpacked one meets.
        return Unreadable(name, MessageId::QrReasonSvgLarge,
                          {static_cast<std::uint64_t>(kSvgUnpackedBytes / (1024 * 1024))});
    }
    const QByteArray plain = SelfContainedSvg(svg);
    const QImage drawn = plain.isEmpty() ? QImage() : DrawSvg(plain);
    // An empty result from SelfContainedSvg and a drawing the renderer rejects end in the same
    // message.
    if (drawn.isNull()) return Unreadable(name, MessageId::QrReasonDamaged);
    return PreparePicture(drawn);
}

QString OpenFailure(const QString& path, int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return QText(MessageId::QrFileNotFound, {path.toStdString()});
        case EACCES:
        case EPERM:
            return QText(MessageId::QrFileNoPermission, {path.toStdString()});
        case EISDIR:
        // ENXIO is what opening a socket gives.
        case ENXIO:
            return QText(MessageId::QrNotAFile, {path.toStdString()});
        default:
            return QText(MessageId::QrFileUnreadable, {path.toStdString()});
    }
}

}  // namespace

Picture LoadPictureFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // Without O_NONBLOCK, opening a named pipe waits for a writer, for ever if none comes.
    Descriptor file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.Valid()) return Refused(OpenFailure(path, errno));
    struct stat status {};
    // Asked of the open descriptor, not the path, so the checks apply to the very file that is
    // read, even if the path is replaced meanwhile. A directory opens without error and is turned
    // away by the S_ISREG test.
    if (::fstat(file.Get(), &status) != 0) return Refused(OpenFailure(path, errno));
    if (!S_ISREG(status.st_mode)) return Refused(QText(MessageId::QrNotAFile, {path.toStdString()}));
    if (status.st_size > kPictureFileBytes) {
        return Refused(
            QText(MessageId::QrFileTooLarge,
                  {path.toStdString(), static_cast<std::uint64_t>(kPictureFileBytes / (1024 * 1024))}));
    }
    QByteArray bytes;
    // The reported size is just a hint for the allocation; the loop reads until the end of the
    // file.
    bytes.reserve(static_cast<qsizetype>(status.st_size));
    char buffer[64 * 1024];
    while (true) {
        const ssize_t count = ::read(file.Get(), buffer, sizeof buffer);
        if (count == 0) break;
        if (count < 0) {
            if (errno == EINTR) continue;
            return Refused(OpenFailure(path, errno));
        }
        // A file that grows while it is read is held to the same bound.
        if (bytes.size() + count > kPictureFileBytes) {
            return Refused(
                QText(MessageId::QrFileTooLarge,
                      {path.toStdString(), static_cast<std::uint64_t>(kPictureFileBytes / (1024 * 1024))}));
        }
        bytes.append(buffer, count);
    }
    return LoadPictureBytes(bytes, path);
}

Picture LoadPictureBytes(const QByteArray& bytes, const QString& name) {
    // A paste is held to a file's bound, before any of it is decoded.
    if (bytes.size() > kPictureFileBytes) {
        const auto megabytes = static_cast<std::uint64_t>(kPictureFileBytes / (1024 * 1024));
        if (name.isEmpty()) return Refused(QText(MessageId::QrPastedTooLarge, {megabytes}));
        return Refused(QText(MessageId::QrFileTooLarge, {name.toStdString(), megabytes}));
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    const bool gzip = IsGzip(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (gzip || format == "svg" || format == "svgz") return LoadSvg(bytes, name);
    if (!IsReadFormat(format)) return Unreadable(name, MessageId::QrReasonNotAPicture);
    // Where the format's header tells the size, an oversized picture is refused before its pixels
    // are decoded, and a large one is scaled as it is read. An invalid size means the handler
    // cannot tell; PreparePicture then checks the decoded image.
    const QSize size = reader.size();
    if (size.isValid() && !WithinPixels(size)) return TooLarge(size);
    if (size.isValid()) reader.setScaledSize(ReadingSize(size));
    // Applies the orientation stored in the picture, as in a phone's photo.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) return Unreadable(name, MessageId::QrReasonDamaged);
    return PreparePicture(image);
}

// Images from the clipboard arrive here directly, so the pixel bound is checked again. The order
// matters: bound, shrink, flatten onto white, then grey, because grey has no alpha and transparent
// pixels would keep whatever colour lies under them.
Picture PreparePicture(const QImage& image) {
    if (image.isNull()) return Refused(QText(MessageId::QrNoSymbol));
    if (!WithinPixels(image.size())) return TooLarge(image.size());
    QImage picture = image;
    const QSize reading = ReadingSize(picture.size());
    if (reading != picture.size())
        picture = picture.scaled(reading, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // What is transparent shows the background it is put on: white paper, a light page.
    if (picture.hasAlphaChannel()) {
        QImage opaque(picture.size(), QImage::Format_RGB32);
        opaque.fill(Qt::white);
        QPainter painter(&opaque);
        painter.drawImage(0, 0, picture);
        painter.end();
        picture = opaque;
    }
    // One byte a pixel, but QImage pads rows to a multiple of four bytes: a row 101 pixels wide
    // takes 104, so readers must step by bytesPerLine, not by width.
    return Picture{picture.convertToFormat(QImage::Format_Grayscale8), QString()};
}

}  // namespace veilscript
