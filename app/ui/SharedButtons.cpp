/*
 * Builds the shared clickable widgets by layering: specific builders call general ones, then
 * change the name, font or colours. Icon buttons and push buttons run their action from clicked,
 * while the icon-and-label rows handle the mouse themselves. Looks are split between properties
 * set here, which style sheet rules can match, and local palettes, sheets or painting. Widgets are
 * returned without a parent, so the caller must place them.
 */
#include "ui/SharedButtons.h"

#include "ui/AddButton.h"

#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QEvent>
#include <QLabel>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionToolButton>

IconButton::IconButton(std::uint32_t code, int size, const QColor& color, QWidget* parent)
    : QToolButton(parent)
    , code_(code)
    , size_(size)
    , color_(color)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(size, size));
    // Icon and button share one size, so there is no space around the icon, and a layout can't
    // stretch the button.
    setFixedSize(size, size);
    setIconCode(code);
}

void IconButton::paintEvent(QPaintEvent* event)
{
    // The round tint under the mouse is drawn here: as style sheet rules it took one per size. A badge keeps its
    // own background from the sheet, unchanged under the mouse.
    QStyleOptionToolButton option;
    // The style option carries the hover and enabled state, so a disabled button gets no tint.
    initStyleOption(&option);
    const bool badge = property("badge").isValid();
    if (!badge && (option.state & QStyle::State_MouseOver) && (option.state & QStyle::State_Enabled)) {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(st::iconButtonHover);
        p.drawEllipse(QRectF(rect()));
    }
    // Painted after the tint, so the icon lies on top of it.
    QToolButton::paintEvent(event);
}

void IconButton::setIconCode(std::uint32_t code)
{
    code_ = code;
    // The object name follows the icon, so a lookup by the old name fails once the code changes.
    setObjectName(icons::objectNameFor(code));
    setIcon(icons::qicon(code, size_, color_));
}

IconButton* buildIconButton(std::uint32_t code, std::function<void()> action, const IconButtonOptions& options)
{
    // An explicit size wins and is used as it is. Otherwise one pixel is added to the icon size:
    // 20 gives 21, and with neither set 24 gives 25.
    const int size = options.size.value_or(options.iconSize.value_or(24) + 1);
    auto* b = new IconButton(code, size, options.color);
    if (!options.tooltip.isEmpty())
        b->setToolTip(options.tooltip);
    // Calling an empty std::function throws, so a button without an action is left unconnected.
    if (action)
        QObject::connect(b, &QToolButton::clicked, b, [action] { action(); });
    return b;
}

namespace {
// A row that acts as one button: the action runs when the left button is released inside it, so
// dragging off before letting go cancels the tap.
class InkRow : public QWidget {
public:
    explicit InkRow(std::function<void()> action)
        : action_(std::move(action))
    {
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the row when the mouse enters or leaves, which hover styling needs.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && action_)
            action_();
    }
    // QWidget ignores presses by default, which would pass them on to the parent.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }

private:
    std::function<void()> action_;
};
} // namespace

QWidget* buildIconLabelButton(QWidget* icon, std::function<void()> action, QWidget* label, const IconLabelOptions& options)
{
    auto* row = new InkRow(std::move(action));
    row->setObjectName(QStringLiteral("iconLabelButton"));
    row->setToolTip(options.tooltip);
    QHBoxLayout* lay = lay::row(row);
    lay->setContentsMargins(options.padding);
    if (icon) {
        // Mouse events pass through the icon and the label to the row, so the whole area is one
        // target. Without this a label with its own mouse handling could keep the tap.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        lay->addWidget(icon, 0, Qt::AlignVCenter); // a row taller than its text keeps both on one centre line
    }
    if (options.gap > 0)
        lay->addSpacing(options.gap);
    if (label) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        lay->addWidget(label, 0, Qt::AlignVCenter);
    }
    return row;
}

