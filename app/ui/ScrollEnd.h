#pragma once
// The paged lists' one rule for "the end shows, ask for the next page". The end is looked at again whenever it
// may have moved: a scroll, a change of the content's height (a page arrived, a shorter list after a tab switch
// or a search), a resize or show of the view, the end marker moving or showing, and when the page asks. A look
// taken right after the content changed can see the old layout; the look that follows the new layout is the one
// that counts, so a list that ends up shorter than its view still asks.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

class QAbstractScrollArea;
class QWidget;

class ScrollEndWatch : public QObject {
    Q_OBJECT
public:
    // onEnd runs (at most once per look) when the end shows; the page keeps its own rules (busy, all loaded,
    // a failed page waiting for a scroll).
    ScrollEndWatch(QAbstractScrollArea* area, std::function<void()> onEnd, QObject* parent = nullptr);
    // The end shows when the scroll bar is within this many pixels of its maximum (no marker set).
    void setMargin(int px) { margin_ = px; }
    // The end shows when this widget (a "loading more" cell inside the content) is visible in the view.
    void setEndMarker(QWidget* marker);
    // Looks again once pending layouts have landed.
    void check();
    // Whether the end shows now, by the current layout.
    bool endInView() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void look();

    QPointer<QAbstractScrollArea> area_;
    QPointer<QWidget> marker_;
    std::function<void()> onEnd_;
    int margin_ = 0;
    QTimer soon_;
};
