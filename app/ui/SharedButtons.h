#pragma once
// The shared buttons: icon buttons, icon-and-label buttons, the padded primary and secondary dialog buttons.
#include <QColor>
#include <QMargins>
#include <QPushButton>
#include <QString>
#include <QToolButton>
#include <cstdint>
#include <functional>
#include <optional>

// An icon button without inner spacing; remembers its code point so a redraw (and a test) can read it.
class IconButton : public QToolButton {
    Q_OBJECT
public:
    IconButton(std::uint32_t code, int size, const QColor& color, QWidget* parent = nullptr);
    void setIconCode(std::uint32_t code);
    std::uint32_t iconCode() const { return code_; }
    int iconPixelSize() const { return size_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::uint32_t code_;
    int size_;
    QColor color_;
};

struct IconButtonOptions {
    std::optional<int> iconSize; // the icon's own size; 24 when none
    std::optional<int> size;     // drawn size; the icon's own size plus 1 when none
    QString tooltip;
    QColor color = QColor(0, 0, 0, 0xDD);
};
IconButton* buildIconButton(std::uint32_t code, std::function<void()> action, const IconButtonOptions& options = {});

struct IconLabelOptions {
    QMargins padding;
    QString tooltip;
    int gap = 0;
};
// A tappable row: icon, gap, label; light highlight on hover.
QWidget* buildIconLabelButton(QWidget* icon, std::function<void()> action, QWidget* label,
                              const IconLabelOptions& options = {});

struct IconTextLinkOptions {
    std::optional<QColor> color; // icon and label colour when not accented; grey when none
    int gap = 4;
    bool accent = false;         // icon and label in the primary colour
    int iconSize = 16;
};
// A small link: the icon, a gap, the label in 12-px text that wraps anywhere; one tap target.
QWidget* buildIconTextLink(std::uint32_t iconCode, std::function<void()> action, const QString& label,
                           const IconTextLinkOptions& options = {});

// The dialogs' primary button ("提交"): indigo, label padded 10 px left and right, 8 px top and bottom.
QPushButton* buildPrimaryButton(const QString& text, std::function<void()> action = {});
// The dialogs' secondary button ("取消", "返回"); a text colour such as red for "删除".
QPushButton* buildSecondaryButton(const QString& text, std::function<void()> action = {},
                                  const QColor& textColor = QColor(0, 0, 0, 0xDD));
// A filled button in any colour with white 14 px text (the alert buttons).
QPushButton* buildFilledButton(const QString& text, const QColor& background, std::function<void()> action = {});
// A primary button with the padded label.
QPushButton* buildSmallTextButton(const QString& text, std::function<void()> action);
