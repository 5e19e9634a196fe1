/*
 * Tests the keyed archiving of graphics: round trips, archives forged by hand, defaults for
 * missing keys, renamed classes, a page's hidden table, the pasteboard, and damaged input that
 * must fail with an error. handMade archives a ForgedEntry whose callback writes only the keys a
 * test chooses, and decoded and roundTrip read archives back while reporting errors. fields dumps
 * every stored field line by line, recursing into children, so two graphics compare as text. dress
 * and graphicsOfEveryClass build graphics whose fields all differ from both defaults. Copies are
 * checked against what archiving and reading back gives.
 */
#include "Layout/Document/ILLayout.h"
#include "Layout/Graphics/ILGraphic.h"
#include "Layout/Graphics/INBezahlCodeGraphic.h"
#include "Layout/Pages/ILPageGraphic.h"
#include "Layout/Pages/ILTableGraphic.h"
#include "Layout/Pages/ILTableRowGraphic.h"
#include "Platform/Archive/ForgedEntry.h"
#include "Platform/Archive/KeyedArchiver.h"
#include "Platform/Archive/KeyedUnarchiver.h"
#include "Platform/Archive/PropertyList.h"
#include "Platform/Core/Assert.h"
#include "TestData.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <gtest/gtest.h>

#include <limits>
#include <typeinfo>

