/*
 * Shows a sheet where products are imported either from one listed website or from a dropped CSV
 * file. start() fetches the sites, then the import logs, and only then starts a one-second timer
 * whose ticks fetch the logs again. Replies land in sites_ and logs_, and render() turns that
 * state into cards, matching each card to its log by site id. Site imports and stops go out as
 * backend tasks whose progress comes back through the polled logs, while a CSV upload is a single
 * request answered by a toast. The dialog can be closed while a coroutine waits, so code that goes
 * on using it afterwards checks a QPointer first.
 */
#include "products/ProductImportDialog.h"

#include "core/ProductRpc.h"
#include "products/ProductChoice.h"
#include "core/SiteRpc.h"
#include "products/ProductTaskParts.h"
#include "ui/TaskSpinner.h"
#include "ui/ConfirmDialogs.h"
#include "ui/EmptyPlaceholder.h"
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
#include "ui/TapBox.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kContentWidth = 630;
constexpr int kContentHeight = 570;
constexpr int kSiteCardHeight = 80;
constexpr int kPollMs = 1000;
const QMargins kCoverPadding{10, 6, 30, 6}; // the running import's message clears the stop square
const QColor kCover{0, 0, 0, 0xB3};
const QColor kCloseSquare{0x75, 0x75, 0x75};


Json statusArgs()
{
    Json a = Json::object();
    a["status"] = Json::array({1, 2});
    return a;
}
QCoro::Task<Json> searchSites() { return rpcWebSearchByStatus(statusArgs()); }

// The request takes a list of sites, but one card imports one site: id 7 gives type "import" and
// web_list [7].
Json importArgs(const Json& site)
{
    Json a = Json::object();
    a["type"] = "import";
    a["web_list"] = Json::array({intOf(site, "id")});
    return a;
}
QCoro::Task<Json> addImport(const Json& site) { return rpcProductCronAdd(importArgs(site)); }

Json closeArgs(std::int64_t cronId)
{
    Json a = Json::object();
    a["cron_id"] = cronId;
    return a;
}
QCoro::Task<Json> closeCron(std::int64_t cronId) { return rpcProductCronClose(closeArgs(cronId)); }

Json fileArgs(const QString& path)
{
    Json a = Json::object();
    a["file"] = json::s(path);
    return a;
}
QCoro::Task<Json> uploadCsv(const QString& path) { return rpcProductImportCsv(fileArgs(path)); }

QCoro::Task<bool> askImport(QWidget* owner, const Json& site)
{
    ConfirmDialogOptions o;
    o.title = QStringLiteral("导入商品");
    o.message = QStringLiteral("即将从") + qtextOf(site, "title") + QStringLiteral("导入商品。");
    return askConfirmation(owner, o);
}


// A tappable source box on the left.
FramedBox* sourceBox(const QString& name, std::function<void()> onTap)
{
    return new TapBox(buildBoldText(name), std::move(onTap), {.padding = QMargins(12, 14, 12, 14)});
}

// The CSV drop zone: an icon and the hint; files dragged over it colour the hint.
class ProductImportDropZone : public QWidget {
public:
    // The zone only places the text and reports hover and drops to the dialog, whose render()
    // recolours that text.
    ProductImportDropZone(ProductImportDialog* dialog, TextView* text)
        : dialog_(dialog)
    {
        setObjectName(QStringLiteral("csvDropZone"));
        setAcceptDrops(true);
        auto* col = new QVBoxLayout(this);
        col->addStretch(1);
        col->addWidget(icons::label(icon::add, 48, st::grey), 0, Qt::AlignCenter);
        col->addWidget(text, 0, Qt::AlignCenter);
        col->addStretch(1);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* e) override
    {
        // Leaving the event unaccepted refuses the drag, so something without URLs neither colours
        // the hint nor can be dropped.
        if (!e->mimeData()->hasUrls())
            return;
        e->acceptProposedAction();
        if (dialog_)
            dialog_->setDropHover(true);
    }
    void dragLeaveEvent(QDragLeaveEvent*) override
    {
        if (dialog_)
            dialog_->setDropHover(false);
    }
    void dropEvent(QDropEvent* e) override
    {
        if (!dialog_)
            return;
        // Qt sends no leave event after a drop, so the hover colour has to be cleared here as
        // well.
        dialog_->setDropHover(false);
        // Only files of this machine: a link dragged from a browser stays an empty path, refused as no CSV.
        QStringList paths;
        for (const QUrl& u : e->mimeData()->urls())
            paths << (u.isLocalFile() ? u.toLocalFile() : QString());
        e->acceptProposedAction();
        // paths keeps one entry per dropped URL, so the count check in importProductCsv sees links
        // too. The coroutine takes the list by value, because it goes on after this event is over.
        launch(dialog_->importProductCsv(paths));
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(st::cardBorder, 1, Qt::DashLine);
        p.setPen(pen);
        // Drawn one pixel inside the widget so that the outline is not cut off at its edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), st::radius, st::radius);
    }

private:
    QPointer<ProductImportDialog> dialog_;
};

