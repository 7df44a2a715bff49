/*
 * Builds a fixed-height list row from stacked children: a framed card placed by the column layout,
 * a translucent cover, and a round close button. The cover and the button sit outside the layout,
 * so place() sets their geometry on each resize. The constructor creates every widget once with
 * empty texts, and setRecord() later changes only texts and visibility, so one row can be filled
 * again. The record's "msg" alone decides whether the cover shows. The close button has to stay on
 * top of the cover, which is why both setRecord() and place() raise it.
 */
#include "building/GeneratedSiteRow.h"

#include "ui/TaskSpinner.h"
#include "ui/FramedBox.h"
#include "ui/IconCatalog.h"
#include "ui/Layouts.h"
#include "ui/SharedButtons.h"
#include "ui/SharedText.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int kRowHeight = 92;
constexpr int kCloseSize = 20;
constexpr int kMessageLines = 6;
constexpr int kSpinnerSize = 18;
constexpr int kGlyphInset = 3;   // the cross inside the round close button
constexpr int kCloseInset = 6;   // the close button from the row's top right corner
constexpr int kPadH = 12;        // the row's text from its sides
constexpr int kPadTop = 10;
constexpr int kPadBottom = 8;
constexpr int kLineGap = 4;      // title over domain
constexpr int kLinkGap = 12;     // between the row's links
constexpr int kCoverPadLeft = 16;
constexpr int kCoverPadRight = 32; // the message stays clear of the close button
constexpr int kCoverPadV = 8;
constexpr int kCoverGap = 10;    // spinner to message
// Alpha 0xA0 is 160 of 255, about 63 % black, so the card still shows through; the disc's 0x8A is
// about 54 %.
const QColor kCoverColour(0, 0, 0, 0xA0);
const QColor kCloseFill(0, 0, 0, 0x8A);

// The round close button in the card's corner: a white cross on a dark disc.
class RoundCloseButton : public QWidget {
public:
    explicit RoundCloseButton(std::function<void()> action, QWidget* parent = nullptr)
        : QWidget(parent)
        , action_(std::move(action))
    {
        setFixedSize(kCloseSize, kCloseSize);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("移除网站"));
        setObjectName(QStringLiteral("removeSiteButton"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kCloseFill);
        p.drawEllipse(QRectF(rect()));
        // The glyph is 20 - 2 * 3 = 14 px square and drawn at (3, 3), which leaves the same 3 px
        // on all four sides.
        p.drawPixmap(kGlyphInset, kGlyphInset, icons::pixmap(icon::close, kCloseSize - 2 * kGlyphInset, st::white));
    }
    // QWidget's own handler ignores a press and passes it on to the parent; accepting it keeps the
    // press on the button.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Dragging off the disc before letting go cancels the removal. The action is tested
        // because calling an empty std::function throws.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && action_)
            action_();
    }

private:
    std::function<void()> action_;
};

// The dark layer over a card whose row has a message; it takes every tap so the card below is not reached.
class RowCover : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kCoverColour);
        p.drawRoundedRect(QRectF(rect()), st::radius, st::radius);
    }
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
};

} // namespace

GeneratedSiteRow::GeneratedSiteRow(Actions actions, QWidget* parent) : QWidget(parent)
{
    setFixedHeight(kRowHeight);
    QVBoxLayout* outer = lay::column(this);

    auto* face = new QWidget;
    auto* col = new QVBoxLayout(face);
    col->setContentsMargins(kPadH, kPadTop, kPadH, kPadBottom);
    col->setSpacing(kLineGap);
    title_ = buildBoldText(QString(), {.maxLines = 1});
    title_->setObjectName(QStringLiteral("rowTitle"));
    domain_ = buildWrapAnywhereText(QString(), {.maxLines = 1});
    domain_->setObjectName(QStringLiteral("rowDomain"));
    col->addWidget(title_);
    col->addWidget(domain_);
    // The stretch takes the spare height, so the texts stay at the top and the links at the bottom
    // edge.
    col->addStretch(1);
    links_ = new QWidget;
    QHBoxLayout* linkRow = lay::row(links_, kLinkGap);
    linkRow->addStretch(1);
    preview_ = buildIconTextLink(icon::visibility, actions.preview, QStringLiteral("预览"), {.accent = true});
    preview_->setProperty("role", QStringLiteral("preview"));
    rebuild_ = buildIconTextLink(icon::autorenew, actions.rebuild, QStringLiteral("重构"), {.accent = true});
    rebuild_->setProperty("role", QStringLiteral("rebuild"));
    linkRow->addWidget(preview_);
    linkRow->addWidget(rebuild_);
    col->addWidget(links_);
    card_ = new FramedBox(face);
    outer->addWidget(card_);

    // Added to no layout, because it must overlap the card; being created after the card, it also
    // stacks above it.
    cover_ = new RowCover(this);
    cover_->setObjectName(QStringLiteral("rowCover"));
    auto* coverLay = new QHBoxLayout(cover_);
    // The close button reaches 20 + 6 = 26 px in from the right, so a right margin of 32 leaves 6
    // px between it and the message.
    coverLay->setContentsMargins(kCoverPadLeft, kCoverPadV, kCoverPadRight, kCoverPadV);
    coverLay->setSpacing(kCoverGap);
    coverLay->addWidget(new TaskSpinner(kSpinnerSize, st::white), 0, Qt::AlignVCenter);
    // The message is a child of the cover, so a tap on it copies the text, while taps beside it
    // end at the cover.
    message_ = buildWrapAnywhereText(QString(), {.color = st::white, .onTap = actions.copy, .maxLines = kMessageLines});
    message_->setObjectName(QStringLiteral("rowMessage"));
    message_->setCursor(Qt::PointingHandCursor);
    message_->setToolTip(QStringLiteral("点击复制"));
    coverLay->addWidget(message_, 1, Qt::AlignVCenter);
    cover_->hide();

    remove_ = new RoundCloseButton(actions.remove, this);
    // Gives the cover and the button a position before the first resize event arrives.
    place();
}

void GeneratedSiteRow::setRecord(const Json& row)
{
    title_->setText(qtextOf(row, "title"));
    domain_->setText(qtextOf(row, "domain"));
    // Both links sit in one holder and so appear and vanish together; a record without "id" has
    // neither.
    links_->setVisible(json::find(row, "id") != nullptr);
    const QString msg = qtextOf(row, "msg");
    message_->setText(msg);
    // An empty message uncovers the card again and makes its links reachable.
    cover_->setVisible(!msg.isEmpty());
    remove_->raise();
}

QString GeneratedSiteRow::titleText() const { return title_->text(); }
QString GeneratedSiteRow::domainText() const { return domain_->text(); }
QString GeneratedSiteRow::messageText() const { return message_->text(); }
// Asks for the cover's own hidden flag: isVisible() would also be false while the row or one of
// its parents is not on screen.
bool GeneratedSiteRow::isCovered() const { return !cover_->isHidden(); }
QWidget* GeneratedSiteRow::messageView() const { return message_; }

void GeneratedSiteRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

// Keeps the cover over the whole row and the button in its corner: in a row 300 px wide the button
// goes to x = 300 - 20 - 6 = 274, y = 6.
void GeneratedSiteRow::place()
{
    cover_->setGeometry(rect());
    remove_->move(width() - kCloseSize - kCloseInset, kCloseInset);
    remove_->raise();
}
