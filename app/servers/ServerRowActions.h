#pragma once
// The icon actions at the end of a server row, painted in one widget: a list holds hundreds of rows, and four
// tool buttons each (with their icons and style) made every row heavier than its live card.
#include "ui/SheetFree.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>

class ServerRowActions : public SheetFree<QWidget> {
    Q_OBJECT
public:
    struct Action {
        std::uint32_t code;
        QString role;
        QString tooltip;
        QColor color;
        std::function<void()> run;
    };
    ServerRowActions(int iconSize, int gap, QList<Action> actions, QWidget* parent = nullptr);

    QStringList roles() const;
    // Where an action's icon sits; empty for a role the strip does not hold.
    QRect actionRect(const QString& role) const;
    QString tooltipOf(const QString& role) const;
    int actionAt(const QPoint& pos) const; // -1 between the icons
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QRect rectAt(int index) const;
    void setHovered(int index);
    int size_;
    int gap_;
    QList<Action> actions_;
    int hovered_ = -1;
    int pressed_ = -1;
};
