#include "app/faithful_text.h"

#include <QAbstractUndoItem>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <new>
#include <utility>

#include "codec/display_limits.h"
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
constexpr std::size_t kLongestSingleParagraphCode = display::kLongestSingleParagraphCode;
constexpr int kVisualLinesPerParagraph = display::kVisualLinesPerParagraph;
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

// One run of symbols without blanks or breaks: what a command writes as a code. A blank is what
// decoding passes over, as the page has it too; the document's own line and paragraph separators
// are breaks, which the window reads as CR LF.
template <typename Text>
bool IsLongCode(Text text) {
    if (static_cast<std::size_t>(text.size()) <= kLongestSingleParagraphCode) {
        return false;
    }
    return std::none_of(text.begin(), text.end(), [](auto character) {
        const char16_t unit = UnitOf(character);
        return IsCodeWhitespace(unit) || unit < 0x20 || unit == QChar::LineSeparator ||
               unit == QChar::ParagraphSeparator;
    });
}

// Longer runs without a break opportunity switch the box to wrapping anywhere.
constexpr qsizetype kLongestWordWrappedRun = display::kLongestWordWrappedRun;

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

// The directional controls (the right-to-left and Arabic letter marks, embeddings, overrides
// and isolates) reorder what follows them: a code of signs, which has no direction of its own,
// would show its symbols in another order than the one it decodes in. So the document holds each
// as a left-to-right mark, as invisible as they are and harmless to the order, with the control
// it stands for in its format; reading the box, copying and Undo give back the control itself.
constexpr char16_t kShownMark = 0x200E;
constexpr int kStandsFor = QTextFormat::UserProperty + 0x5E1;

bool TurnsText(QChar character) {
    const char16_t unit = character.unicode();
    return unit == 0x061C || unit == 0x200F || (unit >= 0x202A && unit <= 0x202E) ||
           (unit >= 0x2066 && unit <= 0x2069);
}

// Text in at the cursor as the box shows it. What goes in beside a shown mark never takes over
// the mark's format, or a left-to-right mark of the text's own would read as a control.
void InsertShown(QTextCursor& cursor, const QString& text) {
    QTextCharFormat plain = cursor.charFormat();
    plain.clearProperty(kStandsFor);
    qsizetype done = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (!TurnsText(text[at])) {
            continue;
        }
        if (at > done) {
            cursor.insertText(text.mid(done, at - done), plain);
        }
        QTextCharFormat mark = plain;
        mark.setProperty(kStandsFor, static_cast<int>(text[at].unicode()));
        cursor.insertText(QString(QChar(kShownMark)), mark);
        done = at + 1;
    }
    if (done == 0) {
        cursor.insertText(text, plain);
    } else if (done < text.size()) {
        cursor.insertText(text.mid(done), plain);
    }
}

// A paragraph's text with the controls its shown marks stand for.
QString ShownBack(const QTextBlock& block) {
    QString text = block.text();
    if (!text.contains(QChar(kShownMark))) {
        return text;
    }
    for (QTextBlock::iterator piece = block.begin(); !piece.atEnd(); ++piece) {
        const QTextFragment fragment = piece.fragment();
        const QVariant control = fragment.charFormat().property(kStandsFor);
        if (!control.isValid()) {
            continue;
        }
        const int from = fragment.position() - block.position();
        for (int at = from; at < from + fragment.length() && at < text.size(); ++at) {
            if (text[at] == QChar(kShownMark)) {
                text[at] = QChar(static_cast<char16_t>(control.toInt()));
            }
        }
    }
    return text;
}

// The same for text taken from the document at a position.
QString ShownBack(const QTextDocument& document, int start, QString text) {
    for (qsizetype at = text.indexOf(QChar(kShownMark)); at >= 0;
         at = text.indexOf(QChar(kShownMark), at + 1)) {
        QTextCursor after(const_cast<QTextDocument*>(&document));
        after.setPosition(start + static_cast<int>(at) + 1);
        const QVariant control = after.charFormat().property(kStandsFor);
        if (control.isValid()) {
            text[at] = QChar(static_cast<char16_t>(control.toInt()));
        }
    }
    return text;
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
        InsertShown(cursor, PieceOf(text.substr(start, end - start)));
        start = end;
    }
}

// A break between two pieces of a code, marked as one for display only.
void InsertDisplayBreak(QTextCursor& cursor) {
    cursor.insertBlock();
    TextBoxEdit::setEndsInDisplayBreak(cursor.block().previous(), true);
}

