// The shared dialogs driven through their sheets: the light confirmation, the typed delete guard, the name edit
// dialog, the list picker's tap and double tap, the AI compliance statement, and Esc on the dialog bases.
#include "ui/AiComplianceStatement.h"
#include "ui/ConfirmDialogs.h"
#include "ui/DialogFrame.h"
#include "ui/DialogLayer.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/FormTextField.h"
#include "ui/ListPickerDialog.h"
#include "ui/Style.h"
#include "ui/NameEditDialog.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "support/UiTestUtil.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QScopeGuard>
#include <QtTest>
#include "support/TestMain.h"

using Result = std::optional<Json>;

// Every test opens a dialog as a task, reaches its sheet through `top()`, works the widgets found
// by object name and collects the answer with `finishTask`. The window and both layers are new for
// every test and every data row, so no sheet carries over.
class DialogsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> host;

    // The sheet opened last, or null when there is no layer or no sheet. With a nested
    // confirmation open, this is the confirmation and not the dialog under it, so tests keep a
    // pointer to the outer dialog when they need it later.
    static DialogSheet* top()
    {
        DialogLayer* layer = DialogLayer::current();
        return layer && !layer->sheets().isEmpty() ? layer->sheets().last() : nullptr;
    }
    static int sheetCount() { return DialogLayer::current() ? int(DialogLayer::current()->sheets().size()) : 0; }
    // Searches the whole tree under the sheet and gives null for a null sheet, a missing name or a
    // child of another type. Some tests use that null to show that a part was not built.
    template <typename T> static T* in(DialogSheet* s, const char* name) { return s ? s->findChild<T*>(name) : nullptr; }
    // Runs the event loop until the task is ready, for at most 5 seconds, then moves the result
    // out. The task is used up afterwards and must not be passed in again.
    template <typename T> static T finishTask(QCoro::Task<T>& task)
    {
        // Aborts the whole run, because QVERIFY contains a plain return and cannot be used in a
        // function that returns a value. Without the limit, a dialog that never closes would hang
        // in `waitFor`.
        if (!QTest::qWaitFor([&] { return task.isReady(); }, 5000))
            qFatal("dialog task did not finish");
        return QCoro::waitFor(std::move(task));
    }
    // Replaces whatever the field holds, so an empty `text` leaves it empty. A failed QVERIFY here
    // leaves this helper alone; the calling test goes on.
    static void typeConfirmation(DialogSheet* sheet, const QString& text)
    {
        auto* field = in<FormTextField>(sheet, "deleteConfirmField");
        QVERIFY(field);
        field->lineEdit()->setFocus();
        field->lineEdit()->selectAll();
        QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
        uitest::typeText(field->lineEdit(), text);
    }
    // Clicks a tree node the way a user does: press and release on its row.
    static void tapNode(QTreeWidget* tree, int row, bool twice = false)
    {
        // The rectangle is in viewport coordinates, so the clicks go to the viewport and not to
        // the tree.
        const QRect r = tree->visualItemRect(tree->topLevelItem(row));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
        // The double click follows a complete single click, so the picker sees a first tap that it
        // must not yet take as a pick.
        if (twice)
            QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, r.center());
    }

private slots:
    // Qt Test calls this before every test function and every data row. The overlay layer is
    // created after the dialog layer so that it stacks above the sheets.
    void init()
    {
        host = std::make_unique<QWidget>();
        host->resize(900, 700);
        new DialogLayer(host.get());
        new OverlayLayer(host.get());
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    }
    // Also runs after a failed test, which may have left a message up; it is dismissed while its
    // window still exists.
    void cleanup()
    {
        QVERIFY(uitest::dismissOverlay());
        host.reset();
    }

    void confirmButtonOnlyRunsItsAction();
    void confirmWithoutTitleOrMessage();
    void confirmLongMessageIsCutToOneLine();
    void keyboardStartsOnTheSafeChoice_data();
    void keyboardStartsOnTheSafeChoice();
    void typedDeleteGuard_data();
    void typedDeleteGuard();
    void typedDeleteClosedWithIconRunsNothing();
    void typedDeleteRefusesWhileOverlayIsUp();
    void keysAfterAMessageLandInTheField_data();
    void keysAfterAMessageLandInTheField();
    void nameEditCreateMode();
    void nameEditEditModeDeletes();
    void nameEditModeFixedWhenOpened();
    void pickerTapPicks();
    void pickerRowsEvenlySpaced();
    void pickerDoubleTapDeletes_data();
    void pickerDoubleTapDeletes();
    void pickerWithoutDeleteAction();
    void pickerNodesAndEmptyView();
    void statementAnswers_data();
    void statementAnswers();
    void escapeDoesWhatTheCloseDoes_data();
    void escapeDoesWhatTheCloseDoes();
};

