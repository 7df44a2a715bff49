/*
 * Lets the user tick websites, type a price rule for each and queue one publish task for the
 * chosen products. load() fetches the sites and render() hands them to the grid, which has a card
 * built for a site. Cards write ticks and typed text straight into the dialog's rules_ through
 * ruleFor(), and submitProductPublish() reads that list, not the widgets, turning each ticked rule
 * into text with priceItem(). After a request the dialog may be gone, so the coroutines test a
 * QPointer before they touch a member again.
 */
#include "products/ProductPublishDialog.h"

#include "core/ProductRpc.h"
#include "products/ProductChoice.h"
#include "core/Rpc.h"
#include "core/SiteRpc.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/FormCheckbox.h"
#include "ui/FramedBox.h"
#include "ui/Guard.h"
#include "products/ProductCardGrid.h"
#include "ui/KeyedRows.h"
#include "ui/Layouts.h"
#include "ui/LoadingReply.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <limits>

namespace {

constexpr int kProductPublishContentWidth = 630;
constexpr int kProductPublishContentHeight = 470;
constexpr int kProductPublishCardMaxWidth = 300;
constexpr int kProductPublishCardHeight = 130;
// Narrow on purpose: with three cards in 630 px a card has at most 210 px, and its 10 px side
// paddings leave 190 for a label and its field.
constexpr int kProductPublishFieldWidth = 70;
constexpr int kNotePx = 13;


Json productPublishStatusArgs()
{
    Json a = Json::object();
    a["status"] = Json::array({1, 2});
    return a;
}

QCoro::Task<Json> productPublishSearchSites()
{
    return rpcWebSearchByStatus(productPublishStatusArgs());
}

QCoro::Task<Json> addPublishTask(const Json& args)
{
    return rpcProductCronAdd(args);
}

// Accepts any text: the hint is only a sample, and the number is checked by priceItem() at submit.
QLineEdit* priceField(const QString& hint)
{
    auto* e = new QLineEdit;
    e->setMaxLength(std::numeric_limits<int>::max()); // not Qt's silent cut at 32767 characters
    e->setPlaceholderText(hint);
    e->setFixedWidth(kProductPublishFieldWidth);
    return e;
}

} // namespace

