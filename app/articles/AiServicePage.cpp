/*
 * Shows the accounts of one search as cards in sections and opens the account dialog from them.
 * The constructor makes a CardFlow for each section and then launches load, which fills
 * state_.accounts; render sorts those records into sections and hands each flow its list. The
 * cards call back with their record into setUpAccount, editAccount or copyAccount, which either
 * change state_.accounts and render again or reload the page. What was typed before a refused save
 * waits in state_.entered for the next opening.
 */
#include "articles/AiServicePage.h"

#include "articles/AccountChoice.h"
#include "articles/AccountCardFrame.h"
#include "articles/AiAccountEditDialog.h"
#include "articles/AiAccounts.h"
#include "core/AiFileRpc.h"
#include "shell/Navigator.h"
#include "ui/FramedBox.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/KeyedRows.h"
#include "ui/Layouts.h"
#include "ui/LoadingReply.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <functional>

namespace {

constexpr int kCardWidth = 370;
constexpr int kTransCardWidth = 380;
constexpr int kCardHeight = 130;
constexpr int kCardGap = 15;
constexpr int kTitlePx = 16;
constexpr QMargins kColumnInsets{20, 0, 20, 30};
constexpr QMargins kCardPadding{15, 12, 12, 12};
constexpr int kCardIconPx = 20;

// The names with which a "text" account gets an API_KEY card. One that is missing here and is not
// 讯飞星火 gets no card at all.
const QStringList& apiKeyTextNames()
{
    static const QStringList names{QStringLiteral("通义千问"), QStringLiteral("智谱清言"), QStringLiteral("DeepSeek"),
                                   QStringLiteral("Kimi"), QStringLiteral("OpenApi")};
    return names;
}

// One account: three lines, the icon buttons at the top right, or the set-up cover.
class AccountCard : public AccountCardFrame {
public:
    struct Actions {
        Action setUp, edit, copy;
    };

    // The kind of card is settled here from the first record and fixes the size, the buttons and
    // the captions. showRecord keeps to it, so later records for this card must be of the same
    // kind.
    AccountCard(const Json& record, const Actions& actions)
        : AccountCardFrame(actions.setUp, kCardPadding)
    {
        setObjectName(QStringLiteral("accountCard"));
        card_ = AiServicePage::cardFor(record);
        setProperty("card", card_ == AiServicePage::Card::ApiKey ? QStringLiteral("apiKey")
                            : card_ == AiServicePage::Card::AppId ? QStringLiteral("appId")
                                                                   : QStringLiteral("trans"));
        setFixedSize(card_ == AiServicePage::Card::Translation ? kTransCardWidth : kCardWidth, kCardHeight);
        QVBoxLayout* col = lay::column(child(), st::gapItem);
        QHBoxLayout* top = lay::row(nullptr, st::gapIcon);
        title_ = buildBoldText(QString(), {.maxLines = 1});
        title_->setPixelSize(kTitlePx);
        title_->setWeight(QFont::Bold);
        title_->setObjectName(QStringLiteral("cardTitle"));
        top->addWidget(title_, 1, Qt::AlignVCenter);
        // Only API_KEY cards can be copied; on the others copy_ stays null, which showRecord has
        // to allow for.
        if (card_ == AiServicePage::Card::ApiKey) {
            copy_ = recordButton(icon::add, actions.copy,
                                 {.iconSize = kCardIconPx, .tooltip = QStringLiteral("新增"), .color = st::greyDark},
                                 "copyAccount");
            top->addWidget(copy_, 0, Qt::AlignTop);
        }
        edit_ = recordButton(icon::edit, actions.edit,
                             {.iconSize = kCardIconPx, .tooltip = QStringLiteral("编辑"), .color = st::greyDark},
                             "editAccount");
        top->addWidget(edit_, 0, Qt::AlignTop);
        col->addLayout(top);
        second_ = buildPlainText(QString(), {.color = st::black87, .maxLines = 1});
        second_->setObjectName(QStringLiteral("cardLine2"));
        third_ = buildPlainText(QString(), {.color = st::black87, .maxLines = 1});
        third_->setObjectName(QStringLiteral("cardLine3"));
        col->addWidget(second_);
        col->addWidget(third_);
        col->addStretch(1);
        // Comes last, as it fills the labels and sets the visibility of buttons that must exist by
        // then.
        showRecord(record);
    }