// Splitting a paragraph leaves its mark on the first part, while the break it stands for now
// ends the last; so the paragraph the cursor is in keeps no mark while text goes in, and the
// paragraph the cursor ends in gets it back.
template <typename Insert>
void InsertBeforeTheBreakAfter(QTextCursor& cursor, Insert insert) {
    const bool displayAfter = TextBoxEdit::endsInDisplayBreak(cursor.block());
    TextBoxEdit::setEndsInDisplayBreak(cursor.block(), false);
    insert();
    TextBoxEdit::setEndsInDisplayBreak(cursor.block(), displayAfter);
}

// A code in paragraphs of the given number of symbols.
template <typename Text>
void InsertCode(QTextCursor& cursor, Text code, std::size_t paragraph) {
    for (std::size_t start = 0; start < code.size(); start += paragraph) {
        if (start != 0) {
            InsertDisplayBreak(cursor);
        }
        InsertShown(cursor, PieceOf(code.substr(start, paragraph)));
    }
}

// Calls use for each line of a text that is a long code, with where the line begins; the
// line breaks are the document's: CR LF, a lone CR or a lone LF.
template <typename Text, typename Use>
void ForEachLongCodeLine(Text text, Use use) {
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') {
            ++end;
        }
        if (IsLongCode(text.substr(start, end - start))) {
            use(start, text.substr(start, end - start));
        }
        start = end + 1;
    }
}

template <typename Text>
bool HasLongCodeLine(Text text) {
    bool found = false;
    ForEachLongCodeLine(text, [&found](std::size_t, Text) { found = true; });
    return found;
}

// A text with its lines of long code in pieces, and its own line breaks as content.
template <typename Text>
void InsertShowingCodesInPieces(QTextCursor& cursor, Text text, std::size_t paragraph) {
    std::size_t done = 0;
    ForEachLongCodeLine(text, [&](std::size_t start, Text code) {
        InsertLines(cursor, text.substr(done, start - done));
        InsertCode(cursor, code, paragraph);
        done = start + code.size();
    });
    InsertLines(cursor, text.substr(done));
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
            InsertDisplayBreak(cursor);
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
    // A paragraph takes its direction from its first letter, and a code of signs has none of its
    // own: a right-to-left mark in it, which the codec ignores, would turn the whole line round.
    // The window's languages run left to right, and so do its paragraphs.
    {
        QTextOption option = document()->defaultTextOption();
        option.setTextDirection(Qt::LeftToRight);
        document()->setDefaultTextOption(option);
    }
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

namespace {

// The user state of a paragraph whose break after it is there for display only.
constexpr int kEndsInDisplayBreak = 1;

// Set on a document when one of its paragraphs gets that mark, cleared when a look finds none.
// Only this file marks paragraphs, so a text that holds no code in pieces is not walked paragraph
// by paragraph on every key press: in a text of 200,000 lines that walk costs more than the key.
constexpr char kMayHoldMarks[] = "veilscriptMayHoldDisplayBreaks";

bool MayHoldMarks(const QTextDocument& document) { return document.property(kMayHoldMarks).toBool(); }

}  // namespace

bool TextBoxEdit::endsInDisplayBreak(const QTextBlock& block) {
    return block.userState() == kEndsInDisplayBreak;
}

void TextBoxEdit::setEndsInDisplayBreak(QTextBlock block, bool on) {
    if (on && !MayHoldMarks(*block.document())) {
        // The block hands out its document as const, though marking the block changes it anyway.
        const_cast<QTextDocument*>(block.document())->setProperty(kMayHoldMarks, true);
    }
    // The toolkit's own paragraphs start at -1, which reads as a break of the text.
    block.setUserState(on ? kEndsInDisplayBreak : -1);
}

// The last paragraph's mark stands for no break, but it counts as a mark held.
bool TextBoxEdit::hasDisplayBreaks() const {
    QTextDocument& text = *document();
    if (!MayHoldMarks(text)) {
        return false;
    }
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        if (endsInDisplayBreak(block)) {
            return block.next().isValid();
        }
    }
    text.setProperty(kMayHoldMarks, false);
    return false;
}

// The selected text with the breaks the user made, ended as the desktop ends lines, and without
// the pieces' breaks.
namespace {

// A copy gives the characters as they stand, and only the lines end as the desktop's do, in LF.
// The toolkit's plain text turns each no-break space into a blank as well, after which the text
// no longer encodes to the code it came from.
QString WithDesktopLineBreaks(QString text) {
    for (QChar& character : text) {
        if (character == QChar::ParagraphSeparator || character == QChar::LineSeparator) {
            character = QLatin1Char('\n');
        }
    }
    return text;
}

}  // namespace

