#pragma once
// The article list's grid: one painted card per article (no widget per row), cells at most 800 px wide and
// 110 px high, as many columns as the width asks for. The tick box, the tick cell around it and the running
// badge are hot spots the view hit-tests, so a thousand loaded articles cost what one screen of cards costs.
#include "core/Json.h"
#include "core/Selection.h"
#include "ui/CardListView.h"

#include <QCache>
#include <QPixmap>
#include <vector>

namespace articlecard {

enum class Spot {
    None,
    TickBox,  // the tick box itself
    TickCell, // the margin around it
    Badge,    // the running badge: copies the message
    Card,     // anywhere else: opens the editor
};

struct HotSpot {
    Spot spot = Spot::None;
    QRect rect;
};

inline constexpr int cellMaxWidth = 800;
inline constexpr int cellHeight = 110;

// A queued or running article carries the badge.
bool isRunning(const Json& article);
// The article's keywords as texts; none when the field is missing or not a list.
QStringList keywordsOf(const Json& article);
// The controls of a card drawn in the cell rect, topmost first; the card itself last.
std::vector<HotSpot> hotSpots(const QRect& cell, const Json& article);
HotSpot spotAt(const QRect& cell, const Json& article, const QPoint& pos);

} // namespace articlecard

class ArticleCardDelegate : public CardListDelegate {
    Q_OBJECT
public:
    explicit ArticleCardDelegate(const Selection* selection, QObject* parent = nullptr);

protected:
    void paintCard(QPainter* painter, const QRect& rect, const Json& record,
                   const QStyleOptionViewItem& option) const override;
    quint64 cardStamp(const Json& record, const QStyleOptionViewItem& option) const override;
    bool cacheable(const Json& record) const override;
    QColor cardBackdrop() const override;

private:
    void paintThumbnail(QPainter* p, const QRect& box, const QString& address) const;
    void paintBadge(QPainter* p, const QRect& badge, const QString& msg) const;

    const Selection* selection_;
    mutable QCache<QString, QPixmap> scaled_; // thumbnails already cut to the box
};

class ArticleCardView : public CardListView {
    Q_OBJECT
public:
    explicit ArticleCardView(QWidget* parent = nullptr);
    // The centre of a control of a row's card, in viewport coordinates; a null point when the card has none.
    QPoint spotCentre(int row, articlecard::Spot spot) const;
    // The area of that control, in viewport coordinates; null when the card has none.
    QRect spotRect(int row, articlecard::Spot spot) const;

signals:
    void spotClicked(int row, articlecard::Spot spot);

protected:
    CardHit controlAt(const QRect& cell, const Json& record, const QPoint& pos) const override;
    QRect liveRect(const QRect& cell, const Json& record) const override;
};
