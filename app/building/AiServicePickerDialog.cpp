/*
 * Shows a sheet of account tiles in which ticking builds an ordered choice, handed back as ids and
 * records when the user submits. The state holds the loaded accounts, the chosen ids and the
 * chosen records, and the screen is redrawn from it by render after a change. A load must answer
 * before ids passed in at the start gain records, as adoptAccounts matches them against the fresh
 * list. Tile buttons open the account dialog, whose result either leads to another load or is
 * patched straight into the state.
 */
#include "building/AiServicePickerDialog.h"

#include "articles/AccountChoice.h"
#include "articles/AccountSetUpCover.h"
#include "articles/AiAccountEditDialog.h"
#include "articles/AiAccounts.h"
#include "building/PackageTiles.h"
#include "core/AiFileRpc.h"
#include "ui/FormCheckbox.h"
#include "ui/FramedBox.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace {

constexpr int kBodyWidth = 570;
constexpr int kBodyHeight = 500;
constexpr int kTileMax = 370;
constexpr double kAiServicePickerTileRatio = 2.7;
constexpr int kAiServicePickerTileGap = 10;
constexpr int kTileLineGap = 6;                   // the tile's lines, and its tick, name and buttons
constexpr QMargins kAiServicePickerTilePadding{10, 8, 8, 8};
constexpr QMargins kBorderRoom{1, 1, 1, 1};       // the tiles' borders at the edges of the view

Json aiServicePickerSearchArgs()
{
    Json a = Json::object();
    a["type"] = "web";
    return a;
}

// The ids as given (numbers or digits), each once, in order.
Json normalisedIds(const Json& ids)
{
    // For example, [7, "7", 0, 3] becomes [7, 3]: the text "7" is read as a number before the
    // duplicate test, and ids of 0 or below are dropped.
    Json out = Json::array();
    for (const Json& v : json::asList(ids)) {
        const std::int64_t id = json::toInt(v).value_or(0);
        if (id > 0 && std::find(out.begin(), out.end(), Json(id)) == out.end())
            out.push_back(id);
    }
    return out;
}

// An absent or empty API_KEY means the account is not set up yet, which is what makes its tile
// show the cover.
bool hasKey(const Json& account)
{
    return !textOf(mapOf(account, "api"), "API_KEY").empty();
}

// One account: the tick, the label and the two icon buttons on top, then the masked key and the model.
class AccountTile : public FramedBox {
public:
    struct Actions {
        std::function<void(const Json&, bool)> toggle;
        std::function<void(const Json&)> setUp, edit, copy;
    };

    // The widgets are created empty and showRecord fills them at the end, so a new tile and a
    // reused one go through the same code. That call has to stay last because it touches every
    // label, the copy button and the cover.
    AccountTile(const Json& record, Actions actions)
        : FramedBox(new QWidget, {.padding = kAiServicePickerTilePadding})
        , actions_(std::move(actions))
    {
        setObjectName(QStringLiteral("aiServiceTile"));
        QVBoxLayout* col = lay::column(child(), kTileLineGap);
        QHBoxLayout* top = lay::row(nullptr, kTileLineGap);
        // The callback reads record_ when the box is ticked, not the record given to the
        // constructor, because showRecord may have put another account on this tile since.
        check_ = new FormCheckbox({.onChange = [this](bool on) {
            if (actions_.toggle)
                actions_.toggle(record_, on);
        }});
        check_->setObjectName(QStringLiteral("accountCheck"));
        top->addWidget(check_, 0, Qt::AlignVCenter);
        name_ = buildBoldText(QString(), {.maxLines = 1});
        name_->setObjectName(QStringLiteral("accountName"));
        top->addWidget(name_, 1, Qt::AlignVCenter);
        copy_ = buildIconButton(icon::add, [this] { act(actions_.copy); }, {.iconSize = 18, .color = st::greyDark});
        copy_->setProperty("role", QStringLiteral("copyAccount"));
        top->addWidget(copy_, 0, Qt::AlignVCenter);
        edit_ = buildIconButton(icon::edit, [this] { act(actions_.edit); },
                                {.iconSize = 18, .tooltip = QStringLiteral("设置"), .color = st::greyDark});
        edit_->setProperty("role", QStringLiteral("editAccount"));
        top->addWidget(edit_, 0, Qt::AlignVCenter);
        col->addLayout(top);
        key_ = buildPlainText(QString(), {.color = st::black87, .maxLines = 1});
        key_->setObjectName(QStringLiteral("keyLine"));
        model_ = buildPlainText(QString(), {.color = st::black87, .maxLines = 1});
        model_->setObjectName(QStringLiteral("modelLine"));
        col->addWidget(key_);
        col->addWidget(model_);
        col->addStretch(1);
        // The cover is not part of the column layout. It lies over the whole tile, and resizeEvent
        // gives it its size.
        cover_ = new AccountSetUpCover(this, [this] { act(actions_.setUp); });
        showRecord(record);
    }

