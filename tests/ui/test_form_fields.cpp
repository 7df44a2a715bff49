// The shared form fields driven through their widgets: validation order and the one-message rule, overlay
// silence that still keeps a form invalid, number steps and limits, dropdown items and checkbox taps.
#include "ui/Form.h"
#include "ui/FormCheckbox.h"
#include "ui/FormDropdown.h"
#include "ui/FormNumberField.h"
#include "ui/Style.h"
#include "ui/FormTextField.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "support/UiTestUtil.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>
#include <QClipboard>
#include <QScrollArea>
#include <QWheelEvent>
#include <QAbstractItemView>
#include <QScopeGuard>
#include <QtTest>
#include "support/TestMain.h"

namespace {
// A validator body shared by tests: it hands back the message for an empty text and otherwise
// files the text under the key and accepts it. The form comes as a pointer because the callers'
// lambdas run later, inside validate() or after an edit, and write into that same form's map.
std::optional<QString> required(Form* form, const char* key, const QString& message, const QString& text)
{
    // Returning before the write keeps a refused field out of the map, so values() holds accepted
    // fields only; the first test relies on this when it expects an empty map after a refusal.
    if (text.isEmpty())
        return message;
    form->values()[key] = json::s(text);
    return std::nullopt;
}
} // namespace

// Each test slot gets its own host window from init(), puts fields into it with place() and drives
// them with simulated keys and clicks. Overlay state is read through static calls and not through
// the host, so a message that a test leaves up has to be dismissed between tests.
class FormFieldsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> host;
    // Owned by the host through its parent, so it must not be deleted here; it is valid from
    // init() until cleanup() resets the host.
    QVBoxLayout* lay = nullptr;

    // QVERIFY returns only from the function it stands in, so a failure here marks the test as
    // failed but the calling test goes on with its next line.
    void dismissOverlay()
    {
        QVERIFY(uitest::dismissOverlay());
    }
    // Adding to the layout makes the host the widget's parent, and with it the owner that deletes
    // it in cleanup(). The pointer comes back with its concrete type, so a field can be created,
    // added to a form and placed in one expression.
    template <typename W> W* place(W* w)
    {
        lay->addWidget(w);
        return w;
    }
    // Replaces what the edit holds: with the old text selected, the first key overwrites it. An
    // empty text has no key that could do so, hence the Backspace; without it the old text would
    // stay.
    void typeInto(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Backspace);
        else
            uitest::typeText(edit, text);
    }

private slots:
    // The host comes first because the layout and the overlay layer are both its children. Waiting
    // until the window is exposed matters for the tests, which depend on focus, clicks and real
    // geometry.
    void init()
    {
        host = std::make_unique<QWidget>();
        host->resize(600, 700);
        lay = new QVBoxLayout(host.get());
        new OverlayLayer(host.get());
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    }
    // The overlay goes first, while the host and its layer still exist. This also runs after tests
    // that end with nothing showing, so the dismiss helper has to succeed in that case too.
    void cleanup()
    {
        dismissOverlay();
        host.reset();
    }

    void firstFailingFieldOnlyShowsItsMessage();
    void failedFieldStaysQuietWhileFocused();
    void typingAfterARefusalKeepsEveryKey();
    void overlayUpFailsSilentlyAndStaysInvalid();
    void textFieldFollowsCallerUnlessKeepingOwnText();
    void textFieldLineLimitAndPassword();
    void multiLineFieldReportsOnlyEdits_data();
    void multiLineFieldReportsOnlyEdits();
    void pasteKeepsEveryCharacter_data();
    void pasteKeepsEveryCharacter();
    void programTextOpensAtFirstLine_data();
    void programTextOpensAtFirstLine();
    void programLineShowsItsStart();
    void numberFieldTyping_data();
    void numberFieldTyping();
    void numberFieldSteps_data();
    void numberFieldSteps();
    void numberFieldErrorsAreErrorMessages();
    void numberFieldArrowsInsideIt();
    void dropdownListRowsAreStyled();
    void dropdownItemsAndHint();
    void dropdownRepeatsItsMessage();
    void wheelOverAClosedDropdownScrollsItsForm();
    void checkboxTaps();
};

