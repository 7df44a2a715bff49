/*
 * Collects the sites to bind on one server, edited as rows or as text, and finishes with the
 * checked list. The records live in the array rows_ points to: the caller's plan if it is an
 * array, otherwise the dialog's own, which also takes over after a text edit. rowWidgets_ runs
 * parallel to that array, so a widget's place is its record's index and both must change together.
 * Loading fetches the groups and, if asked for, the packages, then rebuilds the rows with those
 * choices. Submitting checks the domains locally first and then against the server.
 */
#include "sites/HostSitePlanDialog.h"

#include "core/PackageRpc.h"
#include "core/SiteRpc.h"
#include "sites/BulkSiteTextDialog.h"
#include "sites/SiteDomains.h"
#include "ui/DialogRows.h"
#include "ui/FormDropdown.h"
#include "ui/FormTextField.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <set>

namespace {

constexpr int hostSitePlanContentWidth = 620;
constexpr int hostSitePlanContentHeight = 470;
constexpr int choiceWidth = 120;
constexpr QMargins kRowsInsets{0, 0, 8, 0}; // room for the scroll bar
constexpr QMargins kHostSitePlanRowInsets{0, 6, 0, 6};
constexpr int kHostSitePlanLineGap = 8;                 // the domain line over the title line, the rows over the summary
constexpr std::uint32_t removeIcon = 0xE15B;
constexpr std::uint32_t bulkIcon = 0xE3C9;

Json idsRequest(const Json& ids)
{
    Json a = Json::object();
    a["g_ids"] = ids;
    return a;
}

Json existsRequest(qint64 host, const QString& domain)
{
    Json a = Json::object();
    a["host_id"] = host;
    a["domain"] = domain.toStdString();
    return a;
}

// A null pointer or a non-array gives an empty array, and entries that are not objects are
// dropped, so later loops can read fields from each record.
Json recordsOf(const Json* list)
{
    Json out = Json::array();
    if (list && list->is_array())
        for (const Json& r : *list)
            if (r.is_object())
                out.push_back(r);
    return out;
}

// Codes of "web.get" that mean the check itself failed (server unreachable, refused), not "not bound".
bool checkFailed(const Json& reply)
{
    const qint64 code = json::codeOf(reply);
    return code == 101 || code == -1 || code == 102;
}

} // namespace

