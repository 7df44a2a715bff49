#pragma once
// Creates, renames or deletes a named library group (an image album, a code group). The dialog saves and
// deletes itself and stays open on a refusal; it closes with the saved record or {"is_del": true}.
#include "ui/DialogFrame.h"

#include <functional>
#include <qcoro/qcorotask.h>

class Form;
class FormTextField;
class QPushButton;

struct GroupDialogKind {
    QString noun;              // "相册", "分组"
    QString deleteDescription; // what the typed confirmation names
    std::string resultKey;     // the saved record in the save reply: "album", "group"
    // The backend calls, given the record being edited (and the name to save).
    std::function<QCoro::Task<Json>(const Json& record)> save;
    std::function<QCoro::Task<Json>(const Json& record)> remove;
    // Texts that differ from the noun's defaults ("<noun>名称", "请输入<noun>名称", "正在保存<noun>").
    QString hint = {};
    QString refusal = {};
    QString savingText = {};
};

class GroupNameDialog : public SimpleDialog {
    Q_OBJECT
public:
    GroupNameDialog(GroupDialogKind kind, Json record, QWidget* parent = nullptr);
    bool isNew() const { return intOf(record_, "id") == 0; }
    const Json& record() const { return record_; }
    FormTextField* nameField() const { return field_; }
    QPushButton* submitButton() const { return submit_; }
    QPushButton* secondaryButton() const { return secondary_; }

private:
    QCoro::Task<> submit();
    QCoro::Task<> removeGroup();

    GroupDialogKind kind_;
    Json record_;
    Form* form_ = nullptr;
    FormTextField* field_ = nullptr;
    QPushButton* submit_ = nullptr;
    QPushButton* secondary_ = nullptr;
};

// The saved record, {"is_del": true}, or nothing when the dialog was closed.
QCoro::Task<std::optional<Json>> showGroupNameDialog(QWidget* owner, GroupDialogKind kind, Json record);
// The kinds of this application.
GroupDialogKind albumDialogKind();
GroupDialogKind codeGroupDialogKind();
GroupDialogKind keywordLibraryDialogKind();