namespace {

QByteArray handMade(const QString &className, std::function<void(KeyedArchiver &)> encode)
{
    ILGraphic::registerArchiveClasses(ArchiveClassRegistry::shared()); // colours as values
    Error error;
    // The callback decides which keys exist. An empty callback yields an archive holding only the
    // class name.
    const QByteArray data = KeyedArchiver::archivedData(ForgedEntry(className, std::move(encode)), &error);
    EXPECT_FALSE(data.isEmpty()) << error.toString().toStdString();
    return data;
}

QByteArray readFixture(const char *name)
{
    // Fixture archives come from Layout/data under the test data path. A failed open is reported,
    // and readAll then returns empty data.
    QFile file(testDataPath(QStringLiteral("Layout/data/")) + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

ILGraphic::Ptr decoded(const QByteArray &data)
{
    Error error;
    ILGraphic::Ptr graphic = ILGraphic::graphicFromArchivedData(data, &error);
    EXPECT_TRUE(graphic) << error.toString().toStdString();
    return graphic;
}

ILGraphic::Ptr roundTrip(const ILGraphic &graphic)
{
    Error error;
    const QByteArray data = graphic.archivedData(&error);
    EXPECT_FALSE(data.isEmpty()) << error.toString().toStdString();
    return decoded(data);
}

QString colourText(const QColor &colour)
{
    // An invalid colour prints as "none", so a missing colour is not mistaken for transparent
    // black.
    return colour.isValid() ? colour.name(QColor::HexArgb) : QStringLiteral("none");
}

// Every stored field of a graphic and of its subclasses, children included, one line each.
QStringList fields(const ILGraphic &g, const QString &indent = QString())
{
    QStringList lines;
    const auto add = [&](const char *name, const QVariant &value) {
        // The lambda captures lines and indent by reference. Each value goes through
        // QVariant::toString, so booleans and numbers print as text.
        lines << indent + QString::fromLatin1(name) + u'=' + value.toString();
    };
    add("class", g.className());
    add("bounds", QStringLiteral("%1 %2 %3 %4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()));
    add("lineStyle", g.lineStyle());
    add("lineColor", colourText(g.lineColor()));
    // Line width and angle are stored in single precision.
    add("lineWidth", QString::number(float(g.lineWidth()), 'g', 9));
    add("fillType", g.fillType());
    add("solidColor", colourText(g.solidColor()));
    add("beginColor", colourText(g.beginColor()));
    add("endColor", colourText(g.endColor()));
    add("gradientAngle", QString::number(float(g.gradientAngle()), 'g', 9));
    add("text", g.plainText());
    // Shows whether the text carries attributes beyond its plain string, which the plain-text line
    // alone would hide.
    add("textEqual", g.attributedText() == AttributedString(g.plainText()));
    add("hyperlink", g.attributedHyperlink().string());
    add("strokeType", g.strokeType());
    add("excludedRectLineMask", g.excludedRectLineMask());
    add("shouldAdjustSizeToText", g.shouldAdjustSizeToText());
    add("shouldDrawEditingFrame", g.shouldDrawEditingFrame());
    add("shrinksTextToFit", g.shrinksTextToFit());
    add("flowStyle", g.flowStyle());
    add("scaleType", g.scaleType());
    add("image",
        g.image().isNull() ? QStringLiteral("none")
                           : QStringLiteral("%1×%2").arg(g.image().size().width()).arg(g.image().size().height()));
    add("hidden", g.isHidden());
    add("locked", g.isLocked());
    add("scalesGraphics", g.scalesGraphics());
    add("selectable", g.isSelectable());
    add("bottomInset", g.bottomInset());
    // Subclass fields are added only when the dynamic type has them, so one dump covers every
    // class.
    if (const auto *r = dynamic_cast<const ILResolvableGraphic *>(&g)) {
        add("scope", r->scope());
        add("scriptContent", r->scriptContent());
    }
    if (const auto *p = dynamic_cast<const ILPageGraphic *>(&g)) {
        add("paperID", p->paperID());
        add("paperOrientation", p->paperOrientation());
        add("tableIndex", p->tableIndex());
        add("tableHidden", p->isTableHidden());
        // A hidden table is not among the page's children, so it is dumped separately with its own
        // prefix. A shown table is reached by the child loop below.
        if (p->table() && p->isTableHidden())
            lines << fields(*p->table(), indent + QStringLiteral("  table: "));
    }
    for (const ILGraphic::Ptr &child : g.graphics()) {
        // Checks that reading back or copying links each child to its new parent, not to the
        // original.
        add("child parent is this", child->parent() == &g);
        lines << fields(*child, indent + QStringLiteral("  "));
    }
    return lines;
}

// A graphic whose every stored field differs from both the init and the blank values.
template<class T> void dress(T &g, int seed)
{
    // The seed moves x so that graphics built by the same helper still differ from one another.
    g.setBounds(QRectF(11 + seed, 12, 130, 140));
    g.setLineStyle(3);
    g.setLineColor(QColor(10, 20, 30, 40));
    // 0.1 cannot be held exactly in single precision, which the round-trip test uses at its end.
    g.setLineWidth(0.1);
    g.setFillType(ILGraphic::GradientFill);
    g.setSolidColor(QColor(200, 0, 0));
    g.setBeginColor(QColor(0, 200, 0));
    g.setEndColor(QColor(0, 0, 200, 128));
    g.setGradientAngle(33.3);
    TextAttributes bold;
    bold.bold = true;
    bold.fontFamily = QStringLiteral("Times");
    bold.fontSize = 9;
    // Two runs, one bold in Times 9 and one with empty attributes, so attribute boundaries must
    // survive.
    AttributedString text(QStringLiteral("Grüße "), bold);
    text.append(QStringLiteral("and more"), {});
    g.setAttributedText(text);
    g.setAttributedHyperlink(AttributedString(QStringLiteral("https://example.com/a b")));
    g.setExcludedRectLineMask(5);
    g.setShouldDrawEditingFrame(true);
    g.setShrinksTextToFit(true);
    g.setFlowStyle(1);
    g.setHidden(true);
    g.setLocked(true);
    g.setScalesGraphics(true);
    g.setSelectable(false);
    g.setBottomInset(7);
}

// One graphic of every stored class, each with every field set (children and a shown table included).
std::vector<ILGraphic::Ptr> graphicsOfEveryClass()
{
    QImage picture(40, 20, QImage::Format_ARGB32);
    picture.fill(Qt::blue);

    auto plain = ILGraphic::make();
    dress(*plain, 0);
    auto withImage = ILGraphic::make();
    // Only scale type, image and bounds are set here; every other field keeps its init value.
    withImage->setScaleType(ILGraphic::Stretched);
    withImage->setImage(LayoutImage::fromImage(picture));
    withImage->setBounds(QRectF(1, 2, 80, 30));
    auto resolvable = ILResolvableGraphic::make(QStringLiteral("Entry"));
    dress(*resolvable, 1);
    resolvable->setScriptContent(QStringLiteral("value * 2"));
    resolvable->addGraphic(withImage);
    auto row = ILTableRowGraphic::makeWithScope(QStringLiteral("Entry.Item"));
    dress(*row, 2);
    row->addGraphic(ILResolvableGraphic::make(QStringLiteral("Entry.Item")));
    auto table = ILTableGraphic::makeWithScope(QStringLiteral("Entry"));
    dress(*table, 3);
    auto page = ILPageGraphic::makeWithScope(QStringLiteral("Entry"));
    page->setPaperID(QStringLiteral("iso-a5"));
    page->setPaperOrientation(1);
    page->addGraphic(plain);
    // The table is created and then shown, so it is stored among the page's children.
    page->createTableWithBounds(QRectF(10, 20, 300, 200));
    page->setTableHidden(false);
    page->addGraphic(resolvable);
    return { plain, withImage, resolvable, row, table, page };
}

} // namespace

TEST(ILGraphicCoding, MissingKeys_ReadAsBlankValuesNotInitValues)
{
    // An archive with no keys at all. The blank values expected here (scale type 0, line style 0,
    // inset 0, not selectable) differ from the init values checked below (2, 1, −1, selectable).
    const ILGraphic::Ptr graphic = decoded(handMade(QStringLiteral("ILGraphic"), [](KeyedArchiver &) {}));
    ASSERT_TRUE(graphic);
    EXPECT_EQ(graphic->scaleType(), 0);
    EXPECT_EQ(graphic->lineStyle(), 0);
    EXPECT_EQ(graphic->bottomInset(), 0);
    EXPECT_FALSE(graphic->isSelectable());
    EXPECT_EQ(graphic->bounds(), QRectF());
    EXPECT_FALSE(graphic->lineColor().isValid());
    EXPECT_TRUE(graphic->attributedText().isEmpty());
    EXPECT_FALSE(graphic->hasHyperlink());
    EXPECT_TRUE(graphic->image().isNull());
    EXPECT_TRUE(graphic->graphics().empty());

    // A new graphic written and read keeps its init values.
    const ILGraphic::Ptr fresh = roundTrip(*ILGraphic::make());
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fields(*fresh), fields(*ILGraphic::make()));
    EXPECT_EQ(fresh->scaleType(), 2);
    EXPECT_EQ(fresh->lineStyle(), 1);
    EXPECT_EQ(fresh->bottomInset(), -1);
    EXPECT_TRUE(fresh->isSelectable());
}

TEST(ILGraphicCoding, RoundTrip_KeepsEveryFieldOfEveryClass)
{
    const std::vector<ILGraphic::Ptr> graphics = graphicsOfEveryClass();
    const ILGraphic::Ptr &plain = graphics.front();
    for (const ILGraphic::Ptr &graphic : graphics) {
        SCOPED_TRACE(graphic->className().toStdString());
        const ILGraphic::Ptr back = roundTrip(*graphic);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->className(), graphic->className());
        // Joining into one string lets a failure show the whole dump side by side.
        EXPECT_EQ(fields(*back).join(u'\n').toStdString(), fields(*graphic).join(u'\n').toStdString());
        EXPECT_TRUE(back->attributedText() == graphic->attributedText());
    }
    // Single precision on the way: 0.1 comes back as the float nearest to it.
    EXPECT_EQ(roundTrip(*plain)->lineWidth(), 0.10000000149011612);
}

// Archives of graphics that do not shrink their text stay as they were before the key existed.
TEST(ILGraphicCoding, ShrinksTextToFit_IsStoredOnlyWhenSet)
{
    auto graphic = ILGraphic::make();
    // The key name is searched for in the raw archive bytes.
    EXPECT_FALSE(graphic->archivedData().contains("shrinksTextToFit"));
    graphic->setShrinksTextToFit(true);
    EXPECT_TRUE(graphic->archivedData().contains("shrinksTextToFit"));
    EXPECT_TRUE(roundTrip(*graphic)->shrinksTextToFit());
    EXPECT_FALSE(decoded(handMade(QStringLiteral("ILGraphic"), [](KeyedArchiver &) {}))->shrinksTextToFit());
}

TEST(ILGraphicCoding, BottomInset_IsRoundedAndNegativeStaysSwitchedOff)
{
    struct Case
    {
        double inset;
        qint32 stored;
    };
    // Positive insets round to the nearest integer, 10.7 to 11 and 10.4 to 10. Any negative value,
    // even −0.4 which would round to 0, is stored as −1, as is NaN, and 1e12 is capped at the
    // largest qint32.
    const Case cases[] = {
        { 10.7, 11 },
        { 10.4, 10 },
        { 0, 0 },
        { 0.4, 0 },
        { -1, -1 },
        { -0.5, -1 },
        { -0.4, -1 },
        { -7, -1 },
        { 1e12, std::numeric_limits<qint32>::max() },
        { std::numeric_limits<double>::quiet_NaN(), -1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.inset);
        EXPECT_EQ(ILGraphic::archivedBottomInset(c.inset), c.stored);
    }
    // Read back, a small negative inset must not tie the height to the children.
    auto graphic = ILGraphic::make();
    // −0.5 is stored as −1, so after reading back, setting the height to 250 keeps 250.
    graphic->setBottomInset(-0.5);
    graphic->setBounds(QRectF(0, 0, 100, 300));
    const ILGraphic::Ptr back = roundTrip(*graphic);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->bottomInset(), -1);
    back->setHeight(250);
    EXPECT_EQ(back->height(), 250);
}

TEST(ILGraphicCoding, OldClassNames_ReadAsCurrentClasses)
{
    const std::pair<const char *, const char *> cases[] = {
        { "ILLayoutPage", "ILPageGraphic" },
        { "ILLayoutTableRow", "ILTableRowGraphic" },
        { "ILLayoutTable", "ILTableGraphic" },
        { "ILLayoutGraphic", "ILResolvableGraphic" },
    };
    // Each old class name is archived with a scope key. It must decode as the current class and
    // keep that scope, which shows the old names resolve to resolvable subclasses.
    for (const auto &[old, current] : cases) {
        SCOPED_TRACE(old);
        const ILGraphic::Ptr graphic = decoded(handMade(QString::fromLatin1(old), [](KeyedArchiver &a) {
            a.encodeString(QStringLiteral("Entry.Item"), QStringLiteral("scope"));
        }));
        ASSERT_TRUE(graphic);
        EXPECT_EQ(graphic->className(), QString::fromLatin1(current));
        EXPECT_EQ(std::dynamic_pointer_cast<ILResolvableGraphic>(graphic)->scope(), QStringLiteral("Entry.Item"));
    }
}

TEST(ILGraphicCoding, Page_StoresAShownTableOnceAndKeepsAHiddenOne)
{
    auto page = ILPageGraphic::makeWithScope(QStringLiteral("Entry"));
    page->setOrigin(QPointF(30, 40));
    page->addGraphic(ILGraphic::make());
    page->createTableWithBounds(QRectF(10, 20, 300, 200));
    // Index 1 places the table after the first child once it is shown.
    page->setTableIndex(1);
    page->setTableHidden(false);
    page->addGraphic(ILGraphic::make());

    const QByteArray shown = page->archivedData();
    const auto storesHiddenTable = [](const QByteArray &data) {
        // Scans every object in the archive's "$objects" list for one with a "table" key, which
        // marks a hidden table stored on its own.
        for (const QVariant &object : PropertyList::fromData(data).toMap().value(QStringLiteral("$objects")).toList()) {
            if (object.toMap().contains(QStringLiteral("table")))
                return true;
        }
        return false;
    };
    EXPECT_FALSE(storesHiddenTable(shown));
    const auto shownBack = std::dynamic_pointer_cast<ILPageGraphic>(decoded(shown));
    ASSERT_TRUE(shownBack);
    // The origin of (30,40) is not stored and comes back as (0,0).
    EXPECT_EQ(shownBack->origin(), QPointF(0, 0));
    ASSERT_TRUE(shownBack->table());
    EXPECT_EQ(shownBack->graphics()[1], shownBack->table());
    EXPECT_FALSE(shownBack->isTableHidden());

    page->setTableHidden(true);
    EXPECT_TRUE(storesHiddenTable(page->archivedData()));
    const auto hiddenBack = std::dynamic_pointer_cast<ILPageGraphic>(decoded(page->archivedData()));
    ASSERT_TRUE(hiddenBack);
    ASSERT_TRUE(hiddenBack->table());
    EXPECT_TRUE(hiddenBack->isTableHidden());
    EXPECT_EQ(hiddenBack->tableIndex(), 1u);
    // While hidden, only the two plain children are in graphics(); the table is kept aside at
    // index 1 until it is shown again.
    EXPECT_EQ(hiddenBack->graphics().size(), 2u);
    EXPECT_EQ(hiddenBack->table()->bounds(), QRectF(10, 20, 300, 200));
    hiddenBack->setTableHidden(false);
    EXPECT_EQ(hiddenBack->graphics()[1], hiddenBack->table());
}

TEST(ILGraphicCoding, Copy_IsDeepWithoutParentAndLeavesOutExcludedChildren)
{
    auto parent = ILGraphic::make();
    auto graphic = ILGraphic::make();
    parent->addGraphic(graphic);
    auto child = ILTableRowGraphic::makeWithScope(QStringLiteral("Entry.Item"));
    graphic->addGraphic(child);

    const ILGraphic::Ptr copy = graphic->copy();
    ASSERT_TRUE(copy);
    // The copy is detached: it has no parent and no undo manager. Its child is a new object whose
    // parent is the copy.
    EXPECT_EQ(copy->parent(), nullptr);
    EXPECT_EQ(copy->undoManager(), nullptr);
    ASSERT_EQ(copy->graphics().size(), 1u);
    EXPECT_NE(copy->graphics()[0], child);
    EXPECT_EQ(copy->graphics()[0]->parent(), copy.get());
    EXPECT_EQ(copy->graphics()[0]->className(), QStringLiteral("ILTableRowGraphic"));

    // With excludesEncodingGraphics set, the copy leaves every child out.
    graphic->setExcludesEncodingGraphics(true);
    EXPECT_TRUE(graphic->copy()->graphics().empty());
}

TEST(ILGraphicCoding, Pasteboard_CarriesOneGraphicUnderItsOwnType)
{
    auto graphic = ILGraphic::make();
    graphic->setPlainText(QStringLiteral("Pasted"));
    QMimeData pasteboard;
    ASSERT_TRUE(graphic->writeToPasteboard(pasteboard));
    // The graphic is written under exactly one format.
    EXPECT_EQ(pasteboard.formats(), QStringList { ILGraphic::kPasteboardType });
    EXPECT_EQ(ILGraphic::readableTypesForPasteboard(),
              QStringList { QStringLiteral("com.morvanta.zurav.ILGraphicPboardType") });
    const ILGraphic::Ptr back = ILGraphic::readFromPasteboard(pasteboard, ILGraphic::kPasteboardType);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->plainText(), QStringLiteral("Pasted"));
    // Reading fails for any other type name, and for empty mime data.
    EXPECT_EQ(ILGraphic::readFromPasteboard(pasteboard, QStringLiteral("ILGraphicArrayPboardType")), nullptr);
    EXPECT_EQ(ILGraphic::readFromPasteboard(QMimeData(), ILGraphic::kPasteboardType), nullptr);
}