// The confirm button runs the caller's action and leaves closing to it. The first dialog's action
// just counts, so the sheet stays open until cancel answers false; the second one's action
// finishes with true.
void DialogsTest::confirmButtonOnlyRunsItsAction()
{
    int confirms = 0;
    auto task = showConfirmDialog(host.get(), [&](DialogSheet*) { ++confirms; },
                                  {.title = "退出登录", .message = "确定要退出吗？"});
    DialogSheet* s = top();
    QVERIFY(s);
    QCOMPARE(in<TextView>(s, "confirmTitle")->text(), QString("退出登录"));
    QTest::mouseClick(in<QPushButton>(s, "confirmButton"), Qt::LeftButton);
    QCOMPARE(confirms, 1);
    QVERIFY(!s->isFinished());
    QCOMPARE(sheetCount(), 1);
    QTest::mouseClick(in<QPushButton>(s, "cancelButton"), Qt::LeftButton);
    const Result r = finishTask(task);
    // Cancel answers with a real false, not with an empty result, so a caller can tell it from a
    // dialog that was merely closed.
    QVERIFY(r && *r == Json(false));
    QTRY_COMPARE(sheetCount(), 0);

    // A confirm action that closes the dialog itself; the labels are the caller's.
    auto task2 = showConfirmDialog(host.get(), [](DialogSheet* d) { d->finish(Json(true)); },
                                   {.title = "更新", .cancelText = "稍后", .confirmText = "立即更新"});
    QCOMPARE(in<QPushButton>(top(), "cancelButton")->text(), QString("稍后"));
    QCOMPARE(in<QPushButton>(top(), "confirmButton")->text(), QString("立即更新"));
    QTest::mouseClick(in<QPushButton>(top(), "confirmButton"), Qt::LeftButton);
    QVERIFY(*finishTask(task2) == Json(true));
}

// An option left out builds no widget at all, instead of an empty label that would take up room in
// the layout.
void DialogsTest::confirmWithoutTitleOrMessage()
{
    auto* content = new QLabel("只有内容");
    content->setObjectName("onlyContent");
    auto task = showConfirmDialog(host.get(), {}, {.content = content, .showClose = true});
    DialogSheet* s = top();
    QVERIFY(!in<TextView>(s, "confirmTitle"));
    QVERIFY(!in<TextView>(s, "confirmMessage"));
    QVERIFY(in<QLabel>(s, "onlyContent"));
    // The two are cancel and confirm. The close button is an IconButton and does not count as a
    // QPushButton.
    QCOMPARE(s->findChildren<QPushButton*>().size(), 2);
    // The shared close button closes without a result.
    QTest::mouseClick(in<IconButton>(s, "closeButton"), Qt::LeftButton);
    QVERIFY(!finishTask(task));
}

void DialogsTest::keyboardStartsOnTheSafeChoice_data()
{
    QTest::addColumn<bool>("confirmIsSafe");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<bool>("answer"); // what Space right away answers
    // A row gives which button is the harmless one, where the focus has to start and what Space
    // then answers. Here it starts on cancel and answers false.
    QTest::newRow("cancel keeps") << false << "cancelButton" << false;
    QTest::newRow("the cancel button destroys") << true << "confirmButton" << true;
}

