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

// The text box. Breaking lines at word boundaries costs time quadratic in the length of a run
// without blanks, which a code of a megabyte is; such texts wrap anywhere instead, which is what
// the word-boundary rule would come to for them anyway.
class TextBoxEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TextBoxEdit(QWidget* parent = nullptr);

    // Picks the wrapping rule for a text about to come in; replaceAll when it replaces everything.
    void prepareWrapping(QStringView incoming, bool replaceAll);

protected:
    void insertFromMimeData(const QMimeData* source) override;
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

    TextBoxEdit& edit_;
    std::u16string lastWritten_;
    bool written_ = false;
    bool writing_ = false;
};

}  // namespace veilscript
