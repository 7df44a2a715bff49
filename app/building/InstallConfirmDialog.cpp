/*
 * Asks the user to confirm an installation and turns the answer into one settings map. The dialog
 * draws the planned sites as tiles per server, and below them four HTTPS options that act as one
 * choice held in choice_: a click goes through setChoice() or chooseCloudflare(), and
 * syncOptions() redraws the ticks from it. Confirming checks a chosen Cloudflare account, runs the
 * account step for ordinary installs, remembers the choice and finishes the dialog. The two free
 * coroutines at the end show the dialog and return the map, or an empty one when nothing was
 * confirmed.
 */
#include "building/InstallConfirmDialog.h"

#include "building/PackageTiles.h"
#include "building/SiteAdminAccountDialog.h"
#include "core/AppGlobals.h"
#include "core/Preferences.h"
#include "core/ServerRpc.h"
#include "ui/DialogRows.h"
#include "ui/FormCheckbox.h"
#include "ui/Guard.h"
#include "ui/Layouts.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <qcoro/qcorotimer.h>

using namespace std::chrono_literals;

namespace {

constexpr int kContentW = 600;
constexpr int kContentH = 300;
constexpr int kSiteTileMax = 200;
constexpr int kSiteTileH = 80;
constexpr int kSiteTileGap = 6;
constexpr QMargins kSiteTileInsets{8, 6, 8, 6};
constexpr QMargins kListInsets{0, 0, 8, 0}; // room for the scroll bar
constexpr int kListGap = 4;
constexpr QMargins kHeadingInsets{0, 8, 0, 6};
constexpr int kHeadingGap = 6; // the bar and the server's name
constexpr QSize kHeadingBar{4, 16};
constexpr int kHeadingTextSize = 16;
constexpr int kHttpsGap = 14;  // the options of the HTTPS row
constexpr int kButtonGap = 14; // between the HTTPS row and the buttons
const char* const kSslKey = "web_install_ssl";

struct Option {
    const char* label;
    const char* tooltip;
    std::int64_t code; // 1 stands for "a Cloudflare account"
};
// The constructor fills options_ in this order and syncOptions() pairs the two lists by index, so
// both must keep the same order.
const Option kOptions[] = {
    {"Cloudflare", "使用Cloudflare加速", 1},
    {"ZeroSSL", "申请ZeroSSL证书", -2},
    {"Let's Encrypt", "申请Let's Encrypt证书", -3},
    {"自动", "先申请ZeroSSL证书，若失败则申请Let's Encrypt证书", -1},
};

// Every positive choice is an account id, so all of them tick the Cloudflare option: choice 57
// matches code 1. The other codes must match exactly, so -2 ticks ZeroSSL alone, and 0 ticks
// nothing because no option carries it.
bool ticksOption(std::int64_t choice, std::int64_t code)
{
    return code > 0 ? choice > 0 : choice == code;
}

// Plan keys are text while the ticked ids are numbers, so each id is turned into text first: 12
// matches the key "12".
bool isSelected(const Json& selected, const std::string& key)
{
    for (const Json& v : selected)
        if (std::to_string(json::toInt(v).value_or(-1)) == key)
            return true;
    return false;
}

// A domain breaks after its dots and hyphens, so a line ends between labels; a label wider than the tile
// still breaks where it must.
QString domainWithBreaks(const QString& domain)
{
    QString out;
    out.reserve(domain.size() + 8);
    for (const QChar c : domain) {
        out += c;
        // U+200B has no width: it shows nothing but lets the line wrap after it. The semicolon
        // breaks too, so "a.com;b.com" may wrap between the two domains.
        if (c == u'.' || c == u'-' || c == u';')
            out += QChar(0x200B);
    }
    return out;
}

// Title over the domain, two lines each at most, and together three, the height of the tile: a domain that
// needs two lines takes them (it is what the user checks before installing), and the title gives way.
class SiteTile : public QWidget {
public:
    SiteTile(TextView* title, TextView* domain)
        : title_(title)
        , domain_(domain)
    {
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        const int w = width() - kSiteTileInsets.left() - kSiteTileInsets.right();
        // The domain must be measured with its two-line limit in force, or its height could not
        // show that it needs the second line.
        if (domain_->maxLines() != 2)
            domain_->setMaxLines(2);
        // Taller than one line spacing means that the domain wraps: it takes two lines and leaves
        // the title one. Otherwise the title gets two.
        const int lines = domain_->heightForWidth(w) > QFontMetrics(domain_->font()).lineSpacing() ? 1 : 2;
        if (title_->maxLines() != lines)
            title_->setMaxLines(lines);
    }

private:
    TextView* title_;
    TextView* domain_;
};

QWidget* siteTile(const Json& site)
{
    QString title = qtextOf(site, "title");
    if (title.isEmpty())
        title = QStringLiteral("默认标题");
    TextView* t = buildBoldText(title, {.maxLines = 2});
    t->setObjectName(QStringLiteral("siteTitle"));
    TextView* d = buildPlainText(domainWithBreaks(qtextOf(site, "domain")), {.maxLines = 2});
    d->setPixelSize(st::textSmall);
    d->setObjectName(QStringLiteral("siteDomain"));
    auto* holder = new SiteTile(t, d);
    QVBoxLayout* lines = lay::column(holder, st::gapHair);
    lines->setContentsMargins(kSiteTileInsets);
    lines->addWidget(t);
    lines->addWidget(d);
    lines->addStretch(1);
    // The tooltip takes the domain as stored, without the invisible breaks, and shows in full what
    // the tile may cut off.
    holder->setToolTip(title + QLatin1Char('\n') + qtextOf(site, "domain"));
    return new FramedBox(holder);
}

QWidget* serverHeading(const QString& name)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("serverHeading"));
    QHBoxLayout* line = lay::row(row, kHeadingGap);
    line->setContentsMargins(kHeadingInsets);
    auto* bar = new QWidget;
    bar->setFixedSize(kHeadingBar);
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, st::indigo);
    bar->setPalette(pal);
    line->addWidget(bar);
    TextView* t = buildBoldText(name);
    t->setPixelSize(kHeadingTextSize);
    line->addWidget(t, 1);
    return row;
}

