#pragma once
// The site list's grid: one painted card per site (no widget per row), tiles at most 1000 px wide and 90 px
// high, as many columns as the width asks for. The controls on a card are hot spots the delegate lays out and
// the view hit-tests, so a thousand loaded sites cost what one screen of cards costs.
#include "core/Json.h"
#include "core/Selection.h"
#include "ui/CardListView.h"

#include <map>
#include <optional>
#include <vector>

namespace sitecard {

// The controls of a card, topmost first when they overlap.
enum class Spot {
    None,
    Tick,     // the tick box
    Files,    // the icon beside the name: the site's files
    Group,    // the group chip
    Domains,  // the domain line (tooltip only)
    Clear,    // clears the message
    Message,  // the message panel: opens the message whole
    Stop,     // stops the running task
    Panel,    // the panel icon of a card with a task or message
    Home,     // action bar: 首页
    Admin,    // 后台
    Ssl,      // SSL
    Export,   // 站包
    PanelBar, // 面板
    Edit,     // 编辑
};

struct HotSpot {
    Spot spot = Spot::None;
    QRect rect;
    QString label;   // the action bar's text
    QString tooltip;
};

inline constexpr int tileMaxWidth = 1000;
inline constexpr int tileHeight = 90;

// Where the card's picture is loaded from: a relative "image" path lives on the backend.
QString pictureAddress(const Json& site);
// The small logo of the site's software: the logo base (the preference "logo_base", by default the local
// backend's "/logos/") + the lower-cased "app_base" + "-60.png"; empty when the site names no software.
QString logoAddress(const Json& site);
// The preference that holds the logo base address.
inline constexpr const char* logoBaseKey = "logo_base";
// "domain" when it equals "title", else "domain - title".
QString headline(const Json& site);
// The controls of a card drawn in rect, topmost first.
std::vector<HotSpot> hotSpots(const QRect& rect, const Json& site);
// The control under pos, or Spot::None.
HotSpot spotAt(const QRect& rect, const Json& site, const QPoint& pos);

} // namespace sitecard

// What the delegate reads besides the record.
struct SiteCardContext {
    const Selection* selection = nullptr;
    const std::map<std::int64_t, QString>* groupNames = nullptr;
};

class SiteCardDelegate : public CardListDelegate {
    Q_OBJECT
public:
    SiteCardDelegate(SiteCardContext context, QObject* parent = nullptr);
    const SiteCardContext& context() const { return context_; }

protected:
    void paintCard(QPainter* painter, const QRect& rect, const Json& record,
                   const QStyleOptionViewItem& option) const override;
    quint64 cardStamp(const Json& record, const QStyleOptionViewItem& option) const override;
    void paintLive(QPainter* painter, const QRect& rect, const Json& record) const override;

private:
    void paintPicture(QPainter* p, const QRect& box, const Json& site) const;
    // Picture, headline, group chip, server and domains: what a card without a panel shows.
    void paintBaseRow(QPainter* p, const QRect& card, const Json& site, const QRect& domains) const;
    std::optional<QPixmap> picture(const QString& address) const;

    SiteCardContext context_;
};

class SiteCardView : public CardListView {
    Q_OBJECT
public:
    explicit SiteCardView(QWidget* parent = nullptr);
    void setCardDelegate(SiteCardDelegate* delegate);
    // The centre of a control of a row's card, in viewport coordinates; null point when the card has none.
    QPoint spotCentre(int row, sitecard::Spot spot) const;

signals:
    void spotClicked(int row, sitecard::Spot spot);

protected:
    CardHit controlAt(const QRect& cell, const Json& record, const QPoint& pos) const override;
    QRect liveRect(const QRect& cell, const Json& record) const override;

private:
    const SiteCardDelegate* sites_ = nullptr;
};
