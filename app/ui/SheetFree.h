#pragma once
// Painted widgets that take nothing from the application's style sheet skip its polish. Polished under a sheet,
// Qt keeps a cache of render rules for the widget for its whole life, about 7 KB each (hash tables sized for many
// entries), and a list of a few hundred rows holds thousands of such widgets.
#include <QWidget>

namespace ui {

// For a widget's event(): true when `event` is its polish and it has been polished without the sheet. Only while
// the widget's style is the application's: a sheet of its own or of a parent still styles it.
bool polishWithoutSheet(QWidget* widget, QEvent* event);

} // namespace ui

template<class Base>
class SheetFree : public Base {
public:
    using Base::Base;

protected:
    bool event(QEvent* event) override { return ui::polishWithoutSheet(this, event) || Base::event(event); }
};

// A plain holder of a layout, in rows a list makes by the hundred.
using PlainBox = SheetFree<QWidget>;
