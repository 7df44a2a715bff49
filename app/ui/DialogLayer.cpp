#include "ui/DialogLayer.h"

#include "core/Completion.h"
#include "ui/Style.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <algorithm>
#include <qcoro/qcorotimer.h>

namespace {

QPointer<DialogLayer>& currentLayer()
{
    static QPointer<DialogLayer> layer;
    return layer;
}

constexpr int kMargin = 24;

// One sheet with its own mask: stacked panes darken the page more with every nested dialog, and a press on
// the mask goes nowhere (no dialog closes on a tap outside).
class MaskPane : public QWidget {
public:
    MaskPane(QWidget* layer, DialogSheet* sheet) : QWidget(layer), sheet_(sheet)
    {
        setObjectName(QStringLiteral("dialogMask"));
        setAttribute(Qt::WA_NoSystemBackground);
        sheet->setParent(this);
        sheet->installEventFilter(this);
        setGeometry(layer->rect());
        // Polishing settles the sheet's own layout (a SimpleDialog lifts its action row) before it is measured.
        sheet->ensurePolished();
        place();
        if (const int ms = sheet->entranceMs(); ms > 0) {
            // Slides in from the top to where place() put it.
            auto* slide = new QPropertyAnimation(sheet, "pos", this);
            slide->setDuration(ms);
            slide->setStartValue(QPoint(sheet->x(), -sheet->height()));
            slide->setEndValue(sheet->pos());
            slide->setEasingCurve(QEasingCurve::OutCubic);
            sliding_ = slide;
            slide->start(QAbstractAnimation::DeleteWhenStopped);
        }
    }
    DialogSheet* sheet() const { return sheet_; }
    int strip() const
    {
        auto* layer = qobject_cast<DialogLayer*>(parentWidget());
        return layer ? layer->reachableTopStrip() : 0;
    }

    void place()
    {
        if (!sheet_)
            return;
        // Below the reachable title strip, and never taller than the window: a dialog that needs more scrolls
        // its body (SimpleDialog, AlertSheet) instead of reaching past the window's edge.
        const int top = std::max(kMargin, strip());
        const QRect room = rect().adjusted(kMargin, top, -kMargin, -kMargin);
        QSize want = sheet_->sizeHint();
        if (!want.isValid())
            want = sheet_->size();
        want = want.expandedTo(sheet_->minimumSize()).boundedTo(sheet_->maximumSize());
        const QSize size = want.boundedTo(room.size().expandedTo(QSize(1, 1)));
        if (sheet_->size() != size)
            sheet_->resize(size);
        const QSize got = sheet_->size();
        // Centred; a sheet that cannot shrink enough keeps its top (title, close button) in the window.
        const int y = std::max(top, std::min((height() - got.height()) / 2, room.bottom() + 1 - got.height()));
        const QPoint at((width() - got.width()) / 2, y);
        if (sliding_)
            sliding_->setEndValue(at);
        else
            sheet_->move(at);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), sheet_ ? sheet_->maskColor() : st::dialogMask);
    }
    void resizeEvent(QResizeEvent*) override { place(); }
    void mousePressEvent(QMouseEvent* e) override
    {
        e->accept();
        if (sheet_ && sheet_->closesOnOutsideTap() && !sheet_->geometry().contains(e->position().toPoint()))
            sheet_->finish(std::nullopt);
    }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
    void wheelEvent(QWheelEvent* e) override { e->accept(); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == sheet_ && event->type() == QEvent::LayoutRequest)
            QMetaObject::invokeMethod(this, [this] { place(); }, Qt::QueuedConnection);
        return QWidget::eventFilter(watched, event);
    }

private:
    QPointer<DialogSheet> sheet_;
    QPointer<QPropertyAnimation> sliding_;
};

// The title strip the masks leave open is still shaded like the rest of the window, but takes no presses: they
// reach the title bar's buttons beneath it.
class StripShade : public QWidget {
public:
    StripShade(QWidget* host, DialogLayer* layer) : QWidget(host), layer_(layer)
    {
        setObjectName(QStringLiteral("dialogStripShade"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!layer_)
            return;
        QPainter p(this);
        // One coat per open sheet, as their panes darken the rest of the window.
        for (DialogSheet* sheet : layer_->sheets())
            p.fillRect(rect(), sheet->maskColor());
    }

private:
    QPointer<DialogLayer> layer_;
};

StripShade* stripShadeOf(DialogLayer* layer, bool create)
{
    QWidget* host = layer->parentWidget();
    if (!host)
        return nullptr;
    for (QObject* child : host->children()) {
        if (auto* shade = dynamic_cast<StripShade*>(child))
            return shade;
    }
    return create ? new StripShade(host, layer) : nullptr;
}

QList<QWidget*> focusableIn(QWidget* root)
{
    QList<QWidget*> out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(root) && w->isEnabled())
            out << w;
    }
    return out;
}

