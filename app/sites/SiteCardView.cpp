/*
 * Lays out, paints and hit-tests the card of one site. hotSpots turns a tile and a site record
 * into rectangles, and both the painting and the pointer lookup draw on it, so what is shown and
 * what can be tapped stay together. A running task's "msg" covers the whole card, a "tip" covers
 * all but its left edge, and a card with neither shows picture, texts and, for a positive status,
 * the action bar. The delegate's paintCard draws the still part of a card, while paintLive draws
 * the spinner separately inside the square that liveRect reports.
 */
#include "sites/SiteCardView.h"

#include "core/AppGlobals.h"
#include "core/Preferences.h"
#include "sites/SiteDomains.h"
#include "ui/IconCatalog.h"
#include "ui/ImageCache.h"
#include "ui/Style.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QTextLayout>
#include <QUrl>

namespace {

// Card geometry inside its 90-px tile.
constexpr int kTileGapX = 5;
constexpr int kTileGapY = 4;
constexpr int kSiteCardViewTickSize = 18;
constexpr int kPictureLeft = 36;
constexpr int kPictureWidth = 80;
constexpr int kPictureHeight = 60;   // 80 / 1.33
constexpr int kSiteCardViewTextGap = 12;
constexpr int kSiteCardViewCornerButton = 22;
constexpr int kStopRight = 15;       // stop / clear icon: 10 from the top, 15 from the right
constexpr int kPanelRight = 45;      // panel icon: 45 from the right
constexpr int kCornerTop = 10;
constexpr int kTipLeft = 50;         // the message panel starts 50 in from the left edge
constexpr int kBarRight = 20;        // action bar: 20 from the right, 3 from the bottom
constexpr int kBarBottom = 3;
constexpr int kBarHeight = 22;
constexpr int kSpinner = 28;
constexpr int kSiteCardViewLogoSize = 20;        // the software logo, 2 in from the picture's lower right corner
constexpr int kLogoInset = 2;

const QColor kPanel{0, 0, 0, 0xB3};       // the translucent task and message panels
const QColor kSiteCardViewChipBg{0x3F, 0x51, 0xB5, 0x1A};

constexpr std::uint32_t kIconFiles = 0xE2C8;
constexpr std::uint32_t kIconEdit = 0xE3C9;
constexpr std::uint32_t kIconHome = 0xE88A;
constexpr std::uint32_t kIconAdmin = 0xE8B8;
constexpr std::uint32_t kIconSsl = 0xE88D;
constexpr std::uint32_t kSiteCardViewIconExport = 0xE149;
constexpr std::uint32_t kIconPanel = 0xE875;

using cardpaint::pixelFont;
using cardpaint::smallFont;

const QFont& msgFont()
{
    static const QFont f = pixelFont(13);
    return f;
}

QString domainsText(const Json& site, const QString& sep)
{
    // Entries that have no text form are skipped. Callers choose the separator: line breaks for
    // the tooltip, blanks for the card's own line.
    QStringList out;
    const Json list = listOf(site, "domain");
    for (const Json& d : list)
        if (auto t = json::toText(d))
            out << QString::fromStdString(*t);
    return out.join(sep);
}

QString groupName(const Json& site, const SiteCardContext& ctx)
{
    // A missing name table and an unknown group id both give an empty name, so the card still gets
    // a chip, just without text.
    if (!ctx.groupNames)
        return {};
    auto it = ctx.groupNames->find(intOf(site, "gid"));
    return it == ctx.groupNames->end() ? QString() : it->second;
}

// How many lines of `width` the text takes in font.
int lineCount(const QString& text, int width, const QFont& font)
{
    if (text.isEmpty() || width <= 0)
        return 0;
    QTextLayout layout(text, font);
    layout.beginLayout();
    int n = 0;
    // The line's width has to be set before the next createLine, because it decides where that
    // next line starts. An invalid line means the text is used up.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++n;
    }
    layout.endLayout();
    return n;
}

