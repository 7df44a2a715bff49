#pragma once
// The pieces of a running product task's card: its close square and its cover.
#include <QColor>
#include <QWidget>

#include <functional>

class IconButton;

// The small close button of a running task: a white close icon on a grey rounded square, painted here rather
// than by a style sheet of its own.
class ProductCloseSquare : public QWidget {
    Q_OBJECT
public:
    ProductCloseSquare(const QColor& square, std::function<void()> action, QWidget* parent = nullptr);
    IconButton* button() const { return button_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor square_;
    IconButton* button_ = nullptr;
};

// The dark rounded layer laid over a card while its task runs.
class ProductTaskCover : public QWidget {
    Q_OBJECT
public:
    explicit ProductTaskCover(const QColor& colour, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour_;
};