// One website with its price rule; reads and writes the dialog's rule for its site.
class PublishSiteCard : public FramedBox {
public:
    // The card may not outlive its site's id: siteId_ is fixed here, and a later setSite() changes
    // only what is displayed, so the rule it edits stays the same.
    PublishSiteCard(ProductPublishDialog* dialog, const Json& site)
        : FramedBox(new QWidget, {.padding = QMargins(10, 8, 10, 8)})
        , dialog_(dialog)
        , siteId_(intOf(site, "id"))
    {
        setObjectName(QStringLiteral("siteCard"));
        dialog->ruleFor(siteId_); // the card's rule exists from its first build
        auto* col = new QVBoxLayout(child());
        col->setContentsMargins(QMargins());
        col->setSpacing(st::gapRow);
        auto* top = new QHBoxLayout;
        top->setSpacing(st::gapItem);
        // Tests the dialog pointer because the callback belongs to the card and may not assume
        // that the dialog still exists.
        check_ = new FormCheckbox({.onChange = [this](bool v) {
            if (dialog_)
                dialog_->ruleFor(siteId_).check = v;
        }});
        check_->setObjectName(QStringLiteral("siteCheck"));
        top->addWidget(check_, 0, Qt::AlignTop);
        auto* names = new QVBoxLayout;
        names->setSpacing(st::gapHair);
        title_ = buildBoldText(QString());
        domain_ = buildPlainText(QString(), {.maxLines = 1});
        domain_->setPixelSize(st::textSmall);
        names->addWidget(title_);
        names->addWidget(domain_);
        top->addLayout(names, 1);
        col->addLayout(top);
        diff_ = priceField(QStringLiteral("1或-1"));
        diff_->setObjectName(QStringLiteral("diffField"));
        rate_ = priceField(QStringLiteral("1.2或0.8"));
        rate_->setObjectName(QStringLiteral("rateField"));
        // One rule field a line: three cards a row leave no room for both side by side.
        auto* fields = new QGridLayout;
        fields->setHorizontalSpacing(4);
        fields->setVerticalSpacing(4);
        fields->addWidget(buildPlainText(QStringLiteral("原价加："), {.color = st::black87, .maxLines = 1}), 0, 0);
        fields->addWidget(diff_, 0, 1);
        fields->addWidget(buildPlainText(QStringLiteral("原价乘："), {.color = st::black87, .maxLines = 1}), 1, 0);
        fields->addWidget(rate_, 1, 1);
        fields->setColumnStretch(2, 1);
        col->addLayout(fields);
        col->addStretch(1);
        // textEdited fires for the user's typing but not for setText(), so only real input reaches
        // the rule.
        QObject::connect(diff_, &QLineEdit::textEdited, this, [this](const QString& t) { edited(t, true); });
        QObject::connect(rate_, &QLineEdit::textEdited, this, [this](const QString& t) { edited(t, false); });
        setSite(site);
    }
    // Also called when the grid refreshes an existing card. It leaves the two price fields alone,
    // so text the user has typed survives a refresh.
    void setSite(const Json& site)
    {
        title_->setText(qtextOf(site, "title"));
        const Json domains = listOf(site, "domain");
        // Only the first domain is shown; an empty list or a value that gives no text leaves the
        // line blank.
        domain_->setText(domains.empty() ? QString() : QString::fromStdString(json::toText(domains[0]).value_or("")));
        sync();
    }
    // Copies the tick from the rule to the checkbox. The rule is the master copy, so whatever
    // changes `check` outside the checkbox must call this afterwards.
    void sync()
    {
        if (dialog_)
            check_->setValue(dialog_->ruleFor(siteId_).check);
    }

private:
    // Stores the text untrimmed and unchecked, so half-typed input such as "-" is kept without an
    // error. Typing a price also ticks the site, and emptying the field unticks it.
    void edited(const QString& text, bool diff)
    {
        if (!dialog_)
            return;
        ProductPublishDialog::Rule& r = dialog_->ruleFor(siteId_);
        (diff ? r.diff : r.rate) = text;
        r.check = !text.isEmpty();
        sync();
    }
    // Null once the dialog is destroyed, which the callbacks test before using it.
    QPointer<ProductPublishDialog> dialog_;
    std::int64_t siteId_;
    FormCheckbox* check_ = nullptr;
    TextView* title_ = nullptr;
    TextView* domain_ = nullptr;
    QLineEdit* diff_ = nullptr;
    QLineEdit* rate_ = nullptr;
};


// Trims both fields, checks them and joins site id, amount and factor with "-". Site 7 with " 5 "
// and "1.2" gives "7-5-1.2"; with both fields empty it gives "7-0-1", which leaves the price as it
// is. `error` is written only on failure and may be null.
std::optional<QString> ProductPublishDialog::priceItem(const Rule& rule, QString* error)
{
    // Static, so each pattern is compiled once. The anchors make the whole field match: "1.5"
    // passes, while "1.", ".5", "+1" and "1e3" do not.
    static const QRegularExpression signedDecimal(QStringLiteral("^-?\\d+(\\.\\d+)?$"));
    static const QRegularExpression decimal(QStringLiteral("^\\d+(\\.\\d+)?$"));
    const QString diff = rule.diff.trimmed(), rate = rule.rate.trimmed();
    // The backend splits the item at "-": only plain numbers may go into it.
    if (!diff.isEmpty() && !signedDecimal.match(diff).hasMatch()) {
        if (error)
            *error = QStringLiteral("原价加只能填写数字，如1或-1");
        return std::nullopt;
    }
    // The pattern already rules out a minus sign, but "0" and "0.0" match it, so the value is
    // tested as well.
    if (!rate.isEmpty() && (!decimal.match(rate).hasMatch() || rate.toDouble() <= 0)) {
        if (error)
            *error = QStringLiteral("原价乘只能填写大于0的数字，如1.2或0.8");
        return std::nullopt;
    }
    // The id is filled in first, then both texts in a single arg() call. A missing amount becomes
    // 0 and a missing factor 1, the neutral values.
    return QStringLiteral("%1-%2-%3")
        .arg(rule.siteId)
        .arg(diff.isEmpty() ? QStringLiteral("0") : diff, rate.isEmpty() ? QStringLiteral("1") : rate);
}