// Space (or Enter) pressed at once in a question never takes the way that destroys something.
void DialogsTest::keyboardStartsOnTheSafeChoice()
{
    QFETCH(bool, confirmIsSafe);
    QFETCH(QString, focused);
    QFETCH(bool, answer);
    auto task = showConfirmDialog(host.get(), [](DialogSheet* d) { d->finish(Json(true)); },
                                  {.title = "删除", .message = "确定删除吗？", .confirmIsSafe = confirmIsSafe});
    // Focus arrives once the sheet is shown, so it is waited for; a key sent too early would go to
    // another widget or to none.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(in<QPushButton>(top(), qPrintable(focused))));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    const Result r = finishTask(task);
    QVERIFY(r && *r == Json(answer));
}

void DialogsTest::confirmLongMessageIsCutToOneLine()
{
    // Seven characters repeated 30 times make 210, far more than one line of the dialog holds.
    auto task = showConfirmDialog(host.get(), {}, {.title = "删除", .message = QString("很长的提示信息").repeated(30)});
    TextView* m = in<TextView>(top(), "confirmMessage");
    // Until the layout has given the label a width there is nothing to cut the text against, so
    // the line checks wait for it.
    QTRY_VERIFY(m->width() > 0);
    QTRY_COMPARE(m->drawnLines().size(), 1);
    QTRY_VERIFY(m->isElided());
    QCOMPARE(m->font().weight(), QFont::Bold);
    top()->finish();
    finishTask(task);
}

void DialogsTest::typedDeleteGuard_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    // The phrase has to match exactly. A blank before or after it is refused too, so the input
    // must not be trimmed before the comparison.
    QTest::newRow("exact") << "确认删除" << true;
    QTest::newRow("blank before") << " 确认删除" << false;
    QTest::newRow("blank after") << "确认删除 " << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("other") << "删除" << false;
}

// Turns the task's bool into a count: 1 when the deletion was confirmed, 0 when it was not. A
// refused phrase shows a message and keeps the sheet open, so that branch has to close it by hand.
void DialogsTest::typedDeleteGuard()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    int runs = 0;
    auto task = confirmTypedDelete(host.get(), "密钥「deploy」");
    DialogSheet* s = top();
    QCOMPARE(in<TextView>(s, "deleteQuestion")->text(), QString("该操作将永久删除 密钥「deploy」，且无法撤销。是否继续该操作？"));
    QCOMPARE(in<FormTextField>(s, "deleteConfirmField")->lineEdit()->placeholderText(), QString("如果继续操作，请输入确认删除"));
    typeConfirmation(s, typed);
    QTest::mouseClick(in<QPushButton>(s, "deleteButton"), Qt::LeftButton);
    if (accepted) {
        runs += int(finishTask(task));
        QCOMPARE(runs, 1);
        QTRY_COMPARE(sheetCount(), 0);
    } else {
        QCOMPARE(OverlayLayer::currentForm(), QString("info"));
        QCOMPARE(OverlayLayer::currentText(), QString("请输入确认删除"));
        QVERIFY(!s->isFinished());
        // The message lies over the sheet, so it is cleared before the sheet is finished.
        QVERIFY(uitest::dismissOverlay());
        // Finishing without a result comes out of the task as false, the same answer as closing
        // the dialog.
        s->finish();
        runs += int(finishTask(task));
        QCOMPARE(runs, 0);
    }
}

void DialogsTest::typedDeleteClosedWithIconRunsNothing()
{
    int runs = 0;
    auto task = confirmTypedDelete(host.get(), "服务器「web1」");
    // The right phrase is already in the field, so these cases show that typing it is not enough:
    // just the delete button confirms.
    typeConfirmation(top(), "确认删除");
    QTest::mouseClick(in<IconButton>(top(), "alertCloseIcon"), Qt::LeftButton);
    runs += int(finishTask(task));
    QCOMPARE(runs, 0);
    // Esc closes without a result too.
    auto task2 = confirmTypedDelete(host.get(), "服务器「web1」");
    typeConfirmation(top(), "确认删除");
    QTest::keyClick(in<FormTextField>(top(), "deleteConfirmField")->lineEdit(), Qt::Key_Escape);
    runs += int(finishTask(task2));
    QCOMPARE(runs, 0);
}