// The name of the site on a panel that covers the card's own: white, dimmed, one line.
void drawPanelHeadline(QPainter* p, const QRect& rect, const QString& text)
{
    if (rect.width() <= 0)
        return;
    const QFont& f = smallFont();
    p->setFont(f);
    QColor c = st::white;
    c.setAlphaF(0.7);
    p->setPen(c);
    p->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(f).elidedText(text, Qt::ElideRight, rect.width()));
}

// Text broken into at most maxLines lines inside rect, the last one cut with an ellipsis.
void siteCardViewDrawLines(QPainter* p, const QRect& rect, const QString& text, int maxLines, const QFont& font,
               Qt::Alignment v = Qt::AlignTop)
{
    if (text.isEmpty() || rect.width() <= 0)
        return;
    const QFontMetrics fm(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(rect.width());
        // The last permitted line takes all the text still left, with its line breaks turned into
        // blanks, and elidedText cuts it if it is too wide. Text that fits is kept whole, without
        // an ellipsis.
        if (int(lines.size()) == maxLines - 1) {
            const QString rest = text.mid(line.textStart()).replace(QLatin1Char('\n'), QLatin1Char(' '));
            lines << fm.elidedText(rest, Qt::ElideRight, rect.width());
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    const int lh = fm.lineSpacing();
    int y = rect.top();
    if (v & Qt::AlignVCenter)
        y = rect.top() + qMax(0, (rect.height() - lh * int(lines.size())) / 2);
    p->setFont(font);
    for (const QString& l : lines) {
        // A line may pass the rect's bottom() by 2 px at most. In a 26-px rect two 13-px lines end
        // at 26 and are both drawn; with 14-px lines the second would end at 28, past the limit of
        // 27, and is left out.
        if (y + lh > rect.bottom() + 2)
            break;
        p->drawText(QRect(rect.left(), y, rect.width(), lh), Qt::AlignLeft | Qt::AlignVCenter, l);
        y += lh;
    }
}

// Leaves the icon font and the colour set on the painter, so callers set their own font and pen
// again before drawing text.
void drawGlyph(QPainter* p, const QRect& r, std::uint32_t code, int size, const QColor& c)
{
    p->setFont(icons::font(size));
    p->setPen(c);
    p->drawText(r, Qt::AlignCenter, icons::glyph(code));
}

QRect siteCardViewCardOf(const QRect& tile)
{
    return tile.adjusted(kTileGapX, kTileGapY, -kTileGapX, -kTileGapY);
}

// Where a running task's spinner turns.
QRect spinnerSquare(const QRect& tile)
{
    // Shared by paintLive and liveRect, so the area reported is the area drawn. The square ends 48
    // px from the card's left edge, clear of the task text that starts at 60.
    const QRect c = siteCardViewCardOf(tile);
    return QRect(c.left() + 20, c.center().y() - kSpinner / 2, kSpinner, kSpinner);
}

struct BarItem {
    sitecard::Spot spot;
    std::uint32_t icon;
    QString label;
    QString tooltip;
};

std::vector<BarItem> barItems(const Json& site)
{
    // Listed from left to right. hotSpots and paintCard both call this for the same record and
    // match the entries by spot, so an entry left out here, such as the admin one without an
    // address, is missing from both.
    std::vector<BarItem> items;
    items.push_back({sitecard::Spot::Home, kIconHome, QStringLiteral("首页"), QStringLiteral("打开首页")});
    if (!computeSiteUrls(site).admin.isEmpty())
        items.push_back({sitecard::Spot::Admin, kIconAdmin, QStringLiteral("后台"), QStringLiteral("管理后台")});
    items.push_back({sitecard::Spot::Ssl, kIconSsl, QStringLiteral("SSL"),
                     boolOf(site, "ssl") ? QStringLiteral("关闭HTTPS") : QStringLiteral("开启HTTPS")});
    items.push_back({sitecard::Spot::Export, kSiteCardViewIconExport, QStringLiteral("站包"), QStringLiteral("生成站包")});
    items.push_back({sitecard::Spot::PanelBar, kIconPanel, QStringLiteral("面板"), QStringLiteral("访问宝塔面板")});
    items.push_back({sitecard::Spot::Edit, kIconEdit, QStringLiteral("编辑"), QStringLiteral("修改网站基本信息")});
    return items;
}

} // namespace

namespace sitecard {

QString pictureAddress(const Json& site)
{
    return imageAddress(qtextOf(site, "image"));
}

QString logoAddress(const Json& site)
{
    const QString base = qtextOf(site, "app_base").trimmed().toLower();
    if (base.isEmpty())
        return {};
    QString root;
    // A stored address wins; without preferences, or when the stored text is missing or blank, the
    // backend's own folder is used.
    if (AppGlobals::appPreferences)
        root = AppGlobals::appPreferences->getText(QString::fromLatin1(logoBaseKey)).value_or(QString()).trimmed();
    if (root.isEmpty())
        root = AppGlobals::backendBaseUrl + QStringLiteral("/logos/");
    if (!root.endsWith(u'/'))
        root += u'/';
    // Encoding keeps blanks and slashes in the name from changing the path: " My App " has become
    // "my app" by now and gives "my%20app-60.png".
    return root + QString::fromUtf8(QUrl::toPercentEncoding(base)) + QStringLiteral("-60.png");
}

QString headline(const Json& site)
{
    const QString first = computeSiteUrls(site).domain;
    const QString title = qtextOf(site, "title");
    return first == title ? first : first + QStringLiteral(" - ") + title;
}

std::vector<HotSpot> hotSpots(const QRect& tile, const Json& site)
{
    // The order matters, because the first rectangle containing the pointer wins in controlAt: the
    // small corner icons go in ahead of the areas that lie under them.
    std::vector<HotSpot> out;
    const QRect c = siteCardViewCardOf(tile);
    const bool task = !textOf(site, "msg").empty();
    const bool tip = !textOf(site, "tip").empty();
    // QRect's right() is the last pixel inside, hence the + 1: the button's own right() lands
    // exactly 15 px left of the card's. The panel icon below ends at 45, which leaves 8 px between
    // the two.
    const QRect corner(c.right() - kStopRight - kSiteCardViewCornerButton + 1, c.top() + kCornerTop, kSiteCardViewCornerButton, kSiteCardViewCornerButton);
    const QRect panel(c.right() - kPanelRight - kSiteCardViewCornerButton + 1, c.top() + kCornerTop, kSiteCardViewCornerButton, kSiteCardViewCornerButton);
    // A record with both texts offers to clear the tip first; paintCard tests them in the same
    // order for its corner icons.
    if (tip)
        out.push_back({Spot::Clear, corner, {}, QStringLiteral("清除消息")});
    else if (task)
        out.push_back({Spot::Stop, corner, {}, QStringLiteral("停止任务")});
    if (task || tip)
        out.push_back({Spot::Panel, panel, {}, QStringLiteral("打开宝塔面板")});
    // A panel covers the card's own texts: a pointer resting on it names the site.
    if (task) {
        out.push_back({Spot::Domains, c, {}, headline(site)});
        return out; // the task panel covers the whole card
    }
    const QRect tick(c.left() + 10, c.center().y() - kSiteCardViewTickSize / 2, kSiteCardViewTickSize, kSiteCardViewTickSize);
    if (tip) {
        out.push_back({Spot::Tick, tick, {}, {}}); // the message panel leaves the left 50 px free
        // Below the corner icons: a tap anywhere else on the panel opens the message whole.
        out.push_back({Spot::Message, QRect(c.left() + kTipLeft, c.top(), c.width() - kTipLeft, c.height()), {},
                       headline(site)});
        return out;
    }
    int barLeft = c.right();
    if (intOf(site, "status") > 0) {
        const QFontMetrics fm(smallFont());
        int x = c.right() - kBarRight;
        const int y = c.bottom() - kBarBottom - kBarHeight + 1;
        std::vector<BarItem> items = barItems(site);
        // Placed from the right edge inwards, so the list is walked backwards. Each button is 14
        // for the icon, 2, the label and 8 more: a 24-px label gives 48. In the end x is the left
        // edge of the leftmost button.
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            const int w = 14 + 2 + fm.horizontalAdvance(it->label) + 8;
            x -= w;
            out.push_back({it->spot, QRect(x, y, w, kBarHeight), it->label, it->tooltip});
        }
        barLeft = x;
    }
    // 36 + 80 + 12 puts the texts 128 px from the card's left edge; paintBaseRow reaches the same
    // column from the picture's right side.
    const int textX = c.left() + kPictureLeft + kPictureWidth + kSiteCardViewTextGap;
    const int textW = c.right() - 10 - textX;
    const QFontMetrics bold(cardpaint::titleFont());
    const int headW = qMin(bold.horizontalAdvance(headline(site)), qMax(0, textW - 24));
    out.push_back({Spot::Files, QRect(textX + headW + 4, c.top() + 9, 18, 18), {}, QStringLiteral("查看文件")});
    // The chip's width follows the group's name, which only the view knows: it widens this rect.
    out.push_back({Spot::Group, QRect(textX, c.top() + 32, 0, 18), {}, QStringLiteral("修改分组")});
    // The bar shares its height range with this line, so the line stops 8 px before the leftmost
    // button; a narrow card can bring it down to zero width.
    const int domW = qMax(0, qMin(textW, barLeft - 8 - textX));
    out.push_back({Spot::Domains, QRect(textX, c.top() + 53, domW, 26), {}, domainsText(site, QStringLiteral("\n"))});
    out.push_back({Spot::Tick, tick, {}, {}});
    return out;
}

HotSpot spotAt(const QRect& tile, const Json& site, const QPoint& pos)
{
    return firstSpotAt(hotSpots(tile, site), pos);
}

} // namespace sitecard