QCoro::Task<Json> sendCdnAccountGet(std::int64_t id)
{
    Json args = Json::object();
    args["id"] = id;
    return rpcCdnAccountGet(std::move(args));
}

} // namespace

// Without a preferences object nothing is remembered, and the constructor starts from -2, ZeroSSL.
// A stored 0 is a real answer, no HTTPS, and is kept.
std::optional<std::int64_t> readInstallSslChoice()
{
    if (!AppGlobals::appPreferences)
        return std::nullopt;
    return AppGlobals::appPreferences->getInt(QString::fromLatin1(kSslKey));
}

void saveInstallSslChoice(std::int64_t code)
{
    if (AppGlobals::appPreferences)
        AppGlobals::appPreferences->setInt(QString::fromLatin1(kSslKey), code);
}

InstallConfirmDialog::InstallConfirmDialog(const Json& plan, const Json& selected, QWidget* page,
                                           InstallCloudflareChooser chooseCloudflareAccount, QWidget* parent, Kind kind)
    : SimpleDialog(QStringLiteral("确认是否安装以下网站"), parent)
    , choice_(readInstallSslChoice().value_or(-2))
    , kind_(kind)
    , chooseCloudflareAccount_(std::move(chooseCloudflareAccount))
    , page_(page)
{
    setObjectName(QStringLiteral("installConfirmDialog"));
    styleDialogSheet(this);
    // The callbacks below hold this guarded pointer, which turns null once the dialog is
    // destroyed.
    QPointer<InstallConfirmDialog> self(this);

    auto* box = new QWidget;
    box->setFixedSize(kContentW, kContentH);
    auto* col = new QVBoxLayout(box);
    lay::flush(col);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    QVBoxLayout* listLay = lay::column(list, kListGap);
    listLay->setContentsMargins(kListInsets);

    // Servers in plan order, only the ticked ones that plan a site (every one for generated sites, each under
    // its heading).
    const bool ai = kind == Kind::AiBuild;
    std::vector<std::pair<std::string, Json>> servers;
    if (plan.is_object())
        for (auto it = plan.begin(); it != plan.end(); ++it)
            if ((ai || isSelected(selected, it.key())) && it.value().is_array() && !it.value().empty())
                servers.emplace_back(it.key(), it.value());
    for (const auto& [key, sites] : servers) {
        // One server needs no heading, as there is nothing to tell apart; generated sites get one
        // even then. sites[0] exists because servers without sites were left out above.
        if (ai || servers.size() > 1) {
            listLay->addWidget(serverHeading(qtextOf(sites[0], "host_name")));
            ++headings_;
        }
        auto* grid = new PackageTileGrid(kSiteTileMax, 1.0, [](const Json& s) { return siteTile(s); });
        grid->setFixedTileHeight(kSiteTileH);
        grid->setGap(kSiteTileGap);
        grid->setObjectName(QStringLiteral("plannedSites"));
        listLay->addWidget(grid);
        grid->sync(sites);
    }
    listLay->addStretch(1);
    scroll->setWidget(list);
    col->addWidget(scroll, 1);

    QHBoxLayout* https = lay::row(nullptr, kHttpsGap);
    https->addWidget(buildBoldText(QStringLiteral("开启HTTPS：")));
    for (const Option& opt : kOptions) {
        FormCheckboxOptions o;
        TextView* label = buildPlainText(QString::fromUtf8(opt.label), {.color = st::black87, .maxLines = 1});
        o.label = label;
        const std::int64_t code = opt.code;
        // The Cloudflare option ignores v: ticking and unticking both open the chooser, which
        // decides the new choice. For the others a tick replaces the earlier choice and an untick
        // sets 0, so at most one option stays on.
        o.onChange = [self, code](bool v) {
            if (!self)
                return;
            if (code > 0)
                launch(self->chooseCloudflare());
            else
                self->setChoice(v ? code : 0);
        };
        auto* check = new FormCheckbox(o);
        check->setToolTip(QString::fromUtf8(opt.tooltip));
        check->setProperty("option", QString::fromUtf8(opt.label));
        options_ << check;
        https->addWidget(check);
    }
    https->addStretch(1);
    col->addLayout(https);
    contentLayout()->addWidget(box);
    contentLayout()->addSpacing(kButtonGap);

    // An empty map is how the callers recognise a cancel. The isFinished() test keeps a late click
    // from finishing the dialog twice.
    QPushButton* cancel = buildSecondaryButton(QStringLiteral("取消"), [self] {
        if (self && !self->isFinished())
            self->finish(Json::object());
    });
    cancel->setObjectName(QStringLiteral("cancelButton"));
    QPushButton* confirm = buildPrimaryButton(QStringLiteral("确认安装"), [self] {
        if (self)
            launch(self->confirmInstallHttpsChoice());
    });
    confirm->setObjectName(QStringLiteral("confirmButton"));
    addButtonRow(contentLayout(), {cancel, confirm});
    syncOptions();
}

