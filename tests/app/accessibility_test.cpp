#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QPushButton>
#include <QSet>
#include <QTest>

#include "window_test_support.h"

using namespace veilscript;
using namespace veilscript::testing;

namespace {

// What an event told assistive technology, copied as it left the program: every text it carried,
// and what the object's interface answered at that moment.
struct SentEvent {
    QObject* object;
    QAccessible::Event type;
    QStringList texts;
};

QVector<SentEvent>& Sent() {
    static QVector<SentEvent> sent;
    return sent;
}

// Everything a reader can ask of an interface that could carry the box's characters; walking
// the text by its boundaries only where asked (the toolkit's text box takes long for it).
QStringList Answers(QAccessibleInterface* face, bool byBoundaries = false) {
    QStringList answers;
    if (face == nullptr || !face->isValid()) {
        return answers;
    }
    for (const QAccessible::Text kind : {QAccessible::Name, QAccessible::Value, QAccessible::Description,
                                         QAccessible::Help, QAccessible::Accelerator}) {
        answers << face->text(kind);
    }
    if (QAccessibleTextInterface* text = face->textInterface()) {
        const int count = text->characterCount();
        answers << text->text(0, count);
        for (int offset = 0; byBoundaries && offset < count; ++offset) {
            for (const auto boundary : {QAccessible::CharBoundary, QAccessible::WordBoundary,
                                        QAccessible::LineBoundary, QAccessible::NoBoundary}) {
                int start = 0;
                int end = 0;
                answers << text->textAtOffset(offset, boundary, &start, &end)
                        << text->textBeforeOffset(offset, boundary, &start, &end)
                        << text->textAfterOffset(offset, boundary, &start, &end);
            }
        }
        for (int index = 0; index < text->selectionCount(); ++index) {
            int start = 0;
            int end = 0;
            text->selection(index, &start, &end);
            answers << text->text(start, end);
        }
    }
    if (QAccessibleValueInterface* value = face->valueInterface()) {
        answers << value->currentValue().toString();
    }
    return answers;
}

void Record(QAccessibleEvent* event) {
    SentEvent sent{event->object(), event->type(), {}};
    // An object on its way out has nothing left to ask.
    if (event->type() == QAccessible::ObjectDestroyed) {
        return;
    }
    switch (event->type()) {
        case QAccessible::TextInserted:
            sent.texts << static_cast<QAccessibleTextInsertEvent*>(event)->textInserted();
            break;
        case QAccessible::TextRemoved:
            sent.texts << static_cast<QAccessibleTextRemoveEvent*>(event)->textRemoved();
            break;
        case QAccessible::TextUpdated:
            sent.texts << static_cast<QAccessibleTextUpdateEvent*>(event)->textRemoved()
                       << static_cast<QAccessibleTextUpdateEvent*>(event)->textInserted();
            break;
        case QAccessible::ValueChanged:
            sent.texts << static_cast<QAccessibleValueChangeEvent*>(event)->value().toString();
            break;
        default:
            break;
    }
    sent.texts << Answers(event->accessibleInterface(),
                          event->object() != nullptr && event->object()->objectName() == "txtPassword");
    Sent().append(sent);
}

// Characters that none of the window's names and texts hold, so that any one of them heard
// comes from the password.
const QString kFirstPassword = QStringLiteral("Zq7#Zq7#");
const QString kSecondPassword = QStringLiteral("yk9%");

bool HoldsPasswordCharacter(const QString& text) {
    for (const QChar character : kFirstPassword + kSecondPassword) {
        if (text.contains(character)) return true;
    }
    return false;
}

}  // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { Sent().clear(); }
    void passwordNeverReachesAssistiveTechnology();
    void focusStaysOnThePressedButton_data();
    void focusStaysOnThePressedButton();
};

// Installed before any window exists, as the platform's bridge would be: the window's own gate
// comes in front of it and hands on what it lets out.
void AccessibilityTest::initTestCase() {
    QAccessible::installUpdateHandler(Record);
    QTRY_VERIFY2_WITH_TIMEOUT(QAccessible::isActive(),
                              "run under the accessibility bus (with_accessibility_bus.sh)", 60000);
}

