/*
 * Adds an archive value class that writes a QColor as four floating-point components and rebuilds
 * it on decode. Decoding refuses the whole colour if any component is unusable.
 */
#include "Platform/Graphics/ColorCoding.h"

#include "Platform/Archive/ArchiveClassRegistry.h"

#include <QColor>

#include <cmath>

namespace ColorCoding {

namespace {

const QString kRed = QStringLiteral("red");
const QString kGreen = QStringLiteral("green");
const QString kBlue = QStringLiteral("blue");
const QString kAlpha = QStringLiteral("alpha");

// A component read back, or nothing when it is missing, not a number or outside 0 to 1.
std::optional<float> component(const QVariantMap &values, const QString &key)
{
    const QVariant value = values.value(key);
    const int type = value.typeId();
    // Only integer and double variants count; strings and booleans are refused even when they
    // would convert.
    if (type != QMetaType::LongLong && type != QMetaType::Int && type != QMetaType::Double)
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number < 0 || number > 1)
        return std::nullopt;
    return float(number);
}

} // namespace

void registerValueClass(ArchiveClassRegistry &registry)
{
    ArchiveClassRegistry::ValueClass valueClass;
    valueClass.className = kClassName;
    valueClass.encode = [](const QVariant &value) {
        // Converting to RGB first means colours held in other specs are written as their RGB
        // components.
        const QColor colour = value.value<QColor>().toRgb();
        return QVariantMap { { kRed, double(colour.redF()) },
                             { kGreen, double(colour.greenF()) },
                             { kBlue, double(colour.blueF()) },
                             { kAlpha, double(colour.alphaF()) } };
    };
    valueClass.decode = [](const QVariantMap &values) -> QVariant {
        const auto red = component(values, kRed);
        const auto green = component(values, kGreen);
        const auto blue = component(values, kBlue);
        // A missing alpha means opaque, so {red 1, green 0.5, blue 0} decodes with alpha 1. An
        // alpha that is present but unusable refuses the colour.
        const auto alpha = values.contains(kAlpha) ? component(values, kAlpha) : std::optional<float>(1.0f);
        // A null QVariant stands for a colour that could not be read.
        if (!red || !green || !blue || !alpha)
            return {};
        return QColor::fromRgbF(*red, *green, *blue, *alpha);
    };
    registry.registerValueClass(QMetaType::fromType<QColor>(), valueClass);
}

} // namespace ColorCoding
