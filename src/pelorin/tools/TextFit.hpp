#pragma once

// Fitting a foreign text (a path, a camera name, a sidecar message) into a few lines of a given
// width: the text is wrapped at word boundaries, or anywhere where a word is too long (paths
// have no spaces), and, when it needs more lines than allowed, shortened with "…" in the middle
// (paths, names: both ends stay readable) or at the end (sentences). The result carries its line
// breaks, so a plain label shows exactly these lines.

#include <QFont>
#include <QString>

namespace pelorin {

QString fitLines(const QString& text, const QFont& font, int width, int lines,
                 Qt::TextElideMode mode = Qt::ElideMiddle);

} // namespace pelorin
