#pragma once
// Box layouts as pages use them: no margins of their own (the frame and the widgets bring theirs), and a gap
// named in st::. Saves every page from writing setContentsMargins(0, 0, 0, 0) and setSpacing on each box.
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace lay {

// A column; on `host` when given (it becomes host's layout), else free for addLayout.
QVBoxLayout* column(QWidget* host = nullptr, int spacing = 0);
// A row; likewise.
QHBoxLayout* row(QWidget* host = nullptr, int spacing = 0);
// A grid; likewise, one spacing both ways.
QGridLayout* grid(QWidget* host = nullptr, int spacing = 0);
// Takes a layout's own margins away (for layouts made elsewhere).
void flush(QLayout* layout);

} // namespace lay