TEST(ILGraphicCoding, DamagedOrForeignArchives_GiveAnErrorNeverACrash)
{
    // Put twice into one child list, this entry makes both children the same archived object.
    const auto shared = std::make_shared<ForgedEntry>(QStringLiteral("ILGraphic"), [](KeyedArchiver &) {});
    const auto entry = [](const char *className, std::function<void(KeyedArchiver &)> encode) {
        return QVariant::fromValue(
            ArchivablePtr(std::make_shared<ForgedEntry>(QString::fromLatin1(className), std::move(encode))));
    };
    struct Case
    {
        const char *name;
        QByteArray data;
    };
    // Each case breaks one rule of a valid archive. Every one must yield no graphic, an error that
    // is not null, and a description that is not empty.
    const Case cases[] = {
        { "not an archive", QByteArray("graphic") },
        { "root is a string", KeyedArchiver::archivedData(QVariant(QStringLiteral("ILGraphic"))) },
        { "root of an unknown class", handMade(QStringLiteral("ILNoSuchGraphic"), [](KeyedArchiver &) {}) },
        { "child that is a string",
          handMade(QStringLiteral("ILGraphic"),
                   [](KeyedArchiver &a) {
                       a.encodeObject(QVariantList { QStringLiteral("child") }, QStringLiteral("graphics"));
                   }) },
        { "child that is nil",
          handMade(QStringLiteral("ILGraphic"),
                   [](KeyedArchiver &a) { a.encodeObject(QVariantList { QVariant() }, QStringLiteral("graphics")); }) },
        { "child that is nil, as the fuzzer found it", readFixture("nil-child.archive") },
        { "child of an unknown class",
          handMade(QStringLiteral("ILGraphic"),
                   [&](KeyedArchiver &a) {
                       a.encodeObject(QVariantList { entry("NSView", [](KeyedArchiver &) {}) },
                                      QStringLiteral("graphics"));
                   }) },
        { "children that are a dictionary",
          handMade(QStringLiteral("ILGraphic"),
                   [](KeyedArchiver &a) {
                       a.encodeObject(QVariantMap { { QStringLiteral("a"), 1 } }, QStringLiteral("graphics"));
                   }) },
        { "one child twice",
          handMade(QStringLiteral("ILGraphic"),
                   [&](KeyedArchiver &a) {
                       a.encodeObject(QVariantList { QVariant::fromValue(ArchivablePtr(shared)),
                                                     QVariant::fromValue(ArchivablePtr(shared)) },
                                      QStringLiteral("graphics"));
                   }) },
        { "hidden table that is a plain graphic",
          handMade(QStringLiteral("ILPageGraphic"),
                   [&](KeyedArchiver &a) {
                       a.encodeObject(entry("ILGraphic", [](KeyedArchiver &) {}), QStringLiteral("table"));
                   }) },
        { "hidden table that is also a child",
          handMade(QStringLiteral("ILPageGraphic"),
                   [&](KeyedArchiver &a) {
                       // The same table object is both a grandchild and the page's hidden table.
                       const QVariant table = entry("ILTableGraphic", [](KeyedArchiver &) {});
                       a.encodeObject(QVariantList { entry("ILGraphic",
                                                           [table](KeyedArchiver &b) {
                                                               b.encodeObject(QVariantList { table },
                                                                              QStringLiteral("graphics"));
                                                           }) },
                                      QStringLiteral("graphics"));
                       a.encodeObject(table, QStringLiteral("table"));
                   }) },
        { "colour that is a string",
          handMade(QStringLiteral("ILGraphic"),
                   [](KeyedArchiver &a) { a.encodeString(QStringLiteral("red"), QStringLiteral("lineColor")); }) },
        { "colour out of range",
          handMade(QStringLiteral("ILGraphic"),
                   [&](KeyedArchiver &a) {
                       a.encodeObject(entry("NSColor",
                                            [](KeyedArchiver &b) {
                                                // Each component is 2, outside the range 0 to 1.
                                                for (const char *key : { "red", "green", "blue" })
                                                    b.encodeDouble(2, QString::fromLatin1(key));
                                            }),
                                      QStringLiteral("solidColor"));
                   }) },
        { "text that is not rich text",
          handMade(QStringLiteral("ILGraphic"),
                   [](KeyedArchiver &a) { a.encodeData("{\\rtf1 unclosed", QStringLiteral("attributedText")); }) },
        { "hyperlink that is a string",
          handMade(QStringLiteral("ILGraphic"),
                   [](KeyedArchiver &a) {
                       a.encodeString(QStringLiteral("https://example.com"), QStringLiteral("attributedHyperlink"));
                   }) },
        { "image that is no image",
          handMade(QStringLiteral("ILGraphic"),
                   [](KeyedArchiver &a) { a.encodeData("not a picture", QStringLiteral("imageData")); }) },
        { "bounds that are a number",
          handMade(QStringLiteral("ILGraphic"), [](KeyedArchiver &a) { a.encodeInt32(3, QStringLiteral("bounds")); }) },
        { "line width that is infinite",
          handMade(QStringLiteral("ILGraphic"),
                   [](KeyedArchiver &a) { a.encodeDouble(1e300, QStringLiteral("lineWidth")); }) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Error error;
        EXPECT_EQ(ILGraphic::graphicFromArchivedData(c.data, &error), nullptr);
        EXPECT_FALSE(error.isNull());
        EXPECT_FALSE(error.localizedDescription().isEmpty());
    }
}

TEST(ILGraphicCoding, HugeDecodedBounds_GiveNoBitmap)
{
    const ILGraphic::Ptr graphic = decoded(handMade(QStringLiteral("ILGraphic"), [](KeyedArchiver &a) {
        // Bounds 1e30 wide still decode, but no bitmap is made for them.
        a.encodeRect(QRectF(0, 0, 1e30, 10), QStringLiteral("bounds"));
    }));
    ASSERT_TRUE(graphic);
    EXPECT_TRUE(graphic->bitmapRepresentation().isNull());
}

// Rendering copies every row template in memory; the copy must be the graphic the archive would give,
// or a rendering would draw something else than the stored layout says.
TEST(ILGraphicCoding, Copy_IsTheGraphicThatArchivingAndReadingBackGives)
{
    std::vector<ILGraphic::Ptr> graphics = graphicsOfEveryClass();
    // Values the archive narrows or moves: an odd bottom inset, a small negative one, a page away from
    // the origin with its table hidden, an orientation past 32 bits.
    auto narrowed = ILGraphic::make();
    narrowed->setBottomInset(10.7);
    auto switchedOff = ILGraphic::make();
    switchedOff->setBottomInset(-0.5);
    auto page = ILPageGraphic::makeWithScope(QStringLiteral("Entry"));
    page->createTableWithBounds(QRectF(10, 20, 300, 200));
    page->setTableHidden(false);
    // Showing and then hiding the table puts the page in the hidden-table state.
    page->setTableHidden(true);
    page->setOrigin(QPointF(30, 40));
    // An orientation of 2^40 does not fit in 32 bits.
    page->setPaperOrientation(qint64(1) << 40);
    auto code = INBezahlCodeGraphic::makeWithScope(QStringLiteral("Entry"));
    code->setLinkType(6);
    code->setAccountOwner(QStringLiteral("Owner"));
    code->setAccountNr(QStringLiteral("1234567"));
    code->setBankCode(QStringLiteral("10020030"));
    code->setPurpose1(QStringLiteral("<t>x</t>"));
    code->setPurpose2(QStringLiteral("second"));
    code->setIBAN(QStringLiteral("DE02"));
    code->setBIC(QStringLiteral("BIC1"));
    code->setSEPA(QStringLiteral("ref"));
    graphics.insert(graphics.end(), { narrowed, switchedOff, page, code });
    auto excluding = ILGraphic::make();
    excluding->addGraphic(ILGraphic::make());
    // A graphic with a child that both the copy and the archive must leave out.
    excluding->setExcludesEncodingGraphics(true);
    graphics.push_back(excluding);
    // And every page and row of every shipped layout, as a rendering copies them.
    const QStringList shipped = QDir(QStringLiteral(":/Layouts")).entryList({ QStringLiteral("*.alayout") });
    ASSERT_GT(shipped.size(), 10);
    for (const QString &name : shipped) {
        const auto layout = ILLayout::readFromURL(QStringLiteral(":/Layouts/") + name);
        ASSERT_TRUE(layout) << name.toStdString();
        graphics.insert(graphics.end(), layout->pages().begin(), layout->pages().end());
        graphics.insert(graphics.end(), layout->rows().begin(), layout->rows().end());
    }

    // Registration is done before the loop, which both copies and reads archives back.
    ILLayout::ensureArchiveClassesRegistered();
    for (const ILGraphic::Ptr &graphic : graphics) {
        SCOPED_TRACE(graphic->className().toStdString() + " " + graphic->plainText().left(30).toStdString());
        const ILGraphic::Ptr copy = graphic->copy();
        const ILGraphic::Ptr back = roundTrip(*graphic);
        ASSERT_TRUE(back);
        // typeid of the dereferenced pointer compares dynamic classes, so a copy that came out as
        // a base class would fail.
        EXPECT_EQ(typeid(*copy), typeid(*back));
        EXPECT_EQ(fields(*copy).join(u'\n').toStdString(), fields(*back).join(u'\n').toStdString());
        // Beyond the field dump, the archives of copy and read-back must be byte-identical.
        EXPECT_EQ(copy->archivedData(), back->archivedData());
        EXPECT_EQ(copy->parent(), nullptr);
    }
}

TEST(ILGraphicCoding, Copy_OfAGraphicClassWithoutCopies_IsAnAssertion)
{
    const auto layout = ILLayout::make();
    layout->addRow(ILTableRowGraphic::makeWithScope(QStringLiteral("Entry.Item")));
    // Copying the layout's rows page is expected to throw AssertionFailure rather than return a
    // graphic.
    EXPECT_THROW(layout->rowsPage().copy(), AssertionFailure);
}
