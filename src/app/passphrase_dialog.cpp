/*
 * Suggests a passphrase in a dialog, rates it, and hands it to a callback or the clipboard. The
 * constructor builds the widgets and ends with suggest(), so a phrase is there before the dialog
 * opens; the New button runs suggest() again. The read-only line edit is the one member that holds
 * the phrase: passphrase() reads it, suggest() replaces it and forget() wipes it.
 * AddSuggestPassphraseAction ties this to a menu entry that creates a new dialog on each trigger.
 */
#include "app/passphrase_dialog.h"

#include <QAction>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/window_services.h"
#include "cipher/cipher_method.h"
#include "codec/text_codec.h"
#include "hash/secure_zero.h"
#include "messages/interface_language.h"
#include "strength/passphrase.h"

namespace veilscript {
namespace {

// The passphrase's 8-bit text as window text; every byte is its own code point.
QString WindowTextOf(std::string_view latin1) { return QString::fromLatin1(latin1.data(), latin1.size()); }

// Writes over the characters of a text that is about to go, where Qt lets us reach them.
void WipeText(QString& text) {
    if (text.isEmpty()) return;
    QChar* characters = text.data();  // detaches: the copy is ours alone
    // size() counts UTF-16 units and the wipe wants bytes: 20 characters are 40 bytes. It has to
    // come before clear(), which gives the buffer up.
    SecureZero(characters, static_cast<std::size_t>(text.size()) * sizeof(QChar));
    text.clear();
}

}  // namespace

PassphraseDialog::PassphraseDialog(std::function<int()> methodItem, std::function<void(const QString&)> use,
                                   QWidget* parent)
    : QDialog(parent), methodItem_(std::move(methodItem)) {
    setObjectName(QStringLiteral("PassphraseDialog"));
    setWindowTitle(QText(MessageId::PassphraseTitle));

    phrase_ = new QLineEdit(this);
    phrase_->setObjectName(QStringLiteral("txtPassphrase"));
    phrase_->setReadOnly(true);
    phrase_->setAccessibleName(QText(MessageId::PassphraseName));
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(font.pointSizeF() * 1.25);
    phrase_->setFont(font);
    // Measured after setFont, so the room for 44 letters is counted in the enlarged font.
    phrase_->setMinimumWidth(phrase_->fontMetrics().horizontalAdvance(QLatin1Char('m')) * 44);

    strength_ = new QLabel(this);
    strength_->setObjectName(QStringLiteral("lblPassphraseStrength"));
    strength_->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(this);
    auto* useButton = buttons->addButton(QText(MessageId::PassphraseUseButton), QDialogButtonBox::AcceptRole);
    useButton->setObjectName(QStringLiteral("btnPassphraseUse"));
    auto* copyButton =
        buttons->addButton(QText(MessageId::PassphraseCopyButton), QDialogButtonBox::ActionRole);
    copyButton->setObjectName(QStringLiteral("btnPassphraseCopy"));
    auto* newButton = buttons->addButton(QText(MessageId::PassphraseNewButton), QDialogButtonBox::ActionRole);
    newButton->setObjectName(QStringLiteral("btnPassphraseNew"));
    auto* closeButton =
        buttons->addButton(QText(MessageId::PassphraseCloseButton), QDialogButtonBox::RejectRole);
    closeButton->setObjectName(QStringLiteral("btnPassphraseClose"));
    useButton->setDefault(true);

    // use runs before accept() because accept() emits finished, and that empties the box; the
    // other way round the callback would get an empty text.
    connect(useButton, &QPushButton::clicked, this, [this, use = std::move(use)] {
        use(passphrase());
        accept();
    });
    connect(copyButton, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(passphrase()); });
    connect(newButton, &QPushButton::clicked, this, [this] { suggest(); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    // finished follows accept() and reject() alike, so Use, Close and the Escape key end in the
    // same wipe.
    connect(this, &QDialog::finished, this, [this] { forget(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(phrase_);
    layout->addWidget(strength_);
    layout->addWidget(buttons);
    suggest();
    useButton->setFocus();
}

// Covers a dialog destroyed without having been finished. phrase_ is a child widget, which the
// base class deletes after this body, so it can still be used here.
PassphraseDialog::~PassphraseDialog() { forget(); }

QString PassphraseDialog::passphrase() const { return phrase_->text(); }

void PassphraseDialog::suggest() {
    // The item is asked for at each suggestion, so the rating follows the method chosen at that
    // moment; an item that stands for no method is rated as Aes256.
    const CipherMethod method = CipherMethodForItem(methodItem_()).value_or(CipherMethod::Aes256);
    const MessageLanguage& language = InterfaceMessages();
    const Passphrase suggested = SuggestPassphrase(kDefaultPassphraseWords, language.code);
    QString shown = WindowTextOf(suggested.Text());
    forget();
    phrase_->setText(shown);
    // Wiping detaches shown first, so the text just put into the box stays whole even if both
    // shared their characters.
    WipeText(shown);
    strength_->setText(Utf8(PassphraseStrengthText(language, suggested, method)));
}

// The box's own copy is ours alone once the box lets it go, so the wipe reaches it rather than a
// copy; a text shared with the password box (after Use) stays whole there.
void PassphraseDialog::forget() {
    QString old = phrase_->text();
    phrase_->clear();
    WipeText(old);
}

QAction* AddSuggestPassphraseAction(QMenu& fileMenu, QAction* before, QWidget& window,
                                    std::function<int()> methodItem,
                                    std::function<void(const QString&)> use) {
    auto* action = new QAction(QText(MessageId::MenuSuggestPassphrase), &fileMenu);
    action->setObjectName(QStringLiteral("mnuMainFileSuggestPassphrase"));
    fileMenu.insertAction(before, action);
    // Goes in before the same action as the entry above, which gives the order entry, separator,
    // before.
    fileMenu.insertSeparator(before);
    QObject::connect(action, &QAction::triggered, &window,
                     [&window, methodItem = std::move(methodItem), use = std::move(use)] {
                         // Both callbacks are copied, not moved, since the entry can be triggered
                         // again. open() returns at once, so the dialog lives on the heap and
                         // deletes itself when closed.
                         auto* dialog = new PassphraseDialog(methodItem, use, &window);
                         dialog->setAttribute(Qt::WA_DeleteOnClose);
                         dialog->open();
                     });
    return action;
}

}  // namespace veilscript
