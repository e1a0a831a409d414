#include "app/faithful_text.h"

#include <QMimeData>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTextCursor>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <new>
#include <utility>

namespace veilscript {

namespace {

// Paragraph and line separators become the window's CR LF.
void AppendWindowText(QStringView documentText, std::u16string& text) {
    for (const QChar character : documentText) {
        const char16_t unit = character.unicode();
        if (unit == QChar::ParagraphSeparator || unit == QChar::LineSeparator) {
            text += u"\r\n";
        } else {
            text += unit;
        }
    }
}

}  // namespace

std::u16string WindowTextFromDocument(const QString& rawDocumentText) {
    std::u16string text;
    text.reserve(static_cast<std::size_t>(rawDocumentText.size()));
    AppendWindowText(rawDocumentText, text);
    return text;
}

namespace {

// Codes longer than this are shown in paragraphs of whole visual lines.
constexpr std::size_t kLongestSingleParagraphCode = 8192;
constexpr int kVisualLinesPerParagraph = 64;
// More symbols than any line of the box can hold.
constexpr qsizetype kWidestLineProbe = 4096;

// The toolkit opens at most one edit block inside the one a write opens.
constexpr int kMostNestedEditBlocks = 2;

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

// Paragraph by paragraph, which spares a copy of a text of megabytes; a run never spans a
// paragraph break, and a code shown in pieces has runs longer than the limit in each piece.
bool HasLongRunIn(const QTextDocument& document, int from, int to) {
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        if (HasLongRun(block.text())) {
            return true;
        }
    }
    return false;
}

// The document holds text exactly as given when every CR is followed by an LF and every LF
// follows a CR: both become one paragraph break, read back as CR LF.
bool DocumentKeepsExactly(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool crWithoutLf = text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n');
        const bool lfWithoutCr = text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r');
        if (crWithoutLf || lfWithoutCr) {
            return false;
        }
    }
    return true;
}

