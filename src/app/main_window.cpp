#include "app/main_window.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QAction>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyleHints>
#include <QStyledItemDelegate>
#include <algorithm>
#include <exception>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "app/application_start.h"
#include "app/faithful_text.h"
#include "app/form_drawing.h"
#include "app/passphrase_dialog.h"
#include "app/password_box.h"
#include "app/qr_code_dialog.h"
#include "app/qr_code_reading.h"
#include "app/window_services.h"
#include "cipher/cipher_method.h"
#include "codec/alphabet_choices.h"
#include "codec/latin1_composition.h"
#include "codec/text_codec.h"
#include "codec/text_place.h"
#include "hash/secure_zero.h"
#include "keys/password_limit.h"
#include "messages/interface_language.h"
#include "messages/refusal_messages.h"
#include "settings/settings_file.h"
#include "settings/settings_keys.h"

namespace veilscript {

namespace {

constexpr int kEtchOffset = 40;
constexpr int kEtchLeft = 24;
constexpr int kEtchRight = 240;

// The lists' texts as the core's tables hold them.
QString ListText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Dark text on amber reads the same on light and dark themes.
const QColor kWarningBackground(0xff, 0xd5, 0x4f);
const QColor kWarningText(0x00, 0x00, 0x00);
// The warning needs three lines; it takes the whole band between the grooves around the status
// line and a smaller font, and gives them back when the line holds a short text again.
const QRect kStatusGeometry(24, 280, 216, 24);
const QRect kWarningGeometry(24, 274, 216, 38);
constexpr int kSmallestWarningPixels = 8;

// The largest font, from the form's down, in which the whole text fits the label.
void FitLabelFont(QLabel& label, QFont font) {
    font.setPixelSize(QFontInfo(font).pixelSize());
    label.setFont(font);
    while (label.heightForWidth(label.width()) > label.height() &&
           font.pixelSize() > kSmallestWarningPixels) {
        font.setPixelSize(font.pixelSize() - 1);
        label.setFont(font);
    }
}

// Rows of the drop-down lists' popups keep one height, whatever the style would choose.
class FixedRowHeightDelegate : public QStyledItemDelegate {
public:
    FixedRowHeightDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), height_);
    }

private:
    int height_;
};

constexpr int kListItemHeight = 15;

QFont FixedWidthFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(12);
    // Latin-1 text needs no shaping, and shaping a code of millions of symbols on one line is
    // where a command on a large text spent most of its time.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

QFont FormFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(8);
    return font;
}

QIcon ProgramIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48}) {
        icon.addFile(QStringLiteral(":/veilscript/icon-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

QString ApplicationTitle() { return QGuiApplication::applicationDisplayName(); }

// What the box needs per character of a new text: the document's copy at two bytes, the growth
// of its store and its paragraphs, a kept exact copy, with room to spare.
constexpr std::size_t kBytesToShowACharacter = 16;

// Asked for, and given back, before the box is touched: running out of memory then mostly stops
// the command before the toolkit is involved. A write that fails later undoes its half-made step,
// which is the one way back that needs no new copy of the old text.
// Called as a function, not through a new-expression: the compiler may drop an allocation made
// by a new-expression whose memory is never used, and did, which left no check at all.
void EnsureRoomToShow(std::size_t characters) {
    ::operator delete(::operator new(characters* kBytesToShowACharacter));
}

constexpr char kNamedListProperty[] = "veilscriptNamedList";

// On Linux Qt names a drop-down list by its current item, so a screen reader says
// "ENCODING_LETTERS" where the user needs to hear which list it is. These lists answer with their
// own name and give the item as their value and as their text, where a reader looks for what a
// list shows; the rest is the toolkit's list as it stands: its popup as the one child, opened and
// closed by the list's actions.
class NamedListAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit NamedListAccessible(QComboBox* list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            return list()->accessibleName();
        }
        if (kind == QAccessible::Value) {
            return list()->currentText();
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = list()->view()->isVisible();
        state.collapsed = !state.expanded;
        return state;
    }

    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(list()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && child->object() == list()->view() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == showMenuAction() || action == pressAction()) {
            if (list()->view()->isVisible()) {
                list()->hidePopup();
            } else {
                list()->showPopup();
            }
            return;
        }
        QAccessibleWidget::doAction(action);
    }

    // The shown item as a text that can be read but not selected or edited.
    QString text(int startOffset, int endOffset) const override {
        return list()->currentText().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(list()->currentText().size()); }
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    QComboBox* list() const { return static_cast<QComboBox*>(widget()); }
};

constexpr char kStatusLineProperty[] = "veilscriptStatusLine";
constexpr char kNoticeProperty[] = "veilscriptNotice";
constexpr char kNoticeTextProperty[] = "veilscriptNoticeText";

// What the window has to say at once: a warning, a command's end, a choice made in a list. Qt
// has no announcement on Linux and passes no alert on, but a screen reader speaks a
// notification the moment it shows, so the status line holds one that shows anew for each
// message; its name is the message.
class NoticeAccessible : public QAccessibleObject {
public:
    explicit NoticeAccessible(QObject* notice) : QAccessibleObject(notice) {}

    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override { return {}; }
    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name ? object()->property(kNoticeTextProperty).toString() : QString();
    }
    QRect rect() const override {
        const QAccessibleInterface* line = parent();
        return line != nullptr ? line->rect() : QRect();
    }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(object()->parent());
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
};

