/*
 * Asks for the site administrator account in a dialog and returns it as a JSON map. The stored
 * account pre-fills the form, and each field's validator writes its trimmed text into the form's
 * own map. Submitting closes the dialog with that map once the field checks, the comparison of
 * user name and password, and the strength check have all passed. Cancelling yields an empty
 * object, which leaves the stored account as it was.
 */
#include "building/SiteAdminAccountDialog.h"

#include "core/AppGlobals.h"
#include "core/Preferences.h"
#include "ui/ConfirmDialogs.h"
#include "ui/DialogFrame.h"
#include "ui/DialogRows.h"
#include "ui/Form.h"
#include "ui/FormCheckbox.h"
#include "ui/FormTextField.h"
#include "ui/Layouts.h"
#include "ui/Overlay.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int kSiteAdminAccountFormWidth = 420;
constexpr int kSiteAdminAccountLabelWidth = 50;
constexpr QMargins kSiteAdminAccountFormInsets{0, 10, 0, 0};
const char* const kConfigKey = "web_install_config";

Json defaultAccount()
{
    return Json{{"a_user", ""}, {"a_pwd", ""}, {"a_email", ""}, {"a_cache", true}};
}

// Blanks alone count as empty; the trimmed text is stored.
TextValidator trimmedRequired(QPointer<SiteAdminAccountForm> form, Json* into, std::string key, QString message)
{
    return [form, into, key = std::move(key), message = std::move(message)](const QString& t) -> std::optional<QString> {
        const QString v = t.trimmed();
        if (v.isEmpty())
            return message;
        // The target is the form's own map, so it may be written only while the form exists. A
        // blank text returns earlier and leaves the previous value under the key.
        if (form)
            (*into)[key] = v.toStdString();
        return std::nullopt;
    };
}

// A stored map is returned as it is, so it may lack "a_pwd" when the account was not to be
// remembered. A missing preferences object, a non-object or an empty map gives the defaults.
Json storedAccount()
{
    Preferences* prefs = AppGlobals::appPreferences;
    if (!prefs)
        return defaultAccount();
    const Json stored = prefs->getJson(QString::fromLatin1(kConfigKey), Json::object());
    if (!stored.is_object() || stored.empty())
        return defaultAccount();
    return stored;
}

void storeAccount(const Json& account)
{
    Preferences* prefs = AppGlobals::appPreferences;
    if (!prefs)
        return;
    // The password is erased from a copy, because the dialog's caller still needs the full account
    // for this installation.
    Json kept = account;
    // Not remembering the account means not keeping its password either.
    if (!boolOf(account, "a_cache", true))
        kept.erase("a_pwd");
    prefs->setJson(QString::fromLatin1(kConfigKey), kept);
}

} // namespace

// The score starts at 1 and gains one point each for 12 or more characters, the mandatory special
// character, an upper-case letter, a lower-case letter and a digit; 4 are needed. "abcdefg!"
// reaches 3 and is refused, "abcdef1!" reaches 4 and passes, and so does "abcdefghijk!" through
// its length of 12.
QString checkSitePasswordStrength(const QString& pwd)
{
    if (pwd.size() < 8)
        return QStringLiteral("密码长度过短，请设置成 8 位以上");
    for (const QChar c : pwd)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return QStringLiteral("密码不能包含中文");
    int score = 1;
    if (pwd.size() >= 12)
        ++score;
    static const QString specials = QStringLiteral("_-!@#$%^&*(),.?\":{}|<>");
    bool special = false, upper = false, lower = false, digit = false;
    for (const QChar c : pwd) {
        special = special || specials.contains(c);
        upper = upper || (c >= u'A' && c <= u'Z');
        lower = lower || (c >= u'a' && c <= u'z');
        digit = digit || (c >= u'0' && c <= u'9');
    }
    if (!special)
        return QStringLiteral("密码必须包含特殊字符：\n-_!@#$%^&*(),.?\":{}|<> 中任何一个");
    score += 1 + int(upper) + int(lower) + int(digit);
    return score >= 4 ? QString() : QStringLiteral("密码过于简单，请加入大小写、特殊字符。");
}

