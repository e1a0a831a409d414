#pragma once

#include <QObject>
#include <QPlainTextEdit>
#include <QString>
#include <map>
#include <memory>
#include <string>
#include <string_view>

class QMimeData;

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
    // view. Those breaks are not content: a copy leaves them out, and so does reading the box.
    bool hasDisplayBreaks() const { return displayBreaks_; }
    void setDisplayBreaks(bool on) { displayBreaks_ = on; }
    // True while a paste puts a long code in place of everything, shown with such breaks.
    bool incomingDisplayBreaks() const { return incomingDisplayBreaks_; }

    // Where a copy of the whole text comes from when the document cannot give it back exactly.
    void setContent(const FaithfulText* content) { content_ = content; }

    // Paragraphs of whole visual lines, so that the box looks as if the one line had wrapped.
    QString withDisplayBreaks(std::u16string_view code) const;

protected:
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    bool selectsEverything() const;
    int symbolsPerLine() const;
    bool pasteLongCode(const QString& code);

    bool displayBreaks_ = false;
    bool incomingDisplayBreaks_ = false;
    const FaithfulText* content_ = nullptr;
};

// Keeps a plain text edit's content exact. The document turns lone CR and lone LF into
// paragraphs, and a long code is shown with breaks that are not part of it; so what the box
// holds is described beside the document: the exact text where the document cannot give it
// back, and whether its paragraph breaks are for display only. That description is kept for
// every step of the document's undo history, so that Undo and Redo give back exact texts too.
class FaithfulText : public QObject {
    Q_OBJECT

public:
    explicit FaithfulText(TextBoxEdit& edit);

    std::u16string read() const;
    // When memory runs out, it throws std::bad_alloc with the box as it was, as far as the
    // document can give its old content back.
    void write(std::u16string text);
    // The whole text, when the document alone would not give it back exactly; else null.
    const std::u16string* exactText() const { return exact_.get(); }

private:
    struct State {
        std::shared_ptr<const std::u16string> exact;
        bool displayBreaks = false;
        QTextOption::WrapMode wrapping = QTextOption::WrapAtWordBoundaryOrAnywhere;
    };

    void replaceDocument(const QString& shown);
    void documentChanged(int position, int removed, int added);
    void remember();

    TextBoxEdit& edit_;
    std::shared_ptr<const std::u16string> exact_;
    // What the box held at each position of the document's undo history.
    std::map<int, State> history_;
    int undoPosition_ = 0;
    bool writing_ = false;
    bool stepAdded_ = false;
    bool blockClosed_ = false;
};

}  // namespace veilscript