// A plan that is an array is edited in place while the user types, so it must outlive the dialog,
// and its changes stay even when the dialog is cancelled. Setting packageGroupIds turns on the
// package dropdown and the random package choice.
HostSitePlanDialog::HostSitePlanDialog(const Json& server, Json* plan, std::optional<Json> packageGroupIds,
                                       QWidget* parent)
    : SimpleDialog(QStringLiteral("绑定域名"), parent)
    , server_(server.is_object() ? server : Json::object())
    , packageIds_(std::move(packageGroupIds))
{
    setObjectName(QStringLiteral("hostSitePlanDialog"));
    styleDialogSheet(this);
    QPointer<HostSitePlanDialog> self(this);
    rows_ = plan && plan->is_array() ? plan : &ownRows_;
    // The dialog starts with at least one row. Its package id of 0 means none is chosen yet, as
    // the packages are not loaded; load() replaces it.
    if (rows_->empty()) {
        Json first = newRow();
        if (packageIds_)
            first["app_pack"] = Json{{"id", 0}};
        rows_->push_back(first);
    }

    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("planRows"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* holder = new QWidget;
    QVBoxLayout* hl = lay::column(holder);
    hl->setContentsMargins(kRowsInsets);
    auto* rowHolder = new QWidget;
    rowColumn_ = lay::column(rowHolder);
    hl->addWidget(rowHolder);
    auto* more = new QHBoxLayout;
    QWidget* bulk = buildIconLabelButton(icons::label(bulkIcon, 14, st::indigo), [self] {
        if (self)
            launch(self->editPlannedSitesAsText());
    }, buildPlainText(QStringLiteral("批量输入"), {.color = st::indigo, .maxLines = 1}),
                                         {.padding = QMargins(6, 4, 6, 4), .gap = 2});
    bulk->setObjectName(QStringLiteral("bulkButton"));
    TextView* add = buildPlainText(QStringLiteral("+ 继续增加站点"), {.color = st::indigo, .maxLines = 1});
    add->setObjectName(QStringLiteral("addRowButton"));
    add->setTapAction([self] {
        if (self)
            self->addPlannedSiteRow();
    });
    // Both links on one middle line, padded alike.
    add->setPadding(QMargins(6, 4, 6, 4));
    more->addWidget(bulk, 0, Qt::AlignVCenter);
    more->addWidget(add, 0, Qt::AlignVCenter);
    more->addStretch(1);
    hl->addLayout(more);
    hl->addStretch(1);
    scroll_->setWidget(holder);

    summary_ = buildPlainText({}, {.maxLines = 1});
    summary_->setPixelSize(st::textSmall);
    summary_->setObjectName(QStringLiteral("planSummary"));

    auto* box = new QWidget;
    box->setFixedSize(hostSitePlanContentWidth, hostSitePlanContentHeight);
    QVBoxLayout* col = lay::column(box, kHostSitePlanLineGap);
    col->addWidget(scroll_, 1);
    col->addWidget(summary_);
    contentLayout()->addWidget(box);

    contentLayout()->addLayout(buildCancelActionRow(this, QStringLiteral("提交"), [self] {
        if (self)
            launch(self->checkPlannedSites());
    }));

    // The rows appear at once with empty choices, and load() builds them again when the lists have
    // arrived.
    rebuildRows();
    launch(load());
}

// A new row starts with the group chosen last, so a run of sites in one group needs a single
// choice.
Json HostSitePlanDialog::newRow() const
{
    return Json{{"domain", ""}, {"title", ""}, {"gid", lastGroupId_}, {"host_id", intOf(server_, "id")},
                {"host_name", textOf(server_, "name")}};
}

// Works on its own copy of the row and returns it. A row whose package id is above 0 comes back
// unchanged, so a choice already made is not replaced. With no packages to pick from, the row gets
// id 0.
Json HostSitePlanDialog::assignRandomPackage(Json row) const
{
    if (intOf(mapOf(row, "app_pack"), "id") > 0)
        return row;
    if (packages_.empty()) {
        row["app_pack"] = Json{{"id", 0}};
        return row;
    }
    // The upper bound is exclusive: 4 packages give an index from 0 to 3. An empty list has to be
    // handled before this point.
    const auto index = QRandomGenerator::global()->bounded(quint32(packages_.size()));
    row["app_pack"] = packages_[index];
    return row;
}

QCoro::Task<> HostSitePlanDialog::load()
{
    QPointer<HostSitePlanDialog> self(this);
    showLoadingOverlay();
    auto groupsCall = rpcWebGroupSearch();
    // The package call is made before the group reply is awaited, so neither request waits for the
    // other's answer.
    std::optional<QCoro::Task<Json>> packsCall;
    if (packageIds_) {
        const Json request = idsRequest(*packageIds_);
        packsCall.emplace(rpcAppGroupPackSearch(request));
    }
    Json groups = co_await groupsCall;
    // The dialog may be destroyed during an await, so self is tested before a member is touched
    // again.
    if (!self)
        co_return;
    Json packs = Json::object();
    if (packsCall) {
        packs = co_await *packsCall;
        if (!self)
            co_return;
    }
    if (isFinished())
        co_return;
    bool failed = false;
    if (isOk(groups)) {
        groups_ = recordsOf(json::find(groups, "group_list"));
    } else {
        showErrorToast(qtextOf(groups, "msg", QStringLiteral("分组读取失败")));
        failed = true;
    }
    if (packageIds_) {
        if (isOk(packs)) {
            packages_ = recordsOf(json::find(packs, "app_pack_list"));
            // Only the first row needs a package here, since the constructor could not give it
            // one. Rows added later or parsed from text get theirs when they are made, and a first
            // row that came with a package keeps it.
            if (!rows_->empty())
                (*rows_)[0] = assignRandomPackage((*rows_)[0]);
        } else if (!failed) {
            // Shown only when the groups loaded, so one message does not cover the other.
            showInfoToast(qtextOf(packs, "msg", QStringLiteral("站包读取失败")));
            failed = true;
        }
    }
    loaded_ = true;
    // Dropdowns take their items when they are built, so the rows are made anew. Text typed in the
    // meantime survives because the fields write it into the records as it changes.
    rebuildRows();
    if (!failed)
        closeLoadingOverlay();
}

// Builds the widget for an existing record but does not register it. The caller must append it to
// rowWidgets_ and the column, as the row's handlers find their record through that list.
QWidget* HostSitePlanDialog::buildRow(int index)
{
    QPointer<HostSitePlanDialog> self(this);
    const Json& row = (*rows_)[size_t(index)];
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("planRow"));
    w->setFixedHeight(rowHeight);
    auto* outer = new QHBoxLayout(w);
    outer->setContentsMargins(kHostSitePlanRowInsets);
    TextView* label = buildPlainText({}, {.color = st::black87, .maxLines = 1});
    label->setObjectName(QStringLiteral("rowLabel"));
    label->setFixedWidth(st::formLabelWidth);
    outer->addWidget(label, 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(kHostSitePlanLineGap);
    auto* first = new QHBoxLayout;
    // Each field writes into the row it belongs to, found again by its widget's place.
    auto at = [self, w]() -> Json* {
        if (!self)
            return nullptr;
        // The index is looked up at each edit because removals shift it: when the first of three
        // rows goes, the widget once at 2 is found at 1. A removed widget that awaits deletion
        // gives -1, and its edits are dropped.
        const int i = int(self->rowWidgets_.indexOf(w));
        return i >= 0 && i < int(self->rows_->size()) ? &(*self->rows_)[size_t(i)] : nullptr;
    };
    // Two fields stand in each 105-high row: the dense padding of the row's dropdowns, so no text is cut.
    FormTextFieldOptions d = dialogField(QStringLiteral("输入网站域名,多个域名用;隔开"));
    d.padding = st::fieldPadding;
    d.initialText = qtextOf(row, "domain");
    d.onChange = [at](const QString& t) {
        if (Json* r = at())
            (*r)["domain"] = t.toStdString();
    };
    auto* domain = new FormTextField(d);
    domain->setObjectName(QStringLiteral("domainField"));
    first->addWidget(domain, 1);
    IconButton* remove = buildIconButton(removeIcon, [self, w] {
        if (self)
            self->removePlannedSiteRow(int(self->rowWidgets_.indexOf(w)));
    }, {.iconSize = 20, .color = st::grey});
    remove->setObjectName(QStringLiteral("removeRow"));
    first->addWidget(remove);
    lines->addLayout(first);

    auto* second = new QHBoxLayout;
    FormTextFieldOptions t = dialogField(QStringLiteral("网站标题-副标题，用-隔开"));
    t.padding = st::fieldPadding;
    t.initialText = qtextOf(row, "title");
    t.onChange = [at](const QString& text) {
        if (Json* r = at())
            (*r)["title"] = text.toStdString();
    };
    auto* title = new FormTextField(t);
    title->setObjectName(QStringLiteral("titleField"));
    second->addWidget(title, 1);
    FormDropdownOptions g;
    g.hint = QStringLiteral("默认分组");
    g.items = groups_;
    // A gid of 0 or below becomes an empty value, which leaves no group preselected.
    g.value = intOf(row, "gid") > 0 ? QString::number(intOf(row, "gid")) : QString();
    g.width = choiceWidth;
    g.onChange = [self, w](const QString& id) {
        if (self)
            self->chooseGroup(int(self->rowWidgets_.indexOf(w)), id.toLongLong());
    };
    auto* group = new FormDropdown(g);
    group->setObjectName(QStringLiteral("groupField"));
    second->addWidget(group);
    if (packageIds_) {
        Json items = Json::array();
        for (const Json& p : packages_) {
            Json item = p;
            // Only the dropdown's copy borrows the name as its title. packages_ keeps the records
            // as they came, and those are what choosePackage stores.
            if (textOf(item, "title").empty())
                item["title"] = textOf(p, "name");
            items.push_back(item);
        }
        FormDropdownOptions p;
        p.hint = QStringLiteral("主题站包");
        p.items = items;
        const qint64 pid = intOf(mapOf(row, "app_pack"), "id");
        p.value = pid > 0 ? QString::number(pid) : QString();
        p.width = choiceWidth;
        p.nameLines = 3;
        p.onChange = [self, w](const QString& id) {
            if (self)
                self->choosePackage(int(self->rowWidgets_.indexOf(w)), id);
        };
        auto* pack = new FormDropdown(p);
        pack->setObjectName(QStringLiteral("packageField"));
        second->addWidget(pack);
    }
    lines->addLayout(second);
    outer->addLayout(lines, 1);
    return w;
}

// Discards the row widgets and builds one for each record. Use it when the whole array or the
// dropdown choices change; adding or removing one row leaves the other widgets alone.
void HostSitePlanDialog::rebuildRows()
{
    for (QWidget* w : rowWidgets_) {
        rowColumn_->removeWidget(w);
        w->deleteLater();
    }
    rowWidgets_.clear();
    for (int i = 0; i < int(rows_->size()); ++i) {
        // A caller's plan may hold entries that are not objects. They are replaced, as the fields
        // read and write named members.
        if (!(*rows_)[size_t(i)].is_object())
            (*rows_)[size_t(i)] = newRow();
        QWidget* w = buildRow(i);
        rowWidgets_ << w;
        rowColumn_->addWidget(w);
    }
    renumber();
}

// Has to follow every change in the number of rows, since labels, remove buttons and the summary
// all depend on it. The children are found by the object names buildRow gives them and used
// without a null test, so the names must match in both places.
void HostSitePlanDialog::renumber()
{
    for (int i = 0; i < rowWidgets_.size(); ++i) {
        rowWidgets_[i]->findChild<TextView*>(QStringLiteral("rowLabel"))->setText(QStringLiteral("网站%1").arg(i + 1));
        rowWidgets_[i]->findChild<IconButton*>(QStringLiteral("removeRow"))->setVisible(rowWidgets_.size() > 1);
    }
    summary_->setText(QStringLiteral("*将在服务器 ") + qtextOf(server_, "name") + QStringLiteral(" 上安装 ")
                      + QString::number(rows_->size()) + QStringLiteral(" 个网站"));
}

void HostSitePlanDialog::addPlannedSiteRow()
{
    Json row = newRow();
    if (packageIds_)
        row = assignRandomPackage(row);
    rows_->push_back(row);
    // The record is pushed first because buildRow reads it by index.
    QWidget* w = buildRow(int(rows_->size()) - 1);
    rowWidgets_ << w;
    rowColumn_->addWidget(w);
    renumber();
    QPointer<QScrollArea> scroll(scroll_);
    // The scroll range grows only after the new row is laid out, so the jump to the end is queued
    // behind the current event.
    QMetaObject::invokeMethod(this, [scroll] {
        if (scroll)
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    }, Qt::QueuedConnection);
}

void HostSitePlanDialog::removePlannedSiteRow(int index)
{
    // The last remaining row cannot be removed, in line with its hidden button. An index of -1
    // from a widget no longer listed ends here too.
    if (index < 0 || index >= int(rows_->size()) || rows_->size() < 2)
        return;
    rows_->erase(rows_->begin() + index);
    QWidget* w = rowWidgets_.takeAt(index);
    rowColumn_->removeWidget(w);
    // The click comes from a button inside this row, so the widget must live until its handler has
    // returned.
    w->deleteLater();
    renumber();
}

void HostSitePlanDialog::chooseGroup(int index, qint64 gid)
{
    if (index < 0 || index >= int(rows_->size()))
        return;
    lastGroupId_ = gid;
    (*rows_)[size_t(index)]["gid"] = gid;
}

// Ids are compared as text because the dropdown reports its choice that way. The row receives the
// whole package record, not just its id, and an id that matches nothing leaves the row as it was.
void HostSitePlanDialog::choosePackage(int index, const QString& id)
{
    if (index < 0 || index >= int(rows_->size()))
        return;
    for (const Json& p : packages_)
        if (QString::fromStdString(textOf(p, "id")) == id)
            (*rows_)[size_t(index)]["app_pack"] = p;
}

QString HostSitePlanDialog::plannedSitesAsText() const
{
    QString out;
    for (const Json& row : *rows_) {
        const QString domain = qtextOf(row, "domain");
        if (domain.isEmpty())
            continue;
        const QString title = qtextOf(row, "title");
        QString group;
        for (const Json& g : groups_)
            if (intOf(g, "id") == intOf(row, "gid")) {
                group = qtextOf(g, "name");
                break;
            }
        out += domain + QChar(0xFF5C) + (title.isEmpty() ? QStringLiteral("网站标题") : title) + QChar(0xFF5C) + group
            + QLatin1Char('\n');
    }
    return out;
}

// The reverse of plannedSitesAsText, reading the text after the dialog has turned "｜" into "|".
// For example, "A.com|网站标题|Main" gives domain "a.com", an empty title and the id of group Main.
// Empty lines are skipped, and parts beyond the third are ignored.
Json HostSitePlanDialog::parsePlannedSiteText(const QString& text) const
{
    Json out = Json::array();
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.isEmpty())
            continue;
        const QStringList parts = line.split(QLatin1Char('|'));
        // Stays at 1 when the line has no group part or names a group that is not in the list.
        qint64 gid = 1;
        if (parts.size() >= 3) {
            const QString name = parts[2].trimmed();
            for (const Json& g : groups_)
                if (qtextOf(g, "name") == name) {
                    gid = intOf(g, "id");
                    break;
                }
        }
        // value(1) yields an empty string for a line without a title, whereas parts[0] exists for
        // any line.
        const QString title = parts.value(1).trimmed();
        Json row = Json{{"domain", parts[0].trimmed().toLower().toStdString()},
                        {"title", title == QStringLiteral("网站标题") ? std::string() : title.toStdString()},
                        {"gid", gid},
                        {"host_id", intOf(server_, "id")},
                        {"host_name", textOf(server_, "name")}};
        if (packageIds_)
            row = assignRandomPackage(row);
        out.push_back(row);
    }
    return out;
}