SiteAdminAccountForm::SiteAdminAccountForm(const Json& account, QWidget* parent)
    : QWidget(parent)
    , account_(account)
{
    setObjectName(QStringLiteral("siteAdminAccountForm"));
    setFixedWidth(kSiteAdminAccountFormWidth);
    QPointer<SiteAdminAccountForm> self(this);
    // With "a_cache" false all three fields open blank, although the user name and e-mail are
    // still in the stored map.
    const bool fill = boolOf(account_, "a_cache", true);
    // Written back so that the returned map carries the flag even if the box is never touched.
    account_["a_cache"] = fill;
    form_ = new Form(this);
    auto field = [&](const char* key, const QString& hint, const QString& message, bool obscure) {
        FormTextFieldOptions o = dialogField(hint);
        o.initialText = fill ? qtextOf(account_, key) : QString();
        o.obscure = obscure;
        o.validator = trimmedRequired(self, &account_, key, message);
        return form_->add(new FormTextField(o));
    };
    user_ = field("a_user", QStringLiteral("输入网站后台管理员账号"), QStringLiteral("请输入管理员账号"), false);
    user_->setObjectName(QStringLiteral("adminUserField"));
    password_ = field("a_pwd", QStringLiteral("输入网站后台管理员密码"), QStringLiteral("请输入管理员密码"), true);
    password_->setObjectName(QStringLiteral("adminPasswordField"));
    if (QLineEdit* e = password_->lineEdit())
        e->setContextMenuPolicy(Qt::NoContextMenu);
    email_ = field("a_email", QStringLiteral("管理员邮箱"), QStringLiteral("请输入管理员邮箱"), false);
    email_->setObjectName(QStringLiteral("adminEmailField"));

    QVBoxLayout* col = lay::column(this, st::gap);
    col->setContentsMargins(kSiteAdminAccountFormInsets);
    col->addWidget(formRow(QStringLiteral("账号"), user_, kSiteAdminAccountLabelWidth));
    col->addWidget(formRow(QStringLiteral("密码"), password_, kSiteAdminAccountLabelWidth));
    col->addWidget(formRow(QStringLiteral("邮箱"), email_, kSiteAdminAccountLabelWidth));
    FormCheckboxOptions co;
    co.value = fill;
    co.label = buildPlainText(QStringLiteral("保留账号，下次自动填写。"), {.color = st::black87, .maxLines = 1});
    co.onChange = [self](bool v) {
        if (self)
            self->account_["a_cache"] = v;
    };
    remember_ = new FormCheckbox(co);
    remember_->setObjectName(QStringLiteral("rememberAccount"));
    col->addWidget(remember_);
}

void SiteAdminAccountForm::submit(DialogSheet* dialog)
{
    // Validation has to come first: it is what puts the trimmed field texts into account_, which
    // the checks below read. A finished dialog is left alone, so it is not finished twice.
    if (!dialog || dialog->isFinished() || !form_->validate())
        return;
    // Both sides are already trimmed, so "admin" and " admin " count as the same; the comparison
    // is case-sensitive.
    if (textOf(account_, "a_user") == textOf(account_, "a_pwd")) {
        showInfoToast(QStringLiteral("账号密码不要设置成一样的，不安全！"));
        return;
    }
    const QString weak = checkSitePasswordStrength(qtextOf(account_, "a_pwd"));
    if (!weak.isEmpty()) {
        showInfoToast(weak);
        return;
    }
    dialog->finish(account_);
}

QCoro::Task<Json> showSiteAdminAccountDialog(QWidget* owner)
{
    auto* content = new SiteAdminAccountForm(storedAccount());
    // The confirm handler holds a guarded pointer, which turns null if the form is destroyed
    // first.
    QPointer<SiteAdminAccountForm> form(content);
    ConfirmDialogOptions o;
    o.title = QStringLiteral("设置网站后台账号");
    o.message = QStringLiteral("请设置网站后台管理员账号密码及邮箱");
    o.content = content;
    o.confirmText = QStringLiteral("保存");
    o.onCancel = [](DialogSheet* d) { d->finish(Json::object()); };
    AlertSheet* sheet = buildConfirmDialog([form](DialogSheet* d) {
        if (form)
            form->submit(d);
    }, o);
    sheet->setObjectName(QStringLiteral("siteAdminAccountDialog"));
    const std::optional<Json> result = co_await dialogs::showSheet(sheet, owner);
    // A sheet closed without a result, or with something other than an object, is treated like a
    // cancel: nothing is stored and the caller gets an empty object.
    Json account = result && result->is_object() ? *result : Json::object();
    if (!account.empty())
        storeAccount(account);
    co_return account;
}
