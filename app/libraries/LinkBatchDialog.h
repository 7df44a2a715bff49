#pragma once
// "批量输入" of the link group editor: one line per link, keyword and address separated by "|" (or "｜"). It
// closes with the new rows of the group.
#include "ui/DialogFrame.h"

#include <cstdint>
#include <qcoro/qcorotask.h>

class Form;
class FormTextField;
class QPushButton;

class LinkBatchDialog : public SimpleDialog {
    Q_OBJECT
public:
    explicit LinkBatchDialog(std::int64_t gid, QWidget* parent = nullptr);
    FormTextField* field() const { return field_; }
    QPushButton* submitButton() const { return submit_; }
    // Rows {"id": 0, "gid", "txt", "href"} of a batch text; line breaks and "｜" already normalised or not.
    static Json parseLinkBatchText(const QString& text, std::int64_t gid);

private:
    void submit();

    std::int64_t gid_;
    QString text_;
    Form* form_ = nullptr;
    FormTextField* field_ = nullptr;
    QPushButton* submit_ = nullptr;
};

// The new rows (possibly none), or nothing when the dialog was closed.
QCoro::Task<std::optional<Json>> showLinkBatchDialog(QWidget* owner, std::int64_t gid);
