/*
 * Runs one sheet that creates, renames or deletes a named group, with the differences between
 * albums, code groups and keyword libraries packed into a GroupDialogKind: texts, reply key and
 * two backend calls. Validating the name field is also what copies the typed name into record_, so
 * submit() validates before it sends the record. Saving and deleting wait for the backend while
 * the sheet stays up, and finish() runs after a reply has come. Its value travels through
 * showGroupNameDialog() to the caller.
 */
#include "libraries/GroupNameDialog.h"

#include "core/LibraryRpc.h"
#include "ui/ConfirmDialogs.h"
#include "ui/DialogRows.h"
#include "ui/Form.h"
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
#include <QVBoxLayout>

namespace {
constexpr int kGroupNameBodyWidth = 340;

Json albumSaveArgs(const Json& r)
{
    // The album calls take the id as "album_id", while the code group and keyword library calls
    // use "id", hence separate argument builders.
    return Json{{"name", textOf(r, "name")}, {"album_id", intOf(r, "id")}};
}
Json albumDeleteArgs(const Json& r)
{
    return Json{{"album_id", intOf(r, "id")}};
}
Json groupSaveArgs(const Json& r)
{
    return Json{{"id", intOf(r, "id")}, {"name", textOf(r, "name")}};
}
Json groupDeleteArgs(const Json& r)
{
    return Json{{"id", intOf(r, "id")}};
}
// The coroutine holds r as a reference and does not copy it, so the caller must keep the record
// alive; submit() and removeGroup() do so with their local sent.
QCoro::Task<Json> saveAlbum(const Json& r)
{
    Json args = albumSaveArgs(r);
    co_return co_await rpcImageAlbumSave(std::move(args));
}
QCoro::Task<Json> deleteAlbum(const Json& r)
{
    Json args = albumDeleteArgs(r);
    co_return co_await rpcImageAlbumDelete(std::move(args));
}
QCoro::Task<Json> saveKeywordLibrary(const Json& r)
{
    Json record = r; // the library goes whole
    co_return co_await rpcArticleKeywordGroupSave(record);
}
QCoro::Task<Json> deleteKeywordLibrary(const Json& r)
{
    Json args = groupDeleteArgs(r);
    co_return co_await rpcArticleKeywordGroupDelete(std::move(args));
}
QCoro::Task<Json> saveCodeGroup(const Json& r)
{
    Json args = groupSaveArgs(r);
    co_return co_await rpcCodeGroupSave(std::move(args));
}
QCoro::Task<Json> deleteCodeGroup(const Json& r)
{
    Json args = groupDeleteArgs(r);
    co_return co_await rpcCodeGroupDelete(std::move(args));
}
} // namespace

GroupDialogKind albumDialogKind()
{
    return {QStringLiteral("相册"), QStringLiteral("相册及该相册下的所有图片"), "album", saveAlbum, deleteAlbum};
}

GroupDialogKind codeGroupDialogKind()
{
    return {QStringLiteral("分组"), QStringLiteral("分组及该分组下的所有代码"), "group", saveCodeGroup, deleteCodeGroup};
}

GroupDialogKind keywordLibraryDialogKind()
{
    GroupDialogKind k{QStringLiteral("词库"), QStringLiteral("分组及该分组下的所有关键词"), "group", saveKeywordLibrary,
                      deleteKeywordLibrary};
    // The noun still gives the title and the row label (词库名称); these three replace defaults built
    // from it. Without the second, an empty name would be refused with 请输入词库名称.
    k.hint = QStringLiteral("关键词库名称");
    k.refusal = QStringLiteral("请输入分组名称");
    k.savingText = QStringLiteral("正在保存分组");
    return k;
}

