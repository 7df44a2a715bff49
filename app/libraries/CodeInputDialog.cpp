#include "libraries/CodeInputDialog.h"

#include "core/LibraryRpc.h"
#include "ui/Form.h"
#include "ui/FormTextField.h"
#include "ui/Guard.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kBodyWidth = 560;
constexpr int kLines = 15;
} // namespace

CodeInputDialog::CodeInputDialog(std::int64_t groupId, QWidget* parent)
    : SimpleDialog(QStringLiteral("输入代码"), parent)
    , groupId_(groupId)
{
    setObjectName(QStringLiteral("codeInputDialog"));
    styleDialogSheet(this);
    auto* body = new QWidget(this);
    body->setFixedWidth(kBodyWidth);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(20);
    form_ = new Form(this);
    FormTextFieldOptions fo = dialogField(QStringLiteral("请输入html代码"));
    fo.maxLines = kLines;
    QPointer<CodeInputDialog> self(this);
    fo.validator = [self](const QString& t) -> std::optional<QString> {
        if (t.isEmpty())
            return QStringLiteral("请输入html代码");
        if (self)
            self->code_ = t.trimmed();
        return std::nullopt;
    };
    field_ = form_->add(new FormTextField(fo, body));
    field_->setObjectName(QStringLiteral("codeField"));
    col->addWidget(field_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = buildSecondaryButton(QStringLiteral("取消"), [self] {
        if (self && !self->isFinished())
            self->finish(std::nullopt);
    });
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    buttons->addWidget(cancel_);
    buttons->addSpacing(10);
    submit_ = buildPrimaryButton(QStringLiteral("提交"), [self] {
        if (self)
            launch(self->submitNewCode());
    });
    submit_->setObjectName(QStringLiteral("submitButton"));
    buttons->addWidget(submit_);
    col->addLayout(buttons);
    contentLayout()->addWidget(body);
}

QCoro::Task<> CodeInputDialog::submitNewCode()
{
    QPointer<CodeInputDialog> self(this);
    if (isFinished() || !form_->validate())
        co_return;
    showLoadingOverlay(QStringLiteral("导入代码"));
    // Exactly the one code in the field, however often "提交" was pressed.
    Json args = Json{{"gid", groupId_}, {"content_list", Json::array({json::s(code_)})}};
    Json reply = co_await rpcCodeAdd(std::move(args));
    if (!self) {
        closeLoadingOverlay();
        co_return;
    }
    if (!isOk(reply)) {
        showErrorToast(qtextOf(reply, "msg"));
        co_return;
    }
    closeLoadingOverlay();
    Json added = Json::array();
    for (const Json& c : listOf(reply, "code_list"))
        if (c.is_object())
            added.push_back(c);
    if (!isFinished())
        finish(std::move(added));
}

QCoro::Task<std::optional<Json>> showCodeInputDialog(QWidget* owner, std::int64_t groupId)
{
    std::optional<Json> r = co_await dialogs::showSheet(new CodeInputDialog(groupId), owner);
    if (r && !r->is_array())
        r = std::nullopt;
    co_return r;
}