// Builds all widgets up front and ends with render(). As sites_ is still empty then, the
// placeholder shows until load() brings sites.
ProductPublishDialog::ProductPublishDialog(ProductChoice choice, QWidget* parent)
    : SimpleDialog(QStringLiteral("批量发布商品"), parent)
    , choice_(std::move(choice))
{
    setObjectName(QStringLiteral("productPublishDialog"));
    styleDialogSheet(this);
    auto* box = new QWidget;
    box->setFixedSize(kProductPublishContentWidth, kProductPublishContentHeight);
    QVBoxLayout* col = lay::column(box, st::gap);
    empty_ = new EmptyPlaceholder(QStringLiteral("暂无网站，请先创建或导入网站。"));
    empty_->setObjectName(QStringLiteral("noSites"));
    col->addWidget(empty_, 1);

    list_ = new QWidget;
    QVBoxLayout* listCol = lay::column(list_, st::gap);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPointer<ProductPublishDialog> self(this);
    // The first callback creates a card, the second gives fresh data to one that exists. The cast
    // holds because the first creates nothing but PublishSiteCard.
    grid_ = new ProductCardGrid(kProductPublishCardMaxWidth, kProductPublishCardHeight, 8, [self](const Json& site) -> QWidget* { return new PublishSiteCard(self, site); },
                         [](QWidget* row, const Json& site) { static_cast<PublishSiteCard*>(row)->setSite(site); });
    scroll->setWidget(grid_);
    listCol->addWidget(scroll, 1);
    TextView* note = buildPlainText(QStringLiteral("*原价加与原价乘同时设置取价格最高值"), {.maxLines = 1});
    note->setPixelSize(kNotePx);
    listCol->addWidget(note);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* cancel = buildSecondaryButton(QStringLiteral("取消"), [self] {
        // A dialog that has already finished must not finish a second time.
        if (self && !self->isFinished())
            self->finish();
    });
    cancel->setObjectName(QStringLiteral("cancelButton"));
    submit_ = buildPrimaryButton(QStringLiteral("提交"), [self] {
        if (self)
            launch(self->submitProductPublish());
    });
    submit_->setObjectName(QStringLiteral("submitButton"));
    buttons->addWidget(cancel);
    buttons->addSpacing(st::gap);
    buttons->addWidget(submit_);
    listCol->addLayout(buttons);
    col->addWidget(list_, 1);
    contentLayout()->addWidget(box);
    render();
}

QList<QWidget*> ProductPublishDialog::siteCards() const
{
    return grid_->rows();
}

// Finds the rule of a site or appends an unticked, empty one, so a site has one rule at most. Use
// the reference at once: adding another rule can move the vector's storage and leave it dangling.
ProductPublishDialog::Rule& ProductPublishDialog::ruleFor(std::int64_t siteId)
{
    for (Rule& r : rules_)
        if (r.siteId == siteId)
            return r;
    rules_.push_back(Rule{.siteId = siteId});
    return rules_.back();
}