// One website: its title and domains, the import button, and while an import runs the dark covering layer.
class ImportSiteCard : public FramedBox {
public:
    ImportSiteCard(const Json& site, std::function<void(const Json&)> onImport, std::function<void(const Json&)> onStop)
        : FramedBox(new QWidget, {.padding = QMargins(12, 8, 8, 8)})
        , onImport_(std::move(onImport))
        , onStop_(std::move(onStop))
    {
        setObjectName(QStringLiteral("importSiteCard"));
        setFixedHeight(kSiteCardHeight);
        auto* row = new QHBoxLayout(child());
        row->setContentsMargins(QMargins());
        auto* col = new QVBoxLayout;
        col->setSpacing(st::gapIcon);
        title_ = buildBoldText(QString());
        domains_ = buildPlainText(QString(), {.maxLines = 2});
        domains_->setObjectName(QStringLiteral("siteDomains"));
        domains_->setPixelSize(st::textSmall);
        col->addWidget(title_);
        col->addWidget(domains_);
        col->addStretch(1);
        row->addLayout(col, 1);
        // site_ is read at the tap and not captured, so after setSite the button acts on the
        // newest record.
        IconButton* import = buildIconButton(icon::store, [this] {
            if (onImport_)
                onImport_(site_);
        }, {.tooltip = QStringLiteral("导入所有商品").toHtmlEscaped()});
        import->setProperty("role", QStringLiteral("importSite"));
        row->addWidget(import, 0, Qt::AlignVCenter);

        // The cover is a child of the card but sits in no layout, which lets it lie over the
        // content instead of beside it.
        cover_ = new ProductTaskCover(kCover, this);
        cover_->setObjectName(QStringLiteral("importCover"));
        auto* coverCol = new QVBoxLayout(cover_);
        coverCol->setContentsMargins(kCoverPadding);
        coverCol->setSpacing(st::gapIcon);
        coverCol->addWidget(new TaskSpinner(18, st::white), 0, Qt::AlignHCenter);
        message_ = buildPlainText(QString(), {.color = st::white, .maxLines = 2});
        message_->setObjectName(QStringLiteral("importMessage"));
        coverCol->addWidget(message_, 0, Qt::AlignHCenter);
        stop_ = new ProductCloseSquare(kCloseSquare, [this] {
            if (onStop_)
                onStop_(site_);
        }, cover_);
        stop_->button()->setProperty("role", QStringLiteral("stopImport"));
        cover_->hide();
        // Comes last because setSite writes into title_ and domains_, which must exist by then.
        setSite(site);
    }
    void setSite(const Json& site)
    {
        site_ = site;
        title_->setText(qtextOf(site, "title"));
        QStringList names;
        for (const Json& d : listOf(site, "domain"))
            names << QString::fromStdString(json::toText(d).value_or(""));
        domains_->setText(QStringLiteral("域名:") + names.join(' '));
    }
    // A null log means that no import is listed for this site, and hides the cover. The pointer
    // reaches into the dialog's logs_, which the next successful poll replaces, so the text is
    // taken at once and the pointer is not kept.
    void setLog(const Json* log)
    {
        cover_->setVisible(log != nullptr);
        if (log) {
            message_->setText(qtextOf(*log, "msg"));
            cover_->raise();
        }
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        FramedBox::resizeEvent(e);
        // The cover is placed first, since the stop square takes its x from the cover's width: a
        // 400 px cover and a 20 px square give x = 376, four pixels from the right edge.
        cover_->setGeometry(rect());
        stop_->move(cover_->width() - stop_->width() - 4, 4);
    }

private:
    std::function<void(const Json&)> onImport_, onStop_;
    Json site_;
    TextView* title_ = nullptr;
    TextView* domains_ = nullptr;
    QWidget* cover_ = nullptr;
    TextView* message_ = nullptr;
    ProductCloseSquare* stop_ = nullptr;
};

} // namespace

