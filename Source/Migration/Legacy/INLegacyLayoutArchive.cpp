/*
 * Turns keyed archives of the old layout classes into current layout objects through a registry of
 * its own, which maps each old class name to a decode function. Each decode function first runs
 * the current class's own decoding, then reads the old keys listed below and sets fixed values on
 * the result. decodeOldLayout builds the layout: it maps the old layout key to a scope, adds the
 * pages, and renames each row by its old identifier through rowIDForOldIdentifier. Rows decode
 * their nested "INDocument" under a class-name scope, so it arrives as a row through
 * kDocumentProxy rather than as a page. Every decode function returns null once the unarchiver
 * holds an error, so a single damaged entry fails the whole read.
 */
#include "Migration/Legacy/INLegacyLayoutArchive.h"

#include "Layout/Graphics/ILGraphicCoding.h"
#include "Layout/Graphics/INBezahlCodeGraphic.h"
#include "Layout/Paper/LayoutScope.h"
#include "Layout/Placeholders/PlaceholderAttachments.h"
#include "Platform/Archive/ArchiveClassRegistry.h"
#include "Platform/Archive/KeyedUnarchiver.h"
#include "Platform/Graphics/ColorCoding.h"
#include "Platform/Text/RtfCodec.h"
#include "Platform/Undo/UndoManager.h"

#include <QColor>

// Old keys read (what the current decoding of the same entry does not already read):
//   graphic   "shouldStroke" bool, "strokeColor", "shouldFill" bool, "fillColor" (colours),
//             "attributedText", "attributedLink" (rich-text data), "image" (image data)
//   page      "graphics" (array), "documentSize" (size), "backgroundType" int, "solidColor", "beginColor",
//             "endColor" (colours), "gradientAngle" float, "pdfDocumentData" (data)
//   row       "identifier" string, "document" (the row's page, an "INDocument"), "hidden" bool
//   layout    "type" (old layout key), "documents" (pages), "tableItems" (rows)
//   payment code  "accountInfo" {"linkType", "accountOwner", "accountNr", "bankCode", "purpose1", "purpose2"}