void DialogsTest::typedDeleteRefusesWhileOverlayIsUp()
{
    int runs = 0;
    auto task = confirmTypedDelete(host.get(), "网站「a.com」");
    DialogSheet* s = top();
    // A wrong phrase on purpose. Were the input checked first, the info message would replace the
    // loading overlay, and the form compared below would no longer be "loading".
    typeConfirmation(s, "随便什么");
    showLoadingOverlay();
    // The button is behind the overlay for a user; the guard itself must refuse too.
    in<QPushButton>(s, "deleteButton")->click();
    QVERIFY(!s->isFinished());
    QCOMPARE(OverlayLayer::currentForm(), QString("loading"));
    // Hiding is itself a task, so it is run to its end before the overlay is expected to be gone.
    QCoro::waitFor(hideLoadingOverlay());
    QTRY_VERIFY(!isOverlayShowing());
    s->finish();
    runs += int(finishTask(task));
    QCOMPARE(runs, 0);
}

void DialogsTest::keysAfterAMessageLandInTheField_data()
{
    QTest::addColumn<bool>("typedDelete"); // else the name dialog
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("typed");
    QTest::newRow("name dialog") << false << "请输入分组名" << "外贸站";
    QTest::newRow("typed delete") << true << "请输入确认删除" << "确认删除";
}

// Submitted empty with the mouse, the message tapped away: the keys typed next go into the field that failed.
void DialogsTest::keysAfterAMessageLandInTheField()
{
    QFETCH(bool, typedDelete);
    QFETCH(QString, message);
    QFETCH(QString, typed);
    // The two dialogs return tasks of different types. The optionals let one of them be started
    // here and collected at the end of the test.
    std::optional<QCoro::Task<Result>> named;
    std::optional<QCoro::Task<bool>> confirmed;
    if (typedDelete)
        confirmed.emplace(confirmTypedDelete(host.get(), "分组「测试2」"));
    else
        named.emplace(showNameEditDialog(host.get(), "分组"));
    DialogSheet* s = top();
    QVERIFY(s);
    auto* field = typedDelete ? in<FormTextField>(s, "deleteConfirmField") : qobject_cast<NameEditDialog*>(s)->nameField();
    QPushButton* submit = typedDelete ? in<QPushButton>(s, "deleteButton") : qobject_cast<NameEditDialog*>(s)->submitButton();
    QVERIFY(field && submit);
    // A real click, which can move the focus to the button. After the message is gone the focus
    // has to be in the field, not where the mouse left it.
    QTest::mouseClick(submit, Qt::LeftButton);
    QTRY_COMPARE(OverlayLayer::currentText(), message);
    QVERIFY(uitest::dismissOverlay());
    QTRY_COMPARE(QApplication::focusWidget(), field->lineEdit());
    // Typed into the focused widget and compared with the field afterwards, so keys that went
    // elsewhere make the test fail.
    uitest::typeText(QApplication::focusWidget(), typed);
    QCOMPARE(field->text(), typed);
    QTest::mouseClick(submit, Qt::LeftButton);
    if (typedDelete) {
        QVERIFY(finishTask(*confirmed));
    } else {
        const Result r = finishTask(*named);
        QVERIFY(r);
        QCOMPARE(qtextOf(*r, "value"), typed);
    }
    QTRY_COMPARE(sheetCount(), 0);
}

// Opened without a name, the dialog creates: the second button cancels with no result, and
// submitting an empty field shows the placeholder's text as a message. A filled field gives a
// record with the single key "value".
void DialogsTest::nameEditCreateMode()
{
    auto task = showNameEditDialog(host.get(), "任务");
    auto* d = qobject_cast<NameEditDialog*>(top());
    QVERIFY(d);
    // The title and the placeholder are built from the noun passed in: "任务" gives "新增任务" and
    // "请输入任务名".
    QCOMPARE(d->title(), QString("新增任务"));
    QCOMPARE(d->secondaryButton()->text(), QString("取消"));
    QCOMPARE(d->nameField()->lineEdit()->placeholderText(), QString("请输入任务名"));
    QTest::mouseClick(d->submitButton(), Qt::LeftButton);
    QCOMPARE(OverlayLayer::currentText(), QString("请输入任务名"));
    QVERIFY(!d->isFinished());
    QVERIFY(uitest::dismissOverlay());
    QTest::mouseClick(d->secondaryButton(), Qt::LeftButton);
    QVERIFY(!finishTask(task));

    auto task2 = showNameEditDialog(host.get(), "分组");
    d = qobject_cast<NameEditDialog*>(top());
    d->nameField()->lineEdit()->setFocus();
    uitest::typeText(d->nameField()->lineEdit(), "新分组");
    QTest::mouseClick(d->submitButton(), Qt::LeftButton);
    const Result r = finishTask(task2);
    QVERIFY(r);
    QCOMPARE(json::dump(*r), std::string(R"({"value":"新分组"})"));
}

