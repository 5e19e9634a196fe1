// Points, sizes and rectangles as the strings keyed archives hold: "{x, y}", "{w, h}" and
// "{{x, y}, {w, h}}", numbers in their shortest form that reads back exactly. Stateless; any thread.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringView>

namespace GeometryStrings {

QString fromPoint(const QPointF &point);
QString fromSize(const QSizeF &size);
QString fromRect(const QRectF &rect);

// Spaces around numbers and braces are allowed; anything else malformed, or a number that is not
// finite, gives a zero value and *ok = false.
QPointF pointFromString(QStringView text, bool *ok = nullptr);
QSizeF sizeFromString(QStringView text, bool *ok = nullptr);
QRectF rectFromString(QStringView text, bool *ok = nullptr);

} // namespace GeometryStrings
