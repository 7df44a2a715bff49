#pragma once
// "新增Cloudflare" / "修改Cloudflare": the e-mail account and Global API Key of one Cloudflare account. Works on its
// own copy of the record; hands back the saved account, or {"is_del": true} after a confirmed deletion.
#include "ui/DialogFrame.h"

#include <optional>
#include <qcoro/qcorotask.h>

class Form;
class FormTextField;

// The API token page of Cloudflare's dashboard.
inline constexpr const char* kCloudflareTokenPage = "https://dash.cloudflare.com/profile/api-tokens";
// Opens the token page in the browser; says "已在浏览器打开" only when the launch succeeded.
bool openCloudflareTokenPage();
// A link text "没有API密钥？去获取" that opens the token page.
QWidget* buildCloudflareTokenLink();

class CdnAccountDialog : public SimpleDialog {
    Q_OBJECT
public:
    // record: an account of the list, or null for a new one.
    explicit CdnAccountDialog(const Json& record = Json(), QWidget* parent = nullptr);

    const Json& accountForm() const { return accountForm_; }
    bool isNewAccount() const { return isNew_; }

    QCoro::Task<> saveCdnAccount();
    QCoro::Task<> closeOrDeleteCdnAccount();
    QCoro::Task<> deleteCdnAccount();

private:
    Json accountForm_;
    bool isNew_ = true;
    Form* form_ = nullptr;
};

// The "api" map of an account, also when the backend sends it as JSON text.
Json cdnApiOf(const Json& account);

QCoro::Task<std::optional<Json>> showCdnAccountDialog(QWidget* owner, const Json& record = Json());
