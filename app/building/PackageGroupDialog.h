#pragma once
// "创建分组" / "修改分组": a package group's name and its member packages, ticked from the local packages by
// md5. Saving sends "app.group.save"; an existing group can be deleted from here after a question.
#include "ui/DialogFrame.h"

#include <optional>
#include <qcoro/qcorotask.h>

class Form;
class FormTextField;

class PackageGroupDialog : public SimpleDialog {
    Q_OBJECT
public:
    // record: {"id" (0 for a new group), "name", "md5s"}; localPacks: the entries with "md5" and "name".
    PackageGroupDialog(const Json& record, const Json& localPacks, QWidget* parent = nullptr);
    const Json& record() const { return record_; }
    FormTextField* nameField() const { return name_; }

    QCoro::Task<> submitPackageGroup();
    QCoro::Task<> confirmDelete();

private:
    QCoro::Task<> deletePackageGroup(QPointer<DialogSheet> question);
    void setPackageTicked(const std::string& md5, bool ticked);

    Json record_;
    Form* form_ = nullptr;
    FormTextField* name_ = nullptr;
};

// The saved group (with its "id" and "total"), {"is_del": true, "id": id} after a deletion, or nothing.
QCoro::Task<std::optional<Json>> showPackageGroupDialog(QWidget* owner, const Json& record, const Json& localPacks);

// The group name check: blanks alone count as empty ("请输入分组名称"); the trimmed name goes under "name".
std::optional<QString> validateGroupName(Json& record, const QString& text);
