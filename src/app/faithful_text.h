#pragma once

#include <QObject>
#include <QPlainTextEdit>
#include <QString>
#include <string>
#include <string_view>

class QMimeData;

namespace veilscript {

// The document keeps paragraphs, not line-break characters, so its text is mapped back to the
// window convention: every paragraph or line separator becomes CR LF.
std::u16string WindowTextFromDocument(const QString& rawDocumentText);
// The same for a box whose paragraph breaks are there for display only: they are dropped.
std::u16string WindowTextWithoutDisplayBreaks(const QString& rawDocumentText);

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

protected:
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    bool displayBreaks_ = false;
};

// Keeps a plain text edit's content exact across a write and the next read. The document turns
// lone CR and lone LF into paragraphs, so what a command wrote is kept aside and handed back for
// as long as nobody edits the document; after an edit the document's own text counts.
class FaithfulText : public QObject {
    Q_OBJECT

public:
    explicit FaithfulText(TextBoxEdit& edit);

    std::u16string read() const;
    void write(std::u16string text);
    bool holdsWrittenText() const { return written_; }

private:
    void forgetWrittenText();
    QString WithParagraphBreaks(std::u16string_view text) const;

    TextBoxEdit& edit_;
    std::u16string lastWritten_;
    bool written_ = false;
    bool writing_ = false;
};

}  // namespace veilscript