QStringView View(std::u16string_view text) {
    return QStringView(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string_view View(const QString& text) {
    return std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                               static_cast<std::size_t>(text.size()));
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
        if (added > kLongestWordWrappedRun && wordWrapMode() != QTextOption::WrapAnywhere &&
            HasLongRunIn(*document(), position, position + added)) {
            setWordWrapMode(QTextOption::WrapAnywhere);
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

bool TextBoxEdit::selectsEverything() const {
    const QTextCursor cursor = textCursor();
    return cursor.selectionStart() == 0 && cursor.selectionEnd() >= document()->characterCount() - 1;
}

QMimeData* TextBoxEdit::createMimeDataFromSelection() const {
    const std::u16string* exact = content_ != nullptr ? content_->exactText() : nullptr;
    if (exact != nullptr && selectsEverything()) {
        auto* data = new QMimeData;
        data->setText(QString::fromStdU16String(*exact));
        return data;
    }
    if (!displayBreaks_) {
        return QPlainTextEdit::createMimeDataFromSelection();
    }
    auto* data = new QMimeData;
    data->setText(textCursor().selectedText().remove(QChar::ParagraphSeparator));
    return data;
}

void TextBoxEdit::insertFromMimeData(const QMimeData* source) {
    if (source == nullptr || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    const QString text = source->text();
    if (pasteLongCode(text)) {
        return;
    }
    prepareWrapping(text, false);
    // Inserted directly: the toolkit's own paste would first copy the text into a fragment.
    QTextCursor cursor = textCursor();
    cursor.insertText(text);
    setTextCursor(cursor);
    ensureCursorVisible();
}

// A code pasted in place of everything is shown as a command would show it.
bool TextBoxEdit::pasteLongCode(const QString& code) {
    if (!IsLongCode(View(code)) || !selectsEverything()) {
        return false;
    }
    const QString shown = withDisplayBreaks(View(code));
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    setWordWrapMode(QTextOption::WrapAnywhere);
    incomingDisplayBreaks_ = true;
    cursor.insertText(shown);
    cursor.endEditBlock();
    incomingDisplayBreaks_ = false;
    setTextCursor(cursor);
    ensureCursorVisible();
    return true;
}

// As many symbols as the box puts on one visual line, found by laying out a line the way the
// box does: a width from the font's rounded advance may be off by one, and then every piece ends
// in a short line.
int TextBoxEdit::symbolsPerLine() const {
    QTextLayout probe(QString(kWidestLineProbe, QLatin1Char('W')), document()->defaultFont());
    QTextOption option = document()->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAnywhere);
    probe.setTextOption(option);
    probe.beginLayout();
    QTextLine line = probe.createLine();
    line.setLineWidth(viewport()->width() - 2 * document()->documentMargin());
    probe.endLayout();
    return std::max(1, line.textLength());
}

QString TextBoxEdit::withDisplayBreaks(std::u16string_view code) const {
    const std::size_t paragraph = static_cast<std::size_t>(symbolsPerLine()) * kVisualLinesPerParagraph;
    QString shown;
    shown.reserve(static_cast<qsizetype>(code.size() + code.size() / paragraph + 1));
    for (std::size_t start = 0; start < code.size(); start += paragraph) {
        if (start != 0) {
            shown += QChar::ParagraphSeparator;
        }
        shown += View(code.substr(start, paragraph));
    }
    return shown;
}

FaithfulText::FaithfulText(TextBoxEdit& edit) : QObject(&edit), edit_(edit) {
    edit_.setContent(this);
    QTextDocument* document = edit_.document();
    // The document reports every finished edit block, changed or not.
    connect(document, &QTextDocument::contentsChanged, this, [this] { blockClosed_ = true; });
    connect(document, &QTextDocument::undoCommandAdded, this, [this] { stepAdded_ = true; });
    connect(document, &QTextDocument::contentsChange, this, &FaithfulText::documentChanged);
    undoPosition_ = document->availableUndoSteps();
    remember();
}

std::u16string FaithfulText::read() const {
    if (exact_ != nullptr) {
        return *exact_;
    }
    // Block by block, which spares a copy of the whole document; the blocks' own text keeps
    // no-break spaces, which toPlainText would turn into blanks.
    const QTextDocument& document = *edit_.document();
    const bool breaksAreContent = !edit_.hasDisplayBreaks();
    std::u16string text;
    text.reserve(static_cast<std::size_t>(document.characterCount() + document.blockCount()));
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (breaksAreContent && block != document.begin()) {
            text += u"\r\n";
        }
        AppendWindowText(block.text(), text);
    }
    return text;
}

void FaithfulText::write(std::u16string text) {
    const bool cut = IsLongCode(text);
    // Everything the new text needs is made before the document is touched, so that a lack of
    // memory stops the write while the box is as it was.
    std::shared_ptr<const std::u16string> kept;
    if (!cut && !DocumentKeepsExactly(text)) {
        kept = std::make_shared<const std::u16string>(std::move(text));
    }
    const std::u16string& source = kept != nullptr ? *kept : text;
    // A long code needs a copy with the breaks; other text is shown from where it is.
    const QString shown = cut ? edit_.withDisplayBreaks(source)
                              : QString::fromRawData(reinterpret_cast<const QChar*>(source.data()),
                                                     static_cast<qsizetype>(source.size()));
    if (cut) {
        // The document gives a code back exactly, so it need not be kept; freeing it before the
        // document takes its copy lowers the peak by the size of the code.
        std::u16string().swap(text);
    }
    {
        // The document reports its own rewrite; that change must not count as an edit, and the
        // flag must drop again even when the rewrite fails halfway.
        const QScopedValueRollback rewriting(writing_, true);
        replaceDocument(shown);
        edit_.setDisplayBreaks(cut);
        edit_.moveCursor(QTextCursor::Start);
    }
    stepAdded_ = false;
    exact_ = std::move(kept);
    undoPosition_ = edit_.document()->availableUndoSteps();
    remember();
}

// One edit block, so that a single Undo brings back what the command replaced. The old content
// goes before the wrapping rule changes: a change of rule lays out again what the box holds, and
// a code of a megabyte laid out at word boundaries would take minutes.
void FaithfulText::replaceDocument(const QString& shown) {
    QTextDocument& document = *edit_.document();
    const QTextOption::WrapMode wrapping = edit_.wordWrapMode();
    const int undoPosition = document.availableUndoSteps();
    QTextCursor cursor(&document);
    blockClosed_ = false;
    cursor.beginEditBlock();
    try {
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
        edit_.prepareWrapping(shown, true);
        cursor.insertText(shown);
    } catch (...) {
        // Memory ran out halfway. Undoing the half-made step brings the old content back from
        // what the document still holds, which a new copy of it could not do now. The toolkit
        // may have left a block of its own open inside ours; every open block is closed first.
        for (int open = 0; !blockClosed_ && open < kMostNestedEditBlocks; ++open) {
            cursor.endEditBlock();
        }
        if (document.availableUndoSteps() != undoPosition) {
            document.undo();
            document.clearUndoRedoStacks(QTextDocument::RedoStack);
        }
        edit_.setWordWrapMode(wrapping);
        throw;
    }
    cursor.endEditBlock();
}

void FaithfulText::documentChanged(int position, int removed, int added) {
    const bool stepAdded = std::exchange(stepAdded_, false);
    // A change of formatting alone reports nothing removed or added and leaves the text as it was.
    if (writing_ || (removed == 0 && added == 0)) {
        return;
    }
    const QTextDocument& document = *edit_.document();
    if (!document.isUndoRedoEnabled()) {
        // Replaced without undo (setPlainText, clear): the document dropped its history.
        history_.clear();
    }
    const int undoPosition = document.availableUndoSteps();
    const auto known = history_.find(undoPosition);
    if (!stepAdded && undoPosition != undoPosition_ && known != history_.end()) {
        // Undo or Redo: the box holds again what it held at that step, wrapped as it was then.
        exact_ = known->second.exact;
        edit_.setDisplayBreaks(known->second.displayBreaks);
        edit_.setWordWrapMode(known->second.wrapping);
        undoPosition_ = undoPosition;
        return;
    }
    // An edit: from now on the document's own text counts. Whatever replaced the whole content
    // brought its own breaks.
    exact_.reset();
    if (position == 0 && added >= document.characterCount() - 1) {
        edit_.setDisplayBreaks(edit_.incomingDisplayBreaks());
    }
    undoPosition_ = undoPosition;
    remember();
}

// Called on arriving at a step by an edit: the steps that Redo could have reached are gone.
void FaithfulText::remember() {
    history_.erase(history_.upper_bound(undoPosition_), history_.end());
    try {
        history_[undoPosition_] = State{exact_, edit_.hasDisplayBreaks(), edit_.wordWrapMode()};
    } catch (const std::bad_alloc&) {
        // Without room for the description, Undo and Redo give back the document's own text.
        history_.clear();
    }
}

}  // namespace veilscript
