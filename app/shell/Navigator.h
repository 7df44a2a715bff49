#pragma once
// The page stack. Covered pages stay alive with their state; a push gives the pusher an awaitable result that
// resolves when the page is popped (or removed by a replace or a fresh stack, with null then).
#include "ui/SheetFree.h"
#include "core/Json.h"
#include "core/Completion.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>
#include <qcoro/qcorotask.h>

class Page;
class QStackedLayout;

// Builds the page of a route name; the window frame knows no page, the route table is handed in.
using PageFactory = std::function<Page*(const QString& name, const std::optional<Json>& args)>;

class Navigator : public SheetFree<QWidget> {
    Q_OBJECT
public:
    explicit Navigator(QWidget* parent = nullptr, PageFactory factory = {});
    void setPageFactory(PageFactory factory) { factory_ = std::move(factory); }
    ~Navigator() override;
    // The navigator of the window (the latest one made).
    static Navigator* current();
    // While the navigator builds a page: itself, the parent a page without one is made in (null otherwise).
    static QWidget* pageHost();

    // Builds the route's page, shows it on top and resolves with its result when it is popped.
    QCoro::Task<Json> push(const QString& name, std::optional<Json> args = std::nullopt);
    // The same, for a page built elsewhere (tests, and pages not in the route table).
    QCoro::Task<Json> pushPage(Page* page);
    // Puts the route's page in place of the top page; the replaced page's pusher receives null.
    void replace(const QString& name, std::optional<Json> args = std::nullopt);
    // Shows the route's page as the only page; every removed page's pusher receives null.
    void pushAndClear(const QString& name, std::optional<Json> args = std::nullopt);
    // Closes the top page with result, or with its own page result when none is given. The last page stays.
    bool pop(std::optional<Json> result = std::nullopt);

    bool canPop() const { return entries_.size() > 1; }
    Page* top() const;
    QList<Page*> pages() const;

signals:
    void topChanged();

private:
    struct Entry {
        QPointer<Page> page;
        Completion<Json> done;
    };
    struct Waiting {
        std::function<void()> run;
        std::optional<Completion<Json>> done; // answered with null if the navigator goes first
    };
    class Change;
    // Queues run when a change is under way; false when it may run now.
    bool later(std::function<void()> run, std::optional<Completion<Json>> done = std::nullopt);
    Entry& add(Page* page, Completion<Json> done = Completion<Json>());
    void drop(Entry& entry, Json result);
    void showTop();
    Page* build(const QString& name, const std::optional<Json>& args) const;

    PageFactory factory_;
    QStackedLayout* stack_;
    QList<Entry> entries_;
    int changing_ = 0;
    std::vector<Waiting> waiting_;
};
