#pragma once

#include <QImage>
#include <QObject>
#include <functional>

class QAction;
class QMenu;
class QMimeData;

namespace veilscript {

class TextBoxEdit;

// Reads a code back from a picture of its QR code into the text box, at the cursor and as one
// step of the undo history, as a paste of the code would put it; the user decodes as always.
// Menu item, Ctrl+V of an image in the text box, and an image or image file dropped onto the
// window all come here.
class QrCodeReading : public QObject {
    Q_OBJECT

public:
    QrCodeReading(QWidget& window, TextBoxEdit& box, std::function<int()> encodingItem);

    // Takes the code, or shows why not; true when the box got a code.
    bool readImage(const QImage& image);
    bool readFile(const QString& path);
    // What a paste or a drop offers, when it is a picture (image data, or an image file).
    bool offersImage(const QMimeData& data) const;
    bool readMimeData(const QMimeData& data);

    void chooseFile();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    TextBoxEdit& box_;
    std::function<int()> encodingItem_;
};

// Adds "Read QR code..." to the File menu before the item before.
QAction* AddReadQrCodeAction(QMenu& fileMenu, QAction* before, QWidget& window, TextBoxEdit& box,
                             std::function<int()> encodingItem);

}  // namespace veilscript
