// Dialogs taller than the window, at the smallest window the application allows: the sheet stays inside the
// window below the title strip, its body scrolls to the last field, and its buttons stay in view and take clicks.
#include "ui/ConfirmDialogs.h"
#include "ui/DialogFrame.h"
#include "ui/DialogLayer.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest>
#include "support/TestMain.h"

namespace {

constexpr int kFields = 16;

struct Built {
    DialogSheet* sheet = nullptr;
    QList<QLineEdit*> fields;
    QPushButton* submit = nullptr;
};

// The fields the way the real dialogs lay them out: one column of rows, 44 px each.
QWidget* fieldColumn(QList<QLineEdit*>& fields, int count)
{
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    for (int i = 0; i < count; ++i) {
        auto* edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("field%1").arg(i));
        edit->setFixedHeight(34);
        col->addWidget(edit);
        fields << edit;
    }
    box->setFixedWidth(420);
    return box;
}

void submitWith(DialogSheet* sheet, const QList<QLineEdit*>& fields)
{
    sheet->finish(Json{{"last", fields.last()->text().toStdString()}});
}

// A SimpleDialog whose button row is the content's last item (after a gap), as most dialogs build it.
Built simpleDialog(int count)
{
    Built b;
    auto* d = new SimpleDialog(QStringLiteral("高的对话框"));
    b.sheet = d;
    d->contentLayout()->addWidget(fieldColumn(b.fields, count));
    d->contentLayout()->addSpacing(20);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(buildSecondaryButton(QStringLiteral("取消"), [d] { d->finish(); }));
    b.submit = buildPrimaryButton(QStringLiteral("提交"), [d, fields = b.fields] { submitWith(d, fields); });
    row->addWidget(b.submit);
    d->contentLayout()->addLayout(row);
    return b;
}

// An alert with its buttons in the alert's own row.
Built alertDialog(int count)
{
    Built b;
    auto* a = new AlertSheet(confirmAlertStyle);
    b.sheet = a;
    a->contentLayout()->addWidget(fieldColumn(b.fields, count));
    a->addButton(buildFilledButton(QStringLiteral("取消"), st::grey, [a] { a->finish(); }));
    b.submit = buildFilledButton(QStringLiteral("确定"), st::indigoAccent, [a, fields = b.fields] { submitWith(a, fields); });
    a->addButton(b.submit);
    return b;
}

// Like the writing dialogs: one box of fixed height holding its own scrolling list and, under it, its buttons.
Built boxedDialog(QWidget** boxOut)
{
    Built b;
    auto* d = new SimpleDialog(QStringLiteral("写文章"));
    b.sheet = d;
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("writingBox"));
    box->setFixedSize(600, 620);
    auto* col = new QVBoxLayout(box);
    auto* list = new QScrollArea;
    list->setWidgetResizable(true);
    list->setWidget(fieldColumn(b.fields, 12));
    col->addWidget(list, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    b.submit = buildPrimaryButton(QStringLiteral("开始写作"), [d, fields = b.fields] { submitWith(d, fields); });
    row->addWidget(b.submit);
    col->addLayout(row);
    d->contentLayout()->addWidget(box);
    *boxOut = box;
    return b;
}

QCoro::Task<> openAndRecord(DialogSheet* sheet, std::optional<Json>* out, bool* done)
{
    *out = co_await dialogs::showSheet(sheet, nullptr);
    *done = true;
}

QRect inWindow(QWidget* w, QWidget* window)
{
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

// What of the widget the user can see: clipped by every ancestor up to the window.
QRect visiblePart(QWidget* w, QWidget* window)
{
    QRect r = inWindow(w, window);
    for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        r &= inWindow(p, window);
    return r & window->rect();
}

} // namespace

class DialogFitTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QWidget> window;
    DialogLayer* layer = nullptr;

private slots:
    void initTestCase()
    {
        window = std::make_unique<QWidget>();
        window->resize(1024, 550); // the window's minimum size
        layer = new DialogLayer(window.get());
        layer->setReachableTopStrip(25);
        new OverlayLayer(window.get());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void tallDialogScrollsAndKeepsItsButtons_data();
    void tallDialogScrollsAndKeepsItsButtons();
    void dialogThatFitsDoesNotScroll_data();
    void dialogThatFitsDoesNotScroll();
    void boxOfFixedHeightGivesWayToItsButtons();
    void questionWithABoxGivesWayToo();
};