    void showRecord(const Json& record)
    {
        const Json api = mapOf(record, "api");
        switch (card_) {
        case AiServicePage::Card::ApiKey:
            title_->setText(aiaccounts::labelOf(record));
            second_->setText(QStringLiteral("API_KEY: ") + aiaccounts::masked(qtextOf(api, "API_KEY")));
            third_->setText(QStringLiteral("MODEL: ") + qtextOf(api, "MODEL"));
            break;
        case AiServicePage::Card::AppId:
            title_->setText(aiaccounts::labelOf(record));
            second_->setText(QStringLiteral("APPID: ") + qtextOf(api, "APPID"));
            third_->setText(QStringLiteral("APIUrl: ") + qtextOf(api, "APIUrl"));
            break;
        // Translation cards end up here. Their title is the bare name, without an alias, and the
        // secret is masked like an API_KEY.
        default:
            title_->setText(qtextOf(record, "name"));
            second_->setText(QStringLiteral("APPID: ") + qtextOf(api, "APPID"));
            third_->setText(QStringLiteral("密钥: ") + aiaccounts::masked(qtextOf(api, "APISecret")));
            break;
        }
        // Until the key or APPID is there, the buttons are hidden and the frame is told that the
        // account is not ready.
        const bool ready = AiServicePage::isSetUp(record);
        if (copy_)
            copy_->setVisible(ready);
        edit_->setVisible(ready);
        keepRecord(record, qtextOf(record, "name"), ready);
    }

private:
    AiServicePage::Card card_;
    TextView* title_ = nullptr;
    TextView* second_ = nullptr;
    TextView* third_ = nullptr;
    IconButton* copy_ = nullptr;
    IconButton* edit_ = nullptr;
};

// One search with an empty type serves all sections; render does the sorting.
Json searchArgs()
{
    Json a = Json::object();
    a["type"] = "";
    return a;
}

} // namespace

// Cards of one section, left to right in rows that wrap.
class CardFlow : public KeyedRows {
public:
    using KeyedRows::KeyedRows;
    bool hasHeightForWidth() const override { return true; }
    // A dry run: with place false the same walk measures the height and moves nothing, so
    // measuring and placing cannot disagree.
    int heightForWidth(int w) const override { return layoutFor(w, false); }
    QSize sizeHint() const override { return QSize(kCardWidth, layoutFor(width(), false)); }

protected:
    void placeRows() override
    {
        // Qt keeps a child hidden when it is added to a parent that is already visible, so new
        // cards have to be shown explicitly.
        for (QWidget* w : rows())
            w->show();
        relayout();
    }
    void resizeEvent(QResizeEvent*) override { relayout(); }

private:
    void relayout()
    {
        const int h = layoutFor(width(), true);
        // The wrapped height becomes the minimum, so the scrolled column cannot squeeze the rows.
        // updateGeometry then makes the parent layout ask for the new size hint.
        setMinimumHeight(h);
        updateGeometry();
    }
    // Walks the cards from left to right and returns the height they take. At a width of 1200,
    // cards of 370 stand at 0, 385 and 770; the fourth would end at 1155 + 370 = 1525, so it goes
    // to x 0, y 130 + 15 = 145, and the total height is 275.
    int layoutFor(int width, bool place) const
    {
        int x = 0, y = 0, lineH = 0;
        for (QWidget* w : rows()) {
            const QSize s = w->size();
            // The test for x > 0 lets a card wider than the flow stay at the start of its line
            // instead of leaving an empty line above it.
            if (x > 0 && x + s.width() > width) {
                x = 0;
                y += lineH + kCardGap;
                lineH = 0;
            }
            if (place)
                w->move(x, y);
            x += s.width() + kCardGap;
            lineH = qMax(lineH, s.height());
        }
        return rows().isEmpty() ? 0 : y + lineH;
    }
};