// Anything but an object becomes {}, so record_ can be written by key later and an absent record
// counts as a new group.
GroupNameDialog::GroupNameDialog(GroupDialogKind kind, Json record, QWidget* parent)
    : SimpleDialog(QString(), parent)
    , kind_(std::move(kind))
    , record_(record.is_object() ? std::move(record) : Json::object())
{
    setObjectName(QStringLiteral("groupNameDialog"));
    styleDialogSheet(this);
    const bool fresh = isNew();
    setTitle((fresh ? QStringLiteral("创建") : QStringLiteral("修改")) + kind_.noun);

    auto* body = new QWidget(this);
    body->setFixedWidth(kGroupNameBodyWidth);
    QVBoxLayout* col = lay::column(body, st::gapSection);

    const QString label = kind_.noun + QStringLiteral("名称");
    form_ = new Form(this);
    FormTextFieldOptions fo = dialogField(kind_.hint.isEmpty() ? label : kind_.hint);
    fo.initialText = qtextOf(record_, "name");
    // The callbacks below can outlive the dialog; the QPointer turns null with it, and they then
    // do nothing.
    QPointer<GroupNameDialog> self(this);
    const QString refusal = kind_.refusal.isEmpty() ? QStringLiteral("请输入") + label : kind_.refusal;
    // Checks and stores in one step: an accepted name goes straight into record_, a refused one
    // leaves the previous name there.
    fo.validator = [self, refusal](const QString& t) -> std::optional<QString> {
        if (t.isEmpty())
            return refusal;
        if (self)
            self->record_["name"] = json::s(t);
        return std::nullopt;
    };
    field_ = form_->add(new FormTextField(fo, body));
    field_->setObjectName(QStringLiteral("nameField"));
    col->addWidget(formRow(label, field_));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // A new group has nothing to delete, so its second button cancels; an existing one gets a red
    // delete button instead.
    if (fresh) {
        secondary_ = buildSecondaryButton(QStringLiteral("取消"), [self] {
            if (self && !self->isFinished())
                self->finish(std::nullopt);
        });
    } else {
        secondary_ = buildSecondaryButton(QStringLiteral("删除"), [self] {
            if (self)
                launch(self->removeGroup());
        }, st::red);
    }
    secondary_->setObjectName(QStringLiteral("secondaryButton"));
    buttons->addWidget(secondary_);
    buttons->addSpacing(st::gap);
    submit_ = buildPrimaryButton(QStringLiteral("提交"), [self] {
        if (self)
            launch(self->submit());
    });
    submit_->setObjectName(QStringLiteral("submitButton"));
    buttons->addWidget(submit_);
    col->addLayout(buttons);
    contentLayout()->addWidget(body);
}

QCoro::Task<> GroupNameDialog::submit()
{
    QPointer<GroupNameDialog> self(this);
    // validate() must come before the copy below, since it puts the typed name into record_.
    if (isFinished() || !form_->validate())
        co_return;
    // A snapshot: the backend call refers to it across the wait, and it serves as the fallback
    // result even if record_ changes meanwhile.
    const Json sent = record_;
    QCoro::Task<Json> call = kind_.save(sent);
    LoadingStep saving{.loadingText = kind_.savingText.isEmpty() ? QStringLiteral("正在保存") + kind_.noun : kind_.savingText};
    QCoro::Task<std::optional<Json>> step = requestBehindLoading(this, std::move(call), std::move(saving));
    const std::optional<Json> result = co_await step;
    // No result means no saved group, so the dialog stays open with the text as typed.
    if (!result)
        co_return;
    const Json& reply = *result;
    // The saved record as the backend has it; what was sent when the reply leaves it out.
    Json saved = mapOf(reply, kind_.resultKey);
    // Sending {"name": "A"} and getting back {"id": 7} without a record gives {"name": "A", "id":
    // 7}, so a new group still reaches the caller with its id.
    if (intOf(saved, "id") == 0) {
        saved = sent;
        if (json::has(reply, "id"))
            saved["id"] = intOf(reply, "id");
    }
    if (!isFinished())
        finish(std::move(saved));
}

QCoro::Task<> GroupNameDialog::removeGroup()
{
    QPointer<GroupNameDialog> self(this);
    // The confirmation can stay open for long; by its end this dialog may be destroyed or
    // finished, so both are checked before the delete is sent.
    const bool yes = co_await confirmTypedDelete(this, kind_.deleteDescription);
    if (!self || !yes || isFinished())
        co_return;
    const Json sent = record_;
    QCoro::Task<Json> call = kind_.remove(sent);
    QCoro::Task<std::optional<Json>> step = requestBehindLoading(this, std::move(call));
    if (!co_await step)
        co_return;
    // The caller tells a deletion from a save by this marker, as no record is left to return.
    if (!isFinished())
        finish(Json{{"is_del", true}});
}

QCoro::Task<std::optional<Json>> showGroupNameDialog(QWidget* owner, GroupDialogKind kind, Json record)
{
    co_return co_await dialogs::showSheet(new GroupNameDialog(std::move(kind), std::move(record)), owner);
}
