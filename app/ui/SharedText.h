#pragma once
// The shared texts: bold, plain, wrap-anywhere and section headings, all drawn by one small text view that cuts
// with an ellipsis after a line limit and can be tapped.
#include "ui/SheetFree.h"

#include <QColor>
#include <QMargins>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class TextView : public SheetFree<QWidget> {
    Q_OBJECT
public:
    explicit TextView(const QString& text, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    void setColor(const QColor& color);
    QColor color() const { return color_; }
    // 0: wrap freely; n >= 1: at most n lines, the last one cut with an ellipsis.
    void setMaxLines(int lines);
    int maxLines() const { return maxLines_; }
    void setPixelSize(int px);
    void setWeight(QFont::Weight weight);
    void setPadding(const QMargins& padding);
    // A tap action turns the text into a tappable area with a light highlight under the pointer.
    void setTapAction(std::function<void()> action);
    bool isTappable() const { return bool(tap_); }
    // Whether the text had to be cut at the current width.
    bool isElided() const;
    // The lines as drawn at the current width (ellipsis included), for tests.
    QStringList drawnLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Laid {
        QStringList lines;
        bool elided = false;
        int height = 0;
    };
    Laid layoutFor(int width) const;
    // The last layout, kept for repaints: laying text out again costs more than drawing it.
    const Laid& laidFor(int width) const;
    void forgetLayout() { laid_.reset(); }

    QString text_;
    QColor color_;
    int maxLines_ = 0;
    QMargins padding_;
    std::function<void()> tap_;
    bool hover_ = false;
    bool pressed_ = false;
    mutable std::optional<Laid> laid_;
    mutable int laidWidth_ = -1;
    mutable QFont laidFont_;
};

struct TextOptions {
    std::optional<QColor> color;
    std::function<void()> onTap;
    std::optional<int> maxLines;
};

// 14 px, weight 700; black87 and one line unless given.
TextView* buildBoldText(const QString& text, const TextOptions& options = {});
// 14 px; grey unless given; wraps freely unless a line limit of 1 or more is given.
TextView* buildPlainText(const QString& text, const TextOptions& options = {});
// 12 px, grey unless given; may wrap between any two characters (long paths, keys, dates).
TextView* buildWrapAnywhereText(const QString& text, const TextOptions& options = {});
// 24 px heading with 25 px above and 5 px below.
QWidget* buildSectionHeading(const QString& text);

// The text with a zero-width space at every boundary between characters, both ends included.
QString insertWrapPoints(const QString& text);

// The last part of a dropped file's path, split at "/" and "\" (Linux and Windows paths alike).
QString getDroppedFileName(const QString& path);
