/*
 * Gives the rest of the program its message boxes, translated texts, accessibility events, cursor
 * changes and display readings on top of Qt. Boxes and accessibility events each have a
 * replaceable callback, held in a function-local static that the setter assigns and the sender
 * consults at every use. Error and information boxes both go through Deliver, which picks the
 * callback or a real modal box.
 */
#include "app/window_services.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <utility>

#include "messages/interface_language.h"
#include "system/probes.h"

namespace veilscript {

namespace {

// Returns a reference, so the setter assigns straight into the static; it starts empty, which
// Deliver reads as no sink.
MessageBoxSink& CurrentSink() {
    static MessageBoxSink sink;
    return sink;
}

void ShowModalBox(QWidget* owner, MessageKind kind, const QString& caption, const QString& text) {
    QMessageBox box(kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::Information, caption,
                    text, QMessageBox::Ok, owner);
    // A box shown in the middle of a command has the arrow over it, not the command's hourglass.
    const bool busy = QGuiApplication::overrideCursor() != nullptr;
    // Override cursors form a stack: the arrow is pushed over the hourglass and popped after
    // exec(), which uncovers the hourglass again. The state is taken once beforehand, so the pop
    // matches the push whatever happens while the box is open.
    if (busy) {
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    box.exec();
    if (busy) {
        QGuiApplication::restoreOverrideCursor();
    }
}

void Deliver(QWidget* owner, MessageKind kind, const QString& caption, const QString& text) {
    if (const auto& sink = CurrentSink()) {
        sink(owner, kind, caption, text);
    } else {
        ShowModalBox(owner, kind, caption, text);
    }
}

}  // namespace

QString QText(MessageId id, std::initializer_list<MessageArgument> arguments) {
    return QText(InterfaceMessages(), id, arguments);
}

QString QText(const MessageLanguage& language, MessageId id,
              std::initializer_list<MessageArgument> arguments) {
    // fromStdString reads the formatted bytes as UTF-8.
    return QString::fromStdString(FormatMessage(language, id, arguments));
}

void SetMessageBoxSink(MessageBoxSink sink) { CurrentSink() = std::move(sink); }

namespace {

AccessibilityListener& CurrentListener() {
    static AccessibilityListener listener;
    return listener;
}

}  // namespace

void SetAccessibilityListener(AccessibilityListener listener) { CurrentListener() = std::move(listener); }

void NotifyAccessibilityListener(QAccessibleEvent& event) {
    if (const auto& listener = CurrentListener()) {
        listener(event);
    }
}

void Announce(QObject* object, QAccessible::Event change) {
    QAccessibleEvent event(object, change);
    // While no reader is attached the toolkit drops the event before the gate sees it.
    if (!QAccessible::isActive()) {
        // Skipped while a reader is attached, since the event then travels through
        // updateAccessibility below and would otherwise be reported here as well.
        NotifyAccessibilityListener(event);
    }
    QAccessible::updateAccessibility(&event);
}

void ShowErrorBox(QWidget* owner, const QString& message) {
    Deliver(owner, MessageKind::Error, QText(MessageId::ErrorCaption), message);
}

void ShowInfoBox(QWidget* owner, const QString& message, const QString& caption) {
    Deliver(owner, MessageKind::Information, caption, message);
}

// Event handlers run inside this call and may re-enter the caller's code, so its state must be
// consistent beforehand.
void ProcessPendingMessages() { QCoreApplication::processEvents(); }

// Each call pushes another cursor, so two calls need two restores before the normal one returns.
void ShowBusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }

void ShowDefaultCursor() {
    // Every busy cursor is paired with one restore; a stray restore would be harmless in Qt,
    // but keeping the stack balanced lets nested pushes elsewhere survive.
    if (QGuiApplication::overrideCursor() != nullptr) {
        QGuiApplication::restoreOverrideCursor();
    }
}

void InstallDisplayProbe() {
    // The lambda reads the screen and cursor when the probe is run, not when it is installed.
    // Without a primary screen the screen fields keep their initial values.
    SetDisplayProbe([] {
        DisplayState state;
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            // Qt gives geometry in device-independent pixels: a 3840-pixel-wide screen at scale 2
            // yields 1920.
            const QRect geometry = screen->geometry();
            state.width = geometry.width();
            state.height = geometry.height();
            // The cast drops the fraction, so 59.94 Hz becomes 59.
            state.refreshRate = static_cast<int>(screen->refreshRate());
            state.bitsPerPixel = screen->depth();
        }
        const QPoint cursor = QCursor::pos();
        state.cursorX = cursor.x();
        state.cursorY = cursor.y();
        return state;
    });
}

}  // namespace veilscript
