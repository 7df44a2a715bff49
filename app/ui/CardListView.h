#pragma once
// A grid of painted cards over a RecordTableModel: one cell per record, as many columns as the width asks for,
// no widget per row. The view owns what every such list does alike (the column layout, hit-testing the controls
// a card paints, the hand cursor over them, tooltips, the tick of running cards' spinners); a subclass only says
// where a card's controls are (hitAt) and which part of a running card turns (liveRect), its delegate paints.
#include "core/Json.h"
#include "ui/RecordTableModel.h"

#include <QFont>
#include <QListView>
#include <QSet>
#include <QTimer>
#include <vector>

// What painted cards draw alike.
namespace cardpaint {
QFont pixelFont(int px, QFont::Weight weight = QFont::Normal);
const QFont& titleFont(); // a card's first line, bold
const QFont& smallFont(); // its secondary lines
// An antialiased rounded box filling `box`, in a 1-px border unless `border` is invalid; with `roundLeft` false
// only its right corners are rounded.
void drawRoundedBox(QPainter* p, const QRect& box, const QColor& border, const QColor& fill, qreal radius,
                    bool roundLeft = true);
// The card's white box in its thin border.
void drawFrame(QPainter* p, const QRect& card);
// The tick box, filled and ticked when `ticked`.
void drawTickBox(QPainter* p, const QRect& box, bool ticked);
// A picture that is not there (yet).
void drawMissingPicture(QPainter* p, const QRect& box);
} // namespace cardpaint

// The first of a card's controls (topmost first) whose rect holds pos; a default one (no control) when none does.
template<class HotSpot>
HotSpot firstSpotAt(const std::vector<HotSpot>& spots, const QPoint& pos)
{
    for (const HotSpot& h : spots)
        if (h.rect.contains(pos))
            return h;
    return {};
}

// The delegate of a CardListView: every cell is the view's cell size, and a running card's spinner turns with
// the view's tick.
class CardListDelegate : public CardDelegate {
    Q_OBJECT
public:
    CardListDelegate(QSize maxCell, QObject* parent = nullptr);
    void setCellWidth(int width) { cellWidth_ = width; }
    int cellWidth() const { return cellWidth_; }
    int spinnerPhase() const { return spinnerPhase_; }
    void advanceSpinner() { ++spinnerPhase_; }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

signals:
    // A picture a card asked for has arrived: the cards are painted again.
    void imageArrived();

protected:
    // Asks the shared image cache for `address` once; imageArrived follows when it comes.
    void fetchOnce(const QString& address) const;

private:
    int cellWidth_;
    int spinnerPhase_ = 0;
    mutable QSet<QString> asked_;
};

// The control of a card under a point.
struct CardHit {
    int spot = 0;          // the subclass's control; 0 for none
    QRect rect;            // where it is, in viewport coordinates
    QString tooltip;       // plain text; none for no tooltip
    bool tappable = true;  // false: a tooltip only, no tap and no hand cursor
};

class CardListView : public QListView {
    Q_OBJECT
public:
    struct Cells {
        int maxWidth = 0;  // a column is at most this wide
        int height = 0;
        // One column is a plain list as wide as the viewport; otherwise the cells always wrap, leaving the
        // scroll bar's room whether it shows or not.
        bool listWhenOneColumn = false;
        bool wrapTooltips = false; // long tooltip lines wrap; otherwise only their own line breaks count
    };
    CardListView(Cells cells, QWidget* parent = nullptr);

    void setCardDelegate(CardListDelegate* delegate);
    RecordTableModel* records() const { return qobject_cast<RecordTableModel*>(model()); }
    // The cell of a row in viewport coordinates (tests click inside it).
    QRect cardRect(int row) const;
    int columns() const { return columns_; }
    // The control of a row's card under pos; spot 0 when there is none.
    CardHit hitAt(int row, const QPoint& pos) const;
    // The scroll bar is within a cell's height of its end: time for the next page.
    bool endInReach() const;

signals:
    void spotTapped(int row, int spot);
    // The scroll position or range moved (a scroll, a page arrived, a resize).
    void scrollMoved();
    // The user moved the scroll bar (wheel, drag, keys): a failed next page may be tried again.
    void scrolledByUser();

protected:
    // The control of the card drawn in cell under pos: spot 0 when none.
    virtual CardHit controlAt(const QRect& cell, const Json& record, const QPoint& pos) const = 0;
    // What turns on a running card: the part to paint again at each tick; null for a card at rest.
    virtual QRect liveRect(const QRect& cell, const Json& record) const = 0;

    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    void relayoutCells();
    void spin();

    Cells cells_;
    CardListDelegate* delegate_ = nullptr;
    QTimer spinner_;
    int columns_ = 1;
    int laidOutWidth_ = 0; // the width the cells were last placed for
    QPersistentModelIndex pressed_;
};
