#pragma once

#include <QObject>
#include <QPlainTextEdit>
#include <QString>
#include <QTextCursor>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codec/text_codec.h"

class QInputMethodEvent;
class QKeyEvent;
class QMimeData;
class QTextBlock;

namespace veilscript {

// The document keeps paragraphs, not line-break characters, so its text is mapped back to the
// window convention: every paragraph or line separator becomes CR LF.
std::u16string WindowTextFromDocument(const QString& rawDocumentText);

class FaithfulText;

// The text box. Breaking lines at word boundaries costs time quadratic in the length of a run
// without blanks, which a code of a megabyte is; such texts wrap anywhere instead, which is what
// the word-boundary rule would come to for them anyway.
class TextBoxEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TextBoxEdit(QWidget* parent = nullptr);

    // Picks the wrapping rule for a text about to come in; replaceAll when it replaces everything.
    void prepareWrapping(QStringView incoming, bool replaceAll);

    // A long code is shown cut into paragraphs, since laying out one line of millions of symbols
    // costs seconds and a hundred bytes a symbol, while the box lays out only the paragraphs in
    // view. Those display breaks are not content: a copy leaves them out, and so does reading
    // the box, while every break the user typed or pasted is content. Each paragraph carries in
    // its user state whether the break after it is a display break.
    static bool endsInDisplayBreak(const QTextBlock& block);
    static void setEndsInDisplayBreak(QTextBlock block, bool on);
    bool hasDisplayBreaks() const;
    // Said by whatever put paragraphs in with their breaks already marked, so that the change it
    // causes is not read as breaks the user typed; taken once by the change's report.
    void noteBreaksMarked() { breaksMarked_ = true; }
    bool takeBreaksMarked() { return std::exchange(breaksMarked_, false); }

    // Where a copy of the whole text comes from when the document cannot give it back exactly.
    void setContent(const FaithfulText* content) { content_ = content; }

    // Symbols in each paragraph of a code shown in pieces: whole visual lines, so that the box
    // looks as if the one line had wrapped.
    std::size_t symbolsPerParagraph() const;

    // Puts text in at the cursor as a paste of it would, in one step of the undo history.
    void insertAsPasted(const QString& text);

protected:
    void insertFromMimeData(const QMimeData* source) override;
    // A directional control typed or composed goes in as a paste of it does, shown as a mark.
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    bool selectsEverything() const;
    int symbolsPerLine() const;
    bool pasteLongCodes(const QString& text);
    QString selectionWithoutDisplayBreaks() const;

    bool breaksMarked_ = false;
    const FaithfulText* content_ = nullptr;
};

// Keeps a plain text edit's content exact. The document turns lone CR and lone LF into
// paragraphs, and a long code is shown with breaks that are not part of it; so what the box
// holds is described beside the document: the exact text where the document cannot give it
// back, and which of its paragraph breaks are for display only. That description is kept for
// every step of the document's undo history, so that Undo and Redo give back exact texts too:
// the document's own Undo and Redo forget the marks of the paragraphs they make.
class FaithfulText : public QObject {
    Q_OBJECT

public:
    explicit FaithfulText(TextBoxEdit& edit);

    std::u16string read() const;
    // The text as 8-bit text, each character's low byte; nothing when a character lies above
    // U+00FF, the one case 8-bit text cannot carry.
    std::optional<std::string> readLatin1() const;
    // A write is one step of the undo history, which brings back the text it replaced; the
    // steps before it are dropped. When memory runs out, they throw std::bad_alloc with the box
    // as it was.
    void write(std::u16string text);
    // 8-bit text, shown as Latin-1: what the commands write. Kept as bytes, never widened whole.
    // replaced: the box's text as readLatin1 gave it, when the caller has it already.
    void write(std::string latin1, std::shared_ptr<const std::string> replaced = nullptr);
    // The code of bytes in an alphabet, as write would show EncodeToSymbols of them.
    void writeCode(std::string bytes, Alphabet alphabet, std::shared_ptr<const std::string> replaced);
    // The whole text, when the document alone would not give it back exactly; else null.
    QString exactText() const;

private:
    // A whole text outside the document, 8-bit when every character fits a byte, which is half
    // the size. As a state's exact text: null where the document gives the text back itself.
    struct Exact {
        std::shared_ptr<const std::string> latin1;
        std::shared_ptr<const std::u16string> wide;
    };
    // The numbers of the paragraphs that end in a display break, in a document of so many.
    struct Marks {
        int blocks = 0;
        std::vector<int> displayEnds;
        bool operator==(const Marks&) const = default;
    };
    struct State {
        Exact exact;
        // Whole lines of code in the text are shown in pieces when it is put in whole.
        bool displayBreaks = false;
        QTextOption::WrapMode wrapping = QTextOption::WrapAtWordBoundaryOrAnywhere;
        // The document's marks at a step of its own history; null where the text is put in whole,
        // which marks the breaks as it goes.
        std::shared_ptr<const Marks> marks;
    };

    class ReplacedStep;

    Exact currentText() const;
    State stateOf(const Exact& text) const;
    State currentState() const;
    void replace(Exact text, Exact replaced);
    // insertNew puts the new text in at the cursor, which newState then describes.
    void replace(const std::function<void(QTextCursor&)>& insertNew, const State& newState, Exact replaced);
    // Puts a whole text in at the cursor, a piece at a time, in the state's paragraphs.
    void insertWhole(QTextCursor& cursor, const Exact& text, const State& state);
    void applyState(const State& state);
    // Undo and Redo of a write: the text shown and the one kept aside change places. False when
    // memory ran out on the way.
    bool swapWith(Exact& hidden, State& hiddenState);
    // After the Undo or Redo that calls it is over, lets the document drop what it took out.
    void compactLater();
    void compact();
    void documentChanged(int position, int removed, int added);
    void markTypedBreaks(int position, int added);
    std::shared_ptr<const Marks> currentMarks() const;
    void applyMarks(const Marks& marks);
    void remember();
    void remember(const State& state);

    TextBoxEdit& edit_;
    Exact exact_;
    // What the box held at each position of the document's undo history.
    std::map<int, State> history_;
    int undoPosition_ = 0;
    bool writing_ = false;
    bool stepAdded_ = false;
    bool blockClosed_ = false;
    // The write's step in the document's history, while it is there.
    ReplacedStep* step_ = nullptr;
};

}  // namespace veilscript