QCoro::Task<> HostSitePlanDialog::editPlannedSitesAsText()
{
    QPointer<HostSitePlanDialog> self(this);
    auto dialog = showBulkSiteTextDialog(this, plannedSitesAsText());
    std::optional<Json> text = co_await dialog;
    // A cancelled text dialog gives no value, and the rows then stay as they were.
    if (!self || isFinished() || !text || !text->is_string())
        co_return;
    // A new list takes the place of the rows; the caller's plan keeps what it held.
    ownRows_ = parsePlannedSiteText(QString::fromStdString(text->get<std::string>()));
    // From here on, edits in the rows no longer reach the caller's plan; the new list leaves the
    // dialog only through its result.
    rows_ = &ownRows_;
    rebuildRows();
    // Once the new rows are laid out, glide to near the end so the last rows show with a little context.
    QTimer::singleShot(bulkScrollDelayMs, this, [self] {
        if (!self)
            return;
        const int end = self->scroll_->verticalScrollBar()->maximum();
        if (end > 0)
            self->easeScrollTo(qMax(0, end - bulkScrollBack));
    });
}

// One animation is created on first use and then reused. Stopping it and starting from the bar's
// present position lets a new target take over in the middle of a glide without a jump.
void HostSitePlanDialog::easeScrollTo(int offset)
{
    QScrollBar* bar = scroll_->verticalScrollBar();
    if (!scrollAnim_) {
        scrollAnim_ = new QVariantAnimation(this);
        scrollAnim_->setObjectName(QStringLiteral("planScroll"));
        QEasingCurve ease(QEasingCurve::BezierSpline);
        ease.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1.0), QPointF(1.0, 1.0));
        scrollAnim_->setEasingCurve(ease);
        scrollAnim_->setDuration(scrollMs);
        // With the bar as context object, Qt drops the connection when the bar is destroyed, so
        // the captured pointer is not used after that.
        connect(scrollAnim_, &QVariantAnimation::valueChanged, bar, [bar](const QVariant& v) { bar->setValue(v.toInt()); });
    }
    scrollAnim_->stop();
    scrollAnim_->setStartValue(bar->value());
    scrollAnim_->setEndValue(qBound(0, offset, bar->maximum()));
    scrollAnim_->start();
}