// The status line is read by what it says, its warnings included; an empty line by its own name.
class StatusLineAccessible : public QAccessibleWidget {
public:
    explicit StatusLineAccessible(QLabel* line) : QAccessibleWidget(line, QAccessible::StatusBar) {}

    QString text(QAccessible::Text kind) const override {
        const QString shown = static_cast<const QLabel*>(widget())->text();
        if ((kind == QAccessible::Name || kind == QAccessible::Value) && !shown.isEmpty()) {
            return shown;
        }
        return QAccessibleWidget::text(kind);
    }

    int childCount() const override { return notice() != nullptr ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 && notice() != nullptr ? QAccessible::queryAccessibleInterface(notice()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && child->object() != nullptr && child->object() == notice() ? 0 : -1;
    }

private:
    QObject* notice() const {
        return widget()->findChild<QObject*>(QStringLiteral("notice"), Qt::FindDirectChildrenOnly);
    }
};

QAccessibleInterface* WindowAccessibleFor(const QString& className, QObject* object) {
    if (auto* list = qobject_cast<QComboBox*>(object); className == QLatin1String("QComboBox") &&
                                                       list != nullptr &&
                                                       list->property(kNamedListProperty).toBool()) {
        return new NamedListAccessible(list);
    }
    if (auto* line = qobject_cast<QLabel*>(object); className == QLatin1String("QLabel") && line != nullptr &&
                                                    line->property(kStatusLineProperty).toBool()) {
        return new StatusLineAccessible(line);
    }
    if (className == QLatin1String("QObject") && object != nullptr &&
        object->property(kNoticeProperty).toBool()) {
        return new NoticeAccessible(object);
    }
    return nullptr;
}

}  // namespace

// A double click, or a key that repeats, activates a button twice; a user means one command, and
// a second one would encode the code again. What counts is when the input was made, in the input
// events' own time, not when it is handled: a second click made while a slow command runs waits
// in the queue until the command is over.
class CommandButton : public QPushButton {
public:
    using QPushButton::QPushButton;

    // True when the activation now being handled comes within the platform's double-click
    // interval of the last one that ran a command; otherwise it is the one to measure from next.
    bool repeatsLastActivation() {
        if (inputTime_ == 0) {
            // Activated by the program, or by an input without a time: always a command.
            return false;
        }
        const auto interval = static_cast<quint64>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
        if (lastRun_ != 0 && inputTime_ >= lastRun_ && inputTime_ - lastRun_ < interval) {
            return true;
        }
        lastRun_ = inputTime_;
        return false;
    }

protected:
    bool event(QEvent* event) override {
        const quint64 outer = inputTime_;
        if (event->isInputEvent()) {
            inputTime_ = static_cast<const QInputEvent*>(event)->timestamp();
        }
        const bool handled = QPushButton::event(event);
        inputTime_ = outer;
        return handled;
    }

private:
    // The time of the input event being handled; 0 outside one.
    quint64 inputTime_ = 0;
    quint64 lastRun_ = 0;
};

TfrmMain::TfrmMain(QString settingsFile, QWidget* parent)
    : QMainWindow(parent), settingsFile_(std::move(settingsFile)) {
    setObjectName(QStringLiteral("frmMain"));
    static const bool accessibleControls = [] {
        QAccessible::installFactory(WindowAccessibleFor);
        QAccessible::installFactory(PasswordBoxAccessibleFor);
        return true;
    }();
    Q_UNUSED(accessibleControls);
    InstallAccessibilityGate();
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(ApplicationTitle());
    setWindowIcon(ProgramIcon());
    createControls();
    createMenu();
    // Opens at the designed size, and is never smaller.
    resize(kClientWidth, kClientHeight + menuBar()->heightForWidth(kClientWidth));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    FormCreate();
}

TfrmMain::~TfrmMain() { FormDestroy(); }

