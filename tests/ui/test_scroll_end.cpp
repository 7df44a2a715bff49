// The paged lists' end watch: the end is looked at again after the content changes height, so a list that ends up
// shorter than its view (a tab switch, a search) still asks for its next page; a list taller than its view asks
// only once it is scrolled to its end; a hidden list waits until it shows.
#include "ui/ScrollEnd.h"

#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringListModel>
#include <QVBoxLayout>
#include <QtTest>
#include "support/TestMain.h"

namespace {

QStringList rows(int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QString("row %1").arg(i);
    return out;
}

} // namespace

class ScrollEndTest : public QObject {
    Q_OBJECT
private slots:
    void itemViewAsksAgainWhenTheListShrinks();
    void markerInScrollAreaShowsAfterContentShrinks();
    void hiddenListWaitsUntilShown();
};

void ScrollEndTest::itemViewAsksAgainWhenTheListShrinks()
{
    QListView view;
    view.resize(300, 200);
    QStringListModel model(rows(100));
    view.setModel(&model);
    int asked = 0;
    ScrollEndWatch watch(&view, [&] { ++asked; });
    watch.setMargin(10);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(view.verticalScrollBar()->maximum() > 0);
    QTest::qWait(50);
    QCOMPARE(asked, 0); // the end is far below
    // A shorter list, asked about right away (before the view has laid it out) and never scrolled.
    model.setStringList(rows(3));
    watch.check();
    QTRY_VERIFY(asked > 0);
    QVERIFY(watch.endInView());
    // Longer again, then scrolled to its end.
    model.setStringList(rows(100));
    QTRY_VERIFY(!watch.endInView());
    const int before = asked;
    QTest::qWait(50);
    QCOMPARE(asked, before);
    view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    QTRY_VERIFY(asked > before);
}

void ScrollEndTest::markerInScrollAreaShowsAfterContentShrinks()
{
    QScrollArea area;
    area.resize(300, 200);
    area.setWidgetResizable(true);
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    auto* filler = new QWidget;
    filler->setFixedHeight(1000);
    auto* marker = new QWidget;
    marker->setFixedHeight(20);
    col->addWidget(filler);
    col->addWidget(marker);
    area.setWidget(content);
    int asked = 0;
    ScrollEndWatch watch(&area, [&] { ++asked; });
    watch.setEndMarker(marker);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QTest::qWait(50);
    QCOMPARE(asked, 0);
    // The content shrinks while the view stays at the top: no scroll happens, the marker comes into view.
    filler->setFixedHeight(40);
    QTRY_VERIFY(asked > 0);
    // A hidden marker is not an end in view.
    marker->hide();
    QVERIFY(!watch.endInView());
}

void ScrollEndTest::hiddenListWaitsUntilShown()
{
    QWidget holder;
    auto* lay = new QVBoxLayout(&holder);
    auto* view = new QListView;
    QStringListModel model(rows(2));
    view->setModel(&model);
    lay->addWidget(view);
    holder.resize(300, 300);
    int asked = 0;
    ScrollEndWatch watch(view, [&] { ++asked; });
    view->hide();
    holder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&holder));
    watch.check();
    QTest::qWait(50);
    QCOMPARE(asked, 0);
    view->show();
    QTRY_VERIFY(asked > 0);
}

TV_TEST_MAIN(ScrollEndTest)
#include "test_scroll_end.moc"
