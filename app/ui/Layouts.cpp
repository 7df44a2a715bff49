#include "ui/Layouts.h"

namespace lay {

namespace {
template<class L>
L* made(QWidget* host, int spacing)
{
    L* l = host ? new L(host) : new L;
    l->setContentsMargins(QMargins());
    l->setSpacing(spacing);
    return l;
}
} // namespace

QVBoxLayout* column(QWidget* host, int spacing) { return made<QVBoxLayout>(host, spacing); }
QHBoxLayout* row(QWidget* host, int spacing) { return made<QHBoxLayout>(host, spacing); }
QGridLayout* grid(QWidget* host, int spacing) { return made<QGridLayout>(host, spacing); }

void flush(QLayout* layout)
{
    if (layout)
        layout->setContentsMargins(QMargins());
}

} // namespace lay
