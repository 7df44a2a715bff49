#pragma once
// Checks shared by the tests of the card lists built on CardListPage (the site list, the article list): the rows
// shown, a real tap on a control a card paints, the end of the grid scrolled to for the next page, "全选" and
// ticks taken back, controls by role, and the requests a bulk action sent with the selection they carried.
#include "core/Json.h"
#include "shell/CardListPage.h"
#include "support/TestBackend.h"
#include "ui/FormCheckbox.h"
#include "ui/RecordTableModel.h"

#include <QList>
#include <QScrollBar>
#include <QtTest>
#include <algorithm>
#include <initializer_list>

namespace cardlist {

// A list field of a request, however it was sent ("name" repeated or "name[]").
inline QList<QByteArray> listField(const TestBackend::Request& r, const QByteArray& name)
{
    return r.values(name) + r.values(name + "[]");
}

inline const TestBackend::Request* last(const TestBackend& b, const QByteArray& method)
{
    for (auto it = b.requests.crbegin(); it != b.requests.crend(); ++it)
        if (it->method() == method)
            return &*it;
    return nullptr;
}

// Waits until the backend has received count requests of the method.
inline bool waitFor(const TestBackend& b, const QByteArray& method, int count = 1)
{
    return QTest::qWaitFor([&] { return b.count(method) >= count; }, 10000);
}

// The ids of the rows the page holds, top to bottom.
inline QList<int> rowIds(const CardListPage* p)
{
    QList<int> out;
    for (int i = 0; i < p->rows()->rowCount(); ++i)
        out << int(intOf(p->rows()->record(i), "id"));
    return out;
}

// The visible widget below root with that "role".
inline QWidget* role(QWidget* root, const char* r)
{
    for (QWidget* w : root->findChildren<QWidget*>())
        if (w->property("role").toString() == QLatin1String(r) && w->isVisible())
            return w;
    return nullptr;
}

// A click where the card of the row paints the control.
template <typename P, typename Spot> void clickSpot(P* p, int row, Spot spot)
{
    const QPoint at = p->cards()->spotCentre(row, spot);
    QVERIFY2(!at.isNull(), "the card has no such control");
    QTest::mouseClick(p->cards()->viewport(), Qt::LeftButton, {}, at);
}

// Taps the tick of each row in turn (a row named twice is ticked and unticked).
template <typename P, typename Spot> void tickRows(P* p, Spot tick, std::initializer_list<int> rows)
{
    for (int row : rows)
        clickSpot(p, row, tick);
}

// Taps "全选" and waits until the selection is every row.
template <typename P> void selectAll(P* p)
{
    auto* all = p->template findChild<FormCheckbox*>("checkAll");
    QVERIFY(all);
    QTest::mouseClick(all->box(), Qt::LeftButton, {}, all->box()->rect().center());
    QTRY_VERIFY(p->state().list.selection().checkAll());
}

// Scrolls the grid to its end, as a user reading down does, and answers how many rows are loaded. Polled by
// QTRY_COMPARE it scrolls again after each page has come in: every page is its own round trip.
template <typename P> int scrolledRows(P* p)
{
    p->cards()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    return p->rows()->rowCount();
}

// The selection a bulk request carried: "check_all" as sent, the ids ticked, the ids taken back from "全选"
// (sorted: their order means nothing to the backend).
struct SentSelection {
    QByteArray checkAll;
    QList<QByteArray> checkIds;
    QList<QByteArray> uncheckIds;
};

inline SentSelection selectionOf(const TestBackend::Request& r)
{
    SentSelection s{r.field("check_all"), listField(r, "check_ids"), listField(r, "uncheck_ids")};
    std::sort(s.checkIds.begin(), s.checkIds.end());
    std::sort(s.uncheckIds.begin(), s.uncheckIds.end());
    return s;
}

} // namespace cardlist
