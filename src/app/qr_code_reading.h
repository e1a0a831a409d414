#pragma once

#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <chrono>
#include <functional>
#include <vector>

#include "app/qr_picture.h"
#include "qr/qr_reading.h"

class QAction;
class QMenu;
class QMimeData;
class QTimer;

namespace veilscript {

class TextBoxEdit;

// What a reading found off the interface's thread: the symbols in the picture, or why the
// picture could not be read.
struct PictureReading {
    QString refusal;
    std::vector<QrSymbolRead> symbols;
};

// Reads a code back from a picture of its QR code into the text box, in place of the box's text
// and as one step of the undo history; the user decodes as always. Menu item, Ctrl+V of an image
// in the text box, and an image or image file dropped onto the window all come here.
//
// A picture is opened, decoded and searched on another thread, so the window stays responsive; a
// reading that takes longer than a moment shows a box that cancels it (its button or Escape),
// and one that takes longer than the time limit is given up. The QR library cannot be stopped
// half-way, so a reading given up is left to finish on its own and its result is dropped.
class QrCodeReading : public QObject {
    Q_OBJECT

public:
    QrCodeReading(QWidget& window, TextBoxEdit& box, std::function<int()> encodingItem);
    ~QrCodeReading() override;

    // Start a reading; finished tells how it ended. A request while one runs is ignored.
    void readImage(const QImage& image);
    void readFile(const QString& path);
    // What a paste or a drop offers, when it is a picture (image data, or an image file). Looks
    // only at the data, never at the file it names.
    bool offersImage(const QMimeData& data) const;
    void readMimeData(const QMimeData& data);

    void chooseFile();

    bool isReading() const { return watcher_ != nullptr; }
    // The box shown while a reading runs, once it has run for a moment.
    QProgressDialog* progressDialog() const { return progress_; }
    void cancel();
    void setTimeLimit(std::chrono::milliseconds limit) { timeLimit_ = limit; }
    // Structured-append parts read so far wait for the rest.
    bool collectingParts() const { return assembly_.collecting(); }

signals:
    // After every reading: whether the box got a code.
    void finished(bool tookCode);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start(std::function<Picture()> load);
    void stop();
    void take(const PictureReading& reading);
    void timedOut();

    QWidget& window_;
    TextBoxEdit& box_;
    std::function<int()> encodingItem_;
    QrCodeAssembly assembly_;
    std::chrono::milliseconds timeLimit_{std::chrono::seconds(20)};
    QFutureWatcher<PictureReading>* watcher_ = nullptr;
    QPointer<QProgressDialog> progress_;
    QTimer* limit_ = nullptr;
    QTimer* showProgress_ = nullptr;
};

// Adds "Read QR code..." to the File menu before the item before.
QAction* AddReadQrCodeAction(QMenu& fileMenu, QAction* before, QWidget& window, TextBoxEdit& box,
                             std::function<int()> encodingItem);

}  // namespace veilscript
