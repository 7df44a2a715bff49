/*
 * Builds a form over a private copy of one push task and sends it to the server on submit. The
 * fields take their starting texts from the form's value map, and the validators write the numbers
 * and the address suffix back into that same map, so validate() has to succeed before anything is
 * read from it. saveBingSettings then checks the daily numbers and the running flag locally, sends
 * a copy of the map and finishes the dialog with the "seo" object of the reply. A refused check
 * shows a toast and leaves the dialog open.
 */
#include "sites/SeoBingSettingsDialog.h"

#include "core/AppGlobals.h"
#include "core/SiteRpc.h"
#include "ui/BrowserLinks.h"
#include "ui/DialogRows.h"
#include "ui/Form.h"
#include "ui/FormNumberField.h"
#include "ui/FormTextField.h"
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
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int seoBingSettingsContentWidth = 400;
constexpr int seoBingSettingsContentHeight = 390;
QString seoBingSettingsNumberText(const Json& v, const char* key)
{
    return QString::number(intOf(v, key));
}

} // namespace

QString SeoBingSettingsDialog::tutorialAddress(const QString& siteUrl)
{
    // encodeURIComponent keeps letters, digits and - _ . ! ~ * ' ( ).
    const QByteArray topic = QUrl::toPercentEncoding(QStringLiteral("SEO必应配置教程"), "!~*'()");
    // The topic is encoded from its UTF-8 bytes: "SEO" stays as it is and each Chinese character
    // becomes three %XX groups. The result is plain ASCII, so fromLatin1 loses nothing.
    return siteUrl + QStringLiteral("/redirect.php?q=") + QString::fromLatin1(topic);
}

SeoBingSettingsDialog::SeoBingSettingsDialog(const Json& task, QWidget* parent)
    : SimpleDialog(QStringLiteral("配置必应"), parent)
{
    setObjectName(QStringLiteral("seoBingSettingsDialog"));
    styleDialogSheet(this);
    // The callbacks hold this guarded pointer instead of a bare this, so one that runs after the
    // dialog is gone does nothing.
    QPointer<SeoBingSettingsDialog> self(this);
    form_ = new Form(this);
    Json& v = form_->values();
    v = task.is_object() ? task : Json::object();
    // Set whatever the task carried, so the saved record is always marked with this base.
    v["base"] = "必应";

    // Uses the validator slot as the place to write the text back. It returns no message, so every
    // text is accepted, the empty one included.
    auto store = [self](const char* key) {
        return [self, key](const QString& t) -> std::optional<QString> {
            if (self)
                self->form_->values()[key] = t.toStdString();
            return std::nullopt;
        };
    };
    FormTextFieldOptions u = dialogField(QStringLiteral("请输入必应Webmaster邮箱账号"));
    u.initialText = qtextOf(v, "username");
    u.validator = requireText(form_, "username", QStringLiteral("请输入必应邮箱账号"));
    auto* user = form_->add(new FormTextField(u));
    user->setObjectName(QStringLiteral("usernameField"));
    FormTextFieldOptions c = dialogField(QStringLiteral("复制粘贴Cookies"));
    c.initialText = qtextOf(v, "cookies");
    c.maxLines = 5;
    c.validator = requireText(form_, "cookies", QStringLiteral("请输入必应的Cookies"));
    auto* cookies = form_->add(new FormTextField(c));
    cookies->setObjectName(QStringLiteral("cookiesField"));

    // The starting text comes from key alone, but an entered number goes to both keys: 20 in
    // bingWebField sets "bing_web" and "max_web" to 20. saveBingSettings checks the "max_" pair,
    // so without the second write it would judge the numbers the task was opened with.
    auto number = [this, self](const char* name, const QString& hint, const char* key, const char* alsoKey) {
        FormNumberFieldOptions o;
        o.hint = hint;
        o.initialText = seoBingSettingsNumberText(form_->values(), key);
        o.minimum = 0;
        o.keepOwnText = true;
        o.validator = [self, key, alsoKey](const Json& n) -> std::optional<QString> {
            if (self) {
                self->form_->values()[key] = n;
                self->form_->values()[alsoKey] = n;
            }
            return std::nullopt;
        };
        auto* f = form_->add(new FormNumberField(o));
        f->setObjectName(QString::fromLatin1(name));
        return f;
    };
    FormNumberField* web = number("bingWebField", QStringLiteral("每日推送的首页数量"), "bing_web", "max_web");
    FormNumberField* article =
        number("bingArticleField", QStringLiteral("每日推送的文章数量"), "bing_article", "max_article");
    FormTextFieldOptions p = dialogField(QStringLiteral("网址追加参数，如?xx=xxx；1个x代表1个随机字符"));
    p.padding = QMargins(10, 15, 6, 15); // the long hint whole in the row's width
    p.initialText = qtextOf(v, "link_prefix");
    p.validator = store("link_prefix");
    auto* prefix = form_->add(new FormTextField(p));
    prefix->setObjectName(QStringLiteral("linkPrefixField"));
    // The hint is longer than a 330-px line holds at the form's size: the pointer shows it whole.
    prefix->lineEdit()->setToolTip(p.hint);

    TextView* link = buildPlainText(QStringLiteral("查看必应配置教程"), {.color = st::indigo, .maxLines = 1});
    link->setObjectName(QStringLiteral("tutorialLink"));
    link->setTapAction([self] {
        if (self)
            self->openBingTutorial();
    });
    // In the title line, after the title and before the close button.
    if (auto* head = layout() && layout()->count() > 0 ? qobject_cast<QHBoxLayout*>(layout()->itemAt(0)->layout()) : nullptr) {
        head->insertWidget(1, link, 0, Qt::AlignVCenter);
    } else {
        // When the dialog's first layout item is not a horizontal row, the link gets a
        // right-aligned line of its own; it is added before the box and so stands above the
        // fields.
        auto* top = new QHBoxLayout;
        top->addStretch(1);
        top->addWidget(link);
        contentLayout()->addLayout(top);
    }

    auto* box = new QWidget;
    box->setFixedSize(seoBingSettingsContentWidth, seoBingSettingsContentHeight);
    QVBoxLayout* col = lay::column(box, st::gap);
    col->addWidget(formRow(QStringLiteral("账号"), user));
    col->addWidget(formRow(QStringLiteral("Cookies"), cookies));
    col->addWidget(formRow(QStringLiteral("首页日推"), web));
    col->addWidget(formRow(QStringLiteral("文章日推"), article));
    col->addWidget(formRow(QStringLiteral("追加参数"), prefix));
    col->addStretch(1);
    contentLayout()->addWidget(box);

    contentLayout()->addLayout(buildCancelActionRow(this, QStringLiteral("提交"), [self] {
        if (self)
            launch(self->saveBingSettings());
    }));
}