void HostSitePlanDialog::refuseAt(int index, const QString& message)
{
    // Rows have a fixed height, so the offset follows from the index: at 105 pixels, index 3 lies
    // at 315. With nothing to scroll, only the message is shown.
    if (index >= 0 && index < rowWidgets_.size() && scroll_->verticalScrollBar()->maximum() > 0)
        easeScrollTo(index * rowHeight);
    showInfoToast(message);
}

// Stops at the first row that fails and leaves the dialog open for correction. The local checks
// cover all rows before the first request is sent, so a typing mistake costs no server call.
QCoro::Task<> HostSitePlanDialog::checkPlannedSites()
{
    QPointer<HostSitePlanDialog> self(this);
    if (isFinished())
        co_return;
    // Phase 1: each row's domains, in order; duplicates are found whatever their letter case.
    std::set<QString> seen;
    for (int i = 0; i < int(rows_->size()); ++i) {
        Json& row = (*rows_)[size_t(i)];
        const QString prefix = QStringLiteral("网站%1：").arg(i + 1);
        const QString typed = qtextOf(row, "domain");
        if (QString(typed).remove(QLatin1Char(' ')).isEmpty()) {
            refuseAt(i, QStringLiteral("请输入网站域名"));
            co_return;
        }
        const sitedomains::Checked c = sitedomains::check(typed);
        if (c.fault != sitedomains::Checked::None) {
            refuseAt(i, sitedomains::messageFor(c, prefix));
            co_return;
        }
        // The key is the row's whole joined domain text in lower case. With A.com in the first row
        // and a.com in the second, the second is refused.
        if (!seen.insert(c.joined.toLower()).second) {
            refuseAt(i, QStringLiteral("域名「") + c.joined + QStringLiteral("」重复输入。"));
            co_return;
        }
        // The joined form replaces what was typed, so the server check and the result both use it.
        row["domain"] = c.joined.toStdString();
    }
    // Phase 2: none may be bound on the server already.
    showLoadingOverlay();
    const qint64 host = intOf(server_, "id");
    for (int i = 0; i < int(rows_->size()); ++i) {
        const QString domain = qtextOf((*rows_)[size_t(i)], "domain").toLower();
        // Request and call are named locals, which keeps them alive in the coroutine's frame
        // across the await.
        const Json request = existsRequest(host, domain);
        auto call = rpcWebGet(request);
        Json reply = co_await call;
        if (!self || isFinished())
            co_return;
        // Success means the server found a site with this domain, so it is taken. An error reply
        // is the good case, unless checkFailed says the lookup itself did not work.
        if (isOk(reply)) {
            refuseAt(i, QStringLiteral("域名「") + domain + QStringLiteral("」已存在，请不要重复绑定。"));
            co_return;
        }
        if (checkFailed(reply)) {
            refuseAt(i, qtextOf(reply, "msg", QStringLiteral("域名检查失败")));
            co_return;
        }
    }
    closeLoadingOverlay();
    // Reached only when each row has passed both phases.
    finish(*rows_);
}

QCoro::Task<std::optional<Json>> showHostSitePlanDialog(QWidget* owner, const Json& server, Json* plan,
                                                        std::optional<Json> packageGroupIds)
{
    co_return co_await dialogs::showSheet(new HostSitePlanDialog(server, plan, std::move(packageGroupIds)), owner);
}
