#include "shell/Navigator.h"

#include "shell/Page.h"
#include "ui/DialogLayer.h"
#include "ui/Layouts.h"

#include <QStackedLayout>

namespace {
QPointer<Navigator>& currentNavigator()
{
    static QPointer<Navigator> n;
    return n;
}

QWidget* gPageHost = nullptr;
} // namespace

Navigator::Navigator(QWidget* parent, PageFactory factory)
    : SheetFree(parent)
    , factory_(std::move(factory))
    , stack_(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("navigator"));
    lay::flush(stack_);
    currentNavigator() = this;
}

Navigator::~Navigator()
{
    // Nobody may wait for a page that goes away with the window.
    for (Entry& e : entries_)
        e.done.complete(Json());
    for (Waiting& w : waiting_)
        if (w.done)
            w.done->complete(Json());
    if (currentNavigator() == this)
        currentNavigator() = nullptr;
}

Navigator* Navigator::current()
{
    return currentNavigator();
}

QWidget* Navigator::pageHost()
{
    return gPageHost;
}

Page* Navigator::top() const
{
    return entries_.isEmpty() ? nullptr : entries_.last().page.data();
}

QList<Page*> Navigator::pages() const
{
    QList<Page*> out;
    for (const Entry& e : entries_)
        out << e.page.data();
    return out;
}

Navigator::Entry& Navigator::add(Page* page, Completion<Json> done)
{
    stack_->addWidget(page);
    entries_.append(Entry{page, std::move(done)});
    return entries_.last();
}

void Navigator::drop(Entry& entry, Json result)
{
    if (entry.page) {
        // A sheet over a page that left the stack ends now, before it can send anything for that page.
        if (DialogLayer* layer = DialogLayer::current())
            layer->endSheetsOwnedBy(entry.page);
        stack_->removeWidget(entry.page);
        entry.page->hide();
        entry.page->deleteLater();
    }
    entry.done.complete(std::move(result));
}

void Navigator::showTop()
{
    if (Page* p = top()) {
        stack_->setCurrentWidget(p);
        p->show();
    }
    emit topChanged();
}

Page* Navigator::build(const QString& name, const std::optional<Json>& args) const
{
    Q_ASSERT(factory_);
    // The page is made inside the navigator (hidden until the stack shows it). Made apart and moved in, every
    // widget its constructor had polished (any size asked for) was polished once more under the style sheet,
    // the whole page on each push.
    struct Host {
        QWidget* before = gPageHost;
        explicit Host(QWidget* nav) { gPageHost = nav; }
        ~Host() { gPageHost = before; }
    } host(const_cast<Navigator*>(this));
    return factory_ ? factory_(name, args) : nullptr;
}

// A change asked for while another is under way (a page whose constructor already has the answer it waits
// for, a handler of topChanged) runs once that one has finished, so the stack is never changed halfway through.
class Navigator::Change {
public:
    explicit Change(Navigator* nav) : nav_(nav) { ++nav_->changing_; }
    ~Change()
    {
        if (--nav_->changing_ > 0)
            return;
        while (!nav_->waiting_.empty()) {
            std::function<void()> next = std::move(nav_->waiting_.front().run);
            nav_->waiting_.erase(nav_->waiting_.begin());
            next(); // a change of its own: what it asks for in turn waits for it
        }
    }
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;

private:
    Navigator* nav_;
};

bool Navigator::later(std::function<void()> run, std::optional<Completion<Json>> done)
{
    if (changing_ == 0)
        return false;
    waiting_.push_back(Waiting{std::move(run), std::move(done)});
    return true;
}

QCoro::Task<Json> Navigator::push(const QString& name, std::optional<Json> args)
{
    Completion<Json> done;
    auto run = [this, name, args, done] {
        Change c(this);
        add(build(name, args), done);
        showTop();
    };
    if (!later(run, done))
        run();
    co_return co_await done;
}

QCoro::Task<Json> Navigator::pushPage(Page* page)
{
    Completion<Json> done;
    QPointer<Page> guard(page);
    auto run = [this, guard, done] {
        Change c(this);
        if (!guard) {
            done.complete(Json());
            return;
        }
        add(guard, done);
        showTop();
    };
    if (!later(run, done))
        run();
    co_return co_await done;
}

void Navigator::replace(const QString& name, std::optional<Json> args)
{
    if (later([this, name, args] { replace(name, args); }))
        return;
    Change c(this);
    Page* page = build(name, args);
    if (entries_.isEmpty()) {
        add(page);
    } else {
        Entry old = entries_.takeLast();
        add(page);
        drop(old, Json());
    }
    showTop();
}

void Navigator::pushAndClear(const QString& name, std::optional<Json> args)
{
    if (later([this, name, args] { pushAndClear(name, args); }))
        return;
    Change c(this);
    Page* page = build(name, args);
    QList<Entry> old = std::move(entries_);
    entries_.clear();
    add(page);
    showTop();
    for (Entry& e : old)
        drop(e, Json());
}

bool Navigator::pop(std::optional<Json> result)
{
    if (!canPop())
        return false;
    if (later([this, result] { pop(result); }))
        return true;
    Change c(this);
    Entry e = entries_.takeLast();
    Json value = result ? std::move(*result) : (e.page ? e.page->pageResult() : Json());
    showTop();
    drop(e, std::move(value));
    return true;
}
