#include "sites/SiteFilesPage.h"

#include "core/ServerRpc.h"
#include "core/SiteRpc.h"
#include "shell/Navigator.h"
#include "sites/SiteDeleteDialog.h"
#include "sites/SitePackageExportDialog.h"
#include "ui/ConfirmDialogs.h"
#include "ui/EmptyPlaceholder.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/KeyedRows.h"
#include "ui/Layouts.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <functional>

namespace {

constexpr int rowHeight = 40;
constexpr int nameShare = 3, timeShare = 2, sizeShare = 1;
constexpr std::uint32_t folderIcon = 0xE2C7;
constexpr std::uint32_t fileIcon = 0xE24D;
constexpr std::uint32_t deleteIcon = 0xE872;
constexpr std::uint32_t siteFilesRefreshIcon = 0xE5D5;
constexpr std::uint32_t packageIcon = 0xE149;
constexpr std::uint32_t backArrowIcon = 0xE5C4;
const QColor headerBg{0xF5, 0xF5, 0xF5};
constexpr int kCrumbGap = 2;
constexpr int kSiteFilesRowGap = 0; // the entries touch, as lines of one listing
constexpr QMargins kSiteFilesColumnInsets{st::barSideInset, 0, st::barSideInset, 0};
constexpr QMargins kCrumbInsets{st::gap, st::gapRow, st::gap, st::gapRow};

// Three columns in the shares of the header.
QHBoxLayout* columns(QWidget* a, QWidget* b, QWidget* c)
{
    auto* line = new QHBoxLayout;
    line->setContentsMargins(kSiteFilesColumnInsets);
    line->setSpacing(st::gap);
    line->addWidget(a, nameShare, Qt::AlignVCenter);
    line->addWidget(b, timeShare, Qt::AlignVCenter);
    line->addWidget(c, sizeShare, Qt::AlignVCenter);
    return line;
}

// One entry of the listing; a directory that may be entered answers a double tap.
class FileRow : public QWidget {
public:
    FileRow(const Json& record, std::function<void(const Json&)> open)
        : open_(std::move(open))
    {
        setObjectName(QStringLiteral("fileRow"));
        setFixedHeight(rowHeight);
        auto* nameBox = new QWidget;
        QHBoxLayout* nameLay = lay::row(nameBox, st::gap);
        icon_ = new QLabel;
        name_ = buildPlainText({}, {.color = st::black87, .maxLines = 2});
        name_->setObjectName(QStringLiteral("fileName"));
        nameLay->addWidget(icon_, 0, Qt::AlignVCenter);
        nameLay->addWidget(name_, 1, Qt::AlignVCenter);
        time_ = buildPlainText({}, {.maxLines = 1});
        time_->setObjectName(QStringLiteral("fileTime"));
        size_ = buildPlainText({}, {.maxLines = 1});
        size_->setObjectName(QStringLiteral("fileSize"));
        setLayout(columns(nameBox, time_, size_));
        setRecord(record);
    }

    void setRecord(const Json& record)
    {
        record_ = record;
        const bool dir = boolOf(record, "is_dir");
        icon_->setPixmap(icons::pixmap(dir ? folderIcon : fileIcon, 20, dir ? st::indigoAccent : st::grey));
        name_->setText(qtextOf(record, "name"));
        time_->setText(qtextOf(record, "up_time"));
        size_->setText(dir ? QStringLiteral("-") : qtextOf(record, "size"));
        const bool enterable = dir && SiteFilesPage::isNavigableName(qtextOf(record, "name"));
        setProperty("enterable", enterable);
        setCursor(enterable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        e->accept();
        if (property("enterable").toBool() && open_)
            open_(record_);
    }

private:
    Json record_;
    std::function<void(const Json&)> open_;
    QLabel* icon_ = nullptr;
    TextView* name_ = nullptr;
    TextView* time_ = nullptr;
    TextView* size_ = nullptr;
};

QWidget* headerLabel(const QString& text)
{
    return buildBoldText(text, {.color = st::black87});
}

Json listingRequest(const Json& site, const QString& path, bool refresh)
{
    Json a = Json::object();
    a["host_id"] = intOf(site, "host_id");
    a["path"] = path.toStdString();
    a["refresh"] = refresh;
    return a;
}

QWidget* headerAction(std::uint32_t code, const QString& label, const QColor& color, const QString& tip,
                      const char* role, std::function<void()> action)
{
    QWidget* b = buildIconLabelButton(icons::label(code, 18, color), std::move(action),
                                      buildBoldText(label, {.color = color}),
                                      {.padding = st::buttonPadding, .tooltip = tip, .gap = st::gapIcon});
    b->setProperty("role", QString::fromLatin1(role));
    return b;
}

QCoro::Task<> ignoreResult(QCoro::Task<bool> task)
{
    co_await task;
}

} // namespace

bool SiteFilesPage::isNavigableName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QChar(0) || c == QLatin1Char('\r')
            || c == QLatin1Char('\n'))
            return false;
    return true;
}

