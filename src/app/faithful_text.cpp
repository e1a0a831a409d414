#include "app/faithful_text.h"

#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTextDocument>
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

FaithfulText::FaithfulText(QPlainTextEdit& edit) : QObject(&edit), edit_(edit) {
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
        edit_.setPlainText(QString::fromStdU16String(text));
    }
    lastWritten_ = std::move(text);
    written_ = true;
}

void FaithfulText::forgetWrittenText() {
    written_ = false;
    lastWritten_ = std::u16string();
}

}  // namespace veilscript
