/*
 * Collects the details of one site's package in a sheet and sends them to the backend. The form's
 * Json values are the single record: the constructor puts in the defaults, the field validators
 * write accepted text back, and acceptExportCover adds the image path, so submitSitePackageExport
 * only validates and sends. The cover is held in two places that change together, image_path in
 * the form and the base64 picture in cover_, and renderCover draws from both. Callbacks hold a
 * QPointer to the dialog, which can go away while a request is pending.
 */
#include "sites/SitePackageExportDialog.h"

#include "core/AppGlobals.h"
#include "core/LibraryRpc.h"
#include "core/Preferences.h"
#include "core/SiteRpc.h"
#include "shell/Navigator.h"
#include "sites/FileDropZone.h"
#include "ui/DialogRows.h"
#include "ui/Form.h"
#include "ui/FormTextField.h"
#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "ui/LoadingReply.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int sitePackageExportContentWidth = 430;
constexpr int sitePackageExportContentHeight = 450;
constexpr int zoneWidth = 170, zoneHeight = 75;
// Same 4:3 shape that isAcceptedCoverSize demands (100 * 3 = 75 * 4 = 300), so an accepted picture
// is scaled without distortion.
constexpr int coverWidth = 100, coverHeight = 75;
constexpr QMargins kPlaceholderInsets{6, 6, 6, 6};
constexpr std::uint32_t uploadIcon = 0xE2C6;
// These strings are the stored keys: renaming one loses sight of the value already saved under it.
const char* const prefDepName = "web_export_dep_name";
const char* const prefDepSite = "web_export_dep_site";

// Gives an empty string both without a preference store and for a key that was never set, so the
// form can use the result directly.
QString preference(const char* key)
{
    return AppGlobals::appPreferences ? AppGlobals::appPreferences->getText(QLatin1String(key)).value_or(QString())
                                      : QString();
}
// Does nothing without a preference store; the export still works, only the developer fields are
// not remembered.
void sitePackageExportSetPreference(const char* key, const QString& value)
{
    if (AppGlobals::appPreferences)
        AppGlobals::appPreferences->setText(QLatin1String(key), value);
}


// toStdString produces UTF-8, so file names outside ASCII survive the trip into the Json.
Json coverRequest(const QString& path)
{
    Json a = Json::object();
    a["image_path"] = path.toStdString();
    return a;
}

} // namespace

// Compares whole-number products, so no rounding lets a near miss through. 400x300 gives 1200 on
// both sides and 600x450 gives 1800, so both pass; 500x374 gives 1500 against 1496 and is refused.
// Only a width divisible by 4 can pass.
bool SitePackageExportDialog::isAcceptedCoverSize(qint64 width, qint64 height)
{
    return height > 0 && width >= 400 && width <= 800 && 3 * width == 4 * height;
}

// Four groups of digits joined by dots, which the version field's validator accepts, leading zeros
// included. Two dialogs opened within the same minute start with the same version.
QString SitePackageExportDialog::defaultVersion()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yy.MM.dd.HHmm"));
}

