// Colours in keyed archives: an object of class "NSColor" holding its sRGB components and opacity
// (keys "red", "green", "blue", "alpha", each 0 to 1). An invalid QColor is written as nil. Register
// once per registry, at start-up; safe on any thread afterwards.
#pragma once

#include <QString>

class ArchiveClassRegistry;

namespace ColorCoding {

inline const QString kClassName = QStringLiteral("NSColor");

// Makes QColor values archivable in `registry`; decoding refuses components outside 0 to 1.
void registerValueClass(ArchiveClassRegistry &registry);

} // namespace ColorCoding
