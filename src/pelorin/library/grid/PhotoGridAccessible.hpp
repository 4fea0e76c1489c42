#pragma once

// What assistive technology sees of the photo grid and the filmstrip: each is a list whose
// children are the cells in view, each named "file name，N 星", selectable, with the actions to
// select the photo alone (the default) and "显影" (select and open develop).

namespace pelorin {

// Registers the accessibility factory once (the grid's and the strip's set-up calls it).
void installAccessibleFactory();

} // namespace pelorin