// Validation does not stop at the first failure: both empty fields end up marked, but only the
// message of the one added first is shown. Fixing the fields one by one moves the message on to
// the next field and fills the map.
void FormFieldsTest::firstFailingFieldOnlyShowsItsMessage()
{
    Form form;
    auto* name = place(form.add(new FormTextField({.validator = [&](const QString& t) {
        return required(&form, "name", "请输入名称", t);
    }})));
    auto* addr = place(form.add(new FormTextField({.validator = [&](const QString& t) {
        return required(&form, "address", "请输入地址", t);
    }})));
    QVERIFY(!form.validate());
    QCOMPARE(OverlayLayer::currentForm(), QString("info"));
    QCOMPARE(OverlayLayer::currentText(), QString("请输入名称"));
    QVERIFY(name->hasError());
    QVERIFY(addr->hasError());
    QVERIFY(form.values().empty());
    dismissOverlay();

    // The first field fixed: the second one's message shows, and the accepted text is in the map.
    typeInto(name->lineEdit(), "主站");
    QVERIFY(!name->hasError()); // re-checked on change after failing
    QVERIFY(!form.validate());
    QCOMPARE(OverlayLayer::currentText(), QString("请输入地址"));
    QCOMPARE(textOf(form.values(), "name"), std::string("主站"));
    dismissOverlay();

    // The address is typed with no overlay up, since the second message was dismissed just before;
    // a message still showing here would also break the check below that nothing is showing.
    typeInto(addr->lineEdit(), "1.2.3.4");
    QVERIFY(form.validate());
    QVERIFY(!isOverlayShowing());
    // The comparison is on the dumped text, so it also fixes the key order: name was accepted
    // before address, and the map must keep that order and not sort the keys, which would put
    // address first.
    QCOMPARE(json::dump(form.values()), std::string(R"({"name":"主站","address":"1.2.3.4"})"));
}

// Covers the quiet period of a field that has already reported: while it keeps the focus it may
// fail again and stays marked, but brings up no second message. Losing the focus ends that period.
void FormFieldsTest::failedFieldStaysQuietWhileFocused()
{
    Form form;
    auto* a = place(form.add(new FormTextField({.validator = [](const QString& t) -> std::optional<QString> {
        if (t.size() < 3)
            return QString("至少三个字");
        return std::nullopt;
    }})));
    // Not added to the form, so it has no part in validate(); it is only somewhere for the focus
    // to go.
    auto* b = place(new FormTextField({}));
    typeInto(a->lineEdit(), "x");
    QVERIFY(!form.validate());
    QCOMPARE(OverlayLayer::currentText(), QString("至少三个字"));
    dismissOverlay();

    a->lineEdit()->setFocus();
    QTRY_VERIFY(a->lineEdit()->hasFocus());
    // One more key gives at most two characters against the three the validator asks for, so the
    // field still fails, both on the change and on the submit that follows.
    uitest::typeText(a->lineEdit(), "y");
    QVERIFY(a->hasError());
    QVERIFY(!form.validate());
    QVERIFY2(!isOverlayShowing(), "a focused field that failed before must not repeat its message");
    QVERIFY(a->hasError());

    // Leaving the field resets it: its next failure speaks again.
    QTest::mouseClick(b->lineEdit(), Qt::LeftButton);
    QTRY_VERIFY(b->lineEdit()->hasFocus());
    // The mode is checked before the next validate(), because that call fails again and may set it
    // anew.
    QCOMPARE(a->validationMode(), FormField::Mode::Off);
    QVERIFY(!form.validate());
    QCOMPARE(OverlayLayer::currentText(), QString("至少三个字"));
}

