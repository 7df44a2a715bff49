#pragma once
// "请选择AI接口": picks one or more site-generating ("web") AI accounts for AI site generation, one site at a time
// per chosen account. Accounts without a key are set up on the spot; an account can be edited, deleted or copied
// into a further one of the same service. The chosen ids and records always correspond: ids of accounts that are
// gone are dropped at each load.
#include "ui/DialogFrame.h"

#include <optional>
#include <qcoro/qcorotask.h>

class PackageTileGrid;
class QPushButton;
class TextView;

struct AiServicePickerDialogState {
    Json accounts = Json::array();  // every "web" account, in the backend's order
    Json chosen = Json::array();    // the records of the chosen accounts, in the order they were ticked
    Json chosenIds = Json::array(); // their ids, in the same order
};

class AiServicePickerDialog : public SimpleDialog {
    Q_OBJECT
public:
    explicit AiServicePickerDialog(const Json& chosenIds, QWidget* parent = nullptr);

    const AiServicePickerDialogState& state() const { return state_; }
    PackageTileGrid* grid() const { return grid_; }
    TextView* countText() const { return count_; }
    QPushButton* submitButton() const { return submit_; }

    // Lists the accounts again; true when the backend answered with them.
    QCoro::Task<bool> loadAiServicePickerAccounts();
    void toggleAiServiceAccount(const Json& account, bool ticked);
    void submitAiServicePicker();
    QCoro::Task<> editAiServiceAccountFromPicker(Json account);
    QCoro::Task<> setUpAiServiceAccountFromPicker(Json account);
    QCoro::Task<> copyAiServiceAccountFromPicker(Json account);

private:
    QCoro::Task<> open();
    void render();
    void adoptAccounts(const Json& list);
    void forget(std::int64_t id);
    QCoro::Task<> reloadAfter(Json account, bool copy);

    AiServicePickerDialogState state_;
    PackageTileGrid* grid_ = nullptr;
    TextView* count_ = nullptr;
    QPushButton* submit_ = nullptr;
};

// {"select_ids": [...], "select_gpt": [...]} (same length, same order) on "提交"; nothing when closed otherwise.
QCoro::Task<std::optional<Json>> showAiServicePicker(QWidget* owner, Json chosenIds);