SiteFilesPage::SiteFilesPage(Json args, QWidget* parent)
    : Page(parent)
    , args_(args.is_object() ? std::move(args) : Json::object())
{
    QPointer<SiteFilesPage> self(this);
    auto* body = new QWidget;
    QVBoxLayout* page = lay::column(body);

    crumbs_ = new QWidget;
    crumbs_->setObjectName(QStringLiteral("breadcrumb"));
    crumbs_->setAutoFillBackground(true);
    QPalette pal = crumbs_->palette();
    pal.setColor(QPalette::Window, headerBg);
    crumbs_->setPalette(pal);
    crumbLayout_ = new QHBoxLayout(crumbs_);
    crumbLayout_->setContentsMargins(kCrumbInsets);
    crumbLayout_->setSpacing(kCrumbGap);
    IconButton* root = buildIconButton(backArrowIcon, [self] {
        if (self)
            self->openSiteRootDirectory();
    }, {.iconSize = 18, .color = st::black87});
    root->setProperty("role", QStringLiteral("crumbRoot"));
    crumbLayout_->addWidget(root);
    crumbLayout_->addStretch(1);
    crumbs_->hide();
    page->addWidget(crumbs_);

    auto* head = new QFrame;
    head->setObjectName(QStringLiteral("columnHeader"));
    head->setFrameShape(QFrame::NoFrame);
    head->setAutoFillBackground(true);
    head->setPalette(pal);
    head->setFixedHeight(rowHeight);
    head->setLayout(columns(headerLabel(QStringLiteral("文件名")), headerLabel(QStringLiteral("修改时间")),
                            headerLabel(QStringLiteral("大小"))));
    page->addWidget(head);

    rows_ = new KeyedRows(
        [self](const Json& rec) -> QWidget* {
            return new FileRow(rec, [self](const Json& entry) {
                if (self)
                    self->openSubdirectory(entry);
            });
        },
        [](QWidget* row, const Json& rec) { static_cast<FileRow*>(row)->setRecord(rec); });
    rows_->setKey("name");
    rows_->setSpacing(kSiteFilesRowGap);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("fileList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* holder = new QWidget;
    auto* holderLay = new QVBoxLayout(holder);
    holderLay->setContentsMargins(QMargins());
    holderLay->addWidget(rows_);
    holderLay->addStretch(1);
    scroll->setWidget(holder);

    // Without a root there is nothing to read: the page says so rather than calling the folder empty.
    auto* empty = new EmptyPlaceholder(rootPath().isEmpty() ? noRootText() : QStringLiteral("当前目录没有文件"));
    empty->setObjectName(QStringLiteral("emptyDirectory"));
    listOrEmpty_ = new QStackedWidget;
    listOrEmpty_->addWidget(scroll);
    listOrEmpty_->addWidget(empty);
    listOrEmpty_->setCurrentIndex(1);
    page->addWidget(listOrEmpty_, 1);

    QList<QWidget*> actions;
    actions << headerAction(deleteIcon, QStringLiteral("删除"), st::red, QStringLiteral("删除网站"), "deleteSite",
                            [self] {
                                if (self)
                                    launch(self->deleteSite());
                            });
    actions << headerAction(siteFilesRefreshIcon, QStringLiteral("刷新"), st::indigo, QStringLiteral("刷新目录"), "refresh",
                            [self] {
                                if (self)
                                    launch(ignoreResult(self->loadSiteDirectory(self->state_.segments, true)));
                            });
    QPushButton* pack = buildPrimaryButton(QStringLiteral("生成站包"), [self] {
        if (self)
            launch(self->exportPackage());
    });
    pack->setIcon(icons::qicon(packageIcon, 18, st::white));
    pack->setToolTip(QStringLiteral("生成站包"));
    pack->setProperty("role", QStringLiteral("exportPackage"));
    actions << pack;

    PageScaffoldOptions o;
    o.title = title();
    o.actions = actions;
    frame(body, o);

    // The root loads once the page is first drawn; a page opened without a site has no directory to ask for.
    QMetaObject::invokeMethod(this, [self] {
        if (self && !self->rootPath().isEmpty())
            launch(ignoreResult(self->loadSiteDirectory({})));
    }, Qt::QueuedConnection);
}

QString SiteFilesPage::title() const
{
    const Json domains = listOf(args_, "domain");
    const QString main = domains.empty() ? QString() : QString::fromStdString(json::toText(domains[0]).value_or(""));
    const QString t = qtextOf(args_, "title");
    if (main.isEmpty() && t.isEmpty())
        return QStringLiteral("网站文件");
    if (main == t || t.isEmpty())
        return main.isEmpty() ? t : main;
    if (main.isEmpty())
        return t;
    return main + QStringLiteral(" - ") + t;
}

QString SiteFilesPage::noRootText()
{
    return QStringLiteral("此网站没有网站目录，无法查看文件");
}

QString SiteFilesPage::rootPath() const
{
    return qtextOf(args_, "path");
}

QString SiteFilesPage::pathOf(const QStringList& segments) const
{
    QString p = rootPath();
    for (const QString& s : segments)
        p += QLatin1Char('/') + s;
    return p;
}

QCoro::Task<bool> SiteFilesPage::loadSiteDirectory(QStringList segments, bool refresh)
{
    QPointer<SiteFilesPage> self(this);
    if (rootPath().isEmpty()) {
        showErrorToast(noRootText());
        co_return false;
    }
    const quint64 generation = ++generation_;
    showLoadingOverlay();
    const Json request = listingRequest(args_, pathOf(segments), refresh);
    auto call = rpcHostFileSearch(request);
    Json reply = co_await call;
    if (!self) {
        closeLoadingOverlay();
        co_return false;
    }
    if (generation != generation_)
        co_return false;
    const Json* list = json::find(reply, "file_list");
    if (!isOk(reply) || !list || !list->is_array()) {
        // The directory shown stays the one named by the path and the breadcrumb; the message stays up.
        showErrorToast(isOk(reply) ? QStringLiteral("目录读取失败") : qtextOf(reply, "msg", QStringLiteral("目录读取失败")));
        co_return false;
    }
    state_.segments = segments;
    state_.files = Json::array();
    for (const Json& f : *list)
        if (f.is_object())
            state_.files.push_back(f);
    closeLoadingOverlay();
    render();
    co_return true;
}

void SiteFilesPage::openSubdirectory(const Json& entry)
{
    const QString name = qtextOf(entry, "name");
    if (!boolOf(entry, "is_dir") || !isNavigableName(name))
        return;
    QStringList next = state_.segments;
    next << name;
    launch(ignoreResult(loadSiteDirectory(next)));
}

void SiteFilesPage::openSiteRootDirectory()
{
    launch(ignoreResult(loadSiteDirectory({})));
}

void SiteFilesPage::openDirectoryCrumb(int index)
{
    if (index < 0 || index >= state_.segments.size() - 1)
        return;
    launch(ignoreResult(loadSiteDirectory(state_.segments.mid(0, index + 1))));
}

void SiteFilesPage::render()
{
    // Breadcrumb: the root arrow, then " / " and each segment; all but the last lead there. The crumbs are kept
    // and only shown, hidden or renamed, so the one under the pointer survives a redraw.
    crumbs_->setVisible(!state_.segments.isEmpty());
    QPointer<SiteFilesPage> self(this);
    while (crumbLinks_.size() < state_.segments.size()) {
        TextView* sep = buildBoldText(QStringLiteral(" / "));
        TextView* link = buildBoldText(QString());
        link->setProperty("role", QStringLiteral("crumb"));
        // Before the stretch at the end.
        crumbLayout_->insertWidget(crumbLayout_->count() - 1, sep);
        crumbLayout_->insertWidget(crumbLayout_->count() - 1, link);
        crumbSeparators_.append(sep);
        crumbLinks_.append(link);
    }
    for (int i = 0; i < crumbLinks_.size(); ++i) {
        const bool shown = i < state_.segments.size();
        crumbSeparators_[i]->setVisible(shown);
        crumbLinks_[i]->setVisible(shown);
        if (!shown)
            continue;
        const bool last = i == state_.segments.size() - 1;
        TextView* link = crumbLinks_[i];
        link->setText(state_.segments[i]);
        link->setColor(last ? st::grey : st::indigo);
        if (last)
            link->setTapAction({});
        else
            link->setTapAction([self, i] {
                if (self)
                    self->openDirectoryCrumb(i);
            });
    }
    rows_->sync(state_.files);
    listOrEmpty_->setCurrentIndex(state_.files.empty() ? 1 : 0);
}

QCoro::Task<> SiteFilesPage::deleteSite()
{
    // The same three-way flow as the list; without list arguments it reopens the whole list, not its task tab.
    SiteDeleteRequest request;
    request.ids = Json::array({intOf(args_, "id")});
    auto flow = showSiteDeleteDialog(this, std::move(request));
    co_await flow;
}

QCoro::Task<> SiteFilesPage::exportPackage()
{
    QPointer<SiteFilesPage> self(this);
    auto dialog = showSitePackageExportDialog(this, args_);
    const std::optional<Json> exported = co_await dialog;
    // No card here to carry the news: say where the package will be.
    if (self && exported)
        showInfoToast(QStringLiteral("准备生成站包，导出成功后点击左侧导航栏开始按钮查看本地站包。"));
}