void AccessibilityTest::passwordNeverReachesAssistiveTechnology() {
    WindowUnderTest ui({"/ENGLISH"});
    MessageRecorder recorder;
    ui.window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&ui.window(), 30000));
    QLineEdit& box = ui.txtPassword();
    box.setFocus();
    QTRY_VERIFY(box.hasFocus());

    // Typed, selected and replaced, selected in part and deleted, set and cleared.
    QTest::keyClicks(&box, kFirstPassword);
    QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&box, kSecondPassword);
    QTest::keyClick(&box, Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClick(&box, Qt::Key_Backspace);
    QTest::keyClicks(&box, kFirstPassword);
    QTest::keyClick(&box, Qt::Key_Left);
    QTest::keyClick(&box, Qt::Key_Backspace);
    QTest::keyClick(&box, Qt::Key_Delete);
    QTest::keyClick(&box, Qt::Key_Home);
    QTest::keyClick(&box, Qt::Key_End, Qt::ShiftModifier);
    box.setText(kSecondPassword);
    box.clear();
    box.insert(kFirstPassword);
    box.selectAll();
    ui.pasteText(QStringLiteral("note"));
    ui.clickEncode();
    QCOMPARE(box.text(), kFirstPassword);

    int boxEvents = 0;
    for (const SentEvent& event : Sent()) {
        for (const QString& text : event.texts) {
            if (event.object == &box) {
                QVERIFY2(!HoldsPasswordCharacter(text),
                         qPrintable(QStringLiteral("event %1 carried \"%2\"").arg(event.type).arg(text)));
            } else {
                QVERIFY2(!text.contains(kFirstPassword) && !text.contains(kSecondPassword), qPrintable(text));
            }
        }
        boxEvents += event.object == &box ? 1 : 0;
    }
    // The box is still heard: each change comes, with bullets for its characters.
    QVERIFY(boxEvents > 2 * kFirstPassword.size());

    const QString bullets(kFirstPassword.size(), QChar(0x2022));
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&box);
    QVERIFY(face != nullptr);
    QCOMPARE(face->role(), QAccessible::EditableText);
    QVERIFY(face->state().passwordEdit);
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Password"));
    QCOMPARE(face->text(QAccessible::Value), bullets);
    QVERIFY(face->textInterface() != nullptr);
    QCOMPARE(face->textInterface()->text(0, face->textInterface()->characterCount()), bullets);
    for (const QString& answer : Answers(face, true)) {
        QVERIFY2(!HoldsPasswordCharacter(answer), qPrintable(answer));
    }
}

void AccessibilityTest::focusStaysOnThePressedButton_data() {
    QTest::addColumn<bool>("decode");
    QTest::addColumn<QString>("password");
    QTest::newRow("encode") << false << QString();
    QTest::newRow("encrypt") << false << QStringLiteral("pw");
    QTest::newRow("decrypt") << true << QStringLiteral("pw");
}

// A screen reader follows the focus: a command that moved it down the row of controls as they
// were locked would read each of them out, and end where it began.
void AccessibilityTest::focusStaysOnThePressedButton() {
    QFETCH(bool, decode);
    QFETCH(QString, password);
    WindowUnderTest ui({"/ENGLISH"});
    MessageRecorder recorder;
    ui.window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&ui.window(), 30000));
    ui.typePassword(password);
    ui.pasteText(QStringLiteral("note"));
    if (decode) {
        ui.clickEncode();
    }
    QPushButton& button = decode ? ui.btnDecodeDecrypt() : ui.btnEncodeEncrypt();
    button.setFocus();
    QTRY_VERIFY(button.hasFocus());
    QList<QWidget*> focused;
    // Gone before the list is, and before the window's end moves the focus.
    QObject listening;
    connect(qApp, &QApplication::focusChanged, &listening,
            [&focused](QWidget*, QWidget* now) { focused << now; });
    Sent().clear();

    QTest::keyClick(&button, Qt::Key_Space);

    QVERIFY(ui.txtText().toPlainText() != QStringLiteral("note") || decode);
    QCOMPARE(ui.window().focusWidget(), &button);
    for (QWidget* widget : focused) {
        const QString name = widget == nullptr ? QString() : widget->objectName();
        QVERIFY2(widget == nullptr || widget == &button, qPrintable(name));
    }
    for (const SentEvent& event : Sent()) {
        if (event.type == QAccessible::Focus) {
            const QString name =
                event.object == nullptr ? QStringLiteral("none") : event.object->objectName();
            QVERIFY2(event.object == &button, qPrintable(name));
        }
    }
}

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
