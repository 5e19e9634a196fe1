/*
 * Registers, once per process, Qt font substitution lists that map stored platform family names to
 * installed metric-compatible families, and builds QFonts from stored names. font() calls
 * install() first, so the substitutions are in place before any font is made from these names. It
 * then strips a trailing trait suffix such as "-BoldOblique" from the name and turns it into bold
 * and italic flags, added to the ones passed in.
 */
#include "Platform/Text/FontSubstitution.h"

#include <QStringList>

#include <mutex>

namespace FontSubstitution {

namespace {

// One stored family name and the installed families Qt tries for it.
struct Substitute {
    const char *name;
    QStringList families; // first choice first
};

// URW base 35 fonts are metric clones of the PostScript core fonts; Liberation covers the
// Microsoft-named families and stands in where URW is missing.
const Substitute kSubstitutes[] = {
    {"Helvetica", {"Nimbus Sans", "Liberation Sans", "DejaVu Sans"}},
    {"Helvetica Neue", {"Nimbus Sans", "Liberation Sans", "DejaVu Sans"}},
    {"Arial", {"Liberation Sans", "Nimbus Sans", "DejaVu Sans"}},
    {"Lucida Grande", {"DejaVu Sans", "Nimbus Sans"}},
    {"Geneva", {"DejaVu Sans", "Nimbus Sans"}},
    {"Times", {"Nimbus Roman", "Liberation Serif", "DejaVu Serif"}},
    {"Times New Roman", {"Liberation Serif", "Nimbus Roman", "DejaVu Serif"}},
    {"Times-Roman", {"Nimbus Roman", "Liberation Serif", "DejaVu Serif"}},
    {"Courier", {"Nimbus Mono PS", "Liberation Mono", "DejaVu Sans Mono"}},
    {"Courier New", {"Liberation Mono", "Nimbus Mono PS", "DejaVu Sans Mono"}},
    {"Menlo", {"DejaVu Sans Mono", "Liberation Mono"}},
    {"Monaco", {"DejaVu Sans Mono", "Liberation Mono"}},
    {"Palatino", {"P052", "DejaVu Serif"}},
    {"Bookman", {"URW Bookman", "DejaVu Serif"}},
    {"Avant Garde", {"URW Gothic", "DejaVu Sans"}},
    {"New Century Schoolbook", {"C059", "DejaVu Serif"}},
    {"Zapf Chancery", {"Z003", "DejaVu Serif"}},
    {"Symbol", {"Standard Symbols PS"}},
    {"Zapf Dingbats", {"D050000L"}},
};

} // namespace

void install()
{
    // The table is registered only on the first call; later calls return at once.
    static std::once_flag once;
    std::call_once(once, [] {
        for (const Substitute &substitute : kSubstitutes)
            QFont::insertSubstitutions(QString::fromLatin1(substitute.name), substitute.families);
    });
}

QFont font(const QString &name, double pointSize, bool bold, bool italic)
{
    install();
    QString family = name;
    // Only the last dash counts, and a dash at position 0 causes no split: "Helvetica-BoldOblique"
    // splits into "Helvetica" and "BoldOblique".
    const qsizetype dash = name.lastIndexOf(QLatin1Char('-'));
    if (dash > 0) {
        const QString suffix = name.mid(dash + 1);
        static const QStringList kTraitWords = {QStringLiteral("Bold"), QStringLiteral("Oblique"),
                                                QStringLiteral("Italic"), QStringLiteral("Roman"),
                                                QStringLiteral("Regular"), QStringLiteral("Light"),
                                                QStringLiteral("Medium")};
        // A suffix counts as traits if it contains any listed word anywhere, so "Condensed" alone
        // leaves the name whole.
        bool isTraits = false;
        for (const QString &word : kTraitWords) {
            if (suffix.contains(word))
                isTraits = true;
        }
        // "Times-Roman" stays whole because it has its own substitution entry; suffixes such as
        // "-Light" or "-Medium" only cut the name and set neither flag.
        if (isTraits && name != QLatin1String("Times-Roman")) {
            family = name.left(dash);
            bold = bold || suffix.contains(QLatin1String("Bold"));
            italic = italic || suffix.contains(QLatin1String("Oblique")) || suffix.contains(QLatin1String("Italic"));
        }
    }
    QFont font(family);
    // A size of zero or less falls back to 12 points, the same as
    // TextAttributes::kDefaultFontSize.
    font.setPointSizeF(pointSize > 0 ? pointSize : 12.0);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

} // namespace FontSubstitution