// Decides by type first and then by name. Card::None means that render leaves the account out, as
// it does with an "image" account of a name not listed below.
AiServicePage::Card AiServicePage::cardFor(const Json& account)
{
    const std::string type = textOf(account, "type");
    const QString name = qtextOf(account, "name");
    if (type == "trans")
        return Card::Translation;
    if (type == "text") {
        if (name == QStringLiteral("讯飞星火"))
            return Card::AppId;
        if (apiKeyTextNames().contains(name))
            return Card::ApiKey;
    }
    if (type == "image" && (name == QStringLiteral("智谱清言") || name == QStringLiteral("OpenApi")))
        return Card::ApiKey;
    return Card::None;
}

// Any type other than "image" and "trans" falls to the text section. render asks cardFor first, so
// accounts of an unknown type do not get that far.
AiServicePage::Section AiServicePage::sectionFor(const Json& account)
{
    const std::string type = textOf(account, "type");
    return type == "image" ? ImageSection : type == "trans" ? TransSection : TextSection;
}

// API_KEY cards are judged by their key, all others by APPID alone; the other fields do not count.
bool AiServicePage::isSetUp(const Json& account)
{
    const Json api = mapOf(account, "api");
    return cardFor(account) == Card::ApiKey ? !textOf(api, "API_KEY").empty() : !textOf(api, "APPID").empty();
}

