#pragma once

#include <QDialog>
#include <QImage>
#include <QString>
#include <functional>
#include <string>

#include "qr/code_qr.h"

class QAction;
class QCheckBox;
class QMenu;
class QPagedPaintDevice;
class QPrinter;

namespace veilscript {

// What the dialog shows and prints beside the symbol: the code as the symbol holds it, and the
// two choices, printed only if the user asks (a code carries neither).
struct QrCodeSource {
    std::u16string text;  // the text box's content as a command reads it
    int encodingItem = -1;
    QString alphabetName;
    QString methodName;  // empty without a password: nothing was encrypted
};

// The QR code of a code, large and with its quiet zone, to be read off the screen by a phone,
// saved as an image or printed.
class QrCodeDialog : public QDialog {
    Q_OBJECT

public:
    QrCodeDialog(QrSymbol symbol, std::string code, QString alphabetName, QString methodName,
                 QWidget* parent = nullptr);

    // The symbol with its quiet zone, modulePixels a module.
    QImage symbolImage(int modulePixels) const;
    // By the name's ending: .svg as SVG, anything else as PNG. Written into the file the name
    // opens, as a shell's > does, so a replaced file keeps its owner, mode and ACL. On failure
    // returns false with the reason in error.
    bool saveImage(const QString& path, QString* error = nullptr) const;
    // The code in fixed-width lines and its symbol, on one page; the choices only when the box
    // for them is ticked.
    void printTo(QPrinter& printer) const;
    QCheckBox& printChoicesBox() const { return *printChoices_; }

    // The code as printed, in groups of eight, eight groups a line: blanks a command ignores.
    static QStringList codeLines(const std::string& code);

private:
    void saveClicked();
    void printClicked();

    QrSymbol symbol_;
    std::string code_;
    QString alphabetName_;
    QString methodName_;
    QCheckBox* printChoices_ = nullptr;
};

// Adds "Show as QR code" to the File menu before the item before; source reads the window when
// the item is chosen. The dialog, or the refusal, is owned by window.
QAction* AddShowQrCodeAction(QMenu& fileMenu, QAction* before, QWidget& window,
                             std::function<QrCodeSource()> source);

}  // namespace veilscript