QWidget* buildIconTextLink(std::uint32_t iconCode, std::function<void()> action, const QString& label,
                           const IconTextLinkOptions& options)
{
    // The accent overrides a given colour; grey is the fallback when neither is set.
    const QColor colour = options.accent ? st::indigo : options.color.value_or(st::grey);
    QLabel* mark = icons::label(iconCode, options.iconSize, colour);
    // No tap action is given to the text, so it gets no padding or highlight of its own; the row
    // around it handles the tap.
    TextView* text = buildWrapAnywhereText(label, {.color = colour});
    IconLabelOptions o;
    o.gap = options.gap;
    o.padding = QMargins(2, 2, 2, 2);
    QWidget* link = buildIconLabelButton(mark, std::move(action), text, o);
    link->setObjectName(QStringLiteral("iconTextLink"));
    // The text view holds the label with zero-width spaces inserted, so the plain label is kept
    // here for lookups.
    link->setProperty("label", label);
    link->setCursor(Qt::PointingHandCursor);
    return link;
}

namespace {
// The common base of the push buttons. The kind is set before the button is shown because style
// sheet rules that match a property are evaluated when the widget is polished, not at each later
// change.
QPushButton* styled(const QString& text, const char* kind, std::function<void()> action)
{
    auto* b = new QPushButton(text);
    b->setCursor(Qt::PointingHandCursor);
    b->setProperty("kind", QString::fromLatin1(kind));
    QFont f = b->font();
    f.setPixelSize(st::textBody);
    b->setFont(f);
    if (action)
        QObject::connect(b, &QPushButton::clicked, b, [action] { action(); });
    return b;
}
} // namespace

QPushButton* buildFilledButton(const QString& text, const QColor& background, std::function<void()> action)
{
    QPushButton* b = styled(text, "filled", std::move(action));
    // name() gives the #rrggbb form, without alpha.
    b->setProperty("fill", background.name());
    static const QList<QColor> palette{st::indigo, st::indigoAccent, st::grey, st::greyDark, st::red, st::redAccent};
    // darker() divides the brightness by the factor over 100: a value of 200 becomes about 179
    // under the mouse and 160 while pressed.
    if (!palette.contains(background)) {
        // A colour outside the palette has no rule in the application style sheet.
        b->setStyleSheet(QStringLiteral("QPushButton{background:%1;}QPushButton:hover{background:%2;}"
                                        "QPushButton:pressed{background:%3;}")
                             .arg(st::css(background), st::css(background.darker(112)),
                                  st::css(background.darker(125))));
    }
    return b;
}

QPushButton* buildAddButton(const QString& text, const QString& tooltip, std::function<void()> action)
{
    QPushButton* b = buildFilledButton(text, st::indigoAccent, std::move(action));
    b->setObjectName(QStringLiteral("addButton"));
    b->setIcon(icons::qicon(icon::add, 16, st::white));
    b->setToolTip(tooltip);
    // Starts from the font the button already has, so the pixel size set in styled() survives.
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    return b;
}

QPushButton* buildPrimaryButton(const QString& text, std::function<void()> action)
{
    QPushButton* b = buildFilledButton(text, st::indigo, std::move(action));
    b->setObjectName(QStringLiteral("primaryButton"));
    return b;
}

QPushButton* buildSecondaryButton(const QString& text, std::function<void()> action, const QColor& textColor)
{
    QPushButton* b = styled(text, "secondary", std::move(action));
    // The text colour is set per button through the palette, so no separate sheet is needed for
    // it.
    QPalette pal = b->palette();
    pal.setColor(QPalette::ButtonText, textColor);
    b->setPalette(pal);
    b->setObjectName(QStringLiteral("secondaryButton"));
    return b;
}

QPushButton* buildSmallTextButton(const QString& text, std::function<void()> action)
{
    QPushButton* b = buildPrimaryButton(text, std::move(action));
    // Replaces the name given by buildPrimaryButton(), so a search for "primaryButton" does not
    // find this one.
    b->setObjectName(QStringLiteral("smallTextButton"));
    return b;
}