// After a refused submit the user types at normal speed into a field that still fails with every key: each key
// lands in the field, which turns red, and no message comes up to take the keyboard.
void FormFieldsTest::typingAfterARefusalKeepsEveryKey()
{
    // The first submit fails both fields, since the empty repeat does not match either, but shows
    // only the password message. That earlier failure is what makes the repeat field check itself
    // on each later key.
    Form form;
    auto* first = place(form.add(new FormTextField({.validator = [&](const QString& t) {
        return required(&form, "password", "请输入密码", t);
    }})));
    // Only the full ten characters pass. The loop below types the first nine, so each key along
    // the way leaves a text that is refused.
    auto* repeat = place(form.add(new FormTextField({.validator = [](const QString& t) -> std::optional<QString> {
        if (t != "Passw0rd!!")
            return QString("两次输入的密码不一致");
        return std::nullopt;
    }})));
    QVERIFY(!form.validate());
    QCOMPARE(OverlayLayer::currentText(), QString("请输入密码"));
    dismissOverlay();
    typeInto(first->lineEdit(), "Passw0rd!!");
    repeat->lineEdit()->setFocus();
    QTRY_VERIFY(repeat->lineEdit()->hasFocus());
    for (const QChar c : QString("Passw0rd!")) {
        // Keys go to whichever widget has the focus, as with a real keyboard, and not straight to
        // the repeat field. If a message took the focus halfway, the remaining characters would
        // end up elsewhere and the text comparison below would fail.
        QVERIFY(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
    QCOMPARE(repeat->lineEdit()->text(), QString("Passw0rd!"));
    QVERIFY(!isOverlayShowing());
    QVERIFY(repeat->hasError());
    QCOMPARE(QApplication::focusWidget(), repeat->lineEdit());
    // The tenth character completes the match, and the mark goes at once, without a submit.
    QTest::keyClick(QApplication::focusWidget(), '!');
    QVERIFY(!repeat->hasError());
    QVERIFY(form.validate());
}

// A loading overlay already occupies the layer when the form is submitted. The field's message
// must not replace it, yet validate() still has to return false, or the caller would go on with a
// refused text.
void FormFieldsTest::overlayUpFailsSilentlyAndStaysInvalid()
{
    Form form;
    auto* a = place(form.add(new FormTextField({.validator = [](const QString& t) -> std::optional<QString> {
        if (t != "确认删除")
            return QString("请输入确认删除");
        return std::nullopt;
    }})));
    typeInto(a->lineEdit(), "随便");
    showLoadingOverlay("正在加载");
    QVERIFY2(!form.validate(), "an overlay must not let a failing field pass");
    QCOMPARE(OverlayLayer::currentForm(), QString("loading"));
    QCOMPARE(OverlayLayer::currentText(), QString("正在加载"));
    QVERIFY(a->hasError());
    // waitFor runs an event loop until the hiding coroutine is done, and the retrying check after
    // it allows for a layer that goes a little later. The second submit needs the layer free,
    // otherwise it would be silent as well.
    QCoro::waitFor(hideLoadingOverlay());
    QTRY_VERIFY(!isOverlayShowing());
    // Nothing was shown meanwhile, so the next submit reports it.
    QVERIFY(!form.validate());
    QCOMPARE(OverlayLayer::currentText(), QString("请输入确认删除"));
}

// Compares two ways of handling a caller that redraws with a fixed text: by default the field goes
// back to what it is given, and with keepOwnText it holds on to what the user typed.
void FormFieldsTest::textFieldFollowsCallerUnlessKeepingOwnText()
{
    QStringList changes;
    auto* follow = place(new FormTextField({.initialText = QString("固定"),
                                            .onChange = [&](const QString& t) { changes << t; }}));
    auto* own = place(new FormTextField({.initialText = QString("固定"), .keepOwnText = true}));
    QCOMPARE(follow->text(), QString("固定"));
    QCOMPARE(follow->padding(), QMargins(15, 15, 15, 15));
    typeInto(follow->lineEdit(), "新");
    typeInto(own->lineEdit(), "新");
    // A single entry is expected: the typed character replaces the selected text in one edit, and
    // only the first field has a change action.
    QCOMPARE(changes, QStringList{"新"});
    // Typing hides the mouse pointer over the field; the mouse move at the end of this test brings
    // it back.
    QVERIFY(follow->isPointerHidden());
    // The caller redraws with its fixed initial text: the cursor at its end while the user is in the field.
    follow->window()->activateWindow();
    follow->lineEdit()->setFocus();
    QTRY_VERIFY(follow->lineEdit()->hasFocus());
    follow->syncFrom(QString("固定"));
    own->syncFrom(QString("固定"));
    QCOMPARE(follow->text(), QString("固定"));
    // Position 2 is the end of the two-character text. A cursor put back to 0 would make the
    // user's next key land in front of it.
    QCOMPARE(follow->lineEdit()->cursorPosition(), 2);
    QCOMPARE(own->text(), QString("新"));
    // No value means the caller has nothing to say about the text, so the field stays as it is and
    // is not emptied.
    follow->syncFrom(std::nullopt);
    QCOMPARE(follow->text(), QString("固定"));
    QMouseEvent move(QEvent::MouseMove, QPointF(20, 10), follow->lineEdit()->mapToGlobal(QPointF(20, 10)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers before it returns, so the pointer state can be checked on the next line
    // without waiting.
    QApplication::sendEvent(follow->lineEdit(), &move);
    QVERIFY(!follow->isPointerHidden());
}

// Tells apart two settings that both concern lines: maxLines sets how tall a plain multi-line
// field is and cuts nothing, while multilineBox carries a real limit of 100 lines unless
// unlimitedLines lifts it.
void FormFieldsTest::textFieldLineLimitAndPassword()
{
    auto* pw = place(new FormTextField({.obscure = true}));
    QCOMPARE(pw->lineEdit()->echoMode(), QLineEdit::Password);
    // Three lines is the field's height: typing and pasting past it keep every line.
    auto* three = place(new FormTextField({.maxLines = 3}));
    QVERIFY(three->textEdit());
    QCOMPARE(three->lineLimit(), std::nullopt);
    three->textEdit()->setFocus();
    uitest::typeText(three->textEdit(), "a\nb\nc\nd\ne");
    QCOMPARE(three->text(), QString("a\nb\nc\nd\ne"));
    QStringList keywords;
    for (int i = 1; i <= 250; ++i)
        keywords << QString("关键词%1").arg(i);
    QGuiApplication::clipboard()->setText(keywords.join('\n'));
    // Selecting the whole text first makes the paste replace the five typed lines, so the result
    // can be compared with the clipboard text exactly.
    QTest::keyClick(three->textEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(three->textEdit(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(three->text(), keywords.join('\n'));
    // One more keystroke in a long text keeps it whole.
    QTest::keyClick(three->textEdit(), Qt::Key_End, Qt::ControlModifier);
    uitest::typeText(three->textEdit(), "x");
    QCOMPARE(three->text().split('\n').size(), 250);
    QVERIFY(three->text().endsWith("关键词250x"));
    QVERIFY(!isOverlayShowing());

    // The padding of 2 is passed on purpose: a box uses its own 15 on each side whatever the
    // caller gives, while boxHeight is honoured.
    auto* box = place(new FormTextField({.padding = QMargins(2, 2, 2, 2), .multilineBox = true, .boxHeight = 120}));
    QCOMPARE(box->lineLimit(), std::optional<int>(100));
    QCOMPARE(box->padding(), QMargins(15, 15, 15, 15));
    QCOMPARE(box->findChild<QFrame*>("multilineBox")->height(), 120);
    // A paste past the box's 100 lines is refused whole, with a message; what was there stays.
    box->textEdit()->setFocus();
    uitest::typeText(box->textEdit(), "保留");
    // Pasted behind the existing word, the first of the 120 lines joins it, which would make 120
    // lines in total, 20 over the limit.
    QGuiApplication::clipboard()->setText(keywords.mid(0, 120).join('\n'));
    QTest::keyClick(box->textEdit(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(box->text(), QString("保留"));
    QTRY_COMPARE(OverlayLayer::currentText(), QString("最多输入100行，超出的内容没有加入"));
    QVERIFY(uitest::dismissOverlay());
    // Up to the limit is taken.
    QGuiApplication::clipboard()->setText(keywords.mid(0, 99).join('\n'));
    QTest::keyClick(box->textEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box->textEdit(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(box->textEdit()->blockCount(), 99);
    QTest::keyClick(box->textEdit(), Qt::Key_End, Qt::ControlModifier);
    uitest::typeText(box->textEdit(), "\n末行");
    QCOMPARE(box->textEdit()->blockCount(), 100);
    uitest::typeText(box->textEdit(), "\n");
    QCOMPARE(box->textEdit()->blockCount(), 100);
    QVERIFY(box->text().endsWith("末行"));
    QTRY_VERIFY(isOverlayShowing());
    QVERIFY(uitest::dismissOverlay());
    // A longer text the program set is kept, and can be shortened.
    box->setText(keywords.join('\n'));
    QCOMPARE(box->textEdit()->blockCount(), 250);
    QTest::keyClick(box->textEdit(), Qt::Key_End, Qt::ControlModifier);
    // Backspace takes the final 0 off the last line, turning 250 into 25, and the count stays at
    // 250 lines. An edit that adds no line must go through even when the text is already over the
    // limit, or such a text could not be corrected.
    QTest::keyClick(box->textEdit(), Qt::Key_Backspace);
    QCOMPARE(box->textEdit()->blockCount(), 250);
    QVERIFY(box->text().endsWith("关键词25"));
    // An article's content box has no limit.
    auto* article = place(new FormTextField({.multilineBox = true, .unlimitedLines = true}));
    QCOMPARE(article->lineLimit(), std::nullopt);
}

// The two rows reach the multi-line editor by different options, the box flag and a line count
// above one, and both must follow the same reporting rule.
void FormFieldsTest::multiLineFieldReportsOnlyEdits_data()
{
    QTest::addColumn<bool>("box");
    QTest::newRow("multiline box") << true;
    QTest::newRow("three lines") << false;
}

// A multi-line field's document reports its margin and font as changes of its text; the caller's change action
// must hear of the user's edits only, or an empty "change" made while the field is built overwrites what the
// caller holds.
void FormFieldsTest::multiLineFieldReportsOnlyEdits()
{
    QFETCH(bool, box);
    QStringList changes;
    FormTextFieldOptions o;
    o.onChange = [&](const QString& t) { changes << t; };
    o.multilineBox = box;
    // With the box flag set the line count stays at 1, so that row shows that the flag alone
    // yields a multi-line editor.
    o.maxLines = box ? 1 : 3;
    auto* f = place(new FormTextField(o));
    QVERIFY(f->textEdit());
    QCOMPARE(changes, QStringList());
    f->setText("第一条\n第二条");
    // Margin and font are changed after the program's text is in place, so a report at this point
    // would repeat text that the user never touched.
    f->textEdit()->document()->setDocumentMargin(4);
    QFont font = f->textEdit()->font();
    font.setPixelSize(20);
    f->textEdit()->setFont(font);
    QCOMPARE(changes, QStringList());
    QCOMPARE(f->text(), QString("第一条\n第二条"));
    f->textEdit()->setFocus();
    QTest::keyClick(f->textEdit(), Qt::Key_End, Qt::ControlModifier);
    uitest::typeText(f->textEdit(), "\n第三条");
    // The typed text is four keys, a line break and three characters, and each is reported once. A
    // smaller count would mean lost edits, a larger one reports that no key caused.
    QCOMPARE(changes.size(), 4);
    QCOMPARE(changes.last(), QString("第一条\n第二条\n第三条"));
}

void FormFieldsTest::pasteKeepsEveryCharacter_data()
{
    QTest::addColumn<bool>("obscure");
    QTest::newRow("plain") << false;
    QTest::newRow("password") << true;
}

// Qt's line edit cuts at 32767 characters unless told otherwise; a paste of 40000 arrives whole.
void FormFieldsTest::pasteKeepsEveryCharacter()
{
    // Both echo modes use the same line edit class, so the row with hidden characters checks that
    // this mode does not bring the cut back.
    QFETCH(bool, obscure);
    QString text;
    // Each piece is ten characters, a digit padded with zeros to five places plus five characters
    // of text, so 4000 pieces make 40000, clearly above Qt's default. The changing digit lets the
    // full comparison notice a piece out of place.
    for (int i = 0; i < 4000; ++i)
        text += QStringLiteral("%1段落文字。").arg(i % 10, 5, 10, QLatin1Char('0'));
    QCOMPARE(text.size(), 40000);
    QString changed;
    auto* f = place(new FormTextField({.obscure = obscure, .onChange = [&](const QString& t) { changed = t; }}));
    f->lineEdit()->setFocus();
    QTRY_VERIFY(f->lineEdit()->hasFocus());
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(f->lineEdit(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(f->text().size(), 40000);
    QCOMPARE(f->text(), text);
    QCOMPARE(changed, text);
    // One more key after the paste shows that the field still takes input at this length, and that
    // the cursor was left at the end of the pasted text.
    uitest::typeText(f->lineEdit(), "尾");
    QCOMPARE(f->text(), text + "尾");
    QVERIFY(!isOverlayShowing());
}

// Crosses the two kinds of multi-line field with the two ways a program can supply the text, at
// construction or through setText() afterwards.
void FormFieldsTest::programTextOpensAtFirstLine_data()
{
    QTest::addColumn<bool>("box");
    QTest::addColumn<bool>("initial"); // the text as the field's initial text, else set after it was made
    QTest::newRow("box, set") << true << false;
    QTest::newRow("box, initial") << true << true;
    QTest::newRow("ten lines, set") << false << false;
    QTest::newRow("ten lines, initial") << false << true;
}

// A long text the program gives opens at its first line; what the user then does with the cursor stays, also
// through a redraw that gives the same text again.
void FormFieldsTest::programTextOpensAtFirstLine()
{
    QFETCH(bool, box);
    QFETCH(bool, initial);
    // The text has 43 lines, two at the top, forty numbered and one closing, far more than either
    // field shows at once, so the scroll position means something.
    QStringList lines{"<script async src=\"https://stats.example.com/a.js\"></script>", "<script>"};
    for (int i = 1; i <= 40; ++i)
        lines << QStringLiteral("  track('page', %1);").arg(i);
    lines << "</script>";
    const QString text = lines.join('\n');
    FormTextFieldOptions o;
    o.multilineBox = box;
    o.maxLines = box ? 1 : 10;
    if (initial)
        o.initialText = text;
    auto* f = place(new FormTextField(o));
    if (!initial)
        f->setText(text);
    QPlainTextEdit* e = f->textEdit();
    // Waits for a real scroll range. With a maximum of 0 the bar would stand at 0 in any case, and
    // the checks below would prove nothing.
    QTRY_VERIFY(e->isVisible() && e->verticalScrollBar()->maximum() > 0);
    QCOMPARE(e->textCursor().position(), 0);
    QCOMPARE(e->verticalScrollBar()->value(), 0);
    // Asks which line is actually drawn at the top left corner, a check on the view itself that
    // does not depend on the cursor or the scroll bar value.
    QCOMPARE(e->cursorForPosition(QPoint(2, 2)).blockNumber(), 0);

    // The user puts the cursor on line 31 and types: the cursor stays there through the same text given again.
    e->setFocus();
    QTextCursor c = e->textCursor();
    c.setPosition(e->document()->findBlockByNumber(30).position());
    e->setTextCursor(c);
    uitest::typeText(e, "x");
    const int at = e->textCursor().position();
    const int scrolled = e->verticalScrollBar()->value();
    QVERIFY(scrolled > 0);
    // Both entry points are given the text the field already holds. They have to treat that as no
    // change; setting it again would throw away the user's cursor and scroll position.
    f->setText(f->text());
    f->syncFrom(f->text());
    QCOMPARE(e->textCursor().position(), at);
    QCOMPARE(e->verticalScrollBar()->value(), scrolled);
    // Another text from the program opens at its first line again.
    f->setText(text);
    QCOMPARE(e->textCursor().position(), 0);
    QTRY_COMPARE(e->verticalScrollBar()->value(), 0);
}

// A long one-line text the program gives shows its start, not its last words; the keyboard, once given the
// field by the program, finds the cursor at the end, and a redraw while the user is in the field keeps it there.
void FormFieldsTest::programLineShowsItsStart()
{
    QString title;
    // 400 pieces of seven characters make 2800, much wider than the 600 pixel host, so start and
    // end cannot both be visible.
    for (int i = 1; i <= 400; ++i)
        title += QStringLiteral("标题%1").arg(i, 5, 10, QLatin1Char('0'));
    auto* given = place(new FormTextField({.initialText = title}));
    auto* set = place(new FormTextField({}));
    set->setText(title);
    for (FormTextField* f : {given, set}) {
        QTRY_VERIFY(f->lineEdit()->isVisible());
        QCOMPARE(f->lineEdit()->cursorPosition(), 0);
        QVERIFY(!f->lineEdit()->hasFocus());
    }
    set->window()->activateWindow();
    // The reason matters: with a Tab focus, QLineEdit selects its whole text and the next key
    // would replace it. Here the cursor is expected at the end with nothing selected, so the typed
    // character is appended.
    set->lineEdit()->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(set->lineEdit()->hasFocus());
    QCOMPARE(set->lineEdit()->cursorPosition(), int(title.size()));
    uitest::typeText(set->lineEdit(), "尾");
    QCOMPARE(set->text(), title + "尾");
}

// Each row starts from a field holding 5, with typeInto() replacing that text. A refused entry
// puts the old text back: with minimum 1, typing 0 leaves 5 and shows a message. An accepted entry
// keeps the text as typed but reports the number behind it, so 7 with blanks around it reports 7,
// and an empty field reports the minimum, 3 in the last row.
void FormFieldsTest::numberFieldTyping_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");    // what the field holds afterwards
    QTest::addColumn<QString>("message"); // information message, "" for none
    QTest::addColumn<QString>("reported");
    QTest::newRow("below minimum") << 1 << "0" << "5" << "不能小于1" << "";
    QTest::newRow("letters") << 1 << "abc" << "5" << "请勿输入非数字的其它字符" << "";
    QTest::newRow("accepted") << 1 << "12" << "12" << "" << "12";
    QTest::newRow("decimal") << 1 << "2.5" << "2.5" << "" << "2.5";
    QTest::newRow("blanks around") << 0 << " 7 " << " 7 " << "" << "7";
    QTest::newRow("empty counts as minimum") << 3 << "" << "" << "" << "3";
}

void FormFieldsTest::numberFieldTyping()
{
    QFETCH(int, minimum);
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(QString, reported);
    QStringList seen;
    // The change action receives a JSON value, which is dumped to text so that whole and decimal
    // numbers can be compared with the same column.
    auto* f = place(new FormNumberField({.initialText = "5", .minimum = minimum,
                                         .onChange = [&](const Json& n) { seen << json::q(json::dump(n)); }}));
    typeInto(f->lineEdit(), typed);
    QCOMPARE(f->text(), text);
    if (message.isEmpty()) {
        QVERIFY(!isOverlayShowing());
        // Only the last report is compared, because each key reports on its own; typing 12 passes
        // through 1 on the way.
        QCOMPARE(seen.isEmpty() ? QString() : seen.last(), reported);
    } else {
        QCOMPARE(OverlayLayer::currentForm(), QString("info"));
        QCOMPARE(OverlayLayer::currentText(), message);
    }
}

// Checks the geometry of the step arrows in a field of only 90 pixels with five digits, where text
// and arrows come closest to each other.
void FormFieldsTest::numberFieldArrowsInsideIt()
{
    auto* f = place(new FormNumberField({.initialText = "12000", .width = 90}));
    QTRY_VERIFY(f->upButton()->isVisible());
    QLineEdit* line = f->lineEdit();
    // The line edit and the arrows are both mapped into the number field's coordinates, as their
    // own positions may be relative to different parents.
    const QRect field(line->mapTo(f, QPoint(0, 0)), line->size());
    // Both arrows lie inside the field's border, at its right end, and the text stops short of them.
    for (QWidget* arrow : {static_cast<QWidget*>(f->upButton()), static_cast<QWidget*>(f->downButton())}) {
        const QRect r(arrow->mapTo(f, QPoint(0, 0)), arrow->size());
        QVERIFY(field.adjusted(1, 1, -1, -1).contains(r));
        QVERIFY(field.right() - r.right() <= 8);
        // The right end of the text area, less the margin kept free for the arrows, has to lie
        // left of each arrow, or long numbers would run underneath it.
        QVERIFY(field.left() + line->contentsRect().right() - line->textMargins().right() < r.left());
    }
    // A click on an arrow still steps.
    QTest::mouseClick(f->upButton(), Qt::LeftButton);
    QCOMPARE(f->text(), QString("12001"));
}

void FormFieldsTest::dropdownListRowsAreStyled()
{
    const QString sheet = qApp->styleSheet();
    qApp->setStyleSheet(st::applicationStyleSheet());
    // The style sheet belongs to the whole application, so leaving it set would change the later
    // tests. The guard restores it even when a failed check returns early.
    auto restore = qScopeGuard([&] { qApp->setStyleSheet(sheet); });
    auto* d = place(new FormDropdown({.hint = "请选择GPT模型",
                                      .items = Json::parse(R"([{"id":1,"title":"通义千问 - 写作A"},{"id":2,"title":"Kimi"}])")}));
    QTRY_VERIFY(d->combo()->isVisible());
    // The open list's rows take the sheet: as tall as a form row, not the platform's bare menu lines.
    QVERIFY(d->combo()->view()->sizeHintForRow(0) >= 32);
    QVERIFY(d->combo()->view()->sizeHintForRow(1) >= 32);
}

// The stepping rules by example: an empty or decimal text goes to the minimum in either direction,
// so 2.5 becomes 1 with minimum 1. A whole number moves by one, and a step down stops at the
// minimum. A value already below it is not lifted by a step down: -3 stays -3 with minimum 0.
void FormFieldsTest::numberFieldSteps_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("up");
    QTest::addColumn<QString>("after");
    QTest::newRow("empty up") << 1 << "" << true << "1";
    QTest::newRow("empty down") << 1 << "" << false << "1";
    QTest::newRow("decimal up") << 1 << "2.5" << true << "1";
    QTest::newRow("decimal down") << 1 << "2.5" << false << "1";
    QTest::newRow("down stops at minimum 0") << 0 << "0" << false << "0";
    QTest::newRow("down from 1 to 0") << 0 << "1" << false << "0";
    QTest::newRow("negative stays on down") << 0 << "-3" << false << "-3";
    QTest::newRow("no upper bound") << 0 << "999999" << true << "1000000";
    QTest::newRow("down at minimum 5") << 5 << "5" << false << "5";
}

void FormFieldsTest::numberFieldSteps()
{
    QFETCH(int, minimum);
    QFETCH(QString, start);
    QFETCH(bool, up);
    QFETCH(QString, after);
    Json map = Json::object();
    int changes = 0;
    // This validator refuses each value but records it first. That shows both that a step runs the
    // validator with the new number and that its refusal neither undoes the step nor brings up a
    // message.
    auto* f = place(new FormNumberField({.initialText = start, .minimum = minimum,
                                         .validator = [&](const Json& n) -> std::optional<QString> {
                                             map["limit"] = n;
                                             return QString("ignored");
                                         },
                                         .onChange = [&](const Json&) { ++changes; }}));
    QTest::mouseClick(up ? f->upButton() : f->downButton(), Qt::LeftButton);
    QCOMPARE(f->text(), after);
    // A step that leaves a non-empty text as it was, such as 5 down at minimum 5, must stay
    // silent. An empty start counts as moved, since it turns into the minimum.
    const bool moved = !(start == after && !start.isEmpty());
    if (moved) {
        QCOMPARE(changes, 1);
        // A JSON string would dump with quotes around it, so this comparison also proves that the
        // validator was given a number.
        QCOMPARE(json::dump(map["limit"]), json::s(after));
    } else {
        QCOMPARE(changes, 0);
    }
    QVERIFY(!isOverlayShowing()); // a stepping validator's message is not shown
}

// A number field reports a failed submit as an error message, where the text fields above use an
// information message. A step to a valid number then clears the mark.
void FormFieldsTest::numberFieldErrorsAreErrorMessages()
{
    Form form;
    auto* f = place(form.add(new FormNumberField({.initialText = "0", .validator = [](const Json& n) -> std::optional<QString> {
        // The value arrives bare while intOf() reads by key, so it is wrapped in a small object
        // first.
        if (intOf(Json{{"v", n}}, "v") < 1)
            return QString("请输入有效端口");
        return std::nullopt;
    }})));
    QVERIFY(!form.validate());
    QCOMPARE(OverlayLayer::currentForm(), QString("error"));
    QCOMPARE(OverlayLayer::currentText(), QString("请输入有效端口"));
    QVERIFY(f->hasError());
    dismissOverlay();
    // One step takes 0 to 1, the lowest value this validator accepts.
    QTest::mouseClick(f->upButton(), Qt::LeftButton);
    QVERIFY(form.validate());
    QVERIFY(!f->hasError());
}

void FormFieldsTest::dropdownItemsAndHint()
{
    QStringList picked;
    // The items cover the shapes a list can have: an id as number or as string, both turned into
    // strings, a label under title or name with title winning when both are there, and an entry
    // with neither, which is left out and gives no blank row.
    Json items = Json::parse(R"([{"id":1,"title":"甲"},{"id":"2","name":"乙"},{"id":3},{"id":4,"name":"丙","title":"丁"}])");
    auto* d = place(new FormDropdown({.hint = "请选择分组", .value = "", .items = items,
                                      .onChange = [&](const QString& id) { picked << id; }}));
    QCOMPARE(d->labels(), (QStringList{"甲", "乙", "丁"}));
    QCOMPARE(d->ids(), (QStringList{"1", "2", "4"}));
    // The empty value matches no id, so nothing is selected and the combo box shows the hint as
    // its placeholder.
    QCOMPARE(d->combo()->currentIndex(), -1);
    QCOMPARE(d->combo()->placeholderText(), QString("请选择分组"));
    QCOMPARE(d->value(), QString());
    d->combo()->setFocus();
    // With nothing selected, the Down key goes to the first item, and the change action receives
    // that item's id and not its row.
    QTest::keyClick(d->combo(), Qt::Key_Down);
    QCOMPARE(picked, QStringList{"1"});
    QCOMPARE(d->value(), QString("1"));
    d->setValue("4");
    QCOMPARE(d->combo()->currentText(), QString("丁"));
    QCOMPARE(picked.size(), 1); // a caller's redraw is not a pick
}

// A dropdown has no quiet period: it has the focus at the first submit, and two submits in a row
// both show the message, unlike a text field that failed before and is still focused.
void FormFieldsTest::dropdownRepeatsItsMessage()
{
    Form form;
    auto* d = place(form.add(new FormDropdown({.hint = "分组", .items = Json::parse(R"([{"id":1,"title":"甲"}])"),
                                               .validator = [&](const QString& v) -> std::optional<QString> {
                                                   if (v.isEmpty())
                                                       return QString("请选择分组");
                                                   form.values()["gid"] = json::s(v);
                                                   return std::nullopt;
                                               }})));
    d->combo()->setFocus();
    for (int i = 0; i < 2; ++i) {
        QVERIFY(!form.validate());
        QCOMPARE(OverlayLayer::currentForm(), QString("error"));
        QCOMPARE(OverlayLayer::currentText(), QString("请选择分组"));
        dismissOverlay();
    }
    // Takes the focus again after the overlay is gone, so that the Down key reaches the combo box
    // and picks the only item.
    d->combo()->setFocus();
    QTest::keyClick(d->combo(), Qt::Key_Down);
    QVERIFY(form.validate());
    QCOMPARE(textOf(form.values(), "gid"), std::string("1"));
}

// By default a QComboBox may take a wheel turn as a change of selection, which would alter a form
// silently while the user scrolls past. The field has to leave both the event and its value alone.
void FormFieldsTest::wheelOverAClosedDropdownScrollsItsForm()
{
    // A long form in a scrolling area, with a dropdown the wheel passes on its way down.
    QStringList picked;
    auto* area = place(new QScrollArea);
    area->resize(300, 200);
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    auto* d = new FormDropdown({.value = "1", .items = Json::parse(R"([{"id":1,"title":"甲"},{"id":2,"title":"乙"}])"),
                                .onChange = [&](const QString& id) { picked << id; }});
    col->addWidget(d);
    // The empty space makes the content far taller than the 200 pixel area, so there is something
    // to scroll.
    col->addSpacing(1000);
    area->setWidget(inner);
    area->setWidgetResizable(true);
    area->show();
    QVERIFY(QTest::qWaitForWindowExposed(area));
    d->setValue("1");
    // The combo box is given the focus on purpose: even then a closed dropdown must not react to
    // the wheel.
    d->combo()->setFocus();
    const QPoint at = d->combo()->rect().center();
    for (int i = 0; i < 3; ++i) {
        // A delta of -120 is one notch downwards. From the first item, a combo box that reacted
        // would move to the second, which the value and the pick list would show.
        QWheelEvent turn(at, d->combo()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QApplication::sendEvent(d->combo(), &turn);
        // Left unaccepted, a wheel from the window system goes on to the scrolling area that holds the field.
        QVERIFY(!turn.isAccepted());
    }
    QCOMPARE(d->value(), QString("1"));
    QVERIFY(picked.isEmpty());
}

void FormFieldsTest::checkboxTaps()
{
    QList<bool> reported, awaited;
    // Built here and kept, so the test can click the label itself and check that it toggles the
    // box too.
    auto* label = buildPlainText("记住密码");
    auto* c = place(new FormCheckbox({.value = false, .label = label,
                                      .onChange = [&](bool v) { reported << v; },
                                      .onChangeAwaited = [&](bool v) -> QCoro::Task<> {
                                          // The coroutine never suspends, so its body is finished
                                          // by the time the click returns and the list can be
                                          // compared without waiting.
                                          awaited << v;
                                          co_return;
                                      }}));
    QCOMPARE(c->box()->size(), QSize(18, 18));
    QTest::mouseClick(c->box(), Qt::LeftButton);
    QVERIFY(c->value());
    QTest::mouseClick(label, Qt::LeftButton);
    QVERIFY(!c->value());
    QCOMPARE(reported, (QList<bool>{true, false}));
    QCOMPARE(awaited, (QList<bool>{true, false}));
    // The caller redraws with its unchanged value: the box keeps its own.
    QTest::mouseClick(c->box(), Qt::LeftButton);
    c->setValue(false);
    QVERIFY(c->value());
    // The field compares with the value the caller gave last, not with what the box shows. After
    // false came false, which was ignored; now true is new and is taken, although the box was
    // already ticked, and that makes the next false a new value again.
    c->setValue(true);
    c->setValue(false); // a new value from the caller wins
    QVERIFY(!c->value());
    c->setDisabled(true);
    QTest::mouseClick(c->box(), Qt::LeftButton);
    QTest::mouseClick(label, Qt::LeftButton);
    QVERIFY(!c->value());
    // Three reports come from the three clicks made while the box was enabled. Neither the
    // caller's setValue() calls nor the clicks on the disabled box and its label add one.
    QCOMPARE(reported.size(), 3);
}

// The moc file is included after this line because the class with Q_OBJECT is defined in a source
// file, so its generated code has to be compiled together with it.
TV_TEST_MAIN(FormFieldsTest)
#include "test_form_fields.moc"
