// Maps the platform font names stored in layouts ("Helvetica", "Times", "Courier-Bold", …) to the
// metric-compatible fonts installed here (URW base 35, Liberation), so text keeps its measure.
// install() runs once on the main thread before text is laid out (PointDevice calls it).
#pragma once

#include <QFont>
#include <QString>

namespace FontSubstitution {

void install();

// A font for a stored family or PostScript-style name at a size in points. Suffixes such as "-Bold",
// "-Oblique", "-Italic", "-BoldOblique" set the traits.
QFont font(const QString &name, double pointSize, bool bold = false, bool italic = false);

} // namespace FontSubstitution