// The order of the steps matters: the form values come before the fields that take their initial
// text from them, and renderCover comes last because it needs the form, the stack and the
// placeholder.
SitePackageExportDialog::SitePackageExportDialog(const Json& site, QWidget* parent)
    : SimpleDialog(QStringLiteral("生成站包"), parent)
{
    setObjectName(QStringLiteral("sitePackageExportDialog"));
    styleDialogSheet(this);
    // Captured by the callbacks instead of this, so that one firing after the dialog is destroyed
    // finds null and does nothing.
    QPointer<SitePackageExportDialog> self(this);

    form_ = new Form(this);
    // A reference into the form, so these assignments become its starting values. A key whose
    // field is left alone still goes out with its default, and image_path stays empty until a
    // cover is accepted.
    Json& v = form_->values();
    v["web_id"] = intOf(site, "id");
    v["name"] = "";
    v["version"] = defaultVersion().toStdString();
    v["desc"] = "";
    v["image_path"] = "";
    v["dep_name"] = preference(prefDepName).toStdString();
    v["dep_site"] = preference(prefDepSite).toStdString();

    // Builds one text field, adds it to form_ so that validate() covers it, and returns it for the
    // layout further down. It may capture this directly because it is called only inside the
    // constructor.
    auto field = [this](const char* name, const QString& hint, const QString& initial, TextValidator check,
                        int lines = 1) {
        FormTextFieldOptions o = dialogField(hint);
        o.initialText = initial;
        o.maxLines = lines;
        o.validator = std::move(check);
        auto* f = form_->add(new FormTextField(o));
        f->setObjectName(QString::fromLatin1(name));
        return f;
    };
    // Makes a validator that never rejects: it writes the text to the form under key and, if pref
    // is given, to the preferences. The developer fields are therefore remembered once checked,
    // whether or not the export succeeds later. key and pref are kept as bare pointers, so pass
    // only strings that outlive the field, such as literals.
    auto store = [self](const char* key, const char* pref) {
        return [self, key, pref](const QString& t) -> std::optional<QString> {
            if (self) {
                self->form_->values()[key] = t.toStdString();
                if (pref)
                    sitePackageExportSetPreference(pref, t);
            }
            return std::nullopt;
        };
    };

    FormTextField* name = field("nameField", QStringLiteral("输入站包名称"), {},
                                requireText(form_, "name", QStringLiteral("输入站包名称")));
    FormTextField* version = field("versionField", QStringLiteral("比如：1.0.0"), qtextOf(v, "version"),
                                   [self](const QString& t) -> std::optional<QString> {
                                       // An empty version is allowed. Otherwise there must be a
                                       // dot, and each part must parse as a 64-bit integer:
                                       // "1.0.0" passes, "1" has no dot, and "1." fails on its
                                       // empty last part. A rejected text returns before the
                                       // assignment below, so the form keeps the last accepted
                                       // version.
                                       if (!t.isEmpty()) {
                                           if (!t.contains(QLatin1Char('.')))
                                               return QStringLiteral("版本号格式不正确");
                                           for (const QString& part : t.split(QLatin1Char('.'))) {
                                               bool ok = false;
                                               part.toLongLong(&ok);
                                               if (!ok)
                                                   return QStringLiteral("版本号格式不正确");
                                           }
                                       }
                                       if (self)
                                           self->form_->values()["version"] = t.toStdString();
                                       return std::nullopt;
                                   });
    FormTextField* desc = field("descField", QStringLiteral("简单介绍下当前站包已安装插件及优化项"), {},
                                store("desc", nullptr), 3);
    FormTextField* depName = field("depNameField", QStringLiteral("输入开发者名称"), qtextOf(v, "dep_name"),
                                   store("dep_name", prefDepName));
    // Wrapped by the next field's validator instead of being passed directly, so that a rejected
    // address reaches neither the form nor the preferences.
    TextValidator siteStore = store("dep_site", prefDepSite);
    FormTextField* depSite = field("depSiteField", QStringLiteral("开发者官网http(s)://"), qtextOf(v, "dep_site"),
                                   [siteStore](const QString& t) -> std::optional<QString> {
                                       // The shorter prefix has 7 characters, so the minimum of 8
                                       // refuses it when nothing follows. An empty address is
                                       // allowed.
                                       if (!t.isEmpty()
                                           && (t.size() < 8
                                               || !(t.startsWith(QLatin1String("http://"))
                                                    || t.startsWith(QLatin1String("https://")))))
                                           return QStringLiteral("请输入正确的网站地址");
                                       return siteStore(t);
                                   });

    // The cover: the drop box until a picture is accepted, then the picture.
    auto* zone = new FileDropZone;
    zone->setObjectName(QStringLiteral("coverDropZone"));
    zone_ = zone;
    zone->onHover = [self](bool h) {
        if (self)
            self->setDropHover(h);
    };
    zone->onDrop = [self](QStringList files) {
        if (self)
            launch(self->acceptExportCover(std::move(files)));
    };
    coverStack_ = new QStackedWidget(zone);
    placeholder_ = new QWidget;
    placeholder_->setObjectName(QStringLiteral("coverPlaceholder"));
    // Style sheets override palettes: the grey rounded box comes from the application sheet's role.
    placeholder_->setAttribute(Qt::WA_StyledBackground, true);
    placeholder_->setProperty("role", QStringLiteral("coverPlaceholder"));
    QVBoxLayout* ph = lay::column(placeholder_, st::gapHair);
    ph->setContentsMargins(kPlaceholderInsets);
    coverImage_ = new QLabel;
    coverImage_->setObjectName(QStringLiteral("coverImage"));
    coverImage_->setFixedSize(coverWidth, coverHeight);
    coverImage_->setScaledContents(true);
    // The order fixes the page numbers renderCover selects by: 0 is the placeholder, 1 the
    // picture.
    coverStack_->addWidget(placeholder_);
    coverStack_->addWidget(coverImage_);
    lay::row(zone)->addWidget(coverStack_);
    zone->setFixedSize(zoneWidth, zoneHeight);
    auto* zoneRow = new QWidget;
    QHBoxLayout* zr = lay::row(zoneRow);
    zr->addWidget(zone);
    zr->addStretch(1);

    auto* box = new QWidget;
    box->setFixedSize(sitePackageExportContentWidth, sitePackageExportContentHeight);
    QVBoxLayout* col = lay::column(box, st::gap);
    col->addWidget(formRow(QStringLiteral("包名"), name));
    col->addWidget(formRow(QStringLiteral("预览图"), zoneRow));
    col->addWidget(formRow(QStringLiteral("版本号"), version));
    col->addWidget(formRow(QStringLiteral("简介"), desc));
    col->addWidget(formRow(QStringLiteral("开发者"), depName));
    col->addWidget(formRow(QStringLiteral("官网"), depSite));
    col->addStretch(1);
    contentLayout()->addWidget(box);

    // The way to the packages already made, beside the title.
    TextView* link = buildPlainText(QStringLiteral("查看已生成站包"), {.color = st::indigo, .maxLines = 1});
    link->setObjectName(QStringLiteral("exportedPackagesLink"));
    link->setTapAction([self] {
        if (self)
            self->openLocalPackages();
    });
    // Into the title row itself, after the title and before the close button.
    if (auto* head = layout() && layout()->count() > 0 ? qobject_cast<QHBoxLayout*>(layout()->itemAt(0)->layout()) : nullptr)
        head->insertWidget(1, link, 0, Qt::AlignVCenter);
    else
        contentLayout()->insertWidget(0, link, 0, Qt::AlignRight);

    contentLayout()->addLayout(buildCancelActionRow(this, QStringLiteral("提交"), [self] {
        if (self)
            launch(self->submitSitePackageExport());
    }));
    renderCover();
}

