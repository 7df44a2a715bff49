#pragma once
// Creates, renames or deletes a named thing of some kind ("任务", "分组"): one name field, "提交", and in edit
// mode a "删除" behind the typed delete confirmation. The caller does the backend work with the result.
#include "ui/DialogFrame.h"

#include <qcoro/qcorotask.h>

class Form;
class FormTextField;
class QPushButton;

class NameEditDialog : public SimpleDialog {
    Q_OBJECT
public:
    NameEditDialog(const QString& kind, const QString& value, QWidget* parent = nullptr);

    // Fixed when the dialog opens: a given name means edit mode.
    bool isEditMode() const { return editMode_; }
    QString currentName() const { return currentName_; }
    FormTextField* nameField() const { return field_; }
    QPushButton* submitButton() const { return submit_; }
    QPushButton* secondaryButton() const { return secondary_; }

private:
    void submit();
    void secondaryPressed();
    QCoro::Task<> confirmDeletion();

    QString kind_;
    QString originalName_;
    QString currentName_;
    bool editMode_ = false;
    Form* form_ = nullptr;
    FormTextField* field_ = nullptr;
    QPushButton* submit_ = nullptr;
    QPushButton* secondary_ = nullptr;
};

// {"value": name} after "提交", {"is_del": true} after a confirmed deletion, nothing otherwise.
QCoro::Task<std::optional<Json>> showNameEditDialog(QWidget* owner, const QString& kind, const QString& value = {});