// The group chip's width depends on the group's name, which only the delegate's context knows: hotSpots gives
// it zero width and the view widens it through chipWidth.
static int chipWidth(const QString& name)
{
    // 6 before the name, then 6 + 14 + 6 for the edit icon and its margins: a 40-px name gives 66,
    // an empty one 26.
    return QFontMetrics(smallFont()).horizontalAdvance(name) + 6 + 14 + 6;
}

SiteCardDelegate::SiteCardDelegate(SiteCardContext context, QObject* parent)
    : CardListDelegate(QSize(sitecard::tileMaxWidth, sitecard::tileHeight), parent)
    , context_(std::move(context))
{
}

std::optional<QPixmap> SiteCardDelegate::picture(const QString& address) const
{
    if (address.isEmpty())
        return std::nullopt;
    if (auto pm = ImageCache::instance().cached(address))
        return pm;
    fetchOnce(address);
    return std::nullopt;
}

quint64 SiteCardDelegate::cardStamp(const Json& site, const QStyleOptionViewItem&) const
{
    // The tick, the group's name and which pictures have arrived: everything else comes from the record.
    const bool ticked = context_.selection && context_.selection->isSelected(site);
    const QString image = sitecard::pictureAddress(site);
    const bool hasImage = !image.isEmpty() && ImageCache::instance().cached(image).has_value();
    const QString logo = sitecard::logoAddress(site);
    const bool hasLogo = !logo.isEmpty() && ImageCache::instance().cached(logo).has_value();
    // Bits 0 to 2 hold the three flags and the name's hash starts at bit 3, so they cannot
    // overlap: ticked, with picture, without logo gives 1 + 2 = 3 in the low bits. Any further
    // outside state that paintCard comes to draw needs a place here too.
    return quint64(ticked) | quint64(hasImage) << 1 | quint64(hasLogo) << 2 | quint64(qHash(groupName(site, context_))) << 3;
}

