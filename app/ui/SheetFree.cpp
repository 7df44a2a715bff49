#include "ui/SheetFree.h"

#include <QApplication>
#include <QEvent>
#include <QStyle>

namespace ui {

bool polishWithoutSheet(QWidget* widget, QEvent* event)
{
    if (event->type() != QEvent::Polish || widget->style() != QApplication::style())
        return false;
    // What QWidget does on a polish besides the style's: the application sets no per-class font or palette, so
    // there is nothing to resolve.
    widget->setAttribute(Qt::WA_WState_Polished);
    return true;
}

} // namespace ui