// Fetches the sites behind a loading display. When the request yields no reply, sites_ stays as it
// was, and render() runs either way.
QCoro::Task<> ProductPublishDialog::load()
{
    QPointer<ProductPublishDialog> self(this);
    QCoro::Task<Json> call = productPublishSearchSites();
    QCoro::Task<std::optional<Json>> step = requestBehindLoading(this, std::move(call), requestFailedText());
    const std::optional<Json> reply = co_await step;
    if (!self)
        co_return;
    if (reply) {
        sites_ = Json::array();
        // Entries that are not objects are dropped, so a card is never built from one.
        for (const Json& s : listOf(*reply, "web_list"))
            if (s.is_object())
                sites_.push_back(s);
    }
    render();
}

// Shows either the placeholder or the list with its buttons, so without sites there is no submit
// button to press.
void ProductPublishDialog::render()
{
    empty_->setVisible(sites_.empty());
    list_->setVisible(!sites_.empty());
    grid_->sync(sites_);
}

// Checks everything before the first wait: ticked rules, at least one site, then the products.
// Each failed check shows a message and returns with nothing sent and the dialog still open for
// correction.
QCoro::Task<> ProductPublishDialog::submitProductPublish()
{
    QPointer<ProductPublishDialog> self(this);
    // One task per press: a second press while the first is out would publish everything twice.
    if (submitting_ || isFinished())
        co_return;
    Json webs = Json::array(), prices = Json::array();
    // Unticked rules are skipped before the check, so bad text left in one does not block the
    // rest. The first ticked rule with a bad field ends the submit.
    for (const Rule& r : rules_) {
        if (!r.check)
            continue;
        QString error;
        const std::optional<QString> item = priceItem(r, &error);
        if (!item) {
            showInfoToast(error);
            co_return;
        }
        if (std::find(webs.begin(), webs.end(), Json(r.siteId)) == webs.end())
            webs.push_back(r.siteId);
        // Ticking site 7 with 5 and 1.2, and site 9 with nothing typed, gives web_list [7, 9] and
        // price_list ["7-5-1.2", "9-0-1"].
        prices.push_back(json::s(*item));
    }
    // Empty here means that no site is ticked, since an invalid rule has already returned.
    if (prices.empty()) {
        showErrorToast(QStringLiteral("请选择网站"));
        co_return;
    }
    Json args = Json::object();
    args["type"] = "publish";
    args["web_list"] = webs;
    args["price_list"] = prices;
    // Adds the chosen products to the request; false means there are none to publish.
    if (!choice_.addTo(args)) {
        showErrorToast(QStringLiteral("请选择商品"));
        co_return;
    }
    // Set with no wait since the test at the top, so no second call can slip in between. The flag
    // also covers callers that do not go through the button.
    submitting_ = true;
    submit_->setEnabled(false);
    QCoro::Task<Json> call = addPublishTask(args);
    // The success message takes the loading form's place.
    LoadingStep adding{.failText = requestFailedText(), .keepOpen = true};
    QCoro::Task<std::optional<Json>> step = requestBehindLoading(this, std::move(call), std::move(adding));
    const std::optional<Json> reply = co_await step;
    if (!self)
        co_return;
    // Reset before the reply is looked at, so that after a failure the user can press submit
    // again.
    submitting_ = false;
    submit_->setEnabled(true);
    if (!reply)
        co_return;
    showSuccessToast(QStringLiteral("已成功加入发布任务"));
    // The user may have cancelled while the request was out. The object passed here sets success
    // apart from cancel, which finishes without one.
    if (!isFinished())
        finish(Json::object());
}

// The dialog takes its own copy of `choice` before the first wait, so the caller's object need not
// outlive the call. Loading is launched without being awaited and goes on while the sheet is up.
QCoro::Task<std::optional<Json>> showProductPublishDialog(QWidget* owner, const ProductChoice& choice)
{
    auto* dialog = new ProductPublishDialog(choice);
    launch(dialog->load());
    co_return co_await dialogs::showSheet(dialog, owner);
}
