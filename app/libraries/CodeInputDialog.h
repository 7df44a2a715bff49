#pragma once
// "输入代码": one HTML code for a group, added with "code.add"; the dialog stays open on a refusal and closes with
// the added code records.
#include "ui/DialogFrame.h"

#include <qcoro/qcorotask.h>

class Form;
class FormTextField;
class QPushButton;

class CodeInputDialog : public SimpleDialog {
    Q_OBJECT
public:
    explicit CodeInputDialog(std::int64_t groupId, QWidget* parent = nullptr);
    FormTextField* field() const { return field_; }
    QPushButton* submitButton() const { return submit_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    QCoro::Task<> submitNewCode();
    std::int64_t groupId_;
    QString code_;
    Form* form_ = nullptr;
    FormTextField* field_ = nullptr;
    QPushButton* submit_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// The added code records, or nothing when the dialog was closed.
QCoro::Task<std::optional<Json>> showCodeInputDialog(QWidget* owner, std::int64_t groupId);