ProductImportDialog::ProductImportDialog(QWidget* parent)
    : SimpleDialog(QStringLiteral("批量导入商品"), parent)
{
    setObjectName(QStringLiteral("productImportDialog"));
    styleDialogSheet(this);
    // The callbacks below test this pointer before they touch the dialog.
    QPointer<ProductImportDialog> self(this);

    auto* box = new QWidget;
    box->setFixedSize(kContentWidth, kContentHeight);
    QHBoxLayout* row = lay::row(box, st::gapWide);
    auto* left = new QVBoxLayout;
    left->setSpacing(st::gap);
    webBox_ = sourceBox(QStringLiteral("从网站导入"), [self] {
        if (self)
            self->chooseSource(QStringLiteral("web"));
    });
    webBox_->setObjectName(QStringLiteral("sourceWeb"));
    csvBox_ = sourceBox(QStringLiteral("从CSV文件导入"), [self] {
        if (self)
            self->chooseSource(QStringLiteral("csv"));
    });
    csvBox_->setObjectName(QStringLiteral("sourceCsv"));
    left->addWidget(webBox_);
    left->addWidget(csvBox_);
    left->addStretch(1);
    row->addLayout(left, 1);

    pane_ = new QStackedWidget;
    auto* web = new QWidget;
    auto* webCol = new QVBoxLayout(web);
    webCol->setContentsMargins(QMargins());
    noSites_ = new EmptyPlaceholder(QStringLiteral("暂无网站，请先添加网站。"));
    noSites_->setObjectName(QStringLiteral("noSites"));
    webCol->addWidget(noSites_, 1);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The first function builds a card for a site, the second refreshes a card already there. The
    // cast holds because the first function makes nothing but ImportSiteCard; render() relies on
    // the same.
    cards_ = new KeyedRows(
        [self](const Json& site) -> QWidget* {
            return new ImportSiteCard(site,
                [self](const Json& s) {
                    if (self)
                        launch(self->addProductImportTask(s));
                },
                [self](const Json& s) {
                    if (self)
                        launch(self->stopProductImport(s));
                });
        },
        [](QWidget* w, const Json& site) { static_cast<ImportSiteCard*>(w)->setSite(site); });
    cards_->setSpacing(st::gap);
    // The cards stay at the top, one under the other, however few there are.
    auto* inner = new QWidget;
    auto* innerCol = new QVBoxLayout(inner);
    innerCol->setContentsMargins(QMargins());
    innerCol->addWidget(cards_);
    innerCol->addStretch(1);
    scroll->setWidget(inner);
    siteList_ = scroll;
    webCol->addWidget(scroll, 1);
    // Page 0 is the website list and page 1 the drop zone. render() picks them by these numbers,
    // so the order of the two addWidget calls on pane_ matters.
    pane_->addWidget(web);
    dropText_ = buildPlainText(QStringLiteral("请将CSV文件拖到此处"), {.maxLines = 1});
    dropText_->setObjectName(QStringLiteral("dropText"));
    pane_->addWidget(new ProductImportDropZone(this, dropText_));
    row->addWidget(pane_, 2);
    contentLayout()->addWidget(box);

    // Only set up here: start() lets it run once the first two requests have been answered.
    timer_ = new QTimer(this);
    timer_->setInterval(kPollMs);
    connect(timer_, &QTimer::timeout, this, [self] {
        if (self)
            launch(self->tick());
    });
    // Must come after the widget members are set, since render() uses them without null checks.
    render();
}