// Opened with a name, the dialog edits and its second button deletes. That button opens the typed
// confirmation as a second sheet; its answer decides whether the name dialog closes too or stays
// as it was.
void DialogsTest::nameEditEditModeDeletes()
{
    auto task = showNameEditDialog(host.get(), "任务", "每日推送");
    auto* d = qobject_cast<NameEditDialog*>(top());
    QCOMPARE(d->title(), QString("编辑任务"));
    QCOMPARE(d->secondaryButton()->text(), QString("删除"));
    QCOMPARE(d->nameField()->text(), QString("每日推送"));
    QTest::mouseClick(d->secondaryButton(), Qt::LeftButton);
    // The name dialog stays open under the confirmation, hence two sheets.
    QTRY_COMPARE(sheetCount(), 2);
    QCOMPARE(in<TextView>(top(), "deleteQuestion")->text(), QString("该操作将永久删除 任务「每日推送」，且无法撤销。是否继续该操作？"));
    // Cancelling the confirmation leaves the name dialog open.
    QTest::mouseClick(in<IconButton>(top(), "alertCloseIcon"), Qt::LeftButton);
    QTRY_COMPARE(sheetCount(), 1);
    QVERIFY(!d->isFinished());
    QTest::mouseClick(d->secondaryButton(), Qt::LeftButton);
    QTRY_COMPARE(sheetCount(), 2);
    typeConfirmation(top(), "确认删除");
    QTest::mouseClick(in<QPushButton>(top(), "deleteButton"), Qt::LeftButton);
    const Result r = finishTask(task);
    QVERIFY(r);
    // A deletion is reported by this flag alone; the name is not handed back with it.
    QCOMPARE(json::dump(*r), std::string(R"({"is_del":true})"));
    QTRY_COMPARE(sheetCount(), 0);
}

// The mode follows the name given at opening, not the current text. Otherwise emptying the field
// would turn the delete button into cancel in the middle of an edit.
void DialogsTest::nameEditModeFixedWhenOpened()
{
    auto task = showNameEditDialog(host.get(), "分组", "旧名");
    auto* d = qobject_cast<NameEditDialog*>(top());
    QLineEdit* e = d->nameField()->lineEdit();
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    // Clearing the text does not turn an edit into a creation.
    QCOMPARE(d->title(), QString("编辑分组"));
    QCOMPARE(d->secondaryButton()->text(), QString("删除"));
    QVERIFY(d->isEditMode());
    QTest::mouseClick(d->submitButton(), Qt::LeftButton);
    QCOMPARE(OverlayLayer::currentText(), QString("请输入分组名"));
    QVERIFY(uitest::dismissOverlay());
    e->setFocus();
    uitest::typeText(e, "新名");
    QTest::mouseClick(d->submitButton(), Qt::LeftButton);
    QCOMPARE(json::dump(*finishTask(task)), std::string(R"({"value":"新名"})"));
}