void TfrmMain::createControls() {
    form_ = new QWidget(this);
    form_->setObjectName(QStringLiteral("form"));
    form_->setMinimumSize(kClientWidth, kClientHeight);
    form_->resize(kClientWidth, kClientHeight);
    form_->setFont(FormFont());
    QPalette facePalette = form_->palette();
    facePalette.setColor(QPalette::Window, facePalette.color(QPalette::Button));
    form_->setPalette(facePalette);
    form_->setAutoFillBackground(true);
    form_->installEventFilter(this);
    setCentralWidget(form_);

    const QFont fixedFont = FixedWidthFont();

    lblText = new QLabel(QText(SwedishMessages(), MessageId::TextLabel), form_);
    lblText->setObjectName(QStringLiteral("lblText"));
    lblText->setGeometry(24, 24, 30, 13);

    txtText = new TextBoxEdit(form_);
    txtText->setObjectName(QStringLiteral("txtText"));
    txtText->setGeometry(24, 40, 217, 97);
    txtText->setFont(fixedFont);
    txtText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    txtText->setTabChangesFocus(true);
    txtText->installEventFilter(this);
    textContent_ = new FaithfulText(*txtText);
    // Any change of the text, Undo included, ends a notice about the text a command left.
    connect(txtText, &QPlainTextEdit::textChanged, this, [this] { endCommandNotice(); });
    lblText->setBuddy(txtText);

    lblPassword = new QLabel(QText(SwedishMessages(), MessageId::PasswordLabel), form_);
    lblPassword->setObjectName(QStringLiteral("lblPassword"));
    lblPassword->setGeometry(24, 152, 57, 13);

    txtPassword = new PasswordBox(form_);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setGeometry(24, 168, 217, 23);
    txtPassword->setFont(fixedFont);
    txtPassword->setMaxLength(kPasswordLimit);
    connect(txtPassword, &QLineEdit::textChanged, this, [this] { txtPasswordChange(); });
    lblPassword->setBuddy(txtPassword);
    txtPassword->installEventFilter(this);

    cbEncoding = new QComboBox(form_);
    cbEncoding->setObjectName(QStringLiteral("cbEncoding"));
    cbEncoding->setProperty(kNamedListProperty, true);
    cbEncoding->setGeometry(24, 208, 217, 23);
    cbEncoding->setFont(fixedFont);
    cbEncoding->setItemDelegate(new FixedRowHeightDelegate(kListItemHeight, cbEncoding));
    for (const AlphabetChoice& alphabet : kAlphabetChoices) cbEncoding->addItem(ListText(alphabet.listText));
    cbEncoding->setCurrentIndex(kDefaultAlphabetItem);
    connect(cbEncoding, &QComboBox::currentIndexChanged, this, [this] {
        tellListChoice(*cbEncoding);
        endCommandNotice();
    });

    cbEncryption = new QComboBox(form_);
    cbEncryption->setObjectName(QStringLiteral("cbEncryption"));
    cbEncryption->setProperty(kNamedListProperty, true);
    cbEncryption->setGeometry(24, 240, 217, 23);
    cbEncryption->setFont(fixedFont);
    cbEncryption->setItemDelegate(new FixedRowHeightDelegate(kListItemHeight, cbEncryption));
    for (const CipherMethodEntry& method : kCipherMethods) cbEncryption->addItem(ListText(method.listText));
    cbEncryption->setCurrentIndex(static_cast<int>(kDefaultCipherMethod));
    cbEncryption->setEnabled(false);
    connect(cbEncryption, &QComboBox::currentIndexChanged, this, [this] {
        // The method first, then what the status line says of it.
        tellListChoice(*cbEncryption);
        cbEncryptionChange();
    });

    // The lists have no caption on the form; on Linux a screen reader names a list by the label
    // that points at it, so each gets one that is never shown.
    lblEncoding = new QLabel(form_);
    lblEncoding->setObjectName(QStringLiteral("lblEncoding"));
    lblEncoding->setBuddy(cbEncoding);
    lblEncoding->hide();
    lblEncryption = new QLabel(form_);
    lblEncryption->setObjectName(QStringLiteral("lblEncryption"));
    lblEncryption->setBuddy(cbEncryption);
    lblEncryption->hide();

    lblStatus = new QLabel(form_);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setProperty(kStatusLineProperty, true);
    lblStatus->setGeometry(kStatusGeometry);
    lblStatus->setFont(fixedFont);
    lblStatus->setAlignment(Qt::AlignCenter);
    lblStatus->setWordWrap(true);
    notice_ = new QObject(lblStatus);
    notice_->setObjectName(QStringLiteral("notice"));
    notice_->setProperty(kNoticeProperty, true);

    btnEncodeEncrypt = new CommandButton(QIcon(QStringLiteral(":/veilscript/padlock-closed.xpm")),
                                         QText(SwedishMessages(), MessageId::EncodeButton), form_);
    btnEncodeEncrypt->setObjectName(QStringLiteral("btnEncodeEncrypt"));
    btnEncodeEncrypt->setGeometry(24, 320, 105, 33);
    btnEncodeEncrypt->setIconSize(QSize(16, 16));
    // Outside dialogs Qt presses a focused button with Space only; users expect Return and Enter too.
    btnEncodeEncrypt->setAutoDefault(true);
    btnEncodeEncrypt->installEventFilter(this);
    connect(btnEncodeEncrypt, &QPushButton::clicked, this, [this] {
        if (!btnEncodeEncrypt->repeatsLastActivation()) {
            btnEncodeEncryptClick();
        }
    });

    btnDecodeDecrypt = new CommandButton(QIcon(QStringLiteral(":/veilscript/padlock-open.xpm")),
                                         QText(SwedishMessages(), MessageId::DecodeButton), form_);
    btnDecodeDecrypt->setObjectName(QStringLiteral("btnDecodeDecrypt"));
    btnDecodeDecrypt->setGeometry(136, 320, 105, 33);
    btnDecodeDecrypt->setIconSize(QSize(16, 16));
    btnDecodeDecrypt->setAutoDefault(true);
    btnDecodeDecrypt->installEventFilter(this);
    connect(btnDecodeDecrypt, &QPushButton::clicked, this, [this] {
        if (!btnDecodeDecrypt->repeatsLastActivation()) {
            btnDecodeDecryptClick();
        }
    });

    setTabOrder(txtText, txtPassword);
    setTabOrder(txtPassword, cbEncoding);
    setTabOrder(cbEncoding, cbEncryption);
    setTabOrder(cbEncryption, btnEncodeEncrypt);
    setTabOrder(btnEncodeEncrypt, btnDecodeDecrypt);
}