void SeoBingSettingsDialog::openBingTutorial()
{
    if (!launchUrlInBrowser(tutorialAddress(qtextOf(AppGlobals::appConfig, "site_url")))) {
        showErrorToast(QStringLiteral("无法打开教程地址"));
        return;
    }
    showInfoToast(QStringLiteral("请在浏览器查看教程"));
    showSuccessToast(QStringLiteral("已在浏览器打开"));
}

QCoro::Task<> SeoBingSettingsDialog::saveBingSettings()
{
    QPointer<SeoBingSettingsDialog> self(this);
    if (isFinished() || !form_->validate())
        co_return;
    Json& v = form_->values();
    const qint64 web = intOf(v, "max_web"), article = intOf(v, "max_article");
    // One of the two may be 0, but not both. Together they may reach 100: 60 and 40 pass, 60 and
    // 41 are refused.
    if (web == 0 && article == 0) {
        showInfoToast(QStringLiteral("首页日推和文章日推数不能同时为0"));
        co_return;
    }
    if (web + article > 100) {
        showInfoToast(QStringLiteral("首页日推加文章日推数量不能大于100"));
        co_return;
    }
    // This flag comes from the copy made when the dialog opened, so it tells the task's state at
    // that moment.
    if (boolOf(v, "auto_push")) {
        showInfoToast(QStringLiteral("修改配置，请先停止推送任务。"));
        co_return;
    }
    // v refers to the form's own map. Erasing "method" from a copy keeps that map whole for
    // another submit after a failed save.
    Json request = v;
    request.erase("method");
    const qint64 id = intOf(v, "id");
    QCoro::Task<Json> call = rpcSeoSave(request, id);
    LoadingStep step;
    step.failText = QStringLiteral("保存失败");
    step.loadingText = QStringLiteral("正在保存配置");
    QCoro::Task<std::optional<Json>> saving = requestBehindLoading(this, std::move(call), step);
    const std::optional<Json> reply = co_await saving;
    // The dialog may be gone after the wait, so self is tested before isFinished() touches a
    // member. Without a reply finish() is not called.
    if (!reply || !self || isFinished())
        co_return;
    finish(mapOf(*reply, "seo"));
}

QCoro::Task<std::optional<Json>> showSeoBingSettingsDialog(QWidget* owner, const Json& form)
{
    co_return co_await dialogs::showSheet(new SeoBingSettingsDialog(form), owner);
}