void DialogsTest::pickerTapPicks()
{
    // The second record has just a "title" and the third has both keys, which covers the choice of
    // the text to show.
    const Json items = Json::parse(R"([{"id":1,"name":"甲"},{"id":2,"title":"乙"},{"id":3,"name":"丙","title":"丁"}])");
    int deletes = 0;
    auto task = showListPickerDialog(host.get(), "选择分组", new EmptyPlaceholder("没有分组"), items,
                                     {.onDelete = [&](QString) -> QCoro::Task<bool> {
                                          ++deletes;
                                          co_return true;
                                      },
                                      .selectedValue = QString("2")});
    auto* d = qobject_cast<ListPickerDialog*>(top());
    QVERIFY(d);
    QCOMPARE(d->title(), QString("选择分组"));
    QVERIFY(d->hint());
    QString hint = d->hint()->text();
    // The hint's text carries zero-width spaces (U+200B), which are taken out before the
    // comparison.
    QCOMPARE(hint.remove(QChar(0x200B)), QString("单击选中、双击删除"));
    QCOMPARE(d->tree()->topLevelItem(2)->text(0), QString("丙")); // "name" before "title"
    // The record's id is the number 2 while the option is the string "2"; keys are compared as
    // text.
    QCOMPARE(d->selectedKey(), QString("2"));
    QElapsedTimer clock;
    // Started before the tap, so the measured time includes the whole wait.
    clock.start();
    tapNode(d->tree(), 1);
    // The pick waits for the double-tap interval.
    QVERIFY(!d->isFinished());
    const Result r = finishTask(task);
    // Allows 20 ms because timers may fire slightly early: with an interval of 400 ms, 380 ms
    // would still pass.
    QVERIFY(clock.elapsed() >= QApplication::doubleClickInterval() - 20);
    QVERIFY(r);
    // The result is the whole record as it was passed in, not just its key.
    QCOMPARE(json::dump(*r), std::string(R"({"id":2,"title":"乙"})"));
    QCOMPARE(deletes, 0);
}

void DialogsTest::pickerRowsEvenlySpaced()
{
    const QString sheet = qApp->styleSheet();
    qApp->setStyleSheet(st::applicationStyleSheet());
    // The style sheet belongs to the whole application, and a failing check returns early. The
    // guard restores it on either way out, so later tests keep their measurements.
    auto restore = qScopeGuard([&] { qApp->setStyleSheet(sheet); });
    // Names in Latin letters, Chinese, both, and with a symbol from a fallback font.
    const Json items = Json::parse(R"([{"id":1,"name":"默认分组"},{"id":2,"name":"Blog"},{"id":3,"name":"外贸站 shop"},
                                       {"id":4,"name":"★ 精选"},{"id":5,"name":"g"}])");
    auto task = showListPickerDialog(host.get(), "选择分组", new EmptyPlaceholder("没有分组"), items, {});
    auto* d = qobject_cast<ListPickerDialog*>(top());
    QVERIFY(d);
    QTRY_VERIFY(d->tree()->isVisible());
    QList<int> tops;
    for (int i = 0; i < d->tree()->topLevelItemCount(); ++i)
        tops << d->tree()->visualItemRect(d->tree()->topLevelItem(i)).top();
    // Checked before the loop, which reads the first two entries. Every later gap is compared with
    // the first one: tops of 0, 30 and 60 would pass, 0, 30 and 62 would not.
    QCOMPARE(tops.size(), 5);
    for (int i = 1; i < tops.size(); ++i)
        QCOMPARE(tops[i] - tops[i - 1], tops[1] - tops[0]);
    d->finish(std::nullopt);
    finishTask(task);
}

void DialogsTest::pickerDoubleTapDeletes_data()
{
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QStringList>("keysAfter");
    QTest::newRow("deleted") << true << QStringList{"1", "3"};
    QTest::newRow("refused") << false << QStringList{"1", "2", "3"};
}

// The delete action's answer decides what happens to the row: true removes it, false leaves the
// list as it was. In both cases the picker stays open and gives no result.
void DialogsTest::pickerDoubleTapDeletes()
{
    QFETCH(bool, deleted);
    QFETCH(QStringList, keysAfter);
    const Json items = Json::parse(R"([{"id":1,"name":"甲"},{"id":2,"name":"乙"},{"id":3,"name":"丙"}])");
    QStringList asked;
    // `asked` is captured by reference and written from inside the coroutine, so it is declared
    // before the task and outlives it.
    auto task = showListPickerDialog(host.get(), "脚本历史", new QLabel("空"), items,
                                     {.onDelete = [&, deleted](QString id) -> QCoro::Task<bool> {
                                         asked << id;
                                         co_return deleted;
                                     }});
    auto* d = qobject_cast<ListPickerDialog*>(top());
    tapNode(d->tree(), 1, true);
    // Comparing the full list also shows that the action was asked once, and with the key as text.
    QTRY_COMPARE(asked, QStringList{"2"});
    QTRY_COMPARE(d->nodeKeys(), keysAfter);
    // Past the double-tap interval: the first tap of the pair did not pick.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QVERIFY(!d->isFinished());
    d->finish();
    QVERIFY(!finishTask(task));
}

