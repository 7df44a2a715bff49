/*
 * Edits one package group on its own copy of the record and hands the outcome to whoever awaits
 * the dialog. The name reaches that copy through the form's validator and the members through the
 * tile checkboxes, so a save has to validate the form before it reads the record. Saving and
 * deleting run as coroutines behind a loading form, and the dialog finishes with a result only
 * after a reply. The button and tile callbacks hold a QPointer and do nothing once the dialog is
 * gone.
 */
#include "building/PackageGroupDialog.h"

#include "building/PackageTiles.h"
#include "core/PackageRpc.h"
#include "ui/ConfirmDialogs.h"
#include "ui/DialogRows.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/Form.h"
#include "ui/FormCheckbox.h"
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
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kPackageGroupFormWidth = 400;
constexpr int kPackageGroupFormHeight = 500;
constexpr int kPackTileMax = 400;
constexpr double kPackTileRatio = 6.0;
constexpr int kPackTileGap = 6;
constexpr QMargins kPackTileInsets{8, 4, 8, 4};

// Compares as text. An element that can't be read as text counts as empty and matches no tile,
// because packages without an md5 get none.
bool hasMd5(const Json& md5s, const std::string& md5)
{
    for (const Json& m : md5s)
        if (json::toText(m).value_or("") == md5)
            return true;
    return false;
}

QCoro::Task<Json> sendSave(const Json& record)
{
    // Built anew from three fields, so nothing else in the record reaches the request.
    Json args = Json::object();
    args["name"] = textOf(record, "name");
    args["md5s"] = listOf(record, "md5s");
    args["id"] = intOf(record, "id");
    return rpcAppGroupSave(std::move(args));
}

QCoro::Task<Json> sendDelete(std::int64_t id)
{
    Json args = Json::object();
    args["id"] = id;
    return rpcAppGroupDelete(std::move(args));
}

QWidget* label(const QString& text)
{
    return buildPlainText(text, {.color = st::black87, .maxLines = 1});
}

} // namespace

// Writes on success only: "  A " stores "A" and returns nothing, while "   " returns the message
// and leaves the former name in the record.
std::optional<QString> validateGroupName(Json& record, const QString& text)
{
    const QString name = text.trimmed();
    if (name.isEmpty())
        return QStringLiteral("请输入分组名称");
    record["name"] = name.toStdString();
    return std::nullopt;
}

PackageGroupDialog::PackageGroupDialog(const Json& record, const Json& localPacks, QWidget* parent)
    : SimpleDialog(intOf(record, "id") > 0 ? QStringLiteral("修改分组") : QStringLiteral("创建分组"), parent)
{
    setObjectName(QStringLiteral("packageGroupDialog"));
    styleDialogSheet(this);
    // Takes over just the fields that are edited or sent. The caller's record stays untouched, and
    // localPacks is not kept either, so the tiles show the packages as they were at opening.
    record_ = Json::object();
    record_["id"] = intOf(record, "id");
    record_["name"] = textOf(record, "name");
    record_["md5s"] = listOf(record, "md5s");
    const bool existing = intOf(record_, "id") > 0;
    QPointer<PackageGroupDialog> self(this);

    form_ = new Form(this);
    FormTextFieldOptions nameOpts = dialogField(QStringLiteral("分组名称"));
    nameOpts.initialText = qtextOf(record_, "name");
    nameOpts.validator = [self](const QString& t) -> std::optional<QString> {
        if (!self)
            return std::nullopt;
        return validateGroupName(self->record_, t);
    };
    name_ = form_->add(new FormTextField(nameOpts));
    name_->setObjectName(QStringLiteral("groupNameField"));

    auto* box = new QWidget;
    box->setFixedSize(kPackageGroupFormWidth, kPackageGroupFormHeight);
    QVBoxLayout* col = lay::column(box, st::gap);
    col->addWidget(formRow(QStringLiteral("分组名称"), name_));

    QWidget* packs = nullptr;
    // Packages without an md5 are left out, since the md5 is both the tile's key and the value
    // stored in the group. If none remain, the placeholder takes the grid's place.
    Json cells = Json::array();
    for (const Json& p : localPacks)
        if (p.is_object() && !textOf(p, "md5").empty())
            cells.push_back(p);
    if (cells.empty()) {
        packs = new EmptyPlaceholder(QStringLiteral("暂无本地站包，请先生成本地站包。"));
    } else {
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* grid = new PackageTileGrid(kPackTileMax, kPackTileRatio, [self](const Json& p) -> QWidget* {
            const std::string md5 = textOf(p, "md5");
            auto* holder = new QWidget;
            QHBoxLayout* row = lay::row(holder);
            row->setContentsMargins(kPackTileInsets);
            FormCheckboxOptions o;
            // The record decides the tick when the tile is built; after that, changes flow from
            // the checkbox to the record.
            o.value = self && hasMd5(self->record_["md5s"], md5);
            o.label = buildBoldText(qtextOf(p, "name"), {.maxLines = 3});
            o.onChange = [self, md5](bool v) {
                if (self)
                    self->setPackageTicked(md5, v);
            };
            auto* check = new FormCheckbox(o);
            check->setProperty("md5", QString::fromStdString(md5));
            check->setProperty("role", QStringLiteral("packageCheck"));
            row->addWidget(check);
            return new FramedBox(holder);
        });
        grid->setKey("md5");
        grid->setGap(kPackTileGap);
        grid->setObjectName(QStringLiteral("groupPackages"));
        auto* holder = new QWidget;
        QVBoxLayout* hl = lay::column(holder);
        hl->addWidget(grid);
        // Takes up the spare height, so that a few tiles stay at the top of the scroll area.
        hl->addStretch(1);
        scroll->setWidget(holder);
        grid->sync(cells);
        packs = scroll;
    }
    auto* packRow = new QWidget;
    auto* pr = new QHBoxLayout(packRow);
    lay::flush(pr);
    QWidget* packLabel = label(QStringLiteral("站包"));
    packLabel->setFixedWidth(st::formLabelWidth);
    pr->addWidget(packLabel, 0, Qt::AlignTop);
    pr->addWidget(packs, 1);
    col->addWidget(packRow, 1);
    contentLayout()->addWidget(box);

    QList<QPushButton*> buttons;
    if (existing) {
        QPushButton* del = buildSecondaryButton(QStringLiteral("删除"), [self] {
            if (self)
                launch(self->confirmDelete());
        }, st::red);
        del->setObjectName(QStringLiteral("deleteButton"));
        buttons << del;
    } else {
        QPushButton* cancel = buildSecondaryButton(QStringLiteral("取消"), [self] {
            if (self && !self->isFinished())
                self->finish();
        });
        cancel->setObjectName(QStringLiteral("cancelButton"));
        buttons << cancel;
    }
    QPushButton* submit = buildPrimaryButton(QStringLiteral("提交"), [self] {
        if (self)
            launch(self->submitPackageGroup());
    });
    submit->setObjectName(QStringLiteral("submitButton"));
    buttons << submit;
    addButtonRow(contentLayout(), buttons);
}

