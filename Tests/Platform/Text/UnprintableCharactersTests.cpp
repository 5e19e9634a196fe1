/*
 * Checks UnprintableCharacters::in, which names the characters of a text that neither a font nor a
 * fallback can draw. It also checks UnprintableCharacters::Scope, which collects such characters,
 * and the texts holding them, from text drawn through TextLayout while the scope lives. Both tests
 * skip when some font on the machine can draw the hieroglyph.
 */
#include "Platform/Text/PointDevice.h"
#include "Platform/Text/TextLayout.h"
#include "Platform/Text/UnprintableCharacters.h"

#include <QFont>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// No font installed for the tests has Egyptian hieroglyphs; DejaVu Sans has the cup and the check mark
// that the layouts' Helvetica (Nimbus Sans) lacks.
const QString kHieroglyph = QString::fromUtf8("\U00013000");
// A second missing character, so that order and duplicates show.
const QString kOtherHieroglyph = QString::fromUtf8("\U00013001");

// True when in() reports the hieroglyph as missing from Helvetica and every fallback.
bool machineLacksHieroglyphs()
{
    return !UnprintableCharacters::in(kHieroglyph, QFont(QStringLiteral("Helvetica"))).isEmpty();
}

AttributedString helvetica(const QString &text)
{
    TextAttributes attributes;
    attributes.fontFamily = QStringLiteral("Helvetica");
    attributes.fontSize = 10;
    return AttributedString(text, attributes);
}

} // namespace

// The last case repeats the first hieroglyph, but the expected list holds it once, in order of
// first appearance.
TEST(UnprintableCharacters, In_NamesWhatNoFontHasOnceAndNeverWhatIsNotDrawnAlone)
{
    if (!machineLacksHieroglyphs())
        GTEST_SKIP() << "a font on this machine has Egyptian hieroglyphs";
    const struct
    {
        QString text;
        QStringList missing;
    } cases[] = {
        { QStringLiteral("Consulting, 3 h"), {} },
        { QString::fromUtf8("Caf\u00e9 \u20ac 12,50 \u2013 Stra\u00dfe"), {} },
        { QString::fromUtf8("Coffee \u2615 \u2713"), {} }, // in a fallback font
        { QString::fromUtf8("e\u0301 a\u200db \u00ad \ufffc \ufe0f\u2028"), {} }, // marks, joiners, stand-ins
        { QStringLiteral("A %1 B %2 C %1").arg(kHieroglyph, kOtherHieroglyph), { kHieroglyph, kOtherHieroglyph } },
    };
    for (const auto &example : cases)
        EXPECT_EQ(UnprintableCharacters::in(example.text, QFont(QStringLiteral("Helvetica"))), example.missing)
            << example.text.toStdString();
}

TEST(UnprintableCharacters, Scope_CollectsFromTheTextsDrawnWhileItLives)
{
    if (!machineLacksHieroglyphs())
        GTEST_SKIP() << "a font on this machine has Egyptian hieroglyphs";
    QImage image = PointDevice::makeImage(QSize(200, 60));
    QPainter painter(&image);
    const auto draw = [&painter](const QString &text) {
        TextLayout::textBounds(helvetica(text), QRectF(0, 0, 200, 60), 200, &painter);
    };
    // Drawn with no scope alive, so nothing records it.
    draw(QStringLiteral("Before %1").arg(kHieroglyph)); // no scope: nothing is kept
    UnprintableCharacters::Scope outer;
    draw(QStringLiteral("Statue %1").arg(kHieroglyph));
    {
        // The inner scope reports its own texts, both the line and the two-paragraph document, and
        // lists the shared character once.
        UnprintableCharacters::Scope inner;
        draw(QStringLiteral("Jar %1").arg(kOtherHieroglyph));
        draw(QStringLiteral("Two\nparagraphs %1").arg(kOtherHieroglyph)); // drawn as a document
        EXPECT_EQ(inner.characters(), QStringList { kOtherHieroglyph });
        EXPECT_EQ(inner.texts(), QStringList({ QStringLiteral("Jar %1").arg(kOtherHieroglyph),
                                               QStringLiteral("Two\nparagraphs %1").arg(kOtherHieroglyph) }));
    }
    // A repeat of a text already recorded, which the outer scope lists once.
    draw(QStringLiteral("Statue %1").arg(kHieroglyph));
    // The cup is drawn by a fallback font, so it is not reported.
    draw(QStringLiteral("Cup \u2615"));
    // Measuring alone is not printing.
    TextLayout::usedSize(helvetica(QStringLiteral("Measured %1").arg(kOtherHieroglyph)), 200);
    // The outer scope holds none of what the inner scope collected.
    EXPECT_EQ(outer.characters(), QStringList { kHieroglyph });
    EXPECT_EQ(outer.texts(), QStringList { QStringLiteral("Statue %1").arg(kHieroglyph) });
}