void TfrmMain::followFormSize() {
    const QSize growth = (form_->size() - QSize(kClientWidth, kClientHeight)).expandedTo(QSize(0, 0));
    const int down = growth.height() - growth_.height();
    growth_ = growth;
    txtText->resize(217 + growth.width(), 97 + growth.height());
    if (down == 0) {
        return;
    }
    for (QWidget* control : form_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control != txtText && control != lblText) {
            control->move(control->pos() + QPoint(0, down));
        }
    }
}

QRect TfrmMain::belowText(const QRect& designed) const { return designed.translated(0, growth_.height()); }

void TfrmMain::createMenu() {
    QMenuBar* mnuMain = menuBar();
    mnuMain->setObjectName(QStringLiteral("mnuMain"));

    mnuMainFile = mnuMain->addMenu(QText(SwedishMessages(), MessageId::MenuFile));
    mnuMainFile->setObjectName(QStringLiteral("mnuMainFile"));
    mnuMainFileQuit = mnuMainFile->addAction(QText(SwedishMessages(), MessageId::MenuQuit));
    mnuMainFileQuit->setObjectName(QStringLiteral("mnuMainFileQuit"));
    mnuMainFileQuit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(mnuMainFileQuit, &QAction::triggered, this, [this] { mnuMainFileQuitClick(); });
    AddShowQrCodeAction(*mnuMainFile, mnuMainFileQuit, *this, [this] {
        return QrCodeSource{windowText(), cbEncoding->currentIndex(), cbEncoding->currentText(),
                            txtPassword->text().isEmpty() ? QString() : cbEncryption->currentText()};
    });
    AddReadQrCodeAction(*mnuMainFile, mnuMainFileQuit, *this, *txtText,
                        [this] { return cbEncoding->currentIndex(); });

    mnuMainFileSuggestPassphrase = AddSuggestPassphraseAction(
        *mnuMainFile, mnuMainFileQuit, *this, [this] { return cbEncryption->currentIndex(); },
        [this](const QString& passphrase) {
            txtPassword->setText(passphrase);
            txtPassword->setFocus();
            // Said now: the box gets the focus only once the passphrase's box has closed.
            showSelectionNotice(true);
        });
    mnuMainHelp = mnuMain->addMenu(QText(SwedishMessages(), MessageId::MenuHelp));
    mnuMainHelp->setObjectName(QStringLiteral("mnuMainHelp"));
    mnuMainHelpAbout = mnuMainHelp->addAction(QText(SwedishMessages(), MessageId::MenuAbout));
    mnuMainHelpAbout->setObjectName(QStringLiteral("mnuMainHelpAbout"));
    mnuMainHelpAbout->setShortcut(QKeySequence(Qt::Key_F1));
    connect(mnuMainHelpAbout, &QAction::triggered, this, [this] { mnuMainHelpAboutClick(); });
}

std::u16string TfrmMain::windowText() const { return textContent_->read(); }

void TfrmMain::setWindowText(std::u16string text) { textContent_->write(std::move(text)); }

void TfrmMain::FormCreate() {
    if (!IsSwedishInterface()) {
        applyEnglishTexts();
    }
    applyAccessibleNames();
    restoreChoices();
}

void TfrmMain::FormDestroy() { saveChoices(); }

// A screen reader announces these; the labels name their boxes through their buddies as well.
void TfrmMain::applyAccessibleNames() {
    txtText->setAccessibleName(QText(MessageId::TextName));
    txtPassword->setAccessibleName(QText(MessageId::PasswordName));
    cbEncoding->setAccessibleName(QText(MessageId::EncodingName));
    cbEncryption->setAccessibleName(QText(MessageId::EncryptionMethodName));
    lblEncoding->setText(cbEncoding->accessibleName());
    lblEncryption->setText(cbEncryption->accessibleName());
    // The name of the line while it is empty; what it says is its name otherwise.
    lblStatus->setAccessibleName(QText(MessageId::StatusName));
}