// The sheet's own close button: the kit marks its close buttons with "closesSheet". One of a sheet inside this
// sheet is not this sheet's; a hidden one does not count.
QAbstractButton* ownCloseButton(DialogSheet* sheet)
{
    for (QAbstractButton* b : sheet->findChildren<QAbstractButton*>()) {
        if (!b->property("closesSheet").toBool() || !b->isVisibleTo(sheet))
            continue;
        QWidget* w = b->parentWidget();
        while (w && w != sheet && !qobject_cast<DialogSheet*>(w))
            w = w->parentWidget();
        if (w == sheet)
            return b;
    }
    return nullptr;
}

} // namespace

DialogSheet::DialogSheet(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("dialogSheet"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setFocusPolicy(Qt::StrongFocus);
}

QColor DialogSheet::maskColor() const
{
    return st::dialogMask;
}

void DialogSheet::setOwner(QWidget* owner)
{
    owner_ = owner;
    if (owner)
        connect(owner, &QObject::destroyed, this, [this] { finish(std::nullopt); });
}

void DialogSheet::finish(std::optional<Json> result)
{
    if (finished_)
        return;
    finished_ = true;
    result_ = std::move(result);
    emit finished();
}

void DialogSheet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (!closesOnEscape_)
            return;
        // Esc does what the sheet's own close does: a dialog whose close hands back what changed while it was
        // open (a reset login) hands it back on Esc too.
        if (QAbstractButton* close = ownCloseButton(this))
            close->click();
        else
            finish(std::nullopt);
        return;
    }
    QFrame::keyPressEvent(event);
}

bool DialogSheet::focusNextPrevChild(bool next)
{
    // Tab cycles inside the sheet; the page behind the mask never gets the focus.
    const QList<QWidget*> chain = focusableIn(this);
    if (chain.isEmpty())
        return true;
    qsizetype at = chain.indexOf(QApplication::focusWidget());
    at = at < 0 ? (next ? -1 : 0) : at;
    const qsizetype n = chain.size();
    chain.at(((at + (next ? 1 : -1)) % n + n) % n)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

DialogLayer::DialogLayer(QWidget* host) : SheetFree(host)
{
    setObjectName(QStringLiteral("dialogLayer"));
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(host->rect());
    host->installEventFilter(this);
    hide();
    currentLayer() = this;
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { keepFocusInTopSheet(now); });
}

DialogLayer::~DialogLayer()
{
    if (currentLayer() == this)
        currentLayer() = nullptr;
}

DialogLayer* DialogLayer::current()
{
    return currentLayer();
}

QList<DialogSheet*> DialogLayer::sheets() const
{
    QList<DialogSheet*> out;
    for (QObject* child : children()) {
        auto* pane = dynamic_cast<MaskPane*>(child);
        if (pane && pane->sheet() && !pane->sheet()->isFinished())
            out << pane->sheet();
    }
    return out;
}

void DialogLayer::addSheet(DialogSheet* sheet)
{
    if (sheets().isEmpty())
        beforeSheets_ = QApplication::focusWidget();
    auto* pane = new MaskPane(this, sheet);
    connect(sheet, &DialogSheet::finished, pane, [this, pane] {
        // The focus goes back first: hidden while its field has the focus, the pane would hand it along the Tab
        // chain, and a field reached that way has its whole text selected (the next key replaced it).
        giveFocusToTopSheet();
        pane->hide();
        pane->deleteLater();
        refresh();
    });
    pane->show();
    pane->raise();
    sheet->show();
    refresh();
    // A sheet may name where the keyboard starts (a question's safe choice); otherwise its first control.
    QWidget* first = sheet->lastFocus();
    if (first && !focusableIn(sheet).contains(first))
        first = nullptr;
    for (QWidget* w : focusableIn(sheet)) {
        if (first)
            break;
        first = w;
    }
    (first ? first : static_cast<QWidget*>(sheet))->setFocus(Qt::PopupFocusReason);
}

