/*
 * Builds the paper-format list once from a fixed table of IDs and Qt page sizes, taking the names
 * and point sizes from QPageSize. It then looks formats up by ID, or by size within a tolerance.
 * The table order decides which format wins when a size matches more than one.
 */
#include "Layout/Paper/PaperFormat.h"

#include <QLocale>
#include <QPageSize>

#include <cmath>

namespace PrinterPaperFormat {

namespace {

struct Entry {
    const char *paperID;
    QPageSize::PageSizeId size;
};

const Entry kEntries[] = {
    {"iso-a4", QPageSize::A4},
    {"na-letter", QPageSize::Letter},
    {"na-legal", QPageSize::Legal},
    {"iso-a3", QPageSize::A3},
    {"iso-a5", QPageSize::A5},
    {"iso-a6", QPageSize::A6},
    {"iso-b4", QPageSize::B4},
    {"iso-b5", QPageSize::B5},
    {"executive", QPageSize::ExecutiveStandard},
    {"tabloid", QPageSize::Tabloid},
    {"iso-c5", QPageSize::EnvelopeC5},
    {"iso-dl", QPageSize::EnvelopeDL},
    {"na-number-10-envelope", QPageSize::Envelope10},
};

bool near(const QSizeF &a, const QSizeF &b)
{
    // Both sides must be within the tolerance: 595.5 x 842 matches 595 x 842, but 597 x 842 does
    // not.
    return std::abs(a.width() - b.width()) <= kSizeTolerance && std::abs(a.height() - b.height()) <= kSizeTolerance;
}

} // namespace

const QList<PaperFormat> &availablePaperFormats()
{
    static const QList<PaperFormat> formats = [] {
        QList<PaperFormat> list;
        for (const Entry &entry : kEntries) {
            const QPageSize size(entry.size);
            // sizePoints gives whole points, which are stored as a QSizeF.
            list.append({QString::fromLatin1(entry.paperID), size.name(), QSizeF(size.sizePoints())});
        }
        return list;
    }();
    return formats;
}

std::optional<PaperFormat> paperFormatForPaperSize(const QSizeF &size, int *orientation)
{
    for (const PaperFormat &format : availablePaperFormats()) {
        const bool portrait = near(format.paperSize, size);
        // The portrait test comes first, so a size that matches both ways is reported as portrait.
        if (portrait || near(format.paperSize, size.transposed())) {
            if (orientation)
                *orientation = portrait ? Portrait : Landscape;
            return format;
        }
    }
    return std::nullopt;
}

std::optional<PaperFormat> paperFormatForPaperID(const QString &paperID)
{
    for (const PaperFormat &format : availablePaperFormats()) {
        // The comparison is exact and case-sensitive.
        if (format.paperID == paperID)
            return format;
    }
    return std::nullopt;
}

QString defaultPaperID()
{
    const QLocale::Country country = QLocale().territory();
    // Canada gets Letter as well, even when its measurement system is not the US imperial one.
    const bool letter = QLocale().measurementSystem() == QLocale::ImperialUSSystem || country == QLocale::Canada;
    return QString::fromLatin1(letter ? "na-letter" : "iso-a4");
}

} // namespace PrinterPaperFormat