    // Also called by the grid to put a record on an existing tile, so everything that depends on
    // the record must be set here, or a reused tile would keep traces of the previous account.
    void showRecord(const Json& record)
    {
        record_ = record;
        setProperty("accountId", qlonglong(intOf(record, "id")));
        const QString name = qtextOf(record, "name");
        const Json api = mapOf(record, "api");
        name_->setText(aiaccounts::labelOf(record));
        // The name comes from the backend: shown as the text it is, never as markup.
        const QString tip = QStringLiteral("新增") + name;
        copy_->setToolTip(Qt::mightBeRichText(tip) ? Qt::convertFromPlainText(tip) : tip);
        key_->setText(QStringLiteral("API_KEY: ") + aiaccounts::masked(qtextOf(api, "API_KEY")));
        model_->setText(QStringLiteral("MODEL: ") + qtextOf(api, "MODEL"));
        cover_->setName(name);
        cover_->setVisible(!hasKey(record));
        // Raised above its siblings so that, while visible, it hides the tick and the icon buttons
        // of an account that has no key.
        cover_->raise();
    }
    const Json& record() const { return record_; }
    void setTicked(bool ticked) { check_->setValue(ticked); }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        FramedBox::resizeEvent(e);
        cover_->setGeometry(rect());
    }

private:
    // Passes a reference to the tile's own record. The dialog's coroutines take their account by
    // value, so they keep a copy even if the tile shows another record or is deleted while they
    // wait.
    void act(const std::function<void(const Json&)>& f)
    {
        if (f)
            f(record_);
    }

    Actions actions_;
    Json record_;
    FormCheckbox* check_ = nullptr;
    TextView* name_ = nullptr;
    TextView* key_ = nullptr;
    TextView* model_ = nullptr;
    IconButton* copy_ = nullptr;
    IconButton* edit_ = nullptr;
    AccountSetUpCover* cover_ = nullptr;
};

} // namespace