// A running task's spinner, drawn over the card's kept picture at its current turn.
namespace {

constexpr int kSpinnerTurns = 12; // a turn is 30 degrees

// One turn of the spinner, drawn once per pixel ratio and then copied: an antialiased arc for every running card
// in every frame was half of what a refresh painted.
QPixmap spinnerFrame(int phase, qreal dpr)
{
    // The second modulo brings negative phases into 0 to 11 too: -1 becomes 11, and 14 becomes 2.
    const int turn = (phase % kSpinnerTurns + kSpinnerTurns) % kSpinnerTurns;
    // QPixmapCache is shared by the whole application, hence the prefix; the pixel ratio is in the
    // key because each ratio needs its own pixel size.
    const QString key = QStringLiteral("tv-site-spinner-%1-%2").arg(turn).arg(dpr);
    QPixmap frame;
    if (QPixmapCache::find(key, &frame))
        return frame;
    // The pixmap is sized in device pixels and then told its ratio, so the drawing below keeps to
    // 28 logical px: at a ratio of 2 it is 56 px wide.
    frame = QPixmap(QSize(kSpinner, kSpinner) * dpr);
    frame.setDevicePixelRatio(dpr);
    frame.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is cached and returned.
        QPainter p(&frame);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(st::white, 3, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arcs in sixteenths of a degree, counter-clockwise; the minus makes rising
        // turns go clockwise. Turn 3 starts at -90 degrees, and the 270-degree span leaves a
        // quarter open. The 2-px inset holds the 3-px pen inside the pixmap.
        p.drawArc(QRectF(0, 0, kSpinner, kSpinner).adjusted(2, 2, -2, -2), -turn * 30 * 16, 270 * 16);
    }
    QPixmapCache::insert(key, frame);
    return frame;
}

} // namespace

