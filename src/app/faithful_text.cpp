#include "app/faithful_text.h"

#include <QMimeData>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <utility>

namespace veilscript {

std::u16string WindowTextFromDocument(const QString& rawDocumentText) {
    std::u16string text;
    text.reserve(static_cast<std::size_t>(rawDocumentText.size()));
    for (const QChar character : rawDocumentText) {
        const char16_t unit = character.unicode();
        if (unit == QChar::ParagraphSeparator || unit == QChar::LineSeparator) {
            text += u"\r\n";
        } else {
            text += unit;
        }
    }
    return text;
}

namespace {

// Longer runs without a break opportunity switch the box to wrapping anywhere.
constexpr qsizetype kLongestWordWrappedRun = 1024;

bool HasLongRun(QStringView text) {
    qsizetype run = 0;
    for (const QChar character : text) {
        run = character.isSpace() ? 0 : run + 1;
        if (run > kLongestWordWrappedRun) {
            return true;
        }
    }
    return false;
}

}  // namespace

TextBoxEdit::TextBoxEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        // Once the long text is gone, words wrap whole again.
        if (document()->characterCount() <= kLongestWordWrappedRun) {
            setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        }
    });
    // Undo can bring a long code back without passing prepareWrapping.
    connect(document(), &QTextDocument::contentsChange, this, [this](int position, int, int added) {
        if (added > kLongestWordWrappedRun && wordWrapMode() != QTextOption::WrapAnywhere) {
            QTextCursor cursor(document());
            cursor.setPosition(position);
            cursor.setPosition(std::min(position + added, document()->characterCount() - 1),
                               QTextCursor::KeepAnchor);
            if (HasLongRun(cursor.selectedText())) {
                setWordWrapMode(QTextOption::WrapAnywhere);
            }
        }
    });
}

void TextBoxEdit::prepareWrapping(QStringView incoming, bool replaceAll) {
    if (HasLongRun(incoming)) {
        setWordWrapMode(QTextOption::WrapAnywhere);
    } else if (replaceAll) {
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    }
}

void TextBoxEdit::insertFromMimeData(const QMimeData* source) {
    if (source != nullptr && source->hasText()) {
        prepareWrapping(source->text(), false);
    }
    QPlainTextEdit::insertFromMimeData(source);
}

FaithfulText::FaithfulText(TextBoxEdit& edit) : QObject(&edit), edit_(edit) {
    connect(edit_.document(), &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        // A change of formatting alone reports nothing removed or added and leaves the text as it was.
        if (!writing_ && (removed != 0 || added != 0)) {
            forgetWrittenText();
        }
    });
}

std::u16string FaithfulText::read() const {
    if (written_) {
        return lastWritten_;
    }
    // toRawText keeps no-break spaces, which toPlainText would turn into blanks.
    return WindowTextFromDocument(edit_.document()->toRawText());
}

void FaithfulText::write(std::u16string text) {
    {
        // The document reports its own rewrite; that change must not count as an edit, and the
        // flag must drop again even when the rewrite fails halfway.
        const QScopedValueRollback rewriting(writing_, true);
        const QString shown = QString::fromStdU16String(text);
        // One edit block, so that a single Undo brings back what the command replaced. The old
        // content goes before the wrapping rule changes: a change of rule lays out again what the
        // box holds, and a code of a megabyte laid out at word boundaries would take minutes.
        QTextCursor cursor(edit_.document());
        cursor.beginEditBlock();
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
        edit_.prepareWrapping(shown, true);
        cursor.insertText(shown);
        cursor.endEditBlock();
        edit_.moveCursor(QTextCursor::Start);
    }
    lastWritten_ = std::move(text);
    written_ = true;
}

void FaithfulText::forgetWrittenText() {
    written_ = false;
    lastWritten_ = std::u16string();
}

}  // namespace veilscript