AiServicePage::AiServicePage(QWidget* parent)
    : Page(parent)
{
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("accountSections"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* column = new QWidget;
    QVBoxLayout* sections = lay::column(column, st::gap);
    sections->setContentsMargins(kColumnInsets);

    // The actions are copied into every card and reach the page through this pointer, so a call
    // after the page is gone does nothing.
    QPointer<AiServicePage> self(this);
    AccountCard::Actions actions;
    actions.setUp = [self](const Json& r) {
        if (self)
            launch(self->setUpAccount(r));
    };
    actions.edit = [self](const Json& r) {
        if (self)
            launch(self->editAccount(r));
    };
    actions.copy = [self](const Json& r) {
        if (self)
            launch(self->copyAccount(r));
    };
    // Both arrays are indexed by section number and must follow the order of the Section values.
    const QString headings[SectionCount] = {QStringLiteral("文本生成"), QStringLiteral("图片生成"),
                                            QStringLiteral("翻译")};
    const char* names[SectionCount] = {"textCards", "imageCards", "transCards"};
    for (int s = 0; s < SectionCount; ++s) {
        sections->addWidget(buildSectionHeading(headings[s]));
        // The first function makes a card for a record, the second refreshes an existing one. The
        // cast holds because the first makes nothing but AccountCard.
        flows_[s] = new CardFlow([actions](const Json& r) -> QWidget* { return new AccountCard(r, actions); },
                                 [](QWidget* row, const Json& r) { static_cast<AccountCard*>(row)->showRecord(r); });
        flows_[s]->setObjectName(QString::fromLatin1(names[s]));
        sections->addWidget(flows_[s]);
    }
    sections->addStretch(1);
    scroll->setWidget(column);

    PageScaffoldOptions o;
    o.title = title();
    frame(scroll, o);
    // Launched after the flows exist, because load ends in render, which uses every one of them.
    launch(load());
}

QString AiServicePage::title() const
{
    return QStringLiteral("接口设置");
}

QList<QWidget*> AiServicePage::cards(Section section) const
{
    // A section out of range gives an empty list instead of reading past the array.
    return section >= 0 && section < SectionCount && flows_[section] ? flows_[section]->rows() : QList<QWidget*>();
}

QCoro::Task<> AiServicePage::load()
{
    QPointer<AiServicePage> self(this);
    const Json args = searchArgs();
    QCoro::Task<Json> searching = rpcApiAccountSearch(args);
    QCoro::Task<std::optional<Json>> step = aichoice::behindLoading(this, std::move(searching));
    const std::optional<Json> reply = co_await step;
    if (!self)
        co_return;
    // After a failed search the accounts stay as they were, and render still runs with them.
    if (reply)
        state_.accounts = listOf(*reply, "account_list");
    render();
}

// Rebuilds the lists of all sections from state_.accounts, so a change to the accounts shows only
// after this call. Records without a card stay in state_.accounts but are passed over here.
void AiServicePage::render()
{
    Json lists[SectionCount] = {Json::array(), Json::array(), Json::array()};
    for (const Json& a : state_.accounts)
        if (a.is_object() && cardFor(a) != Card::None)
            lists[sectionFor(a)].push_back(a);
    for (int s = 0; s < SectionCount; ++s)
        flows_[s]->sync(lists[s]);
}

void AiServicePage::reload()
{
    // A fresh page loads the list again; this one is gone after the call.
    if (Navigator* nav = Navigator::current())
        nav->replace(QStringLiteral("/api"));
}

void AiServicePage::replaceRecord(const Json& saved)
{
    const std::int64_t id = intOf(saved, "id");
    // New records may have no id yet, and matching on 0 could overwrite the wrong account. A
    // positive id that is not in the list changes nothing either.
    if (id <= 0)
        return;
    for (Json& a : state_.accounts)
        if (intOf(a, "id") == id) {
            a = saved;
            return;
        }
}

// Opens the dialog in edit mode, starting from what was typed before an earlier refused save if
// there is any, else from the given account. The entries are kept by id as text, so account 12 has
// the key "12".
QCoro::Task<std::optional<Json>> AiServicePage::editInDialog(const Json& account)
{
    QPointer<AiServicePage> self(this);
    const std::string key = std::to_string(intOf(account, "id"));
    const Json entered = mapOf(state_.entered, key);
    std::function<void(const Json&)> keep = [self, key](const Json& record) {
        if (self)
            self->state_.entered[key] = record;
    };
    std::optional<Json> result = co_await showAiAccountDialog(this, entered.empty() ? account : entered, false, keep);
    // A save or a deletion settles the entry, so it is dropped. Closing without a result leaves it
    // for the next opening. The result is returned even when the page is gone, so callers test
    // their own pointer.
    if (self && result)
        self->state_.entered.erase(key);
    co_return result;
}

// Takes the record by value, since the card that passed it may be gone before the dialog closes. A
// save and a deletion both end in a reload.
QCoro::Task<> AiServicePage::setUpAccount(Json account)
{
    QPointer<AiServicePage> self(this);
    std::optional<Json> result = co_await editInDialog(account);
    if (!self || !result)
        co_return;
    reload();
}

QCoro::Task<> AiServicePage::editAccount(Json account)
{
    QPointer<AiServicePage> self(this);
    std::optional<Json> result = co_await editInDialog(account);
    if (!self || !result)
        co_return;
    // A deletion loads the page afresh, while a save only swaps the record in memory and draws the
    // cards again without another search.
    if (aiaccounts::isDeletion(result)) {
        reload();
        co_return;
    }
    replaceRecord(*result);
    render();
}

// Calls the dialog directly and not through editInDialog: the copy has no id of its own yet, and
// what was typed for the original must be neither used nor dropped.
QCoro::Task<> AiServicePage::copyAccount(Json account)
{
    QPointer<AiServicePage> self(this);
    std::optional<Json> result = co_await showAiAccountDialog(this, account, true);
    if (!self || !result || !result->is_object() || aiaccounts::isDeletion(result))
        co_return;
    // Appended at the end, so the new card comes last in its section.
    state_.accounts.push_back(*result);
    render();
}