void SiteCardDelegate::paintLive(QPainter* p, const QRect& tile, const Json& site) const
{
    if (textOf(site, "msg").empty())
        return;
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    p->drawPixmap(spinnerSquare(tile).topLeft(), spinnerFrame(spinnerPhase(), dpr));
}

void SiteCardDelegate::paintPicture(QPainter* p, const QRect& box, const Json& site) const
{
    std::optional<QPixmap> pm = picture(sitecard::pictureAddress(site));
    if (pm && !pm->isNull()) {
        p->drawPixmap(box, *pm);
    } else {
        cardpaint::drawMissingPicture(p, box);
    }
    // The software's logo in the lower right corner, once it has arrived.
    std::optional<QPixmap> logo = picture(sitecard::logoAddress(site));
    if (logo && !logo->isNull()) {
        const QRect r(box.right() - kLogoInset - kSiteCardViewLogoSize + 1, box.bottom() - kLogoInset - kSiteCardViewLogoSize + 1, kSiteCardViewLogoSize, kSiteCardViewLogoSize);
        p->save();
        p->setRenderHint(QPainter::SmoothPixmapTransform);
        p->drawPixmap(r, *logo);
        p->restore();
    }
}

void SiteCardDelegate::paintBaseRow(QPainter* p, const QRect& c, const Json& site, const QRect& domains) const
{
    const QRect pic(c.left() + kPictureLeft, c.center().y() - kPictureHeight / 2, kPictureWidth, kPictureHeight);
    paintPicture(p, pic, site);

    const int textX = pic.right() + 1 + kSiteCardViewTextGap;
    const int textW = c.right() - 10 - textX;
    const QFontMetrics bold(cardpaint::titleFont());
    p->setFont(cardpaint::titleFont());
    p->setPen(st::black87);
    // The file icon after it is placed by the width of the shortened text, so it follows the
    // visible end of the headline.
    const QString head = bold.elidedText(sitecard::headline(site), Qt::ElideRight, qMax(0, textW - 24));
    p->drawText(QRect(textX, c.top() + 8, textW, 20), Qt::AlignLeft | Qt::AlignVCenter, head);
    drawGlyph(p, QRect(textX + bold.horizontalAdvance(head) + 4, c.top() + 9, 18, 18), kIconFiles, 16, st::greyDark);

    const QString group = groupName(site, context_);
    const QRect chip(textX, c.top() + 32, chipWidth(group), 18);
    p->setPen(Qt::NoPen);
    p->setBrush(kSiteCardViewChipBg);
    p->drawRoundedRect(chip, 3, 3);
    p->setPen(st::indigo);
    p->setFont(smallFont());
    p->drawText(chip.adjusted(6, 0, -20, 0), Qt::AlignLeft | Qt::AlignVCenter, group);
    drawGlyph(p, QRect(chip.right() - 17, chip.top() + 2, 14, 14), kIconEdit, 12, st::indigo);
    p->setPen(st::black45);
    p->setFont(smallFont());
    // The server name gets what the chip leaves of the column: with a 361-px column and a 66-px
    // chip, 361 - 65 - 10 = 286 px. A long group name can push this to zero.
    p->drawText(QRect(chip.right() + 10, chip.top(), qMax(0, textX + textW - chip.right() - 10), 18),
                Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(smallFont()).elidedText(QStringLiteral("服务器: ") + qtextOf(site, "host_name"),
                                                     Qt::ElideRight, qMax(0, textX + textW - chip.right() - 10)));
    p->setPen(st::black45);
    siteCardViewDrawLines(p, domains.isNull() ? QRect(textX, c.top() + 53, textW, 26) : domains,
              QStringLiteral("域名: ") + domainsText(site, QStringLiteral(" ")), 2, smallFont());
}

