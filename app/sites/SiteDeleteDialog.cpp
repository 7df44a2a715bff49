#include "sites/SiteDeleteDialog.h"

#include "core/SiteRpc.h"
#include "shell/Navigator.h"
#include "ui/ConfirmDialogs.h"
#include "ui/LoadingReply.h"
#include "ui/Overlay.h"

#include <QPointer>

namespace {

// A two-way question: the confirm button answers `confirmWay`, the grey one `cancelWay`, the close icon nothing.
ConfirmDialogOptions twoWay(const QString& title, const QString& message, const QString& cancelText,
                            const QString& confirmText, const QString& cancelWay)
{
    ConfirmDialogOptions o;
    o.title = title;
    o.message = message;
    o.cancelText = cancelText;
    o.confirmText = confirmText;
    o.showClose = true;
    o.confirmIsSafe = true;
    o.onCancel = [cancelWay](DialogSheet* d) {
        if (!d->isFinished())
            d->finish(Json(json::s(cancelWay)));
    };
    return o;
}

DialogAction answer(const QString& way)
{
    return [way](DialogSheet* d) {
        if (!d->isFinished())
            d->finish(Json(json::s(way)));
    };
}

std::optional<QString> wayOf(const std::optional<Json>& r)
{
    if (!r || !r->is_string())
        return std::nullopt;
    return QString::fromStdString(r->get<std::string>());
}

QString typedDescription(const QString& way, bool one)
{
    if (way == QLatin1String("local"))
        return one ? QStringLiteral("网站(仅本地)") : QStringLiteral("批量删除已选中网站(仅本地)");
    if (way == QLatin1String("server"))
        return one ? QStringLiteral("网站") : QStringLiteral("批量删除已选中网站");
    return one ? QStringLiteral("网站及该网站数据库") : QStringLiteral("已选中网站及网站数据库");
}

} // namespace

QCoro::Task<std::optional<QString>> askSiteDeleteWay(QWidget* owner, bool one)
{
    QPointer<QWidget> self(owner);
    ConfirmDialogOptions first = twoWay(one ? QStringLiteral("删除当前网站") : QStringLiteral("删除已选中网站"),
                                        QStringLiteral("可以选择仅删除本地网站或同时将服务器上的网站一起删除。"),
                                        QStringLiteral("同时删除服务器"), QStringLiteral("仅删除本地"),
                                        QStringLiteral("servers"));
    DialogAction local = answer(QStringLiteral("local"));
    std::optional<QString> way = wayOf(co_await showConfirmDialog(owner, local, first));
    if (!self || !way)
        co_return std::nullopt;
    if (*way == QLatin1String("local"))
        co_return way;
    ConfirmDialogOptions second = twoWay(QStringLiteral("删除数据库"), QStringLiteral("请选择保留或者删除网站数据库？"),
                                         QStringLiteral("删除数据库"), QStringLiteral("保留数据库"),
                                         QStringLiteral("database"));
    DialogAction keep = answer(QStringLiteral("server"));
    std::optional<QString> db = wayOf(co_await showConfirmDialog(owner, keep, second));
    if (!self)
        co_return std::nullopt;
    co_return db;
}

Json siteDeleteArgs(const SiteDeleteRequest& r, const QString& way)
{
    Json a = Json::object();
    a["tap"] = json::s(r.tap);
    a["gid"] = r.gid;
    a["host_id"] = r.hostId;
    a["keywords"] = json::s(r.keyword);
    a["check_all"] = r.checkAll;
    a["check_ids"] = r.checkAll ? Json::array() : (r.ids.is_array() ? r.ids : Json::array());
    a["uncheck_ids"] = r.checkAll && r.uncheckIds.is_array() ? r.uncheckIds : Json::array();
    a["del_web"] = way != QLatin1String("local");
    a["del_db"] = way == QLatin1String("database");
    return a;
}

QCoro::Task<bool> showSiteDeleteDialog(QWidget* owner, SiteDeleteRequest request)
{
    QPointer<QWidget> self(owner);
    const bool hasIds = request.ids.is_array() && !request.ids.empty();
    // An empty selection would read as "every site of the filter" on some backends: never send one.
    if (!request.checkAll && !hasIds) {
        showInfoToast(QStringLiteral("请勾选需要删除的站点"));
        co_return false;
    }
    const bool one = !request.checkAll && request.ids.size() == 1;
    std::optional<QString> way = co_await askSiteDeleteWay(owner, one);
    if (!self || !way)
        co_return false;
    const QString description = typedDescription(*way, one);
    const bool confirmed = co_await confirmTypedDelete(owner, description);
    if (!self || !confirmed)
        co_return false;

    const Json args = siteDeleteArgs(request, *way);
    QCoro::Task<Json> call = rpcWebDelete(args);
    LoadingStep step;
    step.failText = QStringLiteral("删除失败");
    step.loadingText = *way == QLatin1String("database") ? QStringLiteral("正在删除网站及数据库")
                                                          : QStringLiteral("正在删除网站");
    QCoro::Task<std::optional<Json>> deleting = requestBehindLoading(owner, std::move(call), step);
    if (!co_await deleting)
        co_return false;
    // The task tab only after the delete went through, so a failure leaves the list on its own tab.
    std::optional<Json> next = request.args;
    if (next && next->is_object())
        (*next)["tap"] = "task";
    if (Navigator* nav = Navigator::current())
        nav->pushAndClear(QStringLiteral("/site/web"), next);
    co_return true;
}