void TfrmMain::applyEnglishTexts() {
    const MessageLanguage& english = EnglishMessages();
    SetApplicationTitle(QText(english, MessageId::WindowTitle));
    setWindowTitle(ApplicationTitle());
    mnuMainFile->setTitle(QText(english, MessageId::MenuFile));
    mnuMainFileQuit->setText(QText(english, MessageId::MenuQuit));
    mnuMainHelp->setTitle(QText(english, MessageId::MenuHelp));
    mnuMainHelpAbout->setText(QText(english, MessageId::MenuAbout));
    lblText->setText(QText(english, MessageId::TextLabel));
    lblPassword->setText(QText(english, MessageId::PasswordLabel));
    btnEncodeEncrypt->setText(QText(english, MessageId::EncodeButton));
    btnDecodeDecrypt->setText(QText(english, MessageId::DecodeButton));
}

// Empty only when there is no home folder to keep the choices in.
std::string TfrmMain::choicesFile() const {
    return settingsFile_.isEmpty() ? ChoicesFilePath() : settingsFile_.toStdString();
}

// A stored number that names no item leaves its list without a selection, as the list itself
// decides; it is not range-checked here.
void TfrmMain::restoreChoices() {
    const std::string file = choicesFile();
    if (file.empty()) {
        return;
    }
    cbEncoding->setCurrentIndex(
        ReadSettingInteger(kSettingsSection, kEncodingKey, cbEncoding->currentIndex(), file));
    cbEncryption->setCurrentIndex(
        ReadSettingInteger(kSettingsSection, kEncryptionKey, cbEncryption->currentIndex(), file));
}

void TfrmMain::saveChoices() const {
    const std::string file = choicesFile();
    if (file.empty() || (settingsFile_.isEmpty() && !PrepareChoicesFolder(file))) {
        return;
    }
    // One replacement of the file for both: two windows closed at once each leave their own pair,
    // never the alphabet of one with the method of the other.
    WriteSettingIntegers(
        kSettingsSection,
        {{kEncodingKey, cbEncoding->currentIndex()}, {kEncryptionKey, cbEncryption->currentIndex()}}, file);
}

void TfrmMain::FormPaint(QPainter& painter) {
    // The grooves run as wide as the text box, and all lie below it.
    for (const int y : kEtchedLineRows) {
        DrawEtchedLine(*form_, painter, QPoint(kEtchLeft, y + growth_.height()), kEtchOffset,
                       QPoint(kEtchRight + growth_.width(), y + growth_.height()));
    }
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == form_ && event->type() == QEvent::Paint) {
        QPainter painter(form_);
        FormPaint(painter);
    } else if (watched == form_ && event->type() == QEvent::Resize) {
        followFormSize();
    } else if (watched == txtPassword &&
               (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // The strength comes and goes with the focus; a command's own notice stays.
        if (!commandNotice_) {
            showSelectionNotice();
        }
    } else if (watched == txtText && event->type() == QEvent::KeyPress) {
        txtTextKeyDown(static_cast<const QKeyEvent&>(*event));
    } else if ((watched == btnEncodeEncrypt || watched == btnDecodeDecrypt) && forwardTextBoxKey(event)) {
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// After a command the focus is on its button, and the next keys are for the text it wrote: select
// all and copy the code, or undo a decryption that gave unreadable text. Those keys reach the
// text box as if it had the focus, which stays where it is.
bool TfrmMain::forwardTextBoxKey(QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    // A paste goes through the box's own filters, so a picture on the clipboard is read as a QR
    // code there, as in the box itself.
    const bool textBoxKey = key->matches(QKeySequence::SelectAll) || key->matches(QKeySequence::Copy) ||
                            key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Paste) ||
                            key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo);
    if (!textBoxKey || !txtText->isEnabled()) {
        return false;
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // Claimed as the text box claims them, so that no shortcut of the window takes them first.
        key->accept();
        return true;
    }
    QCoreApplication::sendEvent(txtText, key);
    return true;
}

void TfrmMain::txtPasswordChange() {
    const bool withPassword = !txtPassword->text().isEmpty();
    btnEncodeEncrypt->setText(QText(withPassword ? MessageId::EncryptButton : MessageId::EncodeButton));
    btnDecodeDecrypt->setText(QText(withPassword ? MessageId::DecryptButton : MessageId::DecodeButton));
    cbEncryption->setEnabled(withPassword);
    showSelectionNotice();
}

void TfrmMain::cbEncryptionChange() { showSelectionNotice(); }

bool TfrmMain::blowfishWithPassword() const {
    const std::optional<CipherMethod> method = CipherMethodForItem(cbEncryption->currentIndex());
    return method && UsesBlowfish(*method) && !txtPassword->text().isEmpty();
}

