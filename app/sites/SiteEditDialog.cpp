#include "sites/SiteEditDialog.h"

#include "core/SiteRpc.h"
#include "sites/SiteDomains.h"
#include "ui/Form.h"
#include "ui/FormDropdown.h"
#include "ui/FormTextField.h"
#include "ui/DialogRows.h"
#include "ui/Guard.h"
#include "ui/Layouts.h"
#include "ui/LoadingReply.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int siteEditContentWidth = 420;
constexpr int siteEditContentHeight = 260;

QWidget* fieldWithNote(const QString& label, QWidget* field, const QString& note)
{
    auto* w = new QWidget;
    QVBoxLayout* col = lay::column(w, st::gapIcon);
    col->addWidget(formRow(label, field));
    if (!note.isEmpty()) {
        TextView* n = buildPlainText(note, {.maxLines = 1});
        n->setPixelSize(st::textSmall);
        n->setPadding(QMargins(st::formLabelWidth, 0, 0, 0));
        col->addWidget(n);
    }
    return w;
}

Json getRequest(qint64 id)
{
    Json a = Json::object();
    a["web_id"] = id;
    return a;
}

QString joinedDomains(const Json& web)
{
    QStringList out;
    for (const Json& d : listOf(web, "domain"))
        if (auto t = json::toText(d))
            out << QString::fromStdString(*t);
    return out.join(QLatin1Char(';'));
}

} // namespace

SiteEditDialog::SiteEditDialog(const Json& site, QWidget* parent)
    : SimpleDialog(QStringLiteral("编辑网站"), parent)
    , siteId_(intOf(site, "id"))
{
    setObjectName(QStringLiteral("siteEditDialog"));
    styleDialogSheet(this);
    QPointer<SiteEditDialog> self(this);

    form_ = new Form(this);
    Json& v = form_->values();
    v["domain"] = "";
    v["title"] = "";
    v["gid"] = 0;

    FormTextFieldOptions d = dialogField(QStringLiteral("输入网站域名,多个域名用;隔开"));
    d.validator = [self](const QString& text) -> std::optional<QString> {
        const sitedomains::Checked c = sitedomains::check(text);
        if (c.fault != sitedomains::Checked::None)
            return sitedomains::messageFor(c);
        if (self)
            self->form_->values()["domain"] = c.joined.toStdString();
        return std::nullopt;
    };
    domain_ = form_->add(new FormTextField(d));
    domain_->setObjectName(QStringLiteral("domainField"));

    FormTextFieldOptions t = dialogField(QStringLiteral("网站标题-副标题，用-隔开"));
    t.validator = [self](const QString& text) -> std::optional<QString> {
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty())
            return QStringLiteral("请输入网站标题");
        if (self)
            self->form_->values()["title"] = trimmed.toStdString();
        return std::nullopt;
    };
    title_ = form_->add(new FormTextField(t));
    title_->setObjectName(QStringLiteral("titleField"));

    FormDropdownOptions g;
    g.hint = QStringLiteral("默认分组");
    // A group choice only stores the id: what was typed in the other fields stays.
    g.onChange = [self](const QString& id) {
        if (self)
            self->form_->values()["gid"] = id.toLongLong();
    };
    group_ = form_->add(new FormDropdown(g));
    group_->setObjectName(QStringLiteral("groupField"));

    auto* box = new QWidget;
    box->setFixedSize(siteEditContentWidth, siteEditContentHeight);
    QVBoxLayout* col = lay::column(box, st::gap);
    col->addWidget(fieldWithNote(QStringLiteral("域名"), domain_, QStringLiteral("多个域名用;隔开")));
    col->addWidget(fieldWithNote(QStringLiteral("标题"), title_, QStringLiteral("网站标题-副标题，用-隔开")));
    col->addWidget(fieldWithNote(QStringLiteral("分组"), group_, {}));
    col->addStretch(1);
    contentLayout()->addWidget(box);

    contentLayout()->addLayout(buildCancelActionRow(this, QStringLiteral("提交"), [self] {
        if (self)
            launch(self->saveSiteEdit());
    }));

    launch(load());
}

const Json& SiteEditDialog::siteForm() const
{
    return form_->values();
}

QCoro::Task<> SiteEditDialog::load()
{
    QPointer<SiteEditDialog> self(this);
    showLoadingOverlay();
    const Json request = getRequest(siteId_);
    // Both go out at once.
    auto groupsCall = rpcWebGroupSearch();
    auto siteCall = rpcWebGet(request);
    Json groupsReply = co_await groupsCall;
    if (!self) {
        closeLoadingOverlay();
        co_return;
    }
    Json siteReply = co_await siteCall;
    if (!self || isFinished()) {
        closeLoadingOverlay();
        co_return;
    }
    bool failed = false;
    if (isOk(groupsReply)) {
        groups_ = Json::array();
        for (const Json& g : listOf(groupsReply, "group_list"))
            if (g.is_object())
                groups_.push_back(g);
    } else {
        showErrorToast(qtextOf(groupsReply, "msg", QStringLiteral("分组读取失败")));
        failed = true;
    }
    Json& v = form_->values();
    if (isOk(siteReply)) {
        const Json web = mapOf(siteReply, "web");
        v["domain"] = joinedDomains(web).toStdString();
        v["title"] = textOf(web, "title");
        v["gid"] = intOf(web, "gid");
    } else if (!failed) {
        showErrorToast(qtextOf(siteReply, "msg", QStringLiteral("网站读取失败")));
        failed = true;
    }
    // The loaded values reach the fields once; afterwards they keep what is typed.
    domain_->setText(qtextOf(v, "domain"));
    title_->setText(qtextOf(v, "title"));
    group_->setItems(groups_);
    group_->setValue(intOf(v, "gid") > 0 ? QString::number(intOf(v, "gid")) : QString());
    loaded_ = true;
    if (!failed)
        closeLoadingOverlay();
}

namespace {
Json editRequest(qint64 id, const Json& v)
{
    Json a = Json::object();
    a["web_id"] = id;
    a["title"] = textOf(v, "title");
    a["domain"] = textOf(v, "domain");
    a["gid"] = intOf(v, "gid");
    return a;
}
} // namespace

QCoro::Task<> SiteEditDialog::saveSiteEdit()
{
    QPointer<SiteEditDialog> self(this);
    if (isFinished() || !form_->validate())
        co_return;
    const Json request = editRequest(siteId_, form_->values());
    QCoro::Task<Json> call = rpcWebEdit(request);
    LoadingStep step;
    step.failText = QStringLiteral("保存失败");
    step.failAsInfo = true;
    QCoro::Task<std::optional<Json>> saving = requestBehindLoading(this, std::move(call), step);
    const std::optional<Json> reply = co_await saving;
    if (!reply || !self || isFinished())
        co_return;
    finish(mapOf(*reply, "web"));
}

QCoro::Task<std::optional<Json>> showSiteEditDialog(QWidget* owner, const Json& site)
{
    co_return co_await dialogs::showSheet(new SiteEditDialog(site), owner);
}
