#pragma once
// Keywords for one image or for a batch of imported images: a 10-line text, split at commas (full-width ones
// too). "跳过" (for a batch) closes with an empty list, "取消" and the close button with nothing.
#include "ui/DialogFrame.h"

#include <qcoro/qcorotask.h>

class Form;
class FormTextField;
class QPushButton;

class ImageKeywordDialog : public SimpleDialog {
    Q_OBJECT
public:
    ImageKeywordDialog(const Json& keywords, int count, QWidget* parent = nullptr);
    FormTextField* field() const { return field_; }
    QPushButton* submitButton() const { return submit_; }
    QPushButton* secondaryButton() const { return secondary_; }

private:
    Form* form_ = nullptr;
    FormTextField* field_ = nullptr;
    QPushButton* submit_ = nullptr;
    QPushButton* secondary_ = nullptr;
    Json keywords_ = Json::array();
};

// The text trimmed, "，" read as ",", split at ","; the pieces are kept as they are. Empty text: [].
Json splitKeywordText(const QString& text);

// The keyword list, [] after "跳过", nothing after a cancel.
QCoro::Task<std::optional<Json>> showImageKeywordDialog(QWidget* owner, const Json& keywords, int count = 0);
