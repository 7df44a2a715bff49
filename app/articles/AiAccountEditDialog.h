#pragma once
// Sets up, edits, copies or deletes one AI service account. The provider name chooses the form (APPID form, model
// list form, open protocol form, translation form); the dialog works on its own copy of the record and hands the
// saved record back, and after a refused save in edit mode what was entered, so the opener can offer it again.
// Keys and secrets stay in password fields and never reach a title, a message or a log.
#include "ui/DialogFrame.h"

#include <optional>
#include <qcoro/qcorotask.h>

class Form;
class QPushButton;

class AiAccountEditDialog : public SimpleDialog {
    Q_OBJECT
public:
    enum class Kind { AppId, ModelList, OpenApi, Translation };

    // copy: a new account of the same provider from a copy of the record (id 0, empty alias).
    AiAccountEditDialog(const Json& account, bool copy, QWidget* parent = nullptr);

    static Kind kindFor(const Json& account);
    Kind kind() const { return kind_; }
    bool isCopy() const { return copy_; }
    // The record the form reads and writes.
    const Json& working() const { return working_; }
    Form* form() const { return form_; }
    QPushButton* submitButton() const { return submit_; }
    // "删除" or "取消", left of "提交".
    QPushButton* secondaryButton() const { return secondary_; }
    QWidget* body() const { return body_; }
    // Called with the entered record each time the backend refuses a save in edit mode.
    void setKeepEntered(std::function<void(const Json&)> keep) { keepEntered_ = std::move(keep); }

private:
    void build();
    QWidget* textRow(const QString& label, const char* key, const QString& hint, const QString& emptyMessage,
                     const QString& initial, bool secret);
    QWidget* aliasRow();
    QWidget* modelRow();
    QWidget* headerLink();
    QCoro::Task<> submit();
    QCoro::Task<> confirmDelete();
    QCoro::Task<> deleteAccount(DialogSheet* confirmation);
    void openConsole();

    Json working_;
    std::function<void(const Json&)> keepEntered_;
    bool copy_ = false;
    bool deletable_ = false;
    bool busy_ = false;
    Kind kind_ = Kind::ModelList;
    Form* form_ = nullptr;
    QWidget* body_ = nullptr;
    QPushButton* submit_ = nullptr;
    QPushButton* secondary_ = nullptr;
};

// The saved account record, {"is_del": true} after a deletion, or nothing when closed otherwise. keepEntered, when
// given, gets the entered record after each refused save in edit mode.
QCoro::Task<std::optional<Json>> showAiAccountDialog(QWidget* owner, const Json& account, bool copy = false,
                                                     std::function<void(const Json&)> keepEntered = {});
