#pragma once
// The article list's grid: one painted card per article (no widget per row), cells at most 800 px wide and
// 110 px high, as many columns as the width asks for. The tick box, the tick cell around it and the running
// badge are hot spots the view hit-tests, so a thousand loaded articles cost what one screen of cards costs.
#include "core/Json.h"
#include "core/Selection.h"
#include "ui/RecordTableModel.h"

#include <QCache>
#include <QListView>
#include <QPixmap>
#include <QSet>
#include <QTimer>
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

class ArticleCardDelegate : public CardDelegate {
    Q_OBJECT
public:
    explicit ArticleCardDelegate(const Selection* selection, QObject* parent = nullptr);
    void setCellWidth(int width) { cellWidth_ = width; }
    void setSpinnerPhase(int phase) { spinnerPhase_ = phase; }
    int spinnerPhase() const { return spinnerPhase_; }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

signals:
    void thumbnailArrived();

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
    int cellWidth_ = articlecard::cellMaxWidth;
    int spinnerPhase_ = 0;
    mutable QSet<QString> asked_;
    mutable QCache<QString, QPixmap> scaled_; // thumbnails already cut to the box
};

class ArticleCardView : public QListView {
    Q_OBJECT
public:
    explicit ArticleCardView(QWidget* parent = nullptr);
    void setCardDelegate(ArticleCardDelegate* delegate);
    RecordTableModel* records() const { return qobject_cast<RecordTableModel*>(model()); }
    QRect cardRect(int row) const;
    // The centre of a control of a row's card, in viewport coordinates; a null point when the card has none.
    QPoint spotCentre(int row, articlecard::Spot spot) const;
    int columns() const { return columns_; }

signals:
    void spotClicked(int row, articlecard::Spot spot);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    void relayoutCells();
    void spin();

    ArticleCardDelegate* delegate_ = nullptr;
    QTimer spinner_;
    int columns_ = 1;
    int laidOutWidth_ = 0; // the viewport width the cells were last placed for
    QPersistentModelIndex pressed_;
};