void TfrmMain::showSelectionNotice(bool passwordChanged, bool spoken) {
    commandNotice_ = false;
    const std::optional<StrengthVerdict> verdict = passwordVerdict();
    // A weak password is said while it is there, as the Blowfish warning is; a strong one while
    // its box has the focus, where the user is choosing it, or when a suggested one is put in.
    const bool verdictShown = verdict && (verdict->weak || passwordChanged || txtPassword->hasFocus());
    const QString verdictText = verdictShown ? Utf8(VerdictText(InterfaceMessages(), *verdict)) : QString();
    if (blowfishWithPassword()) {
        // The Blowfish engine cancels its own round function, so its codes give no secrecy; a user
        // who picks it must see that before encrypting anything, without a box in the way. No
        // password protects such a code, so its strength is no matter here.
        showWarning(QText(MessageId::BlowfishWarning), spoken);
    } else if (verdictShown && verdict->weak) {
        showWarning(verdictText, spoken);
    } else if (verdictShown) {
        showNote(verdictText, spoken);
    } else {
        showStatus({});
    }
}

std::optional<StrengthVerdict> TfrmMain::passwordVerdict() const {
    const std::optional<CipherMethod> method = CipherMethodForItem(cbEncryption->currentIndex());
    // Shares the box's own characters: no copy of the password is made here.
    const QString password = txtPassword->text();
    if (!method || password.isEmpty()) {
        return std::nullopt;
    }
    std::string latin1;
    latin1.reserve(static_cast<std::size_t>(password.size()));  // one buffer, wiped below
    bool beyondLatin1 = false;
    for (const QChar character : password) {
        beyondLatin1 |= character.unicode() > 0xFF;
        latin1.push_back(static_cast<char>(character.unicode() & 0xFF));
    }
    std::optional<StrengthVerdict> verdict;
    if (!beyondLatin1) {
        verdict = JudgePassword(latin1, *method);
    }
    SecureZero(latin1.data(), latin1.size());
    return verdict;
}

// A list keeps its own name for a reader, so the choice made in it with the arrow keys, the list
// closed, is spoken as a message; a choice made in the open list is read from the list itself.
void TfrmMain::tellListChoice(QComboBox& list) {
    if (list.hasFocus() && !list.view()->isVisible()) {
        speak(list.currentText());
    }
}

// A reader reads the notification's name when it comes to the event, so two messages sent at
// once would be heard as the second twice, or once: what one step has to say goes as one.
void TfrmMain::speak(const QString& message) {
    if (message.isEmpty()) {
        return;
    }
    if (spokenNext_.isEmpty()) {
        QMetaObject::invokeMethod(this, &TfrmMain::sendSpoken, Qt::QueuedConnection);
    }
    spokenNext_ << message;
}

void TfrmMain::sendSpoken() {
    notice_->setProperty(kNoticeTextProperty, spokenNext_.join(QLatin1Char(' ')));
    spokenNext_.clear();
    Announce(notice_, QAccessible::ObjectShow);
}

void TfrmMain::showWarning(const QString& text, bool spoken) {
    lblStatus->setGeometry(belowText(kWarningGeometry));
    QPalette warning;
    warning.setColor(QPalette::Window, kWarningBackground);
    warning.setColor(QPalette::WindowText, kWarningText);
    lblStatus->setPalette(warning);
    lblStatus->setAutoFillBackground(true);
    setStatusText(text, spoken);
    FitLabelFont(*lblStatus, form_->font());
}

// In the warning's band, in the theme's colours: a sentence as long as a warning, that is no alarm.
void TfrmMain::showNote(const QString& text, bool spoken) {
    lblStatus->setGeometry(belowText(kWarningGeometry));
    lblStatus->setPalette(QPalette());
    lblStatus->setAutoFillBackground(false);
    setStatusText(text, spoken);
    FitLabelFont(*lblStatus, form_->font());
}

// The box holds the text the decryption gave, as always; the notice says it is not the whole
// text, and stays while the text, the password and the choices are those it speaks of.
void TfrmMain::showNotWholeNotice() {
    showWarning(Utf8(NotWholeTextNotice()));
    commandNotice_ = true;
}

void TfrmMain::endCommandNotice() {
    if (commandNotice_) {
        showSelectionNotice();
    }
}

// Select-all on Ctrl+A alone; the key still reaches the text box afterwards.
void TfrmMain::txtTextKeyDown(const QKeyEvent& event) {
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (event.key() == Qt::Key_A && modifiers == Qt::ControlModifier) {
        txtText->selectAll();
    }
}

void TfrmMain::btnEncodeEncryptClick() { runCommand(Command::Encode); }

void TfrmMain::btnDecodeDecryptClick() { runCommand(Command::Decode); }

void TfrmMain::mnuMainFileQuitClick() { close(); }

void TfrmMain::mnuMainHelpAboutClick() {
    const QString caption = QText(MessageId::AboutCaption, {ApplicationTitle().toStdString()});
    // The author's name is the build's to give, in each language; it is no sentence of ours.
    const std::string_view author = PickText(VEILSCRIPT_AUTHOR_SWEDISH, VEILSCRIPT_AUTHOR);
    // The word lists the strength estimate and the passphrases ship, as their licences ask.
    const QString text = QText(MessageId::AboutText, {author, VEILSCRIPT_HOMEPAGE, VEILSCRIPT_VERSION}) +
                         QLatin1Char('\n') + QText(MessageId::AboutWordLists);
    ShowInfoBox(this, text, caption);
}