// Both kit dialogs: a SimpleDialog (rows of its content) and an alert (its own button row).
static void bothKinds()
{
    QTest::addColumn<bool>("alert");
    QTest::newRow("simple dialog") << false;
    QTest::newRow("alert") << true;
}

void DialogFitTest::tallDialogScrollsAndKeepsItsButtons_data() { bothKinds(); }

void DialogFitTest::tallDialogScrollsAndKeepsItsButtons()
{
    QFETCH(bool, alert);
    Built b = alert ? alertDialog(kFields) : simpleDialog(kFields);
    std::optional<Json> result;
    bool done = false;
    auto task = openAndRecord(b.sheet, &result, &done);
    QWidget* win = window.get();
    QTRY_VERIFY(b.sheet->isVisible());
    QLineEdit* last = b.fields.last();
    // Everything of the sheet lies in the window, below the title strip, and the last field is out of view.
    QTRY_VERIFY(inWindow(b.sheet, win).top() >= 25); // alerts slide in from the top
    QTRY_VERIFY(win->rect().contains(inWindow(b.sheet, win)));
    QVERIFY(visiblePart(last, win).height() < last->height());

    // Tab walks down to the last field and the body follows the keyboard; the buttons stay in view.
    QTest::mouseClick(b.fields.first(), Qt::LeftButton);
    QTRY_COMPARE(QApplication::focusWidget(), b.fields.first());
    for (int i = 1; i < kFields; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), last);
    QTRY_COMPARE(visiblePart(last, win), inWindow(last, win));
    QTest::keyClicks(last, "end");
    QCOMPARE(visiblePart(b.submit, win), inWindow(b.submit, win));

    // The wheel scrolls the body back up to the first field and down again to the last, buttons in view.
    auto* body = b.sheet->findChild<QScrollArea*>(QStringLiteral("dialogBody"));
    QVERIFY(body);
    const QPoint over = body->viewport()->rect().center();
    auto roll = [&](QLineEdit* target, int delta) {
        for (int i = 0; i < 40 && visiblePart(target, win) != inWindow(target, win); ++i) {
            QWheelEvent wheel(over, body->viewport()->mapToGlobal(over), QPoint(), QPoint(0, delta), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(body->viewport(), &wheel);
        }
    };
    roll(b.fields.first(), 120);
    QCOMPARE(visiblePart(b.fields.first(), win), inWindow(b.fields.first(), win));
    QVERIFY(visiblePart(last, win).height() < last->height());
    QCOMPARE(visiblePart(b.submit, win), inWindow(b.submit, win));
    roll(last, -120);
    QCOMPARE(visiblePart(last, win), inWindow(last, win));
    QCOMPARE(visiblePart(b.submit, win), inWindow(b.submit, win));

    // A real click on the button, through the window.
    QCOMPARE(win->childAt(inWindow(b.submit, win).center()), b.submit);
    QTest::mouseClick(win->windowHandle(), Qt::LeftButton, {}, inWindow(b.submit, win).center());
    QTRY_VERIFY(done);
    QVERIFY(result.has_value());
    QCOMPARE(textOf(*result, "last"), std::string("end"));
    QTRY_VERIFY(layer->sheets().isEmpty());
}

void DialogFitTest::dialogThatFitsDoesNotScroll_data() { bothKinds(); }