QList<QWidget*> ProductImportDialog::siteCards() const
{
    return cards_->rows();
}

// Anything other than "csv" falls back to the website list, so source_ holds either "web" or "csv"
// and render() needs to test for one of them only.
void ProductImportDialog::chooseSource(const QString& type)
{
    source_ = type == QLatin1String("csv") ? type : QStringLiteral("web");
    render();
}

void ProductImportDialog::setDropHover(bool hover)
{
    hover_ = hover;
    render();
}

// Brings the widgets in line with source_, sites_, logs_ and hover_. It changes none of these, so
// it can be called after any change to them, and a repeated call is harmless.
void ProductImportDialog::render()
{
    const bool csv = source_ == QLatin1String("csv");
    webBox_->setSelected(!csv);
    webBox_->setBorderWidth(csv ? 0.5 : 2);
    csvBox_->setSelected(csv);
    csvBox_->setBorderWidth(csv ? 2 : 0.5);
    pane_->setCurrentIndex(csv ? 1 : 0);
    noSites_->setVisible(sites_.empty());
    siteList_->setVisible(!sites_.empty());
    // sync comes first: it fits the cards to sites_, and the loop below needs those cards to hand
    // out the logs.
    cards_->sync(sites_);
    const QList<QWidget*>& cards = cards_->rows(); // in the sites' order
    for (qsizetype i = 0; i < cards.size() && size_t(i) < sites_.size(); ++i) {
        // The logs are an object keyed by the site id as text: the site with id 7 takes the entry
        // "7". A site without an entry gets null, which hides its cover.
        const std::string key = std::to_string(intOf(sites_[size_t(i)], "id"));
        static_cast<ImportSiteCard*>(cards[i])->setLog(json::find(logs_, key));
    }
    dropText_->setColor(hover_ ? st::indigoAccent : st::grey);
}

// Loads the sites before the logs, since a log can only be shown on the card of a known site. A
// failed site search leaves sites_ as it was, and the logs are still requested.
QCoro::Task<> ProductImportDialog::start()
{
    QPointer<ProductImportDialog> self(this);
    showLoadingOverlay();
    Json reply = co_await searchSites();
    if (!self) {
        releaseLoadingOverlay();
        co_return;
    }
    bool ok = isOk(reply);
    if (ok) {
        sites_ = Json::array();
        // Entries that are not objects are dropped, as the cards read fields from each one.
        for (const Json& s : listOf(reply, "web_list"))
            if (s.is_object())
                sites_.push_back(s);
    } else {
        showErrorToast(replyMessage(reply));
    }
    // Marks a log request as out, just as tick() does, so the rule of one request at a time covers
    // this first one too.
    polling_ = true;
    const bool logs = co_await loadProductImportLogs();
    if (!self) {
        releaseLoadingOverlay();
        co_return;
    }
    polling_ = false;
    // Skipped after a failure, where an error toast has already been put up.
    if (ok && logs)
        closeLoadingOverlay();
    // loadProductImportLogs draws only when it succeeds; this draw shows the sites when the logs
    // could not be loaded.
    render();
    // Started only now, on a dialog that is still there; it dies with the dialog.
    if (!isFinished())
        timer_->start();
}

// Fetches the logs again unless a request is still out. If a reply takes 2.5 seconds, the ticks
// that fall in between return at once, so requests do not pile up behind a slow backend.
QCoro::Task<> ProductImportDialog::tick()
{
    QPointer<ProductImportDialog> self(this);
    if (polling_ || isFinished())
        co_return;
    polling_ = true;
    co_await loadProductImportLogs();
    // Cleared after a failed load too; left set, the flag would stop the polling for good.
    if (self)
        polling_ = false;
}

