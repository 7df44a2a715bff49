#pragma once
// "新增关键词": lines of keywords typed into one field go to a library in chunks of 100, one request after the
// other. The dialog saves by itself and then closes; failed chunks are reported once at the end.
#include "ui/DialogFrame.h"

#include <QStringList>
#include <cstdint>
#include <qcoro/qcorotask.h>

class Form;
class FormTextField;
class QPushButton;

class AddKeywordsDialog : public SimpleDialog {
    Q_OBJECT
public:
    static constexpr int chunkSize = 100;
    explicit AddKeywordsDialog(std::int64_t gid, QWidget* parent = nullptr);
    FormTextField* field() const { return field_; }
    QPushButton* submitButton() const { return submit_; }
    // The lines of a text: "，" read as ",", split at "," and at line breaks, empty lines dropped, the rest kept
    // as typed. Nothing for an empty text.
    static std::optional<QStringList> collectKeywordLines(const QString& text);

private:
    QCoro::Task<> submitNewKeywords();

    std::int64_t gid_;
    QStringList lines_;
    Form* form_ = nullptr;
    FormTextField* field_ = nullptr;
    QPushButton* submit_ = nullptr;
};

// Resolves when the dialog has closed, whichever way.
QCoro::Task<> showAddKeywordsDialog(QWidget* owner, std::int64_t gid);
