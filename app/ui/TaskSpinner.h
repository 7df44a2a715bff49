#pragma once
// The small turning arc shown beside a running task's message (product tasks, site imports, generated sites).
#include <QColor>
#include <QWidget>

class QTimer;

class TaskSpinner : public QWidget {
    Q_OBJECT
public:
    explicit TaskSpinner(int size, const QColor& color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor color_;
    int angle_ = 0;
    QTimer* timer_ = nullptr;
};
