/*
 * Asks one question on a sheet and turns the answer into a single integer. Most option buttons
 * finish the sheet at once with a fixed code; the Cloudflare one first awaits an account chooser
 * and finishes only with a positive id. showSslChoiceDialog awaits the sheet and converts its Json
 * result back, so a choice of 0 stays distinct from closing the sheet without choosing.
 */
#include "sites/SslChoiceDialog.h"

#include "ui/Guard.h"
#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "ui/Overlay.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kSslChoiceWidth = 400;
constexpr int kSslChoiceNoteSize = 11;
constexpr int kSslChoiceNoteGap = 5;
constexpr int kOptionHeight = 36;
constexpr std::uint32_t kBullet = 0xE061;
const QColor kLastUsed{0x4C, 0xAF, 0x50}; // green: the option chosen last time
constexpr const char* kLastMark = "（上次使用）";

QWidget* sslChoiceNote(const QString& text)
{
    auto* row = new QWidget;
    QHBoxLayout* line = lay::row(row, st::gapIcon);
    // Aligned to the top so the bullet stays beside the first line when a note runs over several.
    line->addWidget(icons::label(kBullet, 8, st::grey), 0, Qt::AlignTop);
    TextView* t = buildPlainText(text, {.color = st::grey});
    t->setPixelSize(kSslChoiceNoteSize + 2);
    line->addWidget(t, 1);
    return row;
}
} // namespace

// `renew` changes the wording and adds the closing option, while `last` only decides which button
// is marked. A `last` of 0 matches no option, so nothing is marked then.
SslChoiceDialog::SslChoiceDialog(bool renew, std::int64_t last, QWidget* parent,
                                 CloudflareChooser chooseCloudflareAccount)
    : SimpleDialog(renew ? QStringLiteral("续签SSL") : QStringLiteral("申请SSL证书"), parent)
    , renew_(renew)
    , last_(last)
    , chooseCloudflareAccount_(std::move(chooseCloudflareAccount))
{
    setObjectName(QStringLiteral("sslChoiceDialog"));
    styleDialogSheet(this);
    auto* body = new QWidget(this);
    body->setFixedWidth(kSslChoiceWidth);
    QVBoxLayout* col = lay::column(body, kSslChoiceNoteGap);
    for (const char* text : {"注意：请勿将SSL证书用于非法网站", "申请之前，请确保域名已解析，如未解析会导致审核失败",
                             "SSL免费证书，有效期90天，支持多域名。默认会自动续签",
                             "如开启后无法使用HTTPS访问，请检查安全组是否正确放行443端口"})
        col->addWidget(sslChoiceNote(QString::fromUtf8(text)));
    col->addSpacing(st::gapWide);

    const QString verb = renew ? QStringLiteral("续签") : QStringLiteral("申请");
    QPointer<SslChoiceDialog> self(this);
    // Makes a click handler with its result fixed: closeWith(-2) finishes the sheet with -2. The
    // QPointer makes a call after the dialog is destroyed do nothing, and the isFinished test
    // keeps a second click from finishing it again.
    auto closeWith = [self](std::int64_t v) {
        return [self, v] {
            if (self && !self->isFinished())
                self->finish(Json(v));
        };
    };
    col->addWidget(addOption(QStringLiteral("auto"),
                             QStringLiteral("自动") + verb + QStringLiteral("，如果zerossl申请失败则申请let's"),
                             last == -1, st::indigoAccent, closeWith(-1)));
    // Account ids are positive, so a `last` of 7 marks this button, whichever account it was. The
    // click does not finish the sheet itself; chooseCloudflare does so after an account is picked.
    col->addWidget(addOption(QStringLiteral("cloudflare"),
                             (renew ? QStringLiteral("继续使用") : QStringLiteral("使用")) + QStringLiteral("Cloudflare"),
                             last >= 1, st::indigoAccent, [self] {
                                 if (self)
                                     launch(self->chooseCloudflare());
                             }));
    col->addWidget(addOption(QStringLiteral("zerossl"), verb + QStringLiteral("ZeroSSL"), last == -2, st::indigoAccent,
                             closeWith(-2)));
    col->addWidget(addOption(QStringLiteral("letsencrypt"), verb + QStringLiteral("Let's Encrypt"), last == -3,
                             st::indigoAccent, closeWith(-3)));
    if (renew)
        col->addWidget(addOption(QStringLiteral("close"), QStringLiteral("关闭SSL"), false, st::red, closeWith(0)));
    contentLayout()->addWidget(body);
}

// The role is kept as a property because the label varies with renewal and with the mark. A marked
// option swaps its own colour for green.
QPushButton* SslChoiceDialog::addOption(const QString& role, const QString& label, bool marked, const QColor& colour,
                                        std::function<void()> action)
{
    QPushButton* b = buildFilledButton(marked ? label + QString::fromUtf8(kLastMark) : label,
                                       marked ? kLastUsed : colour, std::move(action));
    b->setProperty("role", role);
    b->setProperty("lastUsed", marked);
    b->setMinimumHeight(kOptionHeight);
    options_ << b;
    return b;
}

// Gives null for a role that was not added, such as "close" when the dialog is not renewing.
QPushButton* SslChoiceDialog::option(const QString& role) const
{
    for (QPushButton* b : options_)
        if (b->property("role").toString() == role)
            return b;
    return nullptr;
}

QCoro::Task<> SslChoiceDialog::chooseCloudflare()
{
    QPointer<SslChoiceDialog> self(this);
    // The negative codes are not account ids, so they reach the chooser as 0: a last choice of -2
    // gives 0, one of 7 gives 7.
    const qint64 marked = last_ > 0 ? last_ : 0;
    const std::optional<qint64> picked = co_await chooseCloudflareAccount_(this, marked);
    // The dialog can be closed or destroyed while the chooser is open, so no member may be touched
    // after the await until this test has passed.
    if (!self || self->isFinished())
        co_return;
    // Without a pick the question stays open.
    if (picked && *picked > 0)
        finish(Json(std::int64_t(*picked)));
}

QCoro::Task<std::optional<std::int64_t>> showSslChoiceDialog(QWidget* owner, bool renew, std::int64_t last,
                                                             CloudflareChooser chooseCloudflareAccount)
{
    auto* dialog = new SslChoiceDialog(renew, last, nullptr, std::move(chooseCloudflareAccount));
    std::optional<Json> r = co_await dialogs::showSheet(dialog, owner);
    if (!r)
        co_return std::nullopt;
    // A result that does not convert to an integer counts as no choice.
    if (auto v = json::toInt(*r))
        co_return *v;
    co_return std::nullopt;
}
