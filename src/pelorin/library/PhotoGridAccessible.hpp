#pragma once

// What assistive technology sees of the photo grid: the grid is a list whose children are the
// cells in view, each named "file name，N 星", selectable, with the actions to select the photo
// alone (the default) and "显影" (select and open develop).

namespace pelorin {

// Registers the grid's accessibility factory once (the grid's constructor calls it).
void installAccessibleFactory();

} // namespace pelorin