// Without a delete action there is no hint, and a double tap neither removes nor picks anything.
// The single tap at the end shows that picking still works afterwards.
void DialogsTest::pickerWithoutDeleteAction()
{
    const Json items = Json::parse(R"([{"id":1,"name":"甲"},{"id":2,"name":"乙"}])");
    auto task = showListPickerDialog(host.get(), "选择", new QLabel("空"), items);
    auto* d = qobject_cast<ListPickerDialog*>(top());
    QVERIFY(!d->hint());
    tapNode(d->tree(), 0, true);
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QVERIFY(!d->isFinished());
    QCOMPARE(d->nodeKeys(), (QStringList{"1", "2"}));
    tapNode(d->tree(), 0);
    QCOMPARE(json::dump(*finishTask(task)), std::string(R"({"id":1,"name":"甲"})"));
}

void DialogsTest::pickerNodesAndEmptyView()
{
    // Records with id 0 give no nodes, but the list is not empty: an empty tree, not the empty view.
    auto t1 = showListPickerDialog(host.get(), "选择", new QLabel("空"), Json::parse(R"([{"id":0,"name":"默认"}])"),
                                   {.onDelete = [](QString) -> QCoro::Task<bool> { co_return true; }});
    auto* d = qobject_cast<ListPickerDialog*>(top());
    QVERIFY(d->tree());
    QVERIFY(d->nodeKeys().isEmpty());
    QVERIFY(!d->emptyView());
    QVERIFY(d->hint());
    // The size of the frame around the tree when the caller passes no width or height.
    QCOMPARE(d->tree()->parentWidget()->size(), QSize(320, 260));
    d->finish();
    finishTask(t1);

    auto* empty = new EmptyPlaceholder("暂无记录");
    // With no records the caller's widget takes the tree's place, and the hint is left out even
    // though a delete action is given.
    auto t2 = showListPickerDialog(host.get(), "选择", empty, Json::array(),
                                   {.height = 100, .width = 200, .onDelete = [](QString) -> QCoro::Task<bool> { co_return true; }});
    d = qobject_cast<ListPickerDialog*>(top());
    QVERIFY(!d->tree());
    QCOMPARE(d->emptyView(), static_cast<QWidget*>(empty));
    QVERIFY(!d->hint());
    // QSize takes the width first, while the options above name the height first.
    QCOMPARE(empty->parentWidget()->size(), QSize(200, 100));
    d->finish();
    finishTask(t2);
}

void DialogsTest::statementAnswers_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("answer");
    QTest::newRow("consent") << "confirm" << true;
    QTest::newRow("back") << "cancel" << false;
    QTest::newRow("escape") << "escape" << false;
}

void DialogsTest::statementAnswers()
{
    QFETCH(QString, how);
    QFETCH(bool, answer);
    auto task = showAiComplianceStatement(host.get());
    DialogSheet* s = top();
    QCOMPARE(in<TextView>(s, "confirmTitle")->text(), QString("AI生成与发布合规性法律声明"));
    QCOMPARE(in<QPushButton>(s, "cancelButton")->text(), QString("返回"));
    QCOMPARE(in<QPushButton>(s, "confirmButton")->text(), QString("已阅读并承诺承担责任"));
    auto* text = s->findChild<QTextBrowser*>("statementText");
    QVERIFY(text->toPlainText().contains("特别声明："));
    // Looks for bold text in the rendered document, so markup lost on the way into the browser
    // would be noticed.
    QVERIFY(text->toHtml().contains("font-weight:700"));
    // The reader can neither select text nor follow links in the statement.
    QCOMPARE(text->textInteractionFlags(), Qt::NoTextInteraction);
    if (how == "confirm")
        QTest::mouseClick(in<QPushButton>(s, "confirmButton"), Qt::LeftButton);
    else if (how == "cancel")
        QTest::mouseClick(in<QPushButton>(s, "cancelButton"), Qt::LeftButton);
    else
        QTest::keyClick(s, Qt::Key_Escape);
    // This task gives a plain bool, so leaving with Esc counts as a refusal, the same as the back
    // button.
    QCOMPARE(finishTask(task), answer);
}

