/*
 * Builds a one-field sheet that finishes with a name, a deletion mark or nothing. The validator
 * copies accepted text into currentName_, and submit() reads that member after validating, not the
 * field. Whether the opening name was empty fixes the mode once, and with it the title and the
 * second button's role. Deletion waits on a further dialog, during which this one may finish or be
 * destroyed.
 */
#include "ui/NameEditDialog.h"

#include "ui/Style.h"
#include "ui/Guard.h"
#include "ui/ConfirmDialogs.h"
#include "ui/DialogRows.h"
#include "ui/Form.h"
#include "ui/FormTextField.h"
#include "ui/Layouts.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
Json valueResult(const QString& name)
{
    Json r = Json::object();
    r["value"] = json::s(name);
    return r;
}
Json deleteResult()
{
    Json r = Json::object();
    // Carries no "value", so the caller tells the two results apart by their key.
    r["is_del"] = true;
    return r;
}
constexpr int kNameEditBodyWidth = 320;
constexpr int kNameEditBodyHeight = 100;
} // namespace

NameEditDialog::NameEditDialog(const QString& kind, const QString& value, QWidget* parent)
    : SimpleDialog(QString(), parent)
    , kind_(kind)
    , originalName_(value)
    , currentName_(value)
    , editMode_(!value.isEmpty())
{
    setObjectName(QStringLiteral("nameEditDialog"));
    styleDialogSheet(this);
    // With kind "分组", an empty value gives "新增分组" and any other value "编辑分组".
    setTitle((editMode_ ? QStringLiteral("编辑") : QStringLiteral("新增")) + kind);

    auto* body = new QWidget(this);
    body->setFixedSize(kNameEditBodyWidth, kNameEditBodyHeight);
    QVBoxLayout* col = lay::column(body);
    QHBoxLayout* row = lay::row();
    TextView* label = buildPlainText(kind + QStringLiteral("名"), {.color = st::black87, .maxLines = 1});
    label->setFixedWidth(st::formLabelWidth);
    row->addWidget(label, 0, Qt::AlignVCenter);
    form_ = new Form(this);
    FormTextFieldOptions fo;
    fo.hint = QStringLiteral("请输入") + kind + QStringLiteral("名");
    fo.initialText = currentName_;
    fo.keepOwnText = true;
    fo.padding = QMargins(10, 8, 10, 8);
    QPointer<NameEditDialog> self(this);
    // A refused empty text leaves currentName_ at the last accepted name. The lambda is handed to
    // the field's options, so it reaches the dialog through a guarded pointer.
    fo.validator = [self, kind](const QString& t) -> std::optional<QString> {
        if (t.isEmpty())
            return QStringLiteral("请输入") + kind + QStringLiteral("名");
        if (self)
            self->currentName_ = t;
        return std::nullopt;
    };
    field_ = form_->add(new FormTextField(fo, body));
    field_->setObjectName(QStringLiteral("nameField"));
    row->addWidget(field_, 1);
    col->addLayout(row);
    col->addStretch(1);
    if (editMode_)
        secondary_ = buildSecondaryButton(QStringLiteral("删除"), {}, st::red);
    else
        secondary_ = buildSecondaryButton(QStringLiteral("取消"));
    connect(secondary_, &QPushButton::clicked, this, [this] { secondaryPressed(); });
    submit_ = buildPrimaryButton(QStringLiteral("提交"), [this] { submit(); });
    addButtonRow(col, {secondary_, submit_});
    contentLayout()->addWidget(body);
}

void NameEditDialog::submit()
{
    // validate() must come first: after construction, currentName_ is written only by the
    // validator. A dialog that already finished keeps its first result.
    if (form_->validate() && !isFinished())
        finish(valueResult(currentName_));
}

void NameEditDialog::secondaryPressed()
{
    if (!editMode_) {
        finish(std::nullopt);
        return;
    }
    launch(confirmDeletion());
}

QCoro::Task<> NameEditDialog::confirmDeletion()
{
    QPointer<NameEditDialog> self(this);
    // The thing to delete is the one the dialog was opened for.
    const QString description = kind_ + QStringLiteral("「") + originalName_ + QStringLiteral("」");
    const bool yes = co_await confirmTypedDelete(this, description);
    // The pointer is tested before isFinished() because the dialog may have been destroyed during
    // the await, or finished by another route.
    if (yes && self && !self->isFinished())
        self->finish(deleteResult());
}

QCoro::Task<std::optional<Json>> showNameEditDialog(QWidget* owner, const QString& kind, const QString& value)
{
    co_return co_await dialogs::showSheet(new NameEditDialog(kind, value), owner);
}
