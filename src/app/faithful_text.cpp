#include "app/faithful_text.h"

#include <QAbstractUndoItem>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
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

// A code copied from a mail or a chat nearly always brings a line break along at its end. The
// line breaks that end a text, counted as the document counts them (CR LF, a lone CR or a lone
// LF is one paragraph break each), and where they begin.
struct TrailingBreaks {
    std::size_t start = 0;
    std::size_t count = 0;
};

TrailingBreaks TrailingBreaksOf(std::u16string_view text) {
    TrailingBreaks breaks{text.size(), 0};
    while (breaks.start > 0 && (text[breaks.start - 1] == u'\r' || text[breaks.start - 1] == u'\n')) {
        --breaks.start;
    }
    for (std::size_t i = breaks.start; i < text.size(); ++i) {
        const bool secondOfPair = text[i] == u'\n' && i > breaks.start && text[i - 1] == u'\r';
        if (!secondOfPair) {
            ++breaks.count;
        }
    }
    return breaks;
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
    return QString::fromRawData(reinterpret_cast<const QChar*>(text.data()),
                                static_cast<qsizetype>(text.size()));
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

// The code of bytes, likewise, each paragraph encoded as it goes in: the whole code, twice the
// size of the bytes, is never made.
void InsertCodeOf(QTextCursor& cursor, std::string_view bytes, Alphabet alphabet, std::size_t paragraph) {
    const std::size_t symbols = 2 * bytes.size();
    for (std::size_t start = 0; start < symbols; start += paragraph) {
        const std::size_t end = std::min(symbols, start + paragraph);
        const std::size_t firstByte = start / 2;
        const std::string code =
            EncodeToSymbols(bytes.substr(firstByte, (end + 1) / 2 - firstByte), alphabet);
        if (start != 0) {
            cursor.insertBlock();
        }
        cursor.insertText(PieceOf(std::string_view(code).substr(start % 2, end - start)));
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
    // Plain text is all the box takes, so a clipboard without it (empty, or an image) gives
    // nothing to insert; the toolkit's own paste would crash on such a clipboard.
    if (source == nullptr || !source->hasText()) {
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
// Line breaks after the code are not shown: the box reads them from the text kept whole.
bool TextBoxEdit::pasteLongCode(const QString& text) {
    const TrailingBreaks breaks = TrailingBreaksOf(View(text));
    const std::u16string_view code = View(text).substr(0, breaks.start);
    if (!IsLongCode(code) || !selectsEverything()) {
        return false;
    }
    const std::size_t paragraph = symbolsPerParagraph();
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    setWordWrapMode(QTextOption::WrapAnywhere);
    incomingDisplayBreaks_ = true;
    incomingTrailingBreaks_ = breaks.count;
    InsertCode(cursor, code, paragraph);
    cursor.endEditBlock();
    incomingDisplayBreaks_ = false;
    incomingTrailingBreaks_ = 0;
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

// One step of the document's undo history: the text a write replaced, kept aside as a whole text
// rather than as the document's own pieces and paragraphs, which cost many times its size.
class FaithfulText::ReplacedStep : public QAbstractUndoItem {
public:
    ReplacedStep(FaithfulText& owner, Exact text, State state)
        : owner_(owner), text_(std::move(text)), state_(std::move(state)) {}
    ReplacedStep(const ReplacedStep&) = delete;
    ReplacedStep& operator=(const ReplacedStep&) = delete;
    ~ReplacedStep() override {
        if (owner_.step_ == this) {
            owner_.step_ = nullptr;
        }
    }

    void undo() override { swap(); }
    void redo() override { swap(); }
    const Exact& text() const { return text_; }
    const State& state() const { return state_; }
    // The next Undo or Redo only moves the history's position: the box already shows its text.
    void passOnce() { pass_ = true; }

private:
    void swap() {
        if (std::exchange(pass_, false)) {
            return;
        }
        if (owner_.swapWith(text_, state_)) {
            owner_.compactLater();
        }
    }

    FaithfulText& owner_;
    Exact text_;
    State state_;
    bool pass_ = false;
};

namespace {

// Calls use with the text as a view of its own kind of characters.
template <typename Use>
auto Visit(const std::shared_ptr<const std::string>& latin1,
           const std::shared_ptr<const std::u16string>& wide, Use use) {
    return latin1 != nullptr ? use(std::string_view(*latin1)) : use(std::u16string_view(*wide));
}

}  // namespace

void FaithfulText::write(std::u16string text) {
    Exact whole;
    if (HasNonAnsiChars(text)) {
        whole.wide = std::make_shared<const std::u16string>(std::move(text));
    } else {
        whole.latin1 = std::make_shared<const std::string>(WideToAnsi(text));
        std::u16string().swap(text);
    }
    replace(std::move(whole), currentText());
}

void FaithfulText::write(std::string text, std::shared_ptr<const std::string> replaced) {
    Exact old;
    if (replaced != nullptr) {
        old.latin1 = std::move(replaced);
    } else {
        old = currentText();
    }
    Exact whole;
    whole.latin1 = std::make_shared<const std::string>(std::move(text));
    replace(std::move(whole), std::move(old));
}

FaithfulText::Exact FaithfulText::currentText() const {
    Exact text;
    if (std::optional<std::string> latin1 = readLatin1()) {
        text.latin1 = std::make_shared<const std::string>(std::move(*latin1));
    } else {
        text.wide = std::make_shared<const std::u16string>(read());
    }
    return text;
}

FaithfulText::State FaithfulText::currentState() const {
    return State{exact_, edit_.hasDisplayBreaks(), edit_.wordWrapMode()};
}

// How the box shows a whole text: a long code in pieces, long runs wrapped anywhere, and the
// text itself kept beside the document when the document would not give it back exactly.
FaithfulText::State FaithfulText::stateOf(const Exact& text) const {
    State state;
    const bool keep = Visit(text.latin1, text.wide, [&state](auto view) {
        state.displayBreaks = IsLongCode(view);
        state.wrapping = state.displayBreaks || HasLongRun(view) ? QTextOption::WrapAnywhere
                                                                 : QTextOption::WrapAtWordBoundaryOrAnywhere;
        return !state.displayBreaks && !DocumentKeepsExactly(view);
    });
    if (keep) {
        state.exact = text;
    }
    return state;
}

// The document is emptied past its history, which frees its pieces, paragraphs and steps, and
// filled without recording steps; one step of our own then brings back the replaced text. Undo
// through the document's own steps would keep the replaced text's pieces and paragraphs and
// record a step for each paragraph taken out: for lines of text, several times the text's size.
void FaithfulText::replace(Exact text, Exact replaced) {
    const State newState = stateOf(text);
    replace([this, &text, &newState](QTextCursor& cursor) { insertWhole(cursor, text, newState); }, newState,
            std::move(replaced));
}

void FaithfulText::writeCode(std::string bytes, Alphabet alphabet,
                             std::shared_ptr<const std::string> replaced) {
    const std::size_t symbols = 2 * bytes.size();
    if (symbols <= kLongestSingleParagraphCode) {
        write(EncodeToSymbols(bytes, alphabet), std::move(replaced));
        return;
    }
    // Whatever its alphabet, a long code is one run of symbols shown in pieces, which the
    // document gives back exactly.
    State state;
    state.displayBreaks = true;
    state.wrapping = QTextOption::WrapAnywhere;
    const std::size_t paragraph = edit_.symbolsPerParagraph();
    replace([&](QTextCursor& cursor) { InsertCodeOf(cursor, bytes, alphabet, paragraph); }, state,
            Exact{std::move(replaced), nullptr});
}

void FaithfulText::replace(const std::function<void(QTextCursor&)>& insertNew, const State& newState,
                           Exact replaced) {
    const State oldState = currentState();
    auto step = std::make_unique<ReplacedStep>(*this, std::move(replaced), oldState);
    QTextDocument& document = *edit_.document();
    {
        // The document reports its own rewrite; that change must not count as an edit, and the
        // flag must drop again even when the rewrite fails halfway.
        const QScopedValueRollback rewriting(writing_, true);
        document.setUndoRedoEnabled(false);
        history_.clear();
        const auto fill = [this, &document](const std::function<void(QTextCursor&)>& insert,
                                            const State& state) {
            edit_.clear();
            QTextCursor cursor(&document);
            blockClosed_ = false;
            cursor.beginEditBlock();
            try {
                // The wrapping rule changes while the box is empty: a change of rule lays out
                // again what the box holds, and a code of a megabyte laid out at word boundaries
                // would take minutes.
                edit_.setWordWrapMode(state.wrapping);
                insert(cursor);
            } catch (...) {
                // The toolkit may have left a block of its own open inside ours.
                for (int open = 0; !blockClosed_ && open < kMostNestedEditBlocks; ++open) {
                    cursor.endEditBlock();
                }
                throw;
            }
            cursor.endEditBlock();
            applyState(state);
        };
        try {
            fill(insertNew, newState);
        } catch (...) {
            // Memory ran out halfway. With the half-made text gone there is room again for the
            // old one, which was kept whole for Undo.
            const std::unique_ptr<ReplacedStep> failed = std::move(step);
            try {
                fill([&](QTextCursor& cursor) { insertWhole(cursor, failed->text(), oldState); }, oldState);
            } catch (...) {
                // Not even that: the box shows what it could take, and stays usable.
            }
            document.setUndoRedoEnabled(true);
            undoPosition_ = document.availableUndoSteps();
            remember();
            throw;
        }
        document.setUndoRedoEnabled(true);
        undoPosition_ = document.availableUndoSteps();
        remember(oldState);
        step_ = step.get();
        document.appendUndoItem(step.release());
        edit_.moveCursor(QTextCursor::Start);
    }
    stepAdded_ = false;
    undoPosition_ = document.availableUndoSteps();
    remember();
}

void FaithfulText::insertWhole(QTextCursor& cursor, const Exact& text, const State& state) {
    const std::size_t paragraph = edit_.symbolsPerParagraph();
    Visit(text.latin1, text.wide, [&](auto view) {
        state.displayBreaks ? InsertCode(cursor, view, paragraph) : InsertLines(cursor, view);
        return true;
    });
}

void FaithfulText::applyState(const State& state) {
    exact_ = state.exact;
    edit_.setDisplayBreaks(state.displayBreaks);
    edit_.setWordWrapMode(state.wrapping);
}

// Runs inside the document's own Undo or Redo, which records no steps meanwhile.
bool FaithfulText::swapWith(Exact& hidden, State& hiddenState) {
    QTextCursor cursor(edit_.document());
    bool open = false;
    try {
        Exact shown = currentText();
        State shownState = currentState();
        cursor.beginEditBlock();
        open = true;
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
        edit_.setWordWrapMode(hiddenState.wrapping);
        insertWhole(cursor, hidden, hiddenState);
        open = false;
        cursor.endEditBlock();
        applyState(hiddenState);
        hidden = std::move(shown);
        hiddenState = std::move(shownState);
        return true;
    } catch (const std::bad_alloc&) {
        // The toolkit's Undo cannot stop halfway; the box keeps what could be put in.
        if (open) {
            cursor.endEditBlock();
        }
        return false;
    }
}

// Inside its Undo and Redo the document records no steps, and it keeps whatever they take out,
// so every swap would add the size of the text brought back. Once the Undo or Redo is over, a
// history that holds nothing but the write's step is rebuilt around the same step, which lets the
// document drop what no step refers to.
void FaithfulText::compactLater() {
    QTimer::singleShot(0, this, [this] { compact(); });
}

void FaithfulText::compact() {
    QTextDocument& document = *edit_.document();
    // The document counts only its own steps on the Redo side; undo positions count ours too.
    const int undoSteps = document.availableUndoSteps();
    if (step_ == nullptr || document.availableRedoSteps() != 0 || undoSteps > 1) {
        return;
    }
    const bool undone = undoSteps == 0;
    auto step = std::make_unique<ReplacedStep>(*this, step_->text(), step_->state());
    const QScopedValueRollback rewriting(writing_, true);
    document.setUndoRedoEnabled(false);
    document.setUndoRedoEnabled(true);
    step_ = step.get();
    document.appendUndoItem(step.release());
    if (undone) {
        step_->passOnce();
        document.undo();
    }
    stepAdded_ = false;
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
        if (edit_.incomingTrailingBreaks() > 0) {
            exact_ = withBreaksAfter(edit_.incomingTrailingBreaks());
        }
    }
    undoPosition_ = undoPosition;
    remember();
}

// The document's text followed by line breaks it does not show, read as CR LF like any other.
FaithfulText::Exact FaithfulText::withBreaksAfter(std::size_t count) const {
    Exact text;
    if (std::optional<std::string> latin1 = readLatin1()) {
        for (std::size_t i = 0; i < count; ++i) {
            *latin1 += "\r\n";
        }
        text.latin1 = std::make_shared<const std::string>(std::move(*latin1));
    } else {
        std::u16string wide = read();
        for (std::size_t i = 0; i < count; ++i) {
            wide += u"\r\n";
        }
        text.wide = std::make_shared<const std::u16string>(std::move(wide));
    }
    return text;
}

// Called on arriving at a step by an edit: the steps that Redo could have reached are gone.
void FaithfulText::remember() { remember(currentState()); }

void FaithfulText::remember(const State& state) {
    history_.erase(history_.upper_bound(undoPosition_), history_.end());
    try {
        history_[undoPosition_] = state;
    } catch (const std::bad_alloc&) {
        // Without room for the description, Undo and Redo give back the document's own text.
        history_.clear();
    }
}

}  // namespace veilscript