// Removes the md5 first and appends it once if ticked, so a repeated tick can't store a duplicate.
// With [a, b], ticking a gives [b, a] and unticking it gives [b]. Members without a local tile are
// never passed here, so they stay in the group and are sent again.
void PackageGroupDialog::setPackageTicked(const std::string& md5, bool ticked)
{
    Json next = Json::array();
    for (const Json& m : record_["md5s"])
        if (json::toText(m).value_or("") != md5)
            next.push_back(m);
    if (ticked)
        next.push_back(md5);
    record_["md5s"] = next;
}

QCoro::Task<> PackageGroupDialog::submitPackageGroup()
{
    QPointer<PackageGroupDialog> self(this);
    // Validation comes first because it writes the trimmed name into record_; the copy taken below
    // would otherwise carry the old name.
    if (isFinished() || !form_->validate())
        co_return;
    if (listOf(record_, "md5s").empty()) {
        showInfoToast(QStringLiteral("请选择站包"));
        co_return;
    }
    // A snapshot: ticks changed while the request runs alter neither what is sent nor the fallback
    // result below.
    const Json sent = record_;
    LoadingStep step;
    step.loadingText = QStringLiteral("正在保存分组");
    QCoro::Task<std::optional<Json>> saving = requestBehindLoading(this, sendSave(sent), step);
    const std::optional<Json> reply = co_await saving;
    if (!reply)
        co_return;
    Json group = mapOf(*reply, "group");
    // A reply without its record still hands back what was saved.
    if (intOf(group, "id") <= 0) {
        group = sent;
        // The sent record has no "total", which the group page adds to its count, so the member
        // list supplies it: three md5s give 3.
        group["total"] = std::int64_t(listOf(sent, "md5s").size());
    }
    if (!isFinished())
        finish(group);
}

// The awaited answer is not used. The confirm action starts the deletion itself and passes the
// question's sheet along, so that the sheet can be closed after the request went through.
QCoro::Task<> PackageGroupDialog::confirmDelete()
{
    QPointer<PackageGroupDialog> self(this);
    ConfirmDialogOptions o;
    o.title = QStringLiteral("删除分组");
    o.message = QStringLiteral("是否删除站包分组【") + qtextOf(record_, "name") + QStringLiteral("】？");
    DialogAction confirm = [self](DialogSheet* d) {
        if (self)
            launch(self->deletePackageGroup(QPointer<DialogSheet>(d)));
    };
    co_await showConfirmDialog(this, confirm, o);
}

QCoro::Task<> PackageGroupDialog::deletePackageGroup(QPointer<DialogSheet> question)
{
    QPointer<PackageGroupDialog> self(this);
    // Read before the wait, so that the request and the result name the same group.
    const std::int64_t id = intOf(record_, "id");
    QCoro::Task<std::optional<Json>> deleting = requestBehindLoading(this, sendDelete(id));
    // Without a reply, neither the question nor this dialog is finished here.
    if (!co_await deleting)
        co_return;
    // The question was opened from this dialog and is finished first; the QPointer tells whether
    // it still exists.
    if (question && !question->isFinished())
        question->finish(Json(true));
    if (!isFinished())
        finish(Json{{"is_del", true}, {"id", id}});
}

QCoro::Task<std::optional<Json>> showPackageGroupDialog(QWidget* owner, const Json& record, const Json& localPacks)
{
    co_return co_await dialogs::showSheet(new PackageGroupDialog(record, localPacks), owner);
}