QString TextBoxEdit::selectionWithoutDisplayBreaks() const {
    const QTextCursor cursor = textCursor();
    const int start = cursor.selectionStart();
    const QString selected = ShownBack(*document(), start, cursor.selectedText());
    QString text;
    text.reserve(selected.size());
    qsizetype done = 0;
    for (QTextBlock block = document()->findBlock(start); block.isValid() && block.next().isValid();
         block = block.next()) {
        const qsizetype separator = block.position() + block.length() - 1 - start;
        if (separator >= selected.size()) {
            break;
        }
        text += QStringView(selected).mid(done, separator - done);
        if (!endsInDisplayBreak(block)) {
            text += QLatin1Char('\n');
        }
        done = separator + 1;
    }
    text += QStringView(selected).mid(done);
    return WithDesktopLineBreaks(std::move(text));
}

QMimeData* TextBoxEdit::createMimeDataFromSelection() const {
    const bool everything = content_ != nullptr && selectsEverything();
    QString text;
    if (everything) {
        text = content_->exactText();
    }
    if (text.isNull()) {
        if (!hasDisplayBreaks()) {
            // The toolkit's own copy offers HTML, Markdown and an office document as well, each
            // made from the selection when a program asks; for a text of megabytes that kept the
            // window busy for seconds. The box holds plain text: its characters are all there is
            // to offer.
            const QTextCursor cursor = textCursor();
            text =
                WithDesktopLineBreaks(ShownBack(*document(), cursor.selectionStart(), cursor.selectedText()));
        } else {
            // The whole text is copied as the box reads it; a part, as the desktop copies lines.
            text = everything ? QString::fromStdU16String(content_->read()) : selectionWithoutDisplayBreaks();
        }
    }
    auto* data = new QMimeData;
    data->setText(text);
    return data;
}

void TextBoxEdit::insertAsPasted(const QString& text) {
    QMimeData data;
    data.setText(text);
    insertFromMimeData(&data);
}

void TextBoxEdit::insertFromMimeData(const QMimeData* source) {
    // Plain text is all the box takes, so a clipboard without it (empty, or an image) gives
    // nothing to insert; the toolkit's own paste would crash on such a clipboard.
    if (source == nullptr || !source->hasText()) {
        return;
    }
    const QString text = source->text();
    if (pasteLongCodes(text)) {
        return;
    }
    prepareWrapping(text, false);
    // Inserted directly: the toolkit's own paste would first copy the text into a fragment. The
    // breaks are marked here, where it is known which paragraph the text goes into: a text
    // dropped by the mouse is reported together with the place it was taken from.
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    const bool changes = cursor.hasSelection() || !text.isEmpty();
    cursor.removeSelectedText();
    InsertBeforeTheBreakAfter(cursor, [&] { InsertShown(cursor, text); });
    if (changes) {
        noteBreaksMarked();
    }
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

namespace {

// A left-to-right mark typed beside a shown one would take over its format, and read as the
// control that one stands for; so it goes in as a paste does too.
bool HasControls(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar character) {
        return TurnsText(character) || character == QChar(kShownMark);
    });
}

}  // namespace

