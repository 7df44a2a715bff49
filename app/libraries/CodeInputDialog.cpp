/*
 * Takes one piece of HTML code and adds it to a group, handing the added codes back to whoever
 * opened the dialog. The validator stores the trimmed text in code_, so submitNewCode validates
 * first and then sends that member. The result is an array after a successful submit and nothing
 * after a cancel; showCodeInputDialog awaits it and passes it on.
 */
#include "libraries/CodeInputDialog.h"

#include "core/LibraryRpc.h"
#include "ui/Form.h"
#include "ui/FormTextField.h"
#include "ui/Guard.h"
#include "ui/Layouts.h"
#include "ui/LoadingReply.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kCodeInputBodyWidth = 560;
constexpr int kLines = 15;
} // namespace

CodeInputDialog::CodeInputDialog(std::int64_t groupId, QWidget* parent)
    : SimpleDialog(QStringLiteral("输入代码"), parent)
    , groupId_(groupId)
{
    setObjectName(QStringLiteral("codeInputDialog"));
    styleDialogSheet(this);
    auto* body = new QWidget(this);
    body->setFixedWidth(kCodeInputBodyWidth);
    QVBoxLayout* col = lay::column(body, st::gapSection);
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
    // A dialog that has already finished is left alone, so its first result stands.
    cancel_ = buildSecondaryButton(QStringLiteral("取消"), [self] {
        if (self && !self->isFinished())
            self->finish(std::nullopt);
    });
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    buttons->addWidget(cancel_);
    buttons->addSpacing(st::gap);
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
    // Exactly the one code in the field, however often "提交" was pressed.
    Json args = Json{{"gid", groupId_}, {"content_list", Json::array({json::s(code_)})}};
    QCoro::Task<Json> call = rpcCodeAdd(std::move(args));
    QCoro::Task<std::optional<Json>> step =
        requestBehindLoading(this, std::move(call), LoadingStep{.loadingText = QStringLiteral("导入代码")});
    const std::optional<Json> reply = co_await step;
    // Without a reply the coroutine ends here, touching no member and not finishing the dialog.
    if (!reply)
        co_return;
    // Entries of the reply that are not objects are dropped, so the caller can read each element
    // as a code record; the array may be empty.
    Json added = Json::array();
    for (const Json& c : listOf(*reply, "code_list"))
        if (c.is_object())
            added.push_back(c);
    // The dialog can have been closed while the request ran, and its result is set once.
    if (!isFinished())
        finish(std::move(added));
}

QCoro::Task<std::optional<Json>> showCodeInputDialog(QWidget* owner, std::int64_t groupId)
{
    std::optional<Json> r = co_await dialogs::showSheet(new CodeInputDialog(groupId), owner);
    // Narrows the result to two cases, an array or nothing, so callers need no type check of their
    // own.
    if (r && !r->is_array())
        r = std::nullopt;
    co_return r;
}
