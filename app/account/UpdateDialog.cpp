/*
 * Tells the user that a newer version exists and opens the download address in the browser. The
 * constructor builds two forms of the same dialog: the optional one can be put off, which finishes
 * it with false, while the forced one has the download button alone and ignores Esc. The download
 * button does not finish the dialog, so a caller awaiting showUpdateDialog() goes on waiting after
 * that tap.
 */
#include "account/UpdateDialog.h"

#include "core/AppGlobals.h"
#include "ui/BrowserLinks.h"
#include "ui/IconCatalog.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kWarningIconSize = 48;
const QMargins kContentInsets{0, 5, 0, 10};
constexpr int kIconGap = 10;
constexpr int kTitleSize = 16;
constexpr int kUpdateTitleGap = 5;
const QColor kWarningColor{0xFF, 0xA0, 0x00}; // amber: the warning type's mark
} // namespace

// The query says whether the update was forced and which version is installed: with forced false
// and version 1.2.3 the site address is followed by "?must=false&old=1.2.3". An empty result means
// that no site is configured, so test for it before opening anything.
QString updateDownloadAddress(bool forced)
{
    const QString site = qtextOf(AppGlobals::appConfig, "site_url");
    if (site.isEmpty())
        return {};
    return site + QStringLiteral("?must=") + (forced ? QStringLiteral("true") : QStringLiteral("false"))
        + QStringLiteral("&old=") + AppGlobals::appVersion;
}

UpdateDialog::UpdateDialog(bool forced, const QString& text, QWidget* parent)
    : AlertSheet(confirmAlertStyle, parent)
    , forced_(forced)
{
    setObjectName(QStringLiteral("updateDialog"));
    setProperty("forced", forced);
    // A forced update must be answered.
    setClosesOnEscape(!forced);
    QVBoxLayout* col = contentLayout();
    col->setContentsMargins(kContentInsets);
    QLabel* mark = icons::label(icon::warning, kWarningIconSize, kWarningColor, this);
    col->addWidget(mark, 0, Qt::AlignHCenter);
    col->addSpacing(kIconGap);
    TextView* title = buildPlainText(QStringLiteral("发现新版本"), {.color = st::black, .maxLines = 1});
    title->setObjectName(QStringLiteral("updateTitle"));
    title->setPixelSize(kTitleSize);
    title->setWeight(QFont::Medium);
    col->addWidget(title, 0, Qt::AlignHCenter);
    col->addSpacing(kUpdateTitleGap);
    // A caller's text replaces the whole sentence, version included. Without one, the latest
    // version is read here once: 1.3.0 gives "已发布最新版 v1.3.0，请到官网下载升级。".
    const QString body = text.isEmpty()
        ? QStringLiteral("已发布最新版 v") + AppGlobals::latestVersion + QStringLiteral("，请到官网下载升级。")
        : text;
    TextView* message = buildPlainText(body, {.color = st::black87});
    message->setObjectName(QStringLiteral("updateText"));
    col->addWidget(message);

    QPointer<UpdateDialog> self(this);
    if (!forced) {
        QPushButton* later = buildFilledButton(QStringLiteral("暂不升级"), st::grey, [self] {
            if (self && !self->isFinished())
                self->finish(Json(false));
        });
        later->setObjectName(QStringLiteral("laterButton"));
        addButton(later);
    }
    // The address is built at the tap, from the configuration of that moment. The callback
    // captures only the flag, so it needs no pointer to the dialog.
    QPushButton* download = buildFilledButton(QStringLiteral("马上下载"), st::indigoAccent, [forced] {
        const QString address = updateDownloadAddress(forced);
        if (address.isEmpty()) {
            showErrorToast(QStringLiteral("未配置下载地址"));
            return;
        }
        openInBrowser(address); // the dialog stays open
    });
    download->setObjectName(QStringLiteral("downloadButton"));
    addButton(download);
}

QCoro::Task<std::optional<Json>> showUpdateDialog(QWidget* owner, bool forced, const QString& text)
{
    co_return co_await dialogs::showSheet(new UpdateDialog(forced, text), owner);
}