// Esc does what the dialog's own close does: a close that hands back a record hands it back on Esc too; a
// dialog whose close is plain (or hidden) ends with nothing; Esc never takes a cancel button's way, which may be
// the destructive one; a question that must be answered stays.
void DialogsTest::escapeDoesWhatTheCloseDoes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QString>("result"); // the dump of the result; empty for none
    QTest::newRow("plain close") << "plain" << true << QString();
    QTest::newRow("close hands back a record") << "record" << true << QString(R"({"a_user":"boss"})");
    QTest::newRow("close hidden") << "hidden" << true << QString();
    QTest::newRow("alert with its close icon") << "alert" << true << QString();
    // Cancel would answer "local" here, so the empty result expected on Esc shows that the cancel
    // action did not run.
    QTest::newRow("question whose cancel acts") << "cancelActs" << true << QString();
    QTest::newRow("question that must be answered") << "mustAnswer" << false << QString();
}

void DialogsTest::escapeDoesWhatTheCloseDoes()
{
    QFETCH(QString, kind);
    QFETCH(bool, closes);
    QFETCH(QString, result);
    DialogSheet* sheet = nullptr;
    if (kind == "plain" || kind == "record" || kind == "hidden") {
        auto* d = new SimpleDialog(QStringLiteral("管理后台"));
        auto* edit = new QLineEdit;
        d->contentLayout()->addWidget(edit);
        if (kind == "record") {
            // Removes every receiver of the click first. Otherwise the dialog's own close could
            // finish it without a result before the record is handed back.
            QObject::disconnect(d->closeButton(), &QToolButton::clicked, nullptr, nullptr);
            QObject::connect(d->closeButton(), &QToolButton::clicked, d, [d] { d->finish(Json{{"a_user", "boss"}}); });
        }
        if (kind == "hidden")
            d->closeButton()->hide();
        sheet = d;
    } else if (kind == "alert") {
        sheet = buildTypedDeleteConfirm(QStringLiteral("分组"));
    } else {
        ConfirmDialogOptions o;
        o.title = QStringLiteral("删除服务器");
        o.cancelText = QStringLiteral("仅删除本地");
        // A cancel that does something of its own. Its "local" would appear in the result if Esc
        // were treated as a press of this button.
        o.onCancel = [](DialogSheet* d) { d->finish(Json("local")); };
        o.showClose = kind == "cancelActs";
        // Esc is refused for "mustAnswer" alone; "cancelActs" keeps it and shows a close button as
        // well.
        o.closesOnEscape = kind != "mustAnswer";
        sheet = buildConfirmDialog([](DialogSheet* d) { d->finish(Json(true)); }, o);
    }
    QPointer<DialogSheet> guard(sheet);
    auto task = dialogs::showSheet(sheet, nullptr);
    QTRY_VERIFY(top() == sheet);
    // The key is sent to the focused widget, so the focus has to be on the sheet or inside it
    // first; before that it may be null.
    QTRY_VERIFY(sheet->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == sheet);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    if (!closes) {
        QVERIFY(!sheet->isFinished());
        QCOMPARE(top(), sheet);
        // The question ignored Esc, so it is finished from code to let its task end before the
        // window is destroyed.
        sheet->finish();
        finishTask(task);
        return;
    }
    const Result r = finishTask(task);
    // An empty result becomes an empty string, which matches the rows that expect none; a record
    // is compared by its dump.
    QCOMPARE(r ? QString::fromStdString(json::dump(*r)) : QString(), result);
}

TV_TEST_MAIN(DialogsTest)
#include "test_dialogs.moc"
