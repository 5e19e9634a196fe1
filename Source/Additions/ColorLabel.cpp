/*
 * Keeps one table of the eight labels, each with its name, its four-character code and the two
 * colours of its gradient, and answers look-ups in both directions from it. The table, the name
 * list and the gradients are function-local statics, each built on first use. Every function that
 * takes an index maps one outside 0…7 to entry 0 rather than failing, and a reverse look-up of an
 * unknown code also answers 0.
 */
#include "Additions/ColorLabel.h"

#include <array>

namespace {

// One row of the table: display name, scripting code, and the starting and ending colours of the
// gradient.
struct LabelInfo
{
    const char *name;
    quint32 code;
    QColor starting;
    QColor ending;
};

QColor rgb(float red, float green, float blue)
{
    return QColor::fromRgbF(red, green, blue);
}

QColor white(float level)
{
    return QColor::fromRgbF(level, level, level);
}

const std::array<LabelInfo, ColorLabel::kCount> &labels()
{
    // Blue runs from light to dark; all the others from darker to lighter.
    static const std::array<LabelInfo, ColorLabel::kCount> table = {{
        {"white", ColorLabel::fourCharCode("CWhi"), white(0.9f), white(1.0f)},
        {"red", ColorLabel::fourCharCode("CRed"), rgb(0.984f, 0.392f, 0.357f), rgb(0.984f, 0.639f, 0.612f)},
        {"orange", ColorLabel::fourCharCode("COrg"), rgb(0.965f, 0.667f, 0.267f), rgb(0.976f, 0.808f, 0.565f)},
        {"yellow", ColorLabel::fourCharCode("CYel"), rgb(0.93f, 0.86f, 0.28f), rgb(0.97f, 0.95f, 0.6f)},
        {"green", ColorLabel::fourCharCode("CGrn"), rgb(0.706f, 0.835f, 0.286f), rgb(0.835f, 0.914f, 0.596f)},
        {"blue", ColorLabel::fourCharCode("CBlu"), rgb(0.659f, 0.816f, 0.996f), rgb(0.353f, 0.635f, 1.0f)},
        {"purple", ColorLabel::fourCharCode("CPrp"), rgb(0.753f, 0.553f, 0.847f), rgb(0.882f, 0.745f, 0.918f)},
        {"gray", ColorLabel::fourCharCode("CGry"), rgb(0.663f, 0.663f, 0.663f), rgb(0.808f, 0.808f, 0.808f)},
    }};
    return table;
}

// The single range check that every index look-up shares.
bool inTable(int index)
{
    return index >= 0 && index < ColorLabel::kCount;
}

} // namespace

namespace ColorLabel {

const QStringList &names()
{
    // Built once from the table, so its positions are the label indexes and cannot drift from the
    // table's order.
    static const QStringList list = [] {
        QStringList result;
        for (const LabelInfo &label : labels())
            result.append(QString::fromLatin1(label.name));
        return result;
    }();
    return list;
}

QString nameForIndex(int index)
{
    return names().at(inTable(index) ? index : 0);
}

std::optional<int> indexForName(const QString &name)
{
    // indexOf compares case-sensitively, and its −1 for a miss becomes nullopt.
    const qsizetype index = names().indexOf(name);
    return index < 0 ? std::nullopt : std::optional<int>(static_cast<int>(index));
}

quint32 scriptingCodeForIndex(int index)
{
    return labels()[inTable(index) ? index : 0].code;
}

int indexForScriptingCode(quint32 code)
{
    // Searches the eight codes in order. A code that matches none falls through to 0, which is
    // also the answer for 'CWhi'.
    for (int index = 0; index < kCount; ++index) {
        if (labels()[index].code == code)
            return index;
    }
    return 0;
}

const Gradient &gradientForIndex(int index)
{
    // Each gradient is made only once, so the returned reference stays valid and identical for the
    // life of the process.
    static const std::array<Gradient, kCount> gradients = [] {
        std::array<Gradient, kCount> result;
        for (int i = 0; i < kCount; ++i)
            result[i] = makeGradient(i);
        return result;
    }();
    return gradients[inTable(index) ? index : 0];
}

Gradient makeGradient(int index)
{
    const LabelInfo &label = labels()[inTable(index) ? index : 0];
    return Gradient::withColors(label.starting, label.ending);
}

unsigned colorLabelForPaymentStatus(const QString &paymentStatus)
{
    if (paymentStatus == QLatin1String("overdue"))
        return 1;
    if (paymentStatus == QLatin1String("partial"))
        return 5;
    if (paymentStatus == QLatin1String("paid"))
        return 4;
    if (paymentStatus == QLatin1String("open"))
        return 2;
    return 0;
}

} // namespace ColorLabel
