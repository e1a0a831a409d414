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

#include "codec/text_codec.h"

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
// A large text goes into the document this many characters at a time, each piece made from the
// text as it stands, so that no second copy of the whole text is ever made for the document.
constexpr std::size_t kCharactersPerPiece = 1 << 16;

// The toolkit opens at most one edit block inside the one a write opens.
constexpr int kMostNestedEditBlocks = 2;

// One code unit of the window's text, from 8-bit text or from UTF-16.
char16_t UnitOf(char byte) { return static_cast<unsigned char>(byte); }
char16_t UnitOf(char16_t unit) { return unit; }
char16_t UnitOf(QChar character) { return character.unicode(); }

// One run of symbols without blanks or breaks: what a command writes as a code.
template <typename Text>
bool IsLongCode(Text text) {
    if (static_cast<std::size_t>(text.size()) <= kLongestSingleParagraphCode) {
        return false;
    }
    return std::none_of(text.begin(), text.end(), [](auto character) {
        const char16_t unit = UnitOf(character);
        return QChar(unit).isSpace() || unit < 0x20;
    });
}

// Longer runs without a break opportunity switch the box to wrapping anywhere.
constexpr qsizetype kLongestWordWrappedRun = 1024;

template <typename Text>
bool HasLongRun(Text text) {
    qsizetype run = 0;
    for (const auto character : text) {
        run = QChar(UnitOf(character)).isSpace() ? 0 : run + 1;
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
        if (HasLongRun(QStringView(block.text()))) {
            return true;
        }
    }
    return false;
}

// The document holds text exactly as given when every CR is followed by an LF and every LF
// follows a CR: both become one paragraph break, read back as CR LF.
template <typename Text>
bool DocumentKeepsExactly(Text text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool crWithoutLf = text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n');
        const bool lfWithoutCr = text[i] == '\n' && (i == 0 || text[i - 1] != '\r');
        if (crWithoutLf || lfWithoutCr) {
            return false;
        }
    }
    return true;
}

QString PieceOf(std::string_view latin1) {
    return QString::fromLatin1(latin1.data(), static_cast<qsizetype>(latin1.size()));
}