// Only when the box holds a character above U+00FF is it read again, in full.
std::optional<std::string> TfrmMain::readBeyondLatin1(Command command) {
    const std::u16string text = windowText();
    std::string latin1;
    const std::size_t refused =
        command == Command::Decode ? CodeAsLatin1(text, latin1) : ComposeLatin1(text, latin1);
    if (refused == std::u16string::npos) {
        return latin1;
    }
    const CharacterPlace place = PlaceOfCharacter(text, refused);
    ShowErrorBox(this, Utf8(NonAnsiTextMessage(place.codePoint, place.line, place.column)));
    return std::nullopt;
}

void TfrmMain::refuseNonAnsiPassword(const CharacterPlace& place) {
    ShowErrorBox(this, Utf8(NonAnsiPasswordMessage(place.column)));
}

void TfrmMain::runCommand(Command command) {
    endCommandNotice();
    try {
        runCheckedCommand(command);
    } catch (const std::bad_alloc&) {
        // Out of memory before anything was locked or changed: reading or cleaning the text.
        ShowDefaultCursor();
        showMemoryBox();
    }
}

void TfrmMain::showMemoryBox() { ShowErrorBox(this, QText(MessageId::OutOfMemory)); }

void TfrmMain::runCheckedCommand(Command command) {
    // Read as 8-bit text straight away: the command needs no other form, it is half the size,
    // and it is kept as it is for Undo.
    std::optional<std::string> read = textContent_->readLatin1();
    const bool asInBox = read.has_value();
    if (!read) {
        read = readBeyondLatin1(command);
        if (!read) {
            return;
        }
    }
    if (read->empty()) {
        return;
    }
    // A password typed on macOS arrives with its å, ä and ö decomposed: composed, it makes the
    // key the same letters typed anywhere else make.
    PasswordCopy password(txtPassword->text().toStdU16String());
    if (HasNonAnsiChars(password)) {
        std::string latin1;
        const std::size_t refused = ComposeLatin1(password, latin1);
        if (refused != std::u16string::npos) {
            // What was composed up to the refused character is the password too, and the place
            // holds that character.
            SecureZero(latin1.data(), latin1.size());
            CharacterPlace place = PlaceOfCharacter(password, refused);
            refuseNonAnsiPassword(place);
            SecureZero(&place, sizeof place);
            return;
        }
        password.Replace(AnsiToWide(latin1));
        SecureZero(latin1.data(), latin1.size());
    }
    // A code whose end is missing would decode to an invented last byte or a garbage tail; it is
    // refused before anything is locked, the text kept for the user to mend.
    if (const std::optional<Alphabet> alphabet = AlphabetForItem(cbEncoding->currentIndex());
        command == Command::Decode && alphabet && IsIncompleteCode(std::string_view(*read), *alphabet)) {
        ShowErrorBox(this, Utf8(OddSymbolCountMessage()));
        return;
    }
    const auto text = std::make_shared<const std::string>(std::move(*read));
    // Mail and chat programs wrap a pasted code and end it with a line break; no code holds a
    // blank, tab, line break or no-break space of its own, so dropping them changes no code that
    // decodes.
    std::string cleaned;
    if (command == Command::Decode &&
        std::any_of(text->begin(), text->end(), [](char byte) { return IsCodeWhitespaceByte(byte); })) {
        std::remove_copy_if(text->begin(), text->end(), std::back_inserter(cleaned),
                            [](char byte) { return IsCodeWhitespaceByte(byte); });
        if (cleaned.empty()) {
            return;
        }
    }

    // The method list first: when the control with the focus is disabled last, nothing is left
    // to pass the focus on to, and it stays put for a screen reader instead of running down the
    // row of controls and back.
    cbEncryption->setEnabled(false);
    toggleCommandControls();
    ProcessPendingMessages();
    ShowBusyCursor();

    const bool completed = transformText(command, text, std::move(cleaned), password, asInBox);

    unlockAfterCommand();
    ShowDefaultCursor();
    if (!completed) {
        showMemoryBox();
    }
    (command == Command::Encode ? btnEncodeEncrypt : btnDecodeDecrypt)->setFocus();
    // The box changed where the user is not: a reader says so. A refusal or the notice of a
    // decryption that is not whole has spoken already.
    if (completed && wroteWholeText_) {
        const bool encrypted = !std::u16string_view(password).empty();
        speak(QText(command == Command::Encode
                        ? (encrypted ? MessageId::EncryptedSpoken : MessageId::EncodedSpoken)
                        : (encrypted ? MessageId::DecryptedSpoken : MessageId::DecodedSpoken)));
    }
}

// Every control that could start a command flips its state; they are all enabled whenever a
// command can start, so the first flip locks and the second unlocks.
void TfrmMain::toggleCommandControls() {
    std::array<QWidget*, 5> lockOrder{txtText, txtPassword, cbEncoding, btnEncodeEncrypt, btnDecodeDecrypt};
    // The one with the focus flips last (see runCheckedCommand).
    std::stable_partition(lockOrder.begin(), lockOrder.end(),
                          [](QWidget* control) { return !control->hasFocus(); });
    for (QWidget* control : lockOrder) {
        control->setEnabled(!control->isEnabled());
    }
}

