#pragma once

// The frame of the cloud sheets that are as tall as their content: a fixed width on the
// sheets' background, one column with a margin on every side, and the height that column needs
// at that width, fitted again whenever the content grows or shrinks.

#include <QDialog>
#include <QVBoxLayout>

namespace pelorin::SheetFrame {

// Makes `sheet` `width` wide and returns its column: `padding` on every side, `spacing`
// between rows.
QVBoxLayout* stack(QDialog* sheet, int width, int padding, int spacing);
// Makes the sheet exactly as tall as its column needs at `width`.
void fitHeight(QDialog* sheet, int width);

} // namespace pelorin::SheetFrame