const Json& SitePackageExportDialog::exportForm() const
{
    return form_->values();
}

// With a cover in place a hover changes nothing on screen, because renderCover returns before it
// draws the hint.
void SitePackageExportDialog::setDropHover(bool hover)
{
    hover_ = hover;
    renderCover();
}

// Decides by image_path alone, so cover_ must already hold the matching picture when a path is
// set.
void SitePackageExportDialog::renderCover()
{
    const bool hasCover = !textOf(form_->values(), "image_path").empty();
    coverStack_->setCurrentIndex(hasCover ? 1 : 0);
    if (hasCover) {
        QPixmap pm;
        pm.loadFromData(QByteArray::fromBase64(cover_.toLatin1()));
        coverImage_->setPixmap(pm);
        return;
    }
    // The hint, grey at rest and in the accent colour while files hover over it.
    const QColor c = hover_ ? st::indigo : st::grey;
    auto* lay = static_cast<QVBoxLayout*>(placeholder_->layout());
    // The hint is rebuilt in the current colour. takeAt hands over the layout item, and deleting
    // an item does not delete its widget, so both are released; deleteLater keeps the widget alive
    // until control is back in the event loop.
    while (QLayoutItem* item = lay->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    lay->addWidget(icons::label(uploadIcon, 24, c), 0, Qt::AlignHCenter);
    lay->addWidget(buildPlainText(QStringLiteral("拖拽上传"), {.color = c, .maxLines = 1}), 0, Qt::AlignHCenter);
    TextView* size = buildPlainText(QStringLiteral("图片尺寸 400px*300px"), {.color = c, .maxLines = 1});
    size->setPixelSize(st::textSmall);
    lay->addWidget(size, 0, Qt::AlignHCenter);
}

// Takes one file, has the backend read its size and data, and stores it only if the size is
// accepted. An earlier exit leaves the previous cover and path untouched, so a bad second drop
// does not lose a good first one.
QCoro::Task<> SitePackageExportDialog::acceptExportCover(QStringList files)
{
    QPointer<SitePackageExportDialog> self(this);
    if (files.isEmpty() || isFinished())
        co_return;
    if (files.size() > 1) {
        showErrorToast(QStringLiteral("请拖拽单张图片到此处"));
        co_return;
    }
    const QString path = files.first();
    // A named local lives in the coroutine's frame, so a reference to it held by the call stays
    // valid while this coroutine is suspended.
    const Json request = coverRequest(path);
    QCoro::Task<Json> call = rpcImageBase64Get(request);
    // Open on success: a picture of the wrong size says so in the loading form's place.
    LoadingStep step;
    step.failText = QStringLiteral("图片读取失败");
    step.failAsInfo = true;
    step.keepOpen = true;
    QCoro::Task<std::optional<Json>> reading = requestBehindLoading(this, std::move(call), step);
    const std::optional<Json> reply = co_await reading;
    if (!reply)
        co_return;
    // self is tested first, because isFinished() must not be called on a destroyed dialog.
    // keepOpen left the loading form up, so this exit has to close it.
    if (!self || isFinished()) {
        closeLoadingOverlay();
        co_return;
    }
    if (!isAcceptedCoverSize(intOf(*reply, "width"), intOf(*reply, "height"))) {
        showInfoToast(QStringLiteral("仅支持尺寸为 400*300的图片"));
        co_return;
    }
    closeLoadingOverlay();
    // Path and picture are replaced with no suspension in between, so renderCover cannot pair a
    // new path with the old picture.
    form_->values()["image_path"] = path.toStdString();
    cover_ = qtextOf(*reply, "base64");
    renderCover();
}

// validate() has to come before the values are read, since the validators bring them up to date. A
// failed export leaves the dialog open with its input for another try; a successful one finishes
// it with true.
QCoro::Task<> SitePackageExportDialog::submitSitePackageExport()
{
    QPointer<SitePackageExportDialog> self(this);
    if (isFinished() || !form_->validate())
        co_return;
    // A copy, so typing during the wait does not alter the request.
    Json request = form_->values();
    QCoro::Task<Json> call = rpcWebExport(request);
    LoadingStep step;
    step.failText = QStringLiteral("生成站包失败");
    step.loadingText = QStringLiteral("即将生成站包");
    QCoro::Task<std::optional<Json>> exporting = requestBehindLoading(this, std::move(call), step);
    const std::optional<Json> reply = co_await exporting;
    if (!reply || !self || isFinished())
        co_return;
    finish(Json(true));
}

// Selects the first menu and submenu, ends the dialog without a result and only then clears the
// page stack to "/". No member is used after finish(), so it does not matter whether closing
// destroys the dialog.
void SitePackageExportDialog::openLocalPackages()
{
    AppGlobals::selectedMenuIndex = 0;
    AppGlobals::selectedSubMenuIndex = 0;
    if (!isFinished())
        finish();
    if (Navigator* nav = Navigator::current())
        nav->pushAndClear(QStringLiteral("/"), Json{{"scroll_to", "local_app"}});
}

// The constructor is the only reader of site and runs before the first suspension, so the caller's
// object need not last through the wait.
QCoro::Task<std::optional<Json>> showSitePackageExportDialog(QWidget* owner, const Json& site)
{
    co_return co_await dialogs::showSheet(new SitePackageExportDialog(site), owner);
}
