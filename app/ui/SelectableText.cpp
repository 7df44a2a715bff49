/*
 * Shows read-only, selectable text in a QTextEdit that has two sizing modes, switched by
 * maxLines_. At 0 the size hints are QTextEdit's own and the widget expands to fill its place.
 * With a limit, sizeHint() picks a width and heightForWidth() measures the text at that width on a
 * copy of the document. Setters that alter the size end in updateGeometry(), so the layout asks
 * again.
 */
#include "ui/SelectableText.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <cmath>
#include <memory>

SelectableText::SelectableText(const QString& text, QWidget* parent)
    : QTextEdit(parent)
{
    setObjectName(QStringLiteral("selectableText"));
    setReadOnly(true);
    setAcceptRichText(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A click puts the keyboard here (for Ctrl+A, Ctrl+C); Tab passes it by, so a dialog's first field keeps it.
    setFocusPolicy(Qt::ClickFocus);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    // With a transparent base and an unfilled viewport, the parent's background shows behind the
    // text.
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    setPalette(pal);
    setPlainText(text);
}

void SelectableText::setText(const QString& text)
{
    setPlainText(text);
    updateGeometry();
}

void SelectableText::setPixelSize(int px)
{
    QFont f = font();
    f.setPixelSize(px);
    setFont(f);
    // lineSpacing() and the measuring copies read the document's default font, so it has to stay
    // in step with the widget's.
    document()->setDefaultFont(f);
    updateGeometry();
}

void SelectableText::setWeight(QFont::Weight weight)
{
    QFont f = font();
    f.setWeight(weight);
    setFont(f);
    document()->setDefaultFont(f);
    updateGeometry();
}

void SelectableText::setColor(const QColor& color)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Text, color);
    setPalette(pal);
}

void SelectableText::setMaxLines(int lines)
{
    maxLines_ = qMax(0, lines);
    QSizePolicy sp = sizePolicy();
    // The policy must agree with hasHeightForWidth(): with a limit the layout derives the height
    // from the width, without one the widget takes spare height.
    sp.setHeightForWidth(maxLines_ > 0);
    sp.setVerticalPolicy(maxLines_ > 0 ? QSizePolicy::Preferred : QSizePolicy::Expanding);
    setSizePolicy(sp);
    updateGeometry();
}

void SelectableText::setPreferredWidth(int px)
{
    preferredWidth_ = qMax(1, px);
    updateGeometry();
}

int SelectableText::lineSpacing() const
{
    return QFontMetrics(document()->defaultFont()).lineSpacing();
}

int SelectableText::chrome() const
{
    return 2 * frameWidth() + int(std::ceil(2 * document()->documentMargin()));
}

int SelectableText::laidOutLines() const
{
    document()->documentLayout()->documentSize(); // lays the text out at the current width
    int lines = 0;
    // A block is one paragraph, and its layout counts each wrapped line separately.
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        if (b.layout())
            lines += b.layout()->lineCount();
    return lines;
}

int SelectableText::heightForWidth(int width) const
{
    if (maxLines_ == 0)
        return QTextEdit::heightForWidth(width);
    // Layouts may ask for the same width repeatedly, so the measured height is kept until the
    // width or the document's revision changes.
    const int revision = document()->revision();
    if (width != measuredWidth_ || revision != measuredRevision_) {
        // Measured on a copy: the shown document keeps the width of the widget itself.
        std::unique_ptr<QTextDocument> copy(document()->clone());
        copy->setDefaultFont(document()->defaultFont());
        copy->setDefaultTextOption(document()->defaultTextOption()); // the wrap mode: clone() leaves it out
        copy->setTextWidth(qMax(1, width - 2 * frameWidth()));
        measuredHeight_ = int(std::ceil(copy->size().height())) + 2 * frameWidth();
        measuredWidth_ = width;
        measuredRevision_ = revision;
    }
    // With a line spacing of 17, no frame and a limit of 3, the cap is 3 * 17 + 0 + 2 = 53. Text
    // measuring 34 gets 34, text measuring 85 gets 53 and scrolls, and the result stays at 17 or
    // more.
    const int cap = maxLines_ * lineSpacing() + chrome() + 2;
    return qMax(lineSpacing() + chrome(), qMin(measuredHeight_, cap));
}

QSize SelectableText::sizeHint() const
{
    if (maxLines_ == 0)
        return QTextEdit::sizeHint();
    std::unique_ptr<QTextDocument> copy(document()->clone());
    copy->setDefaultFont(document()->defaultFont());
    // A width of -1 turns wrapping off, so idealWidth() is that of the longest paragraph. An ideal
    // width of 300 asks for 302 px without a frame; one of 900 is held to the preferred width and
    // wraps.
    copy->setTextWidth(-1);
    const int natural = int(std::ceil(copy->idealWidth())) + chrome() + 2;
    const int w = qMin(natural, preferredWidth_);
    return {w, heightForWidth(w)};
}

QSize SelectableText::minimumSizeHint() const
{
    if (maxLines_ == 0)
        return QTextEdit::minimumSizeHint();
    // One line high and at most 60 px wide, so a layout can squeeze the widget and leave the rest
    // to scrolling.
    return {qMin(sizeHint().width(), 60), lineSpacing() + chrome()};
}

void SelectableText::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    // The height follows the width: a new width may want more or fewer lines.
    if (maxLines_ > 0)
        updateGeometry();
}