// Fetches the logs once and draws them. The result false means either a failed request or a dialog
// that went away during the wait, so a caller that goes on must check its own pointer first.
QCoro::Task<bool> ProductImportDialog::loadProductImportLogs()
{
    QPointer<ProductImportDialog> self(this);
    Json reply = co_await rpcProductCronLogSearch();
    if (!self)
        co_return false;
    if (!isOk(reply)) {
        // A failing backend answers every second: say it once, not once a second over the whole window.
        const QString text = replyMessage(reply);
        if (text != lastFailure_)
            showErrorToast(text);
        lastFailure_ = text;
        co_return false;
    }
    lastFailure_.clear();
    // The whole map is replaced, not merged, so a site whose import is no longer listed loses its
    // cover in the render below.
    logs_ = mapOf(reply, "log_list");
    if (!isFinished())
        render();
    co_return true;
}

// site is taken by value because the coroutine outlives the tap, and the card's own record can be
// replaced while the question is open. Nothing is marked as running here: the card gets its cover
// when a poll lists the import.
QCoro::Task<> ProductImportDialog::addProductImportTask(Json site)
{
    QPointer<ProductImportDialog> self(this);
    const bool yes = co_await askImport(this, site);
    if (!self || !yes)
        co_return;
    QCoro::Task<Json> call = addImport(site);
    // The success message takes the loading form's place.
    LoadingStep adding{.failText = requestFailedText(), .keepOpen = true};
    QCoro::Task<std::optional<Json>> step = requestBehindLoading(this, std::move(call), std::move(adding));
    if (!co_await step)
        co_return;
    render();
    showSuccessToast(QStringLiteral("已成功加入发布任务"));
}

// The task to close is named by the site's log, not by the site: with a log of id 42 under site 7,
// cron_id is 42. A site without a log has nothing to stop.
QCoro::Task<> ProductImportDialog::stopProductImport(Json site)
{
    QPointer<ProductImportDialog> self(this);
    const Json* log = json::find(logs_, std::to_string(intOf(site, "id")));
    if (!log)
        co_return;
    // The id is copied before the wait because log points into logs_, which a poll can replace in
    // the meantime.
    const std::int64_t cronId = intOf(*log, "id");
    showLoadingOverlay();
    co_await closeCron(cronId);
    if (!self) {
        releaseLoadingOverlay();
        co_return;
    }
    // The card's cover is not lifted here; it goes when a poll no longer lists the import.
    closeLoadingOverlay();
}

// Refuses a drop of several files before looking at any name, then uploads the one file. Nothing
// of the dialog is touched after the wait, so no check of the guarded pointer is needed there.
QCoro::Task<> ProductImportDialog::importProductCsv(QStringList paths)
{
    QPointer<ProductImportDialog> self(this);
    if (paths.size() > 1) {
        showErrorToast(QStringLiteral("每次最多只能导入一个文件"));
        co_return;
    }
    if (paths.isEmpty())
        co_return;
    // The file's own suffix decides, not ".csv" anywhere in the path.
    if (QFileInfo(paths.first()).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) != 0) {
        // Reached by "list.csv.txt", whose suffix is "txt", and by the empty path that stands for
        // a browser link. "LIST.CSV" passes, since case is ignored.
        showErrorToast(QStringLiteral("文件格式不正确，请确定文件后缀为.csv。"));
        co_return;
    }
    QCoro::Task<Json> call = uploadCsv(paths.first());
    LoadingStep uploading{.failText = requestFailedText(), .failAsInfo = true, .keepOpen = true};
    QCoro::Task<std::optional<Json>> step = requestBehindLoading(this, std::move(call), std::move(uploading));
    const std::optional<Json> reply = co_await step;
    if (reply)
        showSuccessToast(qtextOf(*reply, "msg", QStringLiteral("导入成功")));
}

QCoro::Task<std::optional<Json>> showProductImportDialog(QWidget* owner)
{
    auto* dialog = new ProductImportDialog;
    // start() is launched and not awaited, so the sites load while the sheet is on view; awaiting
    // it first would hold the sheet back until both replies were in.
    launch(dialog->start());
    co_return co_await dialogs::showSheet(dialog, owner);
}
