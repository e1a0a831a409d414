#pragma once

#include <QObject>
#include <QString>
#include <string>
#include <string_view>

class QPlainTextEdit;

namespace veilscript {

// The document keeps paragraphs, not line-break characters, so its text is mapped back to the
// window convention: every paragraph or line separator becomes CR LF.
std::u16string WindowTextFromDocument(const QString& rawDocumentText);

// Keeps a plain text edit's content exact across a write and the next read. The document turns
// lone CR and lone LF into paragraphs, so what a command wrote is kept aside and handed back for
// as long as nobody edits the document; after an edit the document's own text counts.
class FaithfulText : public QObject {
    Q_OBJECT

public:
    explicit FaithfulText(QPlainTextEdit& edit);

    std::u16string read() const;
    void write(std::u16string text);
    bool holdsWrittenText() const { return written_; }

private:
    void forgetWrittenText();

    QPlainTextEdit& edit_;
    std::u16string lastWritten_;
    bool written_ = false;
    bool writing_ = false;
};

}  // namespace veilscript