void DialogFitTest::dialogThatFitsDoesNotScroll()
{
    QFETCH(bool, alert);
    Built b = alert ? alertDialog(3) : simpleDialog(3);
    std::optional<Json> result;
    bool done = false;
    auto task = openAndRecord(b.sheet, &result, &done);
    QWidget* win = window.get();
    QTRY_VERIFY(b.sheet->isVisible());
    auto* body = b.sheet->findChild<QScrollArea*>(QStringLiteral("dialogBody"));
    QVERIFY(body);
    QTRY_COMPARE(b.sheet->size(), b.sheet->sizeHint());
    QTRY_COMPARE(inWindow(b.sheet, win).center(), win->rect().center()); // alerts slide in from the top
    QCOMPARE(body->verticalScrollBar()->maximum(), 0);
    QVERIFY(!body->verticalScrollBar()->isVisible());
    // Every field whole.
    for (QLineEdit* f : b.fields)
        QCOMPARE(visiblePart(f, win), inWindow(f, win));
    if (!alert) {
        // The lifted button row keeps the gap under the fields and the dialog's bottom margin.
        const QRect column = inWindow(b.fields.last()->parentWidget(), win);
        const QRect submit = inWindow(b.submit, win);
        QCOMPARE(submit.top() - column.bottom() - 1, 20);
        QCOMPARE(b.sheet->height() - b.submit->mapTo(b.sheet, QPoint(0, b.submit->height())).y(), 25);
    }
    b.sheet->finish();
    QTRY_VERIFY(done);
}

void DialogFitTest::boxOfFixedHeightGivesWayToItsButtons()
{
    QWidget* box = nullptr;
    Built b = boxedDialog(&box);
    std::optional<Json> result;
    bool done = false;
    auto task = openAndRecord(b.sheet, &result, &done);
    QWidget* win = window.get();
    QTRY_VERIFY(b.sheet->isVisible());
    QTRY_VERIFY(win->rect().contains(inWindow(b.sheet, win)));
    // The box gave up height instead of pushing its buttons out of view; nothing to scroll to reach them.
    QTRY_VERIFY(box->height() < 620);
    QTRY_COMPARE(visiblePart(b.submit, win), inWindow(b.submit, win));
    QCOMPARE(visiblePart(box, win), inWindow(box, win));
    // A taller window gives the box its height back; the smallest one takes it again.
    win->resize(1024, 750);
    QTRY_COMPARE(box->height(), 620);
    QTRY_COMPARE(visiblePart(b.submit, win), inWindow(b.submit, win));
    win->resize(1024, 550);
    QTRY_VERIFY(box->height() < 620);
    QTRY_VERIFY(win->rect().contains(inWindow(b.sheet, win)));
    QTRY_COMPARE(visiblePart(b.submit, win), inWindow(b.submit, win));
    QTest::keyClicks(b.fields.last(), "end");
    QTest::mouseClick(win->windowHandle(), Qt::LeftButton, {}, inWindow(b.submit, win).center());
    QTRY_VERIFY(done);
    QCOMPARE(textOf(*result, "last"), std::string("end"));
}

void DialogFitTest::questionWithABoxGivesWayToo()
{
    // Like the usage agreement: a question whose content is a fixed box holding a long scrolling text.
    auto* box = new QWidget;
    box->setFixedSize(600, 400);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    QList<QLineEdit*> fields;
    auto* text = new QScrollArea;
    text->setWidgetResizable(true);
    text->setWidget(fieldColumn(fields, 20));
    col->addWidget(text);
    ConfirmDialogOptions o;
    o.title = QStringLiteral("用户使用协议");
    o.content = box;
    o.confirmText = QStringLiteral("我同意本协议");
    AlertSheet* sheet = buildConfirmDialog([](DialogSheet* d) { d->finish(Json(true)); }, o);
    std::optional<Json> result;
    bool done = false;
    auto task = openAndRecord(sheet, &result, &done);
    QWidget* win = window.get();
    QTRY_VERIFY(sheet->isVisible());
    QTRY_VERIFY(win->rect().contains(inWindow(sheet, win)));
    // The box gives way: one scroll bar (the text's own), not a second one for the whole question.
    QTRY_VERIFY(box->height() < 400);
    auto* body = sheet->findChild<QScrollArea*>(QStringLiteral("dialogBody"));
    QVERIFY(body);
    QTRY_COMPARE(body->verticalScrollBar()->maximum(), 0);
    QPushButton* agree = nullptr;
    for (QPushButton* b : sheet->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("我同意本协议"))
            agree = b;
    QVERIFY(agree);
    QTRY_COMPARE(visiblePart(agree, win), inWindow(agree, win));
    QTest::mouseClick(win->windowHandle(), Qt::LeftButton, {}, inWindow(agree, win).center());
    QTRY_VERIFY(done);
    QCOMPARE(*result, Json(true));
}

TV_TEST_MAIN(DialogFitTest)
#include "test_dialog_fit.moc"
