#pragma once
// A page's tabs in one framed row of equal tabs, the current one white on the strip's colour. A tap on a tab
// reports its index; the page decides what it opens and marks it current when it renders.
#include <QColor>
#include <QStringList>
#include <QWidget>
#include <functional>

class TabStrip : public QWidget {
    Q_OBJECT
public:
    TabStrip(QStringList labels, int tabWidth, QColor colour, QWidget* parent = nullptr);
    // Set by the page: what a tap on tab i does.
    std::function<void(int index)> onTap;

    void setCurrent(int index);
    int current() const { return current_; }
    int count() const { return int(labels_.size()); }
    QRect tabRect(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QStringList labels_;
    int tabWidth_;
    QColor colour_;
    int current_ = -1;
};
