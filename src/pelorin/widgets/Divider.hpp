#pragma once

// The thin separating line between stacked or side-by-side parts of a page (the footer, the
// filter bar, the filmstrip, columns of a sheet): one pixel of white at 10 % (the dark
// appearance's separator), taking that pixel of room.

#include <QColor>

class QWidget;

namespace pelorin::Divider {

QColor colour();
// A full-width line one pixel high.
QWidget* horizontal(QWidget* parent);
// A full-height line one pixel wide.
QWidget* vertical(QWidget* parent);

} // namespace pelorin::Divider