void SiteCardDelegate::paintCard(QPainter* p, const QRect& tile, const Json& site, const QStyleOptionViewItem&) const
{
    using sitecard::Spot;
    p->setRenderHint(QPainter::Antialiasing);
    const QRect c = siteCardViewCardOf(tile);
    // The framed box.
    cardpaint::drawFrame(p, c);

    const bool task = !textOf(site, "msg").empty();
    const bool tip = !textOf(site, "tip").empty();
    const std::vector<sitecard::HotSpot> spots = sitecard::hotSpots(tile, site);
    // Gives an empty rect for a spot this card does not have, so the icons and buttons below are
    // drawn under the same conditions as hotSpots adds their spots.
    auto rectOf = [&spots](Spot s) {
        for (const auto& h : spots)
            if (h.spot == s)
                return h.rect;
        return QRect();
    };

    // 1. Base row. A panel over the card hides what it covers, so only its own texts are read there: the
    // message panel leaves the tick box beside it, the task panel leaves nothing.
    const QRect tick(c.left() + 10, c.center().y() - kSiteCardViewTickSize / 2, kSiteCardViewTickSize, kSiteCardViewTickSize);
    if (!task)
        cardpaint::drawTickBox(p, tick, context_.selection && context_.selection->isSelected(site));
    if (!task && !tip)
        paintBaseRow(p, c, site, rectOf(Spot::Domains));

    // 2. Message panel.
    if (tip && !task) {
        const QRectF r = QRectF(c.left() + kTipLeft, c.top(), c.width() - kTipLeft, c.height());
        cardpaint::drawRoundedBox(p, r.toRect(), QColor(), kPanel, st::radius, false); // rounded on the right only
        p->setPen(st::white);
        const QFont bold = pixelFont(st::textSmall, QFont::Bold);
        p->setFont(bold);
        const QString heading = QStringLiteral("消息提示");
        const int headingW = QFontMetrics(bold).horizontalAdvance(heading);
        p->drawText(QRect(int(r.left()) + 12, c.top() + 5, headingW + 1, 16), Qt::AlignLeft | Qt::AlignVCenter, heading);
        // The panel covers the card's name: it follows the heading, up to the corner icons.
        const int nameLeft = int(r.left()) + 12 + headingW + 8;
        // Ends 8 px before the panel icon; on a narrow card the width can be negative, and then no
        // name is drawn.
        drawPanelHeadline(p, QRect(nameLeft, c.top() + 5, c.right() - kPanelRight - kSiteCardViewCornerButton - 8 - nameLeft, 16),
                          sitecard::headline(site));
        siteCardViewDrawLines(p, QRect(int(r.left()) + 12, c.top() + 23, int(r.width()) - 12 - kPanelRight - kSiteCardViewCornerButton, 54),
                  qtextOf(site, "tip"), 3, smallFont());
    }

    // 3. Action bar.
    if (!task && !tip && intOf(site, "status") > 0) {
        for (const BarItem& b : barItems(site)) {
            const QRect r = rectOf(b.spot);
            QColor col = st::greyDark;
            // With HTTPS on the button is indigo; when off, an `ssl_auto` of 0 gives grey and any
            // other value red.
            if (b.spot == Spot::Ssl)
                col = boolOf(site, "ssl") ? st::indigo : (intOf(site, "ssl_auto") == 0 ? st::grey : st::red);
            drawGlyph(p, QRect(r.left() + 2, r.top() + 4, 14, 14), b.icon, 14, col);
            p->setPen(col);
            p->setFont(smallFont());
            p->drawText(r.adjusted(18, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, b.label);
        }
    }

    // 4. Task panel.
    if (task) {
        cardpaint::drawRoundedBox(p, c, QColor(), kPanel, st::radius);
        // The spinner itself turns in paintLive, over the kept picture.
        const QRect text(c.left() + 60, c.top() + 4, c.width() - 60 - kPanelRight - kSiteCardViewCornerButton - 8, c.height() - 8);
        const QString msg = qtextOf(site, "msg");
        // The panel covers the card's name: it stands above a message of up to three lines (a longer one keeps
        // its four lines and the name goes).
        QRect msgRect = text;
        // Counted with the width and font used for drawing, so both break alike. Two lines: the
        // name takes the top 16 px and the message is centred below. Five lines: no name, and the
        // message is cut in its fourth line.
        if (lineCount(msg, text.width(), msgFont()) <= 3) {
            drawPanelHeadline(p, QRect(text.left(), text.top(), text.width(), 16), sitecard::headline(site));
            msgRect.setTop(text.top() + 16);
        }
        p->setPen(st::white);
        siteCardViewDrawLines(p, msgRect, msg, 4, msgFont(), Qt::AlignVCenter);
    }

    // 5-7. Corner icons.
    auto round = [&](const QRect& r, const QColor& bg, std::uint32_t code) {
        p->setPen(Qt::NoPen);
        p->setBrush(bg);
        p->drawEllipse(r);
        drawGlyph(p, r, code, 16, st::white);
    };
    if (tip)
        round(rectOf(Spot::Clear), st::grey, icon::close);
    else if (task)
        round(rectOf(Spot::Stop), st::grey, icon::close);
    if (task || tip)
        round(rectOf(Spot::Panel), st::indigo, kIconPanel);
}

SiteCardView::SiteCardView(QWidget* parent)
    : CardListView({.maxWidth = sitecard::tileMaxWidth, .height = sitecard::tileHeight, .listWhenOneColumn = true},
                   parent)
{
    setObjectName(QStringLiteral("siteCards"));
    // The base view speaks of spots as plain numbers: controlAt turns a Spot into an int, and this
    // turns it back for spotClicked.
    connect(this, &CardListView::spotTapped, this, [this](int row, int spot) {
        emit spotClicked(row, sitecard::Spot(spot));
    });
}

void SiteCardView::setCardDelegate(SiteCardDelegate* delegate)
{
    // controlAt needs the group names in this delegate's context, so the typed pointer is kept
    // beside the base's. With it null, the chip would be measured for an empty name.
    sites_ = delegate;
    CardListView::setCardDelegate(delegate);
}

QPoint SiteCardView::spotCentre(int row, sitecard::Spot spot) const
{
    RecordTableModel* m = records();
    if (!m || row < 0 || row >= m->rowCount())
        return {};
    for (const sitecard::HotSpot& h : sitecard::hotSpots(cardRect(row), m->record(row))) {
        if (h.spot != spot)
            continue;
        // This rect has zero width here, so the point is taken 8 px in, which lies inside even the
        // 26-px chip of an empty name.
        if (spot == sitecard::Spot::Group)
            return QPoint(h.rect.left() + 8, h.rect.center().y());
        return h.rect.center();
    }
    return {};
}

CardHit SiteCardView::controlAt(const QRect& tile, const Json& site, const QPoint& pos) const
{
    for (sitecard::HotSpot& h : sitecard::hotSpots(tile, site)) {
        // Has to be widened before the test below, since a rect of zero width contains no point.
        if (h.spot == sitecard::Spot::Group)
            h.rect.setWidth(chipWidth(sites_ ? groupName(site, sites_->context()) : QString()));
        if (h.rect.contains(pos))
            // The domain line only explains itself.
            return {int(h.spot), h.rect, h.tooltip, h.spot != sitecard::Spot::Domains};
    }
    return {};
}

// A running task's spinner square.
QRect SiteCardView::liveRect(const QRect& tile, const Json& site) const
{
    return textOf(site, "msg").empty() ? QRect() : spinnerSquare(tile);
}