void TextBoxEdit::keyPressEvent(QKeyEvent* event) {
    if (!isReadOnly() && HasControls(event->text())) {
        insertAsPasted(event->text());
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TextBoxEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (!isReadOnly() && event->preeditString().isEmpty() && event->replacementLength() == 0 &&
        HasControls(event->commitString())) {
        insertAsPasted(event->commitString());
        event->accept();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

// A text with lines of long code, pasted anywhere, shows them as a command would show a code;
// its own line breaks are content, as those of any paste are.
bool TextBoxEdit::pasteLongCodes(const QString& text) {
    if (!HasLongCodeLine(View(text))) {
        return false;
    }
    const std::size_t paragraph = symbolsPerParagraph();
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    setWordWrapMode(QTextOption::WrapAnywhere);
    InsertBeforeTheBreakAfter(cursor, [&] { InsertShowingCodesInPieces(cursor, View(text), paragraph); });
    noteBreaksMarked();
    cursor.endEditBlock();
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
    std::u16string text;
    text.reserve(static_cast<std::size_t>(document.characterCount() + document.blockCount()));
    bool displayBreakBefore = true;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!displayBreakBefore) {
            text += u"\r\n";
        }
        AppendWindowText(ShownBack(block), text);
        displayBreakBefore = TextBoxEdit::endsInDisplayBreak(block);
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
    std::string text;
    text.reserve(static_cast<std::size_t>(document.characterCount() + document.blockCount()));
    bool displayBreakBefore = true;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!displayBreakBefore) {
            text += "\r\n";
        }
        displayBreakBefore = TextBoxEdit::endsInDisplayBreak(block);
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
    return State{exact_, edit_.hasDisplayBreaks(), edit_.wordWrapMode(), nullptr};
}

// How the box shows a whole text: a long code in pieces, long runs wrapped anywhere, and the
// text itself kept beside the document when the document would not give it back exactly.
FaithfulText::State FaithfulText::stateOf(const Exact& text) const {
    State state;
    const bool keep = Visit(text.latin1, text.wide, [&state](auto view) {
        state.displayBreaks = HasLongCodeLine(view);
        state.wrapping = state.displayBreaks || HasLongRun(view) ? QTextOption::WrapAnywhere
                                                                 : QTextOption::WrapAtWordBoundaryOrAnywhere;
        return !DocumentKeepsExactly(view);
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
        state.displayBreaks ? InsertShowingCodesInPieces(cursor, view, paragraph) : InsertLines(cursor, view);
        return true;
    });
}

void FaithfulText::applyState(const State& state) {
    exact_ = state.exact;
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
        // What is left is one empty paragraph, with the mark of the last one taken out.
        TextBoxEdit::setEndsInDisplayBreak(cursor.block(), false);
        edit_.setWordWrapMode(hiddenState.wrapping);
        insertWhole(cursor, hidden, hiddenState);
        edit_.noteBreaksMarked();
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
    const bool breaksMarked = edit_.takeBreaksMarked();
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
        edit_.setWordWrapMode(known->second.wrapping);
        if (!breaksMarked && known->second.marks != nullptr) {
            applyMarks(*known->second.marks);
        }
        undoPosition_ = undoPosition;
        return;
    }
    // An edit: from now on the document's own text counts, with the breaks the edit brought in.
    exact_ = {};
    if (!breaksMarked) {
        markTypedBreaks(position, added);
    }
    undoPosition_ = undoPosition;
    remember();
}

// The breaks an edit typed or pasted are content. The document splits a paragraph by leaving
// its mark on the first part and none on the parts after it, while the break the mark stood for
// now ends the last part; joining paragraphs keeps the mark of the last, which is right as it is.
void FaithfulText::markTypedBreaks(int position, int added) {
    const QTextDocument& document = *edit_.document();
    const QTextBlock first = document.findBlock(position);
    QTextBlock last = document.findBlock(position + added);
    if (!last.isValid()) {
        last = document.lastBlock();
    }
    if (!first.isValid() || first == last) {
        return;
    }
    // Only a split leaves the paragraphs after the first without marks; an edit reported
    // together with another further on spans paragraphs that keep theirs.
    for (QTextBlock block = first.next(); block.isValid(); block = block.next()) {
        if (TextBoxEdit::endsInDisplayBreak(block)) {
            return;
        }
        if (block == last) {
            break;
        }
    }
    TextBoxEdit::setEndsInDisplayBreak(last, TextBoxEdit::endsInDisplayBreak(first));
    TextBoxEdit::setEndsInDisplayBreak(first, false);
}

std::shared_ptr<const FaithfulText::Marks> FaithfulText::currentMarks() const {
    const QTextDocument& document = *edit_.document();
    auto marks = std::make_shared<Marks>();
    marks->blocks = document.blockCount();
    if (!MayHoldMarks(document)) {
        return marks;
    }
    int number = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next(), ++number) {
        if (TextBoxEdit::endsInDisplayBreak(block)) {
            marks->displayEnds.push_back(number);
        }
    }
    return marks;
}

// Paragraph by paragraph, each as it was at that step; a document of another shape than the one
// described was made some other way, and keeps its own marks.
void FaithfulText::applyMarks(const Marks& marks) {
    const QTextDocument& document = *edit_.document();
    if (marks.blocks != document.blockCount() || (marks.displayEnds.empty() && !MayHoldMarks(document))) {
        return;
    }
    auto next = marks.displayEnds.begin();
    int number = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next(), ++number) {
        const bool display = next != marks.displayEnds.end() && *next == number;
        if (display) {
            ++next;
        }
        TextBoxEdit::setEndsInDisplayBreak(block, display);
    }
}

// Called on arriving at a step by an edit: the steps that Redo could have reached are gone. The
// marks are shared with the step before when they are the same, as they are after most edits.
void FaithfulText::remember() {
    State state = currentState();
    try {
        state.marks = currentMarks();
        for (const int position : {undoPosition_, undoPosition_ - 1}) {
            const auto before = history_.find(position);
            if (before != history_.end() && before->second.marks != nullptr &&
                *before->second.marks == *state.marks) {
                state.marks = before->second.marks;
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        // Without room for the marks, Undo and Redo leave the document's own.
        state.marks = nullptr;
    }
    remember(state);
}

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