void TfrmMain::unlockAfterCommand() {
    toggleCommandControls();
    cbEncryption->setEnabled(!txtPassword->text().isEmpty());
}

// Returns false when the work failed midway (in practice: memory ran out on a huge text); the
// text box then holds what it held before the command.
bool TfrmMain::transformText(Command command, std::shared_ptr<const std::string> text, std::string cleaned,
                             std::u16string_view password, bool asInBox) {
    wroteWholeText_ = false;
    try {
        CommandKeys keys;
        if (!password.empty()) {
            runKeyStep(password, keys);
        }
        if (beforeTransform_) {
            beforeTransform_();
        }
        const TransformInput input{cleaned.empty() ? std::string_view(*text) : std::string_view(cleaned),
                                   !password.empty(), cbEncoding->currentIndex(),
                                   cbEncryption->currentIndex(), &keys};
        TransformOutcome outcome =
            command == Command::Encode ? EncodeOrEncrypt(input) : DecodeOrDecrypt(input);
        std::string().swap(cleaned);
        // Undo brings back the box as it was, not the text the command read from it.
        std::shared_ptr<const std::string> replaced = asInBox ? text : nullptr;
        if (outcome.kind == TransformOutcome::Kind::NewText && outcome.codeAlphabet) {
            EnsureRoomToShow(2 * outcome.text.size());
            // A write that fails gives the box its old content back itself.
            textContent_->writeCode(std::move(outcome.text), *outcome.codeAlphabet, std::move(replaced));
            wroteWholeText_ = true;
        } else if (outcome.kind == TransformOutcome::Kind::NewText) {
            EnsureRoomToShow(outcome.text.size());
            textContent_->write(std::move(outcome.text), std::move(replaced));
            if (!outcome.whole) {
                showNotWholeNotice();
            }
            wroteWholeText_ = outcome.whole;
        } else if (outcome.kind == TransformOutcome::Kind::IllegalChars) {
            if (asInBox) {
                refuseIllegalChars(*text);
            } else {
                refuseIllegalChars(windowText());
            }
        }
        return true;
    } catch (const std::exception&) {
        showSelectionNotice();
        return false;
    }
}

namespace {

// Placed in the text as typed, line breaks and blanks counted, where the user looks for it.
template <typename Character>
std::string IllegalCharsMessage(std::basic_string_view<Character> text, std::optional<Alphabet> alphabet) {
    const std::size_t first = alphabet ? FindFirstIllegalChar(text, *alphabet) : text.npos;
    if (first == text.npos) {
        return IllegalCharactersMessage();
    }
    const CharacterPlace place = PlaceOfCharacter(text, first);
    std::string message = IllegalCharactersMessage(place.codePoint, place.line, place.column);
    // The alphabets share no character, so a code all in another one was pasted under the wrong
    // choice; the user is told which one to pick.
    if (const std::optional<int> other = DetectOtherAlphabet(text, *alphabet)) {
        message.append(" ").append(OtherAlphabetText(AlphabetListText(*other)));
    }
    return message;
}

}  // namespace

void TfrmMain::refuseIllegalChars(std::string_view text) {
    ShowErrorBox(this, Utf8(IllegalCharsMessage(text, AlphabetForItem(cbEncoding->currentIndex()))));
}

// A code read without the characters it ignores above U+00FF is placed in the box as it stands.
void TfrmMain::refuseIllegalChars(std::u16string_view text) {
    ShowErrorBox(this, Utf8(IllegalCharsMessage(text, AlphabetForItem(cbEncoding->currentIndex()))));
}

void TfrmMain::runKeyStep(std::u16string_view password, CommandKeys& keys) {
    setStatus(QText(MessageId::CreatingKey));
    MakeCommandKey(CipherMethodForItem(cbEncryption->currentIndex()), password, keys);
    // Back to the warning the user has heard already, if any, without saying it again.
    showSelectionNotice(false, false);
    ProcessPendingMessages();
}

void TfrmMain::setStatus(const QString& text) {
    showStatus(text);
    ProcessPendingMessages();
}

void TfrmMain::showStatus(const QString& text) {
    // An empty palette sets no colour, so the line follows the form's (and the theme's) again.
    lblStatus->setPalette(QPalette());
    lblStatus->setAutoFillBackground(false);
    lblStatus->setFont(FixedWidthFont());
    lblStatus->setGeometry(belowText(kStatusGeometry));
    setStatusText(text, false);
}

void TfrmMain::setStatusText(const QString& text, bool spoken) {
    if (lblStatus->text() == text) {
        return;
    }
    lblStatus->setText(text);
    Announce(lblStatus, QAccessible::NameChanged);
    if (spoken) {
        speak(text);
    }
}

}  // namespace veilscript
