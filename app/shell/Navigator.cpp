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
} // namespace

Navigator::Navigator(QWidget* parent, PageFactory factory)
    : QWidget(parent)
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
    if (currentNavigator() == this)
        currentNavigator() = nullptr;
}

Navigator* Navigator::current()
{
    return currentNavigator();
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

Navigator::Entry& Navigator::add(Page* page)
{
    stack_->addWidget(page);
    entries_.append(Entry{page, Completion<Json>()});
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
    return factory_ ? factory_(name, args) : nullptr;
}

QCoro::Task<Json> Navigator::push(const QString& name, std::optional<Json> args)
{
    return pushPage(build(name, args));
}

QCoro::Task<Json> Navigator::pushPage(Page* page)
{
    Completion<Json> done = add(page).done;
    showTop();
    co_return co_await done;
}

void Navigator::replace(const QString& name, std::optional<Json> args)
{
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
    Entry e = entries_.takeLast();
    Json value = result ? std::move(*result) : (e.page ? e.page->pageResult() : Json());
    showTop();
    drop(e, std::move(value));
    return true;
}
