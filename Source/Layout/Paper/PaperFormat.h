// The paper formats offered for layout pages and their look-ups by ID and by size. The list is built
// in (the standard sizes), so pages have a size even on a machine without any printer. Safe on any
// thread (the list is made once and never changes).
#pragma once

#include <QList>
#include <QSizeF>
#include <QString>

#include <optional>

struct PaperFormat {
    QString paperID;       // "PaperID"
    QString localizedName; // "LocalizedName"
    QSizeF paperSize;      // "PaperSize", portrait, in points
};

namespace PrinterPaperFormat {

// Sizes are taken as the same paper when they differ by at most this much in each direction.
constexpr double kSizeTolerance = 1.0;

enum Orientation { Portrait = 0, Landscape = 1 };

const QList<PaperFormat> &availablePaperFormats();
// The first format, in list order, whose size is `size` (portrait) or `size` turned (landscape); the
// orientation goes to `orientation` when given. A square paper matches as portrait.
std::optional<PaperFormat> paperFormatForPaperSize(const QSizeF &size, int *orientation = nullptr);
std::optional<PaperFormat> paperFormatForPaperID(const QString &paperID);
// The paper of new pages: US Letter where the locale measures in inches, A4 elsewhere.
QString defaultPaperID();

} // namespace PrinterPaperFormat