// The document copies what it is given, so a piece of UTF-16 text needs no copy of its own.
QString PieceOf(std::u16string_view text) {
    return QString::fromRawData(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

// Lines of text, a piece at a time. A piece never ends between the CR and the LF of one line
// break: the document would read them as two.
template <typename Text>
void InsertLines(QTextCursor& cursor, Text text) {
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = std::min(text.size(), start + kCharactersPerPiece);
        if (end < text.size() && text[end - 1] == '\r' && text[end] == '\n') {
            ++end;
        }
        cursor.insertText(PieceOf(text.substr(start, end - start)));
        start = end;
    }
}

// A code in paragraphs of the given number of symbols.
template <typename Text>
void InsertCode(QTextCursor& cursor, Text code, std::size_t paragraph) {
    for (std::size_t start = 0; start < code.size(); start += paragraph) {
        if (start != 0) {
            cursor.insertBlock();
        }
        cursor.insertText(PieceOf(code.substr(start, paragraph)));
    }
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

void TextBoxEdit::prepareWrapping(std::string_view incomingLatin1, bool replaceAll) {
    if (HasLongRun(incomingLatin1)) {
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
    if (content_ != nullptr && selectsEverything()) {
        if (QString exact = content_->exactText(); !exact.isNull()) {
            auto* data = new QMimeData;
            data->setText(exact);
            return data;
        }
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
    const std::size_t paragraph = symbolsPerParagraph();
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    setWordWrapMode(QTextOption::WrapAnywhere);
    incomingDisplayBreaks_ = true;
    InsertCode(cursor, View(code), paragraph);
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

std::size_t TextBoxEdit::symbolsPerParagraph() const {
    return static_cast<std::size_t>(symbolsPerLine()) * kVisualLinesPerParagraph;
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

QString FaithfulText::exactText() const {
    if (exact_.latin1 != nullptr) {
        return QString::fromLatin1(exact_.latin1->data(), static_cast<qsizetype>(exact_.latin1->size()));
    }
    if (exact_.wide != nullptr) {
        return QString::fromStdU16String(*exact_.wide);
    }
    return {};
}

std::u16string FaithfulText::read() const {
    if (exact_.latin1 != nullptr) {
        return AnsiToWide(*exact_.latin1);
    }
    if (exact_.wide != nullptr) {
        return *exact_.wide;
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

std::optional<std::string> FaithfulText::readLatin1() const {
    if (exact_.latin1 != nullptr) {
        return *exact_.latin1;
    }
    if (exact_.wide != nullptr) {
        if (HasNonAnsiChars(*exact_.wide)) {
            return std::nullopt;
        }
        return WideToAnsi(*exact_.wide);
    }
    const QTextDocument& document = *edit_.document();
    const bool breaksAreContent = !edit_.hasDisplayBreaks();
    std::string text;
    text.reserve(static_cast<std::size_t>(document.characterCount() + document.blockCount()));
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (breaksAreContent && block != document.begin()) {
            text += "\r\n";
        }
        for (const QChar character : block.text()) {
            const char16_t unit = character.unicode();
            if (unit == QChar::ParagraphSeparator || unit == QChar::LineSeparator) {
                text += "\r\n";
            } else if (unit > 0xFF) {
                return std::nullopt;
            } else {
                text += static_cast<char>(unit);
            }
        }
    }
    return text;
}

void FaithfulText::write(std::u16string text) {
    if (!HasNonAnsiChars(text)) {
        std::string latin1 = WideToAnsi(text);
        std::u16string().swap(text);
        write(std::move(latin1));
        return;
    }
    const bool cut = IsLongCode(std::u16string_view(text));
    Exact kept;
    if (!cut && !DocumentKeepsExactly(std::u16string_view(text))) {
        kept.wide = std::make_shared<const std::u16string>(std::move(text));
    }
    const std::u16string_view source = kept.wide != nullptr ? *kept.wide : text;
    show(source, cut, std::move(kept));
}

void FaithfulText::write(std::string text) {
    const bool cut = IsLongCode(std::string_view(text));
    // Everything the new text needs beside the document is made before the document is touched,
    // so that a lack of memory stops the write while the box is as it was.
    Exact kept;
    if (!cut && !DocumentKeepsExactly(std::string_view(text))) {
        kept.latin1 = std::make_shared<const std::string>(std::move(text));
    }
    const std::string_view source = kept.latin1 != nullptr ? *kept.latin1 : text;
    show(source, cut, std::move(kept));
}

template <typename Text>
void FaithfulText::show(Text source, bool cut, Exact kept) {
    const bool wrapAnywhere = cut || HasLongRun(source);
    const std::size_t paragraph = edit_.symbolsPerParagraph();
    {
        // The document reports its own rewrite; that change must not count as an edit, and the
        // flag must drop again even when the rewrite fails halfway.
        const QScopedValueRollback rewriting(writing_, true);
        replaceDocument(
            [&](QTextCursor& cursor) { cut ? InsertCode(cursor, source, paragraph) : InsertLines(cursor, source); },
            wrapAnywhere);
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
void FaithfulText::replaceDocument(const std::function<void(QTextCursor&)>& insert, bool wrapAnywhere) {
    QTextDocument& document = *edit_.document();
    const QTextOption::WrapMode wrapping = edit_.wordWrapMode();
    const int undoPosition = document.availableUndoSteps();
    QTextCursor cursor(&document);
    blockClosed_ = false;
    cursor.beginEditBlock();
    try {
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
        edit_.setWordWrapMode(wrapAnywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
        insert(cursor);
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
    exact_ = {};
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