FormCheckbox* InstallConfirmDialog::option(const QString& label) const
{
    for (FormCheckbox* c : options_)
        if (c->property("option").toString() == label)
            return c;
    return nullptr;
}

void InstallConfirmDialog::setChoice(std::int64_t code)
{
    choice_ = code;
    syncOptions();
}

void InstallConfirmDialog::syncOptions()
{
    for (int i = 0; i < options_.size(); ++i) {
        const bool on = ticksOption(choice_, kOptions[i].code);
        options_[i]->setValue(on);
        if (auto* label = qobject_cast<TextView*>(options_[i]->label()))
            label->setColor(on ? st::indigo : st::black87);
    }
}

// The dialog can be destroyed while the chooser is open, so self is checked before a member is
// touched again. The result replaces choice_ even when it is 0, which leaves HTTPS off.
QCoro::Task<> InstallConfirmDialog::chooseCloudflare()
{
    QPointer<InstallConfirmDialog> self(this);
    const qint64 picked = co_await chooseCloudflareAccount_(this, choice_);
    if (!self)
        co_return;
    choice_ = picked;
    syncOptions();
}

// Runs from the confirm button up to finish(). While confirming_ is set, further presses do
// nothing; the exits that leave the dialog open clear it again, so the user can correct something
// and press once more.
QCoro::Task<> InstallConfirmDialog::confirmInstallHttpsChoice()
{
    QPointer<InstallConfirmDialog> self(this);
    if (confirming_ || isFinished())
        co_return;
    confirming_ = true;
    // Copied before the first wait, so that the account that is checked, the code that is stored
    // and the code in the settings are the same.
    const std::int64_t choice = choice_;
    if (choice > 0) {
        showLoadingOverlay();
        const Json reply = co_await sendCdnAccountGet(choice);
        if (!self)
            co_return;
        if (!isOk(reply)) {
            confirming_ = false;
            showInfoToast(QStringLiteral("所选的cloudflare账号不存在或已被删除，请重新选择。"));
            co_return;
        }
        closeLoadingOverlay();
    }
    // Generated sites need no administrator account: they go with empty ones.
    Json settings = Json::object();
    if (kind_ == Kind::Install) {
        settings = co_await showSiteAdminAccountDialog(this);
        if (!self)
            co_return;
        // Empty settings mean that the account step was cancelled: this dialog stays open for
        // another try. The run also stops when the page it belongs to is gone.
        if (settings.empty() || !page_) {
            confirming_ = false;
            co_return;
        }
    }
    // Set for both kinds, so a confirmed result is never empty: even without HTTPS it is
    // {"ssl_auto": 0}, which the callers can tell from a cancel.
    settings["ssl_auto"] = choice;
    saveInstallSslChoice(choice);
    // confirming_ stays set during this pause, so another press cannot start a second run. A
    // cancel can still finish the dialog meanwhile, hence the isFinished() test below.
    co_await QCoro::sleepFor(200ms);
    if (!self)
        co_return;
    confirming_ = false;
    if (!isFinished())
        finish(settings);
}

QCoro::Task<Json> showAiBuildInstallConfirm(QWidget* page, const Json& plan,
                                            InstallCloudflareChooser chooseCloudflareAccount)
{
    // The empty selection hides nothing, because the AiBuild kind skips the test for ticked
    // servers.
    auto* dialog = new InstallConfirmDialog(plan, Json::array(), page, std::move(chooseCloudflareAccount), nullptr,
                                            InstallConfirmDialog::Kind::AiBuild);
    const std::optional<Json> result = co_await dialogs::showSheet(dialog, page);
    co_return result && result->is_object() ? *result : Json::object();
}

QCoro::Task<Json> confirmInstallation(QWidget* page, const Json& plan, const Json& selected,
                                      InstallCloudflareChooser chooseCloudflareAccount)
{
    auto* dialog = new InstallConfirmDialog(plan, selected, page, std::move(chooseCloudflareAccount));
    const std::optional<Json> result = co_await dialogs::showSheet(dialog, page);
    co_return result && result->is_object() ? *result : Json::object();
}