void DialogLayer::keepFocusInTopSheet(QWidget* now)
{
    const QList<DialogSheet*> shown = sheets();
    if (!now || movingFocus_ || shown.isEmpty())
        return;
    DialogSheet* top = shown.last();
    if (top->isAncestorOf(now)) {
        top->setLastFocus(now);
        return;
    }
    // Popups (menus, drop-down lists) are windows of their own; the overlay sits above the sheets.
    if (now->window() != window())
        return;
    for (QWidget* w = now; w; w = w->parentWidget()) {
        if (w->objectName() == QLatin1String("overlayLayer"))
            return;
    }
    giveFocusToTopSheet();
}

void DialogLayer::giveFocusToTopSheet()
{
    const QList<DialogSheet*> shown = sheets();
    QWidget* target = nullptr;
    if (shown.isEmpty()) {
        target = beforeSheets_;
        beforeSheets_.clear();
        if (!target || !target->isVisible())
            return;
    } else {
        DialogSheet* top = shown.last();
        QWidget* last = top->lastFocus();
        if (last && top->isAncestorOf(last) && last->isVisible() && last->isEnabled())
            target = last;
        for (QWidget* w : focusableIn(top)) {
            if (target)
                break;
            target = w;
        }
        if (!target)
            target = top;
    }
    movingFocus_ = true;
    target->setFocus(Qt::OtherFocusReason);
    movingFocus_ = false;
}

void DialogLayer::endSheetsOwnedBy(QWidget* page)
{
    if (!page)
        return;
    for (DialogSheet* sheet : sheets()) {
        QWidget* owner = sheet->owner();
        if (owner && (owner == page || page->isAncestorOf(owner)))
            sheet->finish(std::nullopt);
    }
}

void DialogLayer::setReachableTopStrip(int height)
{
    reachableTop_ = std::max(0, height);
    updateMask();
    for (QObject* child : children()) {
        if (auto* pane = dynamic_cast<MaskPane*>(child))
            pane->place();
    }
}

void DialogLayer::updateMask()
{
    // The strip is cut out of the layer, so presses there reach the title bar below; the rest stays masked.
    if (reachableTop_ > 0)
        setMask(QRegion(rect()).subtracted(QRegion(0, 0, width(), reachableTop_)));
    else
        clearMask();
}

void DialogLayer::refresh()
{
    const bool any = !sheets().isEmpty();
    if (any) {
        setGeometry(parentWidget()->rect());
        updateMask();
        show();
        raise();
        if (StripShade* shade = stripShadeOf(this, reachableTop_ > 0)) {
            shade->setGeometry(0, 0, width(), reachableTop_);
            shade->setVisible(reachableTop_ > 0);
            shade->raise();
            shade->update();
        }
        // The overlay, when one is installed on the same host, stays above the sheets.
        for (QObject* sibling : parentWidget()->children()) {
            if (sibling->objectName() == QLatin1String("overlayLayer"))
                static_cast<QWidget*>(sibling)->raise();
        }
    } else {
        hide();
        if (StripShade* shade = stripShadeOf(this, false))
            shade->hide();
    }
}

bool DialogLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        updateMask();
        if (StripShade* shade = stripShadeOf(this, false))
            shade->setGeometry(0, 0, width(), reachableTop_);
        for (QObject* child : children()) {
            if (auto* w = qobject_cast<QWidget*>(child))
                w->setGeometry(rect());
        }
    }
    return QWidget::eventFilter(watched, event);
}

namespace dialogs {

QCoro::Task<std::optional<Json>> showSheet(DialogSheet* sheet, QWidget* owner)
{
    DialogLayer* layer = DialogLayer::current();
    if (!layer || !sheet) {
        if (sheet)
            sheet->deleteLater();
        co_return std::nullopt;
    }
    Completion<std::optional<Json>> done;
    QPointer<DialogSheet> guard(sheet);
    QObject::connect(sheet, &DialogSheet::finished, sheet, [done, guard] {
        done.complete(guard ? guard->result() : std::nullopt);
    });
    // A sheet torn down with its window never finishes; its opener still gets an answer.
    QObject::connect(sheet, &QObject::destroyed, [done] { done.complete(std::nullopt); });
    if (owner)
        sheet->setOwner(owner);
    layer->addSheet(sheet);
    co_return co_await done;
}

QCoro::Task<> untilQuestionsAnswered()
{
    auto waiting = [] {
        DialogLayer* layer = DialogLayer::current();
        if (!layer)
            return false;
        const QList<DialogSheet*> shown = layer->sheets();
        return std::any_of(shown.begin(), shown.end(), [](DialogSheet* s) { return !s->closesOnEscape(); });
    };
    while (waiting())
        co_await QCoro::sleepFor(std::chrono::milliseconds(200));
}

} // namespace dialogs
