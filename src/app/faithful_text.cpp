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

std::u16string WindowTextWithoutDisplayBreaks(const QString& rawDocumentText) {
    std::u16string text;
    text.reserve(static_cast<std::size_t>(rawDocumentText.size()));
    for (const QChar character : rawDocumentText) {
        if (character.unicode() != QChar::ParagraphSeparator) {
            text += character.unicode();
        }
    }
    return text;
}

namespace {

// Codes longer than this are shown in paragraphs of whole visual lines.
constexpr std::size_t kLongestSingleParagraphCode = 8192;
constexpr int kVisualLinesPerParagraph = 64;

// One run of symbols without blanks or breaks: what a command writes as a code.
bool IsLongCode(std::u16string_view text) {
    if (text.size() <= kLongestSingleParagraphCode) {
        return false;
    }
    return std::none_of(text.begin(), text.end(),
                        [](char16_t unit) { return QChar(unit).isSpace() || unit < 0x20; });
}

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
        // Whatever replaced the whole content brought its own breaks.
        if (position == 0 && added >= document()->characterCount() - 1) {
            displayBreaks_ = false;
        }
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

QMimeData* TextBoxEdit::createMimeDataFromSelection() const {
    if (!displayBreaks_) {
        return QPlainTextEdit::createMimeDataFromSelection();
    }
    auto* data = new QMimeData;
    data->setText(textCursor().selectedText().remove(QChar::ParagraphSeparator));
    return data;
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
    const QString raw = edit_.document()->toRawText();
    return edit_.hasDisplayBreaks() ? WindowTextWithoutDisplayBreaks(raw) : WindowTextFromDocument(raw);
}

void FaithfulText::write(std::u16string text) {
    {
        // The document reports its own rewrite; that change must not count as an edit, and the
        // flag must drop again even when the rewrite fails halfway.
        const QScopedValueRollback rewriting(writing_, true);
        const bool cut = IsLongCode(text);
        const QString shown = cut ? WithParagraphBreaks(text) : QString::fromStdU16String(text);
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
        edit_.setDisplayBreaks(cut);
        edit_.moveCursor(QTextCursor::Start);
    }
    lastWritten_ = std::move(text);
    written_ = true;
}

// Paragraphs of whole visual lines, so the box looks as if the one line had wrapped.
QString FaithfulText::WithParagraphBreaks(std::u16string_view text) const {
    const int symbolWidth = std::max(1, edit_.fontMetrics().horizontalAdvance(QLatin1Char('W')));
    const int lineWidth =
        std::max(1, edit_.viewport()->width() - 2 * static_cast<int>(edit_.document()->documentMargin()));
    const std::size_t paragraph =
        static_cast<std::size_t>(std::max(1, lineWidth / symbolWidth)) * kVisualLinesPerParagraph;
    QString shown;
    shown.reserve(static_cast<qsizetype>(text.size() + text.size() / paragraph + 1));
    for (std::size_t start = 0; start < text.size(); start += paragraph) {
        if (start != 0) {
            shown += QChar::ParagraphSeparator;
        }
        const std::u16string_view part = text.substr(start, paragraph);
        shown.append(reinterpret_cast<const QChar*>(part.data()), static_cast<qsizetype>(part.size()));
    }
    return shown;
}

void FaithfulText::forgetWrittenText() {
    written_ = false;
    lastWritten_ = std::u16string();
}

}  // namespace veilscript
