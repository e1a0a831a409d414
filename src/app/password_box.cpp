/*
 * Draws a password as asterisks and gives assistive technology bullets in its place, by two
 * separate routes. Questions about the box are answered by PasswordBoxAccessible, which takes
 * counts, caret and selection from the real line edit but builds its strings from bullets. Text
 * events go through Gate, which has Masked build a substitute and lets Pass deliver it to the
 * listener and then to the earlier handler or the platform. InstallAccessibilityGate sets up the
 * second route and keeps the earlier handler in NextHandler().
 */
#include "app/password_box.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QProxyStyle>
#include <memory>

#include "app/window_services.h"

namespace veilscript {

namespace {

constexpr QChar kBullet(0x2022);

// Masks the password with asterisks whatever bullet the platform style prefers.
class AsteriskPasswordStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        // The hint's result is the mask character's code, returned as an int; other hints keep the
        // platform style's answer.
        if (hint == SH_LineEdit_PasswordCharacter) {
            return '*';
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QString Bullets(qsizetype count) { return QString(count, kBullet); }

// True for any line edit whose echo mode is not Normal, so the gate also covers password fields
// that are not a PasswordBox, and modes that show nothing at all.
bool HidesItsText(const QObject* object) {
    const auto* box = qobject_cast<const QLineEdit*>(object);
    return box != nullptr && box->echoMode() != QLineEdit::Normal;
}

// Offsets and lengths are the box's own, so that a reader can follow the caret and the count;
// every character is a bullet. Nothing can be written through it: a password is typed.
class PasswordBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit PasswordBoxAccessible(QLineEdit* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            // The cast matters: with two base classes the text interface sits at its own address
            // inside the object, and the caller uses the returned void pointer as exactly that
            // type.
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.passwordEdit = true;
        state.editable = !box()->isReadOnly();
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) {
            return Bullets(box()->text().size());
        }
        if (kind == QAccessible::Name || kind == QAccessible::Description || kind == QAccessible::Help ||
            kind == QAccessible::Accelerator) {
            return QAccessibleWidget::text(kind);
        }
        // Kinds not listed above get an empty answer instead of the base class's, so a new kind
        // has to be let through here on purpose.
        return {};
    }

