#include "shell/CardListPage.h"

#include "shell/PageScaffold.h"
#include "ui/Guard.h"
#include "ui/RecordTableModel.h"

CardListPage::CardListPage(Json args, QString ownTitle, QWidget* parent)
    : Page(parent)
    , args_(args.is_object() ? std::move(args) : Json::object())
    , model_(new RecordTableModel(std::vector<RecordTableModel::Column>{{"id", {}, {}}}, this))
    , ownTitle_(std::move(ownTitle))
{
}

QString CardListPage::title() const
{
    return qtextOf(args_, "title", ownTitle_);
}

void CardListPage::frameList(QWidget* body, QList<QWidget*> actions, QWidget* bottomBar, int intervalMs,
                             std::function<void()> tick)
{
    PageScaffoldOptions o;
    o.title = title();
    o.actions = std::move(actions);
    o.bottomBar = bottomBar;
    o.hideBackButton = boolOf(args_, "hide_back_button");
    frame(body, o);
    refreshTimer_.setInterval(intervalMs);
    connect(&refreshTimer_, &QTimer::timeout, this, std::move(tick));
    render();
    launch(open());
}