AiServicePickerDialog::AiServicePickerDialog(const Json& chosenIds, QWidget* parent)
    : SimpleDialog(QStringLiteral("请选择AI接口"), parent)
{
    setObjectName(QStringLiteral("aiServicePickerDialog"));
    styleDialogSheet(this);
    // Only the ids are known at this point. The chosen records stay empty until the first load
    // answers, so the count starts at 0 even when ids were passed in.
    state_.chosenIds = normalisedIds(chosenIds);
    QPointer<AiServicePickerDialog> self(this);

    TextView* note = buildPlainText(QStringLiteral("多选可实现多线程同时生成"), {.color = st::grey, .maxLines = 1});
    note->setObjectName(QStringLiteral("pickerNote"));
    contentLayout()->addWidget(note);
    contentLayout()->addSpacing(st::gap);

    auto* body = new QWidget;
    // The fixed size keeps the sheet steady while accounts arrive; a long list scrolls inside it.
    body->setFixedSize(kBodyWidth, kBodyHeight);
    QVBoxLayout* col = lay::column(body, st::gap);

    // The grid and its tiles keep copies of these callbacks, so each one checks the guarded
    // pointer before it reaches the dialog.
    AccountTile::Actions actions;
    actions.toggle = [self](const Json& r, bool on) {
        if (self)
            self->toggleAiServiceAccount(r, on);
    };
    actions.setUp = [self](const Json& r) {
        if (self)
            launch(self->setUpAiServiceAccountFromPicker(r));
    };
    actions.edit = [self](const Json& r) {
        if (self)
            launch(self->editAiServiceAccountFromPicker(r));
    };
    actions.copy = [self](const Json& r) {
        if (self)
            launch(self->copyAiServiceAccountFromPicker(r));
    };
    // The first function builds a tile and the second refreshes one. The static_cast there, like
    // the one in render, relies on this grid holding nothing but AccountTile widgets.
    grid_ = new PackageTileGrid(
        kTileMax, kAiServicePickerTileRatio, [actions](const Json& r) -> QWidget* { return new AccountTile(r, actions); },
        [](QWidget* tile, const Json& r) { static_cast<AccountTile*>(tile)->showRecord(r); });
    grid_->setGap(kAiServicePickerTileGap);
    grid_->setObjectName(QStringLiteral("accountTiles"));
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("accountScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* holder = new QWidget;
    auto* hl = new QVBoxLayout(holder);
    hl->setContentsMargins(kBorderRoom);
    hl->addWidget(grid_);
    hl->addStretch(1);
    scroll->setWidget(holder);
    col->addWidget(scroll, 1);

    QHBoxLayout* bottom = lay::row(nullptr, st::gapWide);
    bottom->addStretch(1);
    count_ = buildPlainText(QString(), {.color = st::black87, .maxLines = 1});
    count_->setObjectName(QStringLiteral("chosenCount"));
    bottom->addWidget(count_, 0, Qt::AlignVCenter);
    submit_ = buildPrimaryButton(QStringLiteral("提交"), [self] {
        if (self)
            self->submitAiServicePicker();
    });
    submit_->setObjectName(QStringLiteral("submitButton"));
    bottom->addWidget(submit_);
    col->addLayout(bottom);
    contentLayout()->addWidget(body);

    // Draws the empty state first, so that the count has its text while the accounts load. The
    // constructor cannot wait, so the load is launched as a separate task.
    render();
    launch(open());
}

QCoro::Task<> AiServicePickerDialog::open()
{
    QPointer<AiServicePickerDialog> self(this);
    auto loading = loadAiServicePickerAccounts();
    co_await loading;
}

QCoro::Task<bool> AiServicePickerDialog::loadAiServicePickerAccounts()
{
    const Json args = aiServicePickerSearchArgs();
    QCoro::Task<Json> searching = rpcApiAccountSearch(args);
    // A failure's message takes the loading form's place and stays until tapped; the tiles stay as they were.
    QCoro::Task<std::optional<Json>> step = aichoice::behindLoading(this, std::move(searching));
    const std::optional<Json> reply = co_await step;
    // Returning before adoptAccounts leaves the choice alone too: ids passed to the constructor
    // survive a failed first load and get their records from the next one that answers.
    if (!reply)
        co_return false;
    adoptAccounts(listOf(*reply, "account_list"));
    render();
    co_return true;
}

void AiServicePickerDialog::adoptAccounts(const Json& list)
{
    // Entries that are not objects or have no id above 0 are skipped, since ticking, editing and
    // the choice all find an account by its id.
    state_.accounts = Json::array();
    for (const Json& a : list)
        if (a.is_object() && intOf(a, "id") > 0)
            state_.accounts.push_back(a);
    // Ids of accounts that are gone are dropped: the ids handed back must match the records handed back.
    Json ids = Json::array();
    Json chosen = Json::array();
    // Walks the chosen ids, not the accounts, so the order of ticking survives a reload. With ids
    // [7, 3, 9] and accounts 3 and 7 listed, the ids become [7, 3] and the records follow in that
    // order. The records are taken from the new list, so changes made to an account since the last
    // load reach the choice.
    for (const Json& v : state_.chosenIds) {
        const qsizetype at = aiaccounts::indexOfId(state_.accounts, json::toInt(v).value_or(0));
        if (at < 0)
            continue;
        ids.push_back(v);
        chosen.push_back(state_.accounts[size_t(at)]);
    }
    state_.chosenIds = std::move(ids);
    state_.chosen = std::move(chosen);
}

void AiServicePickerDialog::render()
{
    // Sync comes before the ticks, as it may create tiles or give them other records. Each tick is
    // then worked out from the chosen records, so a reused tile cannot keep the tick of its former
    // account.
    grid_->sync(state_.accounts);
    for (QWidget* w : grid_->rows()) {
        auto* tile = static_cast<AccountTile*>(w);
        tile->setTicked(aiaccounts::indexOfId(state_.chosen, intOf(tile->record(), "id")) >= 0);
    }
    count_->setText(QStringLiteral("已选中") + QString::number(state_.chosen.size()) + QStringLiteral("个"));
}

void AiServicePickerDialog::toggleAiServiceAccount(const Json& account, bool ticked)
{
    const std::int64_t id = intOf(account, "id");
    if (id <= 0)
        return;
    // Both directions can be repeated without harm: forgetting an id that is not chosen changes
    // nothing, and an id already chosen is not added twice.
    if (!ticked)
        forget(id);
    else if (aiaccounts::indexOfId(state_.chosen, id) < 0) {
        state_.chosenIds.push_back(id);
        state_.chosen.push_back(account);
    }
    render();
}

// Removes the id from both choice lists and leaves the account list and the screen alone; callers
// render afterwards. The ids are compared as numbers because an entry may have been stored in
// another form.
void AiServicePickerDialog::forget(std::int64_t id)
{
    const qsizetype at = aiaccounts::indexOfId(state_.chosen, id);
    if (at >= 0)
        state_.chosen.erase(state_.chosen.begin() + at);
    Json ids = Json::array();
    for (const Json& v : state_.chosenIds)
        if (json::toInt(v).value_or(0) != id)
            ids.push_back(v);
    state_.chosenIds = std::move(ids);
}

void AiServicePickerDialog::submitAiServicePicker()
{
    // A second press after the dialog has finished must not deliver a result again.
    if (isFinished())
        return;
    if (state_.chosen.empty()) {
        showInfoToast(QStringLiteral("请至少选择1个接口"));
        return;
    }
    // The ids go with the records they were read from, so the two lists cannot differ.
    Json ids = Json::array();
    for (const Json& a : state_.chosen)
        ids.push_back(intOf(a, "id"));
    Json result = Json::object();
    result["select_ids"] = std::move(ids);
    result["select_gpt"] = state_.chosen;
    finish(result);
}

QCoro::Task<> AiServicePickerDialog::setUpAiServiceAccountFromPicker(Json account)
{
    // Not a coroutine itself: the account is moved into reloadAfter, whose frame owns it for as
    // long as the account dialog is open.
    return reloadAfter(std::move(account), false);
}

// The new account of the same service is listed by the reload, not chosen.
QCoro::Task<> AiServicePickerDialog::copyAiServiceAccountFromPicker(Json account)
{
    return reloadAfter(std::move(account), true);
}

QCoro::Task<> AiServicePickerDialog::reloadAfter(Json account, bool copy)
{
    QPointer<AiServicePickerDialog> self(this);
    std::optional<Json> result = co_await showAiAccountDialog(this, account, copy);
    // The picker may have been destroyed while the account dialog was open, so this test must come
    // before any member is used. No result means there is nothing to reload for.
    if (!self || !result)
        co_return;
    auto loading = loadAiServicePickerAccounts();
    co_await loading;
}

// A result ends in one of three ways: a deletion is removed here and then reloaded, a record with
// another id leads to a reload only, and the same id is replaced in place without asking the
// backend.
QCoro::Task<> AiServicePickerDialog::editAiServiceAccountFromPicker(Json account)
{
    QPointer<AiServicePickerDialog> self(this);
    const std::int64_t id = intOf(account, "id");
    std::optional<Json> result = co_await showAiAccountDialog(this, account, false);
    if (!self || !result)
        co_return;
    if (aiaccounts::isDeletion(result)) {
        // The deleted account leaves the choice and the list before the reload, so its tile is
        // gone even if the reload fails. forget covers only the choice, hence the separate erase
        // from the accounts.
        forget(id);
        const qsizetype at = aiaccounts::indexOfId(state_.accounts, id);
        if (at >= 0)
            state_.accounts.erase(state_.accounts.begin() + at);
        render();
        auto loading = loadAiServicePickerAccounts();
        co_await loading;
        co_return;
    }
    if (!result->is_object() || intOf(*result, "id") != id) {
        // Not the record that was edited: the backend's list says what is there now.
        auto loading = loadAiServicePickerAccounts();
        co_await loading;
        co_return;
    }
    // The saved record takes the old one's place, in the list and in the choice.
    const qsizetype at = aiaccounts::indexOfId(state_.accounts, id);
    if (at >= 0)
        state_.accounts[size_t(at)] = *result;
    // The choice holds its own copy of the record. Without this second replacement, submitting
    // would hand back the account as it was before the edit.
    const qsizetype chosenAt = aiaccounts::indexOfId(state_.chosen, id);
    if (chosenAt >= 0)
        state_.chosen[size_t(chosenAt)] = *result;
    render();
}

QCoro::Task<std::optional<Json>> showAiServicePicker(QWidget* owner, Json chosenIds)
{
    auto* dialog = new AiServicePickerDialog(chosenIds);
    co_return co_await dialogs::showSheet(dialog, owner);
}