    QString text(int startOffset, int endOffset) const override {
        const int count = characterCount();
        startOffset = qBound(0, startOffset, count);
        // A negative end means the end of the text, and an end before the start is raised to it.
        // With 8 characters, (2, -1) gives 6 bullets and (5, 3) gives none.
        endOffset = qBound(startOffset, endOffset < 0 ? count : endOffset, count);
        return Bullets(endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(box()->text().size()); }

    // The box is one word of bullets: a word or a line is all of it, a character one bullet. The
    // toolkit's own walk by words would look for word ends in the bullets, which it never finds.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                         int* endOffset) const override {
        return Piece(offset, boundary, startOffset, endOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                             int* endOffset) const override {
        // A word or line has no neighbour, as it is the whole box, so just characters have one
        // before them. Offsets of -1 tell the caller there is nothing; offset 3 gives the bullet
        // from 2 to 3.
        if (boundary != QAccessible::CharBoundary || offset <= 0) {
            *startOffset = *endOffset = -1;
            return {};
        }
        return Piece(offset - 1, boundary, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                            int* endOffset) const override {
        // The last character has no follower: with 8 characters, offset 6 gives the bullet from 7
        // to 8 and offset 7 gives nothing.
        if (boundary != QAccessible::CharBoundary || offset + 1 >= characterCount()) {
            *startOffset = *endOffset = -1;
            return {};
        }
        return Piece(offset + 1, boundary, startOffset, endOffset);
    }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0 && box()->hasSelectedText()) {
            *startOffset = box()->selectionStart();
            *endOffset = box()->selectionEnd();
        }
    }
    int selectionCount() const override { return box()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int) override { box()->deselect(); }
    void setSelection(int, int startOffset, int endOffset) override {
        // The line edit wants a start and a length, while the interface passes two offsets: 2 and
        // 5 become start 2, length 3.
        box()->setSelection(startOffset, endOffset - startOffset);
    }
    int cursorPosition() const override { return box()->cursorPosition(); }
    void setCursorPosition(int position) override { box()->setCursorPosition(position); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    // The cast needs no check because the constructor accepts nothing but a line edit.
    QLineEdit* box() const { return static_cast<QLineEdit*>(widget()); }

    QString Piece(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                  int* endOffset) const {
        const int count = characterCount();
        // An offset equal to the count is let through, since the caret may stand behind the last
        // character; the character branch then takes the last one. With 8 characters, offset 8
        // gives 7 to 8.
        if (offset < 0 || offset > count || count == 0) {
            *startOffset = *endOffset = -1;
            return {};
        }
        if (boundary == QAccessible::CharBoundary) {
            *startOffset = qMin(offset, count - 1);
            *endOffset = *startOffset + 1;
        } else {
            *startOffset = 0;
            *endOffset = count;
        }
        return Bullets(*endOffset - *startOffset);
    }
};

// The same event with every character a bullet: positions, lengths and the caret stay.
std::unique_ptr<QAccessibleEvent> Masked(QAccessibleEvent& event) {
    QObject* object = event.object();
    switch (event.type()) {
        case QAccessible::TextInserted: {
            auto& inserted = static_cast<QAccessibleTextInsertEvent&>(event);
            auto masked = std::make_unique<QAccessibleTextInsertEvent>(
                object, inserted.changePosition(), Bullets(inserted.textInserted().size()));
            // The constructor works out a caret position of its own, so the original event's is
            // copied over it; the removal and update cases do the same.
            masked->setCursorPosition(inserted.cursorPosition());
            return masked;
        }
        case QAccessible::TextRemoved: {
            auto& removed = static_cast<QAccessibleTextRemoveEvent&>(event);
            auto masked = std::make_unique<QAccessibleTextRemoveEvent>(object, removed.changePosition(),
                                                                       Bullets(removed.textRemoved().size()));
            masked->setCursorPosition(removed.cursorPosition());
            return masked;
        }
        case QAccessible::TextUpdated: {
            auto& updated = static_cast<QAccessibleTextUpdateEvent&>(event);
            // The removed text comes before the inserted one, and the two keep their own lengths,
            // as a replacement may be longer or shorter than what it replaces.
            auto masked = std::make_unique<QAccessibleTextUpdateEvent>(
                object, updated.changePosition(), Bullets(updated.textRemoved().size()),
                Bullets(updated.textInserted().size()));
            masked->setCursorPosition(updated.cursorPosition());
            return masked;
        }
        case QAccessible::ValueChanged:
            // The event would carry the new value itself, so it goes on with an empty one. A
            // reader that then asks a PasswordBox for its value gets bullets.
            return std::make_unique<QAccessibleValueChangeEvent>(object, QVariant());
        default:
            // No substitute: Gate then passes the original event on, as it does for caret moves,
            // which carry positions and no text.
            return nullptr;
    }
}

QAccessible::UpdateHandler& NextHandler() {
    static QAccessible::UpdateHandler next = nullptr;
    return next;
}

void Pass(QAccessibleEvent* event) {
    // Comes first, so the listener hears the event on either path below, and in its masked form
    // when Gate replaced it.
    NotifyAccessibilityListener(*event);
    if (QAccessible::UpdateHandler next = NextHandler()) {
        next(event);
        return;
    }
    // Out of the way for this one event, which the toolkit then hands to the platform.
    QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(nullptr);
    // With no handler installed this call goes to the platform. Were Gate still in place, the call
    // would come back to it and never end.
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(self);
}

void Gate(QAccessibleEvent* event) {
    if (event->object() != nullptr && HidesItsText(event->object())) {
        if (const std::unique_ptr<QAccessibleEvent> masked = Masked(*event)) {
            // The substitute belongs to this scope and is gone after Pass returns, so a handler
            // must not keep the pointer.
            Pass(masked.get());
            return;
        }
    }
    Pass(event);
}

}  // namespace

PasswordBox::PasswordBox(QWidget* parent) : QLineEdit(parent) {
    auto* asterisks = new AsteriskPasswordStyle;
    // setStyle does not take ownership, so the box is made the style's parent and deletes it.
    asterisks->setParent(this);
    setStyle(asterisks);
    setEchoMode(QLineEdit::Password);
}

QAccessibleInterface* PasswordBoxAccessibleFor(const QString& className, QObject* object) {
    // Qt asks a factory by class name, going up from the object's own class, so a subclass also
    // arrives here under its own name. The name test leaves the answer to the step that asks for
    // PasswordBox.
    if (auto* box = qobject_cast<PasswordBox*>(object);
        box != nullptr && className == QLatin1String(PasswordBox::staticMetaObject.className())) {
        return new PasswordBoxAccessible(box);
    }
    return nullptr;
}

void InstallAccessibilityGate() {
    // The static's initialiser runs once however often this is called. A second installation would
    // store Gate as its own next handler, and Pass would then call it without end.
    static const bool installed = [] {
        NextHandler() = QAccessible::installUpdateHandler(Gate);
        return true;
    }();
    Q_UNUSED(installed);
}

}  // namespace veilscript