namespace INLegacyLayoutArchive {

namespace {

// Name an old row's "document" is decoded under, so that decodeRowPage builds an ILTableRowGraphic
// instead of decodeOldPage building a page.
const QString kDocumentProxy = QStringLiteral("INTableItemDocumentProxy");
// Archived payment codes are redirected to this name in decodeOldLayout. They then reach
// decodeOldPaymentCode rather than whatever the registry holds under the current class name.
const QString kPaymentCodeProxy = QStringLiteral("INBezahlCodeGraphicMigrationProxy");

// Fully transparent black, set wherever the old graphic drew no line or fill.
QColor clear()
{
    return QColor(0, 0, 0, 0);
}

// Only the colour class is accepted under the key. Anything that does not convert to a QColor
// yields a default, invalid QColor.
QColor decodeColor(KeyedUnarchiver &unarchiver, const QString &key)
{
    return unarchiver.decodeObjectOfClasses(key, { ColorCoding::kClassName }).value<QColor>();
}

// Old text is stored as RTF bytes. Missing or empty data gives empty text. Damaged data records an
// error on the unarchiver and also gives empty text, so the caller's final hasError check discards
// the graphic.
AttributedString decodeOldText(KeyedUnarchiver &unarchiver, const QString &key)
{
    AttributedString text;
    const QByteArray data = unarchiver.decodeData(key);
    if (data.isEmpty())
        return text;
    Error error;
    if (!RtfCodec::read(data, &text, &error)) {
        unarchiver.failWithError(
            QStringLiteral("the text under “%1” is damaged: %2").arg(key, error.localizedDescription()));
        return {};
    }
    // Old placeholder attachments in the text are swapped for current ones before the text reaches
    // the graphic.
    PlaceholderAttachments::replaceOldPlaceholders(text);
    return text;
}

// Sets the flags the old format did not store to fixed values, then maps the old stroke, fill,
// text, link and image keys.
void convertGraphic(KeyedUnarchiver &unarchiver, ILGraphic &graphic)
{
    graphic.setBottomInset(-1);
    graphic.setHidden(false);
    graphic.setLocked(false);
    graphic.setSelectable(true);
    graphic.setScalesGraphics(false);
    graphic.setScaleType(ILGraphic::Proportional);
    graphic.setShouldDrawEditingFrame(false);
    graphic.setFlowStyle(0);
    graphic.setLineStyle(1);
    // The stroke colour is used only when "shouldStroke" is set; otherwise the line colour is
    // transparent.
    graphic.setLineColor(unarchiver.decodeBool(QStringLiteral("shouldStroke")) ? decodeColor(unarchiver, QStringLiteral("strokeColor"))
                                                                              : clear());
    const QColor fill = decodeColor(unarchiver, QStringLiteral("fillColor"));
    // A fill needs all three: the flag, a valid colour and a nonzero alpha. For example,
    // shouldFill true with alpha 0 gives NoFill with transparent colours. The begin colour takes
    // the fill colour too.
    if (unarchiver.decodeBool(QStringLiteral("shouldFill")) && fill.isValid() && fill.alpha() != 0) {
        graphic.setFillType(ILGraphic::SolidFill);
        graphic.setSolidColor(fill);
        graphic.setBeginColor(fill);
    } else {
        graphic.setSolidColor(clear());
        graphic.setBeginColor(clear());
        graphic.setFillType(ILGraphic::NoFill);
    }
    graphic.setEndColor(clear());
    graphic.setAttributedText(decodeOldText(unarchiver, QStringLiteral("attributedText")));
    graphic.setAttributedHyperlink(decodeOldText(unarchiver, QStringLiteral("attributedLink")));
    // The old "image" key is read only when the current decoding left the graphic without an
    // image, so an image it already decoded is kept.
    if (graphic.image().isNull()) {
        const QByteArray image = unarchiver.decodeData(QStringLiteral("image"));
        if (!image.isEmpty()) {
            Error error;
            const LayoutImage decoded = LayoutImage::fromData(image, &error);
            // A damaged image still sets a null image, but the error makes decodeOldGraphic return
            // null for the whole graphic.
            if (decoded.isNull())
                unarchiver.failWithError(QStringLiteral("the image of a graphic is damaged: %1").arg(error.localizedDescription()));
            graphic.setImage(decoded);
        }
    }
}

// Converts the old page keys: size, background colours or gradient, and the PDF background data as
// the page image. Pages come out locked, unlike other graphics.
void convertPage(KeyedUnarchiver &unarchiver, ILGraphic &page)
{
    page.setBottomInset(-1);
    page.setSize(unarchiver.decodeSize(QStringLiteral("documentSize")));
    // Only a backgroundType of 1 gives a gradient; 0, a missing key or any other value gives a
    // solid fill.
    page.setFillType(unarchiver.decodeInt32(QStringLiteral("backgroundType")) == 1 ? ILGraphic::GradientFill
                                                                                  : ILGraphic::SolidFill);
    page.setSolidColor(decodeColor(unarchiver, QStringLiteral("solidColor")));
    page.setBeginColor(decodeColor(unarchiver, QStringLiteral("beginColor")));
    page.setEndColor(decodeColor(unarchiver, QStringLiteral("endColor")));
    page.setGradientAngle(unarchiver.decodeFloat(QStringLiteral("gradientAngle")));
    const QByteArray background = unarchiver.decodeData(QStringLiteral("pdfDocumentData"));
    if (!background.isEmpty()) {
        Error error;
        const LayoutImage image = LayoutImage::fromData(background, &error);
        if (image.isNull())
            unarchiver.failWithError(QStringLiteral("the background of a page is damaged: %1").arg(error.localizedDescription()));
        page.setImage(image);
    }
    page.setHidden(false);
    page.setLocked(true);
    page.setSelectable(true);
    page.setScalesGraphics(false);
    page.setScaleType(ILGraphic::Proportional);
    page.setShouldDrawEditingFrame(false);
    page.setFlowStyle(0);
}

// Used for both "INDocument" and "INTableDocument". The page is decoded as an ILPageGraphic,
// converted, and then linked to its table child.
ArchivablePtr decodeOldPage(KeyedUnarchiver &unarchiver)
{
    const auto page = std::dynamic_pointer_cast<ILPageGraphic>(ILGraphicCoding::decode<ILPageGraphic>(unarchiver));
    if (!page)
        return nullptr;
    convertPage(unarchiver, *page);
    // The page's table is its table child; of several the last.
    const std::vector<ILGraphic::Ptr> &children = page->graphics();
    // Each table found overwrites the previous one, so with tables at indexes 1 and 4 the page
    // keeps index 4. A page with no table child gets no table set.
    for (std::size_t index = 0; index < children.size(); ++index) {
        if (auto table = std::dynamic_pointer_cast<ILTableGraphic>(children[index])) {
            page->setTable(table);
            page->setTableIndex(index);
        }
    }
    return unarchiver.hasError() ? nullptr : page;
}

// The page stored inside an old row, decoded straight into a row graphic and given the page
// conversion; no table child is looked for here.
ArchivablePtr decodeRowPage(KeyedUnarchiver &unarchiver)
{
    const auto row = std::dynamic_pointer_cast<ILTableRowGraphic>(ILGraphicCoding::decode<ILTableRowGraphic>(unarchiver));
    if (!row)
        return nullptr;
    convertPage(unarchiver, *row);
    return unarchiver.hasError() ? nullptr : row;
}

// The bottom inset of an old row: the space below its lowest graphic, at least 3.
double rowBottomInset(const ILTableRowGraphic &row)
{
    constexpr double kMinimum = 3;
    if (row.graphics().empty())
        return kMinimum;
    double bottom = 0;
    for (const ILGraphic::Ptr &graphic : row.graphics())
        bottom = std::max(bottom, graphic->y() + graphic->height());
    // Example: a row 40 high whose graphics end at 30 and 35 gets 5; if one ends at 39 it gets the
    // minimum of 3.
    return std::max(kMinimum, row.height() - bottom);
}

// The old identifier is kept in the row's scope for now. decodeOldLayout later turns it into a row
// ID and replaces it with the full row scope.
ArchivablePtr decodeOldRow(KeyedUnarchiver &unarchiver)
{
    const QString identifier = unarchiver.decodeString(QStringLiteral("identifier"));
    std::shared_ptr<ILTableRowGraphic> row;
    {
        // While asRow lives, a nested "INDocument" decodes through kDocumentProxy, that is as a
        // row page.
        KeyedUnarchiver::ClassNameScope asRow(unarchiver, QStringLiteral("INDocument"), kDocumentProxy);
        row = unarchiver.decodeObject<ILTableRowGraphic>(QStringLiteral("document"));
    }
    if (unarchiver.hasError())
        return nullptr;
    // A row without a stored document becomes an empty row; its bottom inset is then the minimum
    // of 3.
    if (!row)
        row = std::make_shared<ILTableRowGraphic>();
    row->setScope(identifier);
    row->setHidden(unarchiver.decodeBool(QStringLiteral("hidden")));
    row->setBottomInset(rowBottomInset(*row));
    row->setScaleType(ILGraphic::Centred);
    row->setFlowStyle(1);
    row->setScalesGraphics(true);
    return unarchiver.hasError() ? nullptr : row;
}

// Shared path for the old graphic classes: the current class's decoding, then convertGraphic. It
// is registered directly for "INGraphic" and "ILImageGraphic" as ILResolvableGraphic.
template<class Current> ArchivablePtr decodeOldGraphic(KeyedUnarchiver &unarchiver)
{
    const auto graphic = std::dynamic_pointer_cast<Current>(ILGraphicCoding::decode<Current>(unarchiver));
    if (!graphic)
        return nullptr;
    convertGraphic(unarchiver, *graphic);
    return unarchiver.hasError() ? nullptr : graphic;
}

ArchivablePtr decodeOldTextGraphic(KeyedUnarchiver &unarchiver)
{
    const ArchivablePtr decoded = decodeOldGraphic<ILResolvableGraphic>(unarchiver);
    if (auto graphic = std::dynamic_pointer_cast<ILGraphic>(decoded))
        graphic->setShouldAdjustSizeToText(true);
    return decoded;
}

ArchivablePtr decodeOldTableGraphic(KeyedUnarchiver &unarchiver)
{
    const ArchivablePtr decoded = decodeOldGraphic<ILTableGraphic>(unarchiver);
    if (auto graphic = std::dynamic_pointer_cast<ILGraphic>(decoded)) {
        // Tables drop the fill, line and text that convertGraphic gave them.
        graphic->setFillType(ILGraphic::NoFill);
        graphic->setLineStyle(0);
        graphic->setAttributedText({});
    }
    return decoded;
}

ArchivablePtr decodeOldPaymentCode(KeyedUnarchiver &unarchiver)
{
    const ArchivablePtr decoded = decodeOldGraphic<INBezahlCodeGraphic>(unarchiver);
    auto code = std::dynamic_pointer_cast<INBezahlCodeGraphic>(decoded);
    if (!code)
        return decoded;
    // The account details form one property-list dictionary rather than separate keys.
    const QVariantMap account = unarchiver.decodePropertyList(QStringLiteral("accountInfo")).toMap();
    const qint64 linkType = account.value(QStringLiteral("linkType")).toLongLong();
    // A missing linkType also reads as 0, so both 0 and a missing value become 1; any other value
    // is kept.
    code->setLinkType(linkType == 0 ? 1 : linkType);
    // Numbers written as their decimal text.
    auto text = [&](const char *key) { return account.value(QString::fromLatin1(key)).toString(); };
    code->setAccountOwner(text("accountOwner"));
    code->setAccountNr(text("accountNr"));
    code->setBankCode(text("bankCode"));
    code->setPurpose1(text("purpose1"));
    code->setPurpose2(text("purpose2"));
    return unarchiver.hasError() ? nullptr : decoded;
}

// Old row names by layout scope: the prefix of the identifiers and the IDs of the rows the scope has.
struct OldRows
{
    // Text before the row ID in an old identifier; one closing character follows the ID.
    const char *prefix;
    // Only these IDs are accepted for the scope; any other becomes an empty row ID, and the row is
    // dropped.
    QStringList rowIDs;
};

const QHash<QString, OldRows> &oldRows()
{
    // Keyed by the current layout scope, the one layoutScopeForLegacyLayoutKey gives for the old
    // "type" key.
    static const QHash<QString, OldRows> table = {
        { QStringLiteral("Entry"),
          { "_$(Entry",
            { "Lead", "Header", "Title", "Item", "Note", "Subtotal", "Discount", "Tax", "Total", "AdditionalCost",
              "TotalPaid", "NetTotal", "OpenBalance", "Payment", "RequiredPayment", "EndNote" } } },
        { QStringLiteral("StatementReport"), { "_$(PaymentList", { "Lead", "Header", "Item", "Total", "EndNote" } } },
        { QStringLiteral("PaymentsReport"),
          { "_$(PaymentReport", { "Lead", "Header", "Title", "Item", "Total", "EndNote" } } },
        { QStringLiteral("CatalogReport"),
          { "_$(CatalogReport", { "Lead", "Header", "Title", "Item", "ItemTotal", "Total", "EndNote" } } },
        { QStringLiteral("EntriesReport"),
          { "_$(EntryReport",
            { "Lead", "Header", "Item", "TotalNet", "TotalAdditionalCosts", "TotalGross", "TotalTax", "TotalPaid",
              "TotalMargin", "OpenBalance", "EndNote" } } },
    };
    return table;
}

// The root object of an old file. The payment-code redirect is set here so that it is in place
// before the pages and their graphics decode.
ArchivablePtr decodeOldLayout(KeyedUnarchiver &unarchiver)
{
    unarchiver.setClassNameForArchivedName(INBezahlCodeGraphic::kClassName, kPaymentCodeProxy);
    auto layout = ILLayout::make();
    // Undo registration is off while the layout is built and turned back on even when decoding
    // failed.
    layout->undoManager()->disableUndoRegistration();
    const QString scope = LayoutScope::layoutScopeForLegacyLayoutKey(unarchiver.decodeString(QStringLiteral("type")));
    layout->setScope(scope);
    for (const std::shared_ptr<ILPageGraphic> &page : unarchiver.decodeArrayOfObjects<ILPageGraphic>(QStringLiteral("documents"))) {
        page->setScope(scope);
        layout->addPage(page);
    }
    for (const std::shared_ptr<ILTableRowGraphic> &row :
         unarchiver.decodeArrayOfObjects<ILTableRowGraphic>(QStringLiteral("tableItems"))) {
        // row->scope() still holds the old identifier set by decodeOldRow. Rows whose identifier
        // maps to no ID are skipped.
        const QString rowID = rowIDForOldIdentifier(row->scope(), scope);
        if (rowID.isEmpty())
            continue;
        // Example: scope "Entry" and ID "Item" give "Entry.Item".
        const QString rowScope = scope + QLatin1Char('.') + rowID;
        // The last row read for an ID wins.
        if (const ILLayout::RowPtr earlier = layout->tableRowForScope(rowScope))
            layout->removeRow(earlier.get());
        row->setScope(rowScope);
        layout->addRow(row);
    }
    layout->undoManager()->enableUndoRegistration();
    return unarchiver.hasError() ? nullptr : layout;
}

} // namespace

// Example: in scope "Entry", "_$(EntryItem)" drops the 8-character prefix and the last character,
// giving "Item".
QString rowIDForOldIdentifier(const QString &identifier, const QString &scope)
{
    const auto found = oldRows().constFind(scope);
    if (found == oldRows().constEnd())
        return {};
    const QString prefix = QString::fromLatin1(found->prefix);
    // An identifier must be longer than the prefix plus the closing character; an unknown scope is
    // rejected one line earlier.
    if (identifier.size() <= prefix.size() + 1 || !identifier.startsWith(prefix))
        return {};
    const QString rowID = identifier.mid(prefix.size(), identifier.size() - prefix.size() - 1);
    // Example: "_$(PaymentListTitle)" in "StatementReport" gives empty, since that scope has no
    // "Title" row.
    return found->rowIDs.contains(rowID) ? rowID : QString();
}

const ArchiveClassRegistry &registry()
{
    // Built once, on the first call, and never freed. The current classes are registered first,
    // then the old names are added.
    static const ArchiveClassRegistry *const instance = [] {
        auto *legacy = new ArchiveClassRegistry;
        ILLayout::registerArchiveClasses(*legacy);
        legacy->registerClass(QStringLiteral("INLayout"), &decodeOldLayout);
        legacy->registerClass(QStringLiteral("INDocument"), &decodeOldPage);
        legacy->registerClass(QStringLiteral("INTableDocument"), &decodeOldPage);
        legacy->registerClass(QStringLiteral("INTableItem"), &decodeOldRow);
        legacy->registerClass(kDocumentProxy, &decodeRowPage);
        legacy->registerClass(QStringLiteral("INGraphic"), &decodeOldGraphic<ILResolvableGraphic>);
        legacy->registerClass(QStringLiteral("ILImageGraphic"), &decodeOldGraphic<ILResolvableGraphic>);
        legacy->registerClass(QStringLiteral("INTextGraphic"), &decodeOldTextGraphic);
        legacy->registerClass(QStringLiteral("INTableGraphic"), &decodeOldTableGraphic);
        legacy->registerClass(kPaymentCodeProxy, &decodeOldPaymentCode);
        return legacy;
    }();
    return *instance;
}

std::shared_ptr<ILLayout> layoutFromArchivedData(const QByteArray &data, Error *error)
{
    // The archive's root must decode as an ILLayout through the registry that knows the old names.
    return KeyedUnarchiver::unarchivedObject<ILLayout>(data, error, registry());
}

} // namespace INLegacyLayoutArchive
