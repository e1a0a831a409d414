#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace veilscript {

// What pictures are read, and how far. A phone's photo of 50 megapixels passes; the picture
// handed to the QR reader is at most a few thousand pixels a side, which is far more than any
// symbol needs and keeps its search and its memory bounded.
inline constexpr qint64 kPictureFileBytes = 100 * 1024 * 1024;
inline constexpr qint64 kPictureMegapixels = 64;
// An SVG, plain or unpacked.
inline constexpr qint64 kSvgUnpackedBytes = 8 * 1024 * 1024;
inline constexpr int kReadingPixels = 16 * 1024 * 1024;
inline constexpr int kSvgDrawnSide = 2048;

// A picture ready for the QR reader (grey, on white, bounded in size), or the reason, in the
// interface language, why there is none.
struct Picture {
    QImage grey;
    QString refusal;
};

// Everything here may run off the interface's thread.

// Only a regular file is read: a named pipe, a device or a folder is refused when it is opened,
// before anything is read from it, and it is opened so that a pipe without a writer does not
// block the open. The bytes read are the bytes decoded, whatever name the file has.
Picture LoadPictureFile(const QString& path);
// Bytes of a picture in any format read here, from a file or the clipboard; name is the file's,
// or empty for a paste.
Picture LoadPictureBytes(const QByteArray& bytes, const QString& name);
// A picture already decoded (the clipboard's): held to the same size as a file's.
Picture PreparePicture(const QImage& image);

}  // namespace veilscript
