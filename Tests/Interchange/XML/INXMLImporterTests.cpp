// The forms of the file that other writers use and the exporter never writes: references by number or
// name, the contact and address named on the client reference, gross prices, several document links,
// and the texts a boolean may be written as.
#include "Interchange/XML/InterchangeFixture.h"

#include "Additions/ContextAdditions.h"
#include "Model/Entities/MOAddress.h"
#include "Model/Entities/MOCategory.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientContact.h"
#include "Model/Entities/MOClientGroup.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOProject.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Model/Entities/MOTaxRule.h"
#include "Model/Entities/MOUnit.h"

namespace {

// Finds an object of kind T whose key holds the value, through
// ContextAdditions::lastObjectWithValue. A null result makes the callers' ASSERT_TRUE stop the
// test.
template<class T> T *lastOf(ManagedObjectContext &context, const char *key, const QString &value)
{
    return ContextAdditions::lastObjectWithValue<T>(context, QString::fromLatin1(key), value);
}

// Counts the objects of kind T whose key equals the value, using a fetch on T::kEntityName with a
// "key == %@" predicate. It shows that a reference found a stored object instead of adding a copy.
template<class T> qsizetype countOf(ManagedObjectContext &context, const char *key, const QString &value)
{
    return ContextAdditions::fetchObjectsForEntityName<T>(context, QString::fromLatin1(T::kEntityName),
                                                          QString::fromLatin1(key) + QStringLiteral(" == %@"), {value})
        .size();
}

// Wraps the children in a UTF-8 declaration and an objects root with a namespace. One test shows
// the reader also accepts a file without either.
QByteArray file(const QByteArray &children)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<objects xmlns=\"urn:test\">" + children + "</objects>\n";
}

} // namespace

// Imports into the fixture's database, using the context, insert, save, count and path helpers of
// InterchangeTest.
class XMLImporterTest : public InterchangeTest
{
protected:
    // Writes the bytes to import.xml, replacing any earlier file, and imports them into the
    // context. A failure is recorded with the error's text and also returned, so callers can stop
    // with ASSERT_TRUE.
    bool import(const QByteArray &bytes)
    {
        writeFile(path(QStringLiteral("import.xml")), bytes);
        Error error;
        const bool imported = INXMLImportController(*context).importFromURL(path(QStringLiteral("import.xml")), &error);
        EXPECT_TRUE(imported) << error.toString().toStdString();
        return imported;
    }
};

// The database holds one of each object that the file names by number, by name or by an id no
// element carries, and the import must find those instead of adding copies. References to unknown
// numbers or ids bring their own content and are read as new objects.
TEST_F(XMLImporterTest, ReferencesByNumberOrName_FindExistingObjects_AndUnknownOnesAreReadAsNewObjects)
{
    // Client group Taxable and tax group Std are joined by a 19 % rule, and Goods belongs to Std.
    // This rule is what a gross price of a Goods item is reduced by.
    auto *taxable = MOClientGroup::insertClientGroupInManagedObjectContext(*context);
    taxable->setName(QStringLiteral("Taxable"));
    auto *standard = insert<MOTaxGroup>();
    standard->setName(QStringLiteral("Std"));
    auto *vat = insert<MOTaxRule>();
    vat->setTax1Name(QStringLiteral("VAT"));
    vat->setTax1Rate(Decimal(19));
    vat->setTax1Mode(0);
    vat->setTaxGroup(standard);
    vat->setClientGroup(taxable);
    auto *goods = insert<MOItemGroup>();
    goods->setName(QStringLiteral("Goods"));
    goods->setTaxGroup(standard);
    // Stored objects for the file's references to find: client K-1, projects P-1 and P-2, item I-9
    // and the category Tools.
    insert<MOClient>()->setNr(QStringLiteral("K-1"));
    auto *first = insert<MOProject>();
    first->setNr(QStringLiteral("P-1"));
    first->setName(QStringLiteral("One"));
    auto *alpha = insert<MOProject>();
    alpha->setNr(QStringLiteral("P-2"));
    alpha->setName(QStringLiteral("Alpha"));
    insert<MOItem>()->setNr(QStringLiteral("I-9"));
    insert<MOCategory>()->setTitle(QStringLiteral("Tools"));
    // Saved, so the import starts from a stored database that holds these objects.
    save();

    // Without namespace and without XML declaration: the reader needs neither.
    ASSERT_TRUE(import(
        "<objects>"
        "<taxRule><tax1Name>R</tax1Name><clientGroup ref=\"ClientGroup0\" name=\"Taxable\"/><taxGroup name=\"Std\"/></taxRule>"
        "<client id=\"C1\"><nr>N-1</nr>"
        "<contact id=\"CC1\"><firstName>First</firstName></contact><contact id=\"CC2\"><firstName>Second</firstName></contact>"
        "<address id=\"A1\"><label>One</label></address><address id=\"A2\"><label>Two</label></address></client>"
        "<project><name>Numbered client</name><client nr=\"K-1\"/></project>"
        "<catalog><title>C</title>"
        "<item><nr>G-1</nr><price isGrossPrice=\"true\">11.9</price><itemGroup name=\"Goods\"/><currencyCode>USD</currencyCode></item>"
        "<item><nr>N-2</nr><price>11.9</price><itemGroup name=\"Goods\"/></item></catalog>"
        "<catalog><title>Tools</title><item><nr>T-1</nr></item></catalog>"
        "<entry><nr>E1</nr><client ref=\"C1\" contactRef=\"CC2\" addressRef=\"A2\"/><contact ref=\"CC1\"/><address ref=\"A1\"/>"
        "<project nr=\"P-1\"/><clientGroup name=\"Taxable\"/><subject>Subject</subject>"
        "<lines><lineItem><item nr=\"I-9\" ref=\"Item77\"/><itemGroup name=\"Goods\"/></lineItem>"
        "<additionalCost><itemGroup ref=\"nothing\" name=\"Goods\"/></additionalCost></lines></entry>"
        "<entry><nr>E2</nr><client nr=\"K-1\"/><contact ref=\"CC1\"/><project name=\"Alpha\"/></entry>"
        "<entry><nr>E3</nr><client nr=\"K-404\"><company>New Co</company></client>"
        "<project ref=\"Project404\"><name>New Project</name></project></entry>"
        "<entry id=\"S1\"><nr>E4</nr></entry><entry id=\"S2\"><nr>E5</nr></entry>"
        "<entry><nr>E6</nr><referencedEntry ref=\"S1\"/><referencedEntry ref=\"S2\"/><referencedEntry ref=\"S404\"/></entry>"
        "</objects>"));

    // The file's own rule names its groups by a ref that no element carries and by a name, and
    // both resolve to the stored groups, so each group kind still counts 1.
    MOTaxRule *rule = lastOf<MOTaxRule>(*context, "tax1Name", QStringLiteral("R"));
    ASSERT_TRUE(rule);
    ASSERT_TRUE(rule->clientGroup() && rule->taxGroup());
    EXPECT_EQ(rule->clientGroup()->name(), QStringLiteral("Taxable"));
    EXPECT_EQ(rule->taxGroup()->name(), QStringLiteral("Std"));
    EXPECT_EQ(count(*context, "ClientGroup"), 1);
    EXPECT_EQ(count(*context, "TaxGroup"), 1);

    // A client named by number is the existing one, not a new one.
    ASSERT_EQ(countOf<MOClient>(*context, "nr", QStringLiteral("K-1")), 1);
    MOClient *known = lastOf<MOClient>(*context, "nr", QStringLiteral("K-1"));
    MOProject *numbered = lastOf<MOProject>(*context, "name", QStringLiteral("Numbered client"));
    ASSERT_TRUE(numbered);
    EXPECT_EQ(numbered->client(), known);

    // Goods is in Std under the 19 % rule, so the gross 11.9 becomes the net 10 (11.9 / 1.19).
    // Without isGrossPrice, N-2 keeps 11.9. The code USD gives the item a currency with that code.
    MOItem *gross = lastOf<MOItem>(*context, "nr", QStringLiteral("G-1"));
    MOItem *net = lastOf<MOItem>(*context, "nr", QStringLiteral("N-2"));
    ASSERT_TRUE(gross && net);
    EXPECT_EQ(gross->price(), Decimal(10)) << "11.9 with 19 % tax";
    EXPECT_EQ(net->price(), Decimal::fromString(QStringLiteral("11.9")));
    ASSERT_TRUE(gross->itemGroup() && gross->currency());
    EXPECT_EQ(gross->itemGroup()->name(), QStringLiteral("Goods"));
    EXPECT_EQ(gross->currency()->code(), QStringLiteral("USD"));

    // A catalogue of an existing title fills that category.
    EXPECT_EQ(count(*context, "Category"), 2);
    // T-1 from the second catalogue joins the stored Tools, and only the new title C adds a
    // category, hence 2.
    MOItem *tool = lastOf<MOItem>(*context, "nr", QStringLiteral("T-1"));
    ASSERT_TRUE(tool && tool->category());
    EXPECT_EQ(tool->category()->title(), QStringLiteral("Tools"));

    // E1's client reference carries contactRef and addressRef, naming the client's second contact
    // and address, while the entry's own contact and address elements name the first ones.
    MOEntry *e1 = lastOf<MOEntry>(*context, "nr", QStringLiteral("E1"));
    ASSERT_TRUE(e1 && e1->contact() && e1->address() && e1->project() && e1->clientGroup());
    EXPECT_EQ(e1->contact()->firstName(), QStringLiteral("Second")) << "contactRef wins over the contact element";
    EXPECT_EQ(e1->address()->label(), QStringLiteral("Two")) << "addressRef wins over the address element";
    EXPECT_EQ(e1->project()->name(), QStringLiteral("One"));
    EXPECT_EQ(e1->clientGroup()->name(), QStringLiteral("Taxable"));
    EXPECT_EQ(e1->subject(), QStringLiteral("Subject"));
    // Both the lineItem and the additionalCost become lines. I-9 is found by number although its
    // ref names no element, and the additional cost's group is found by name although its ref
    // names nothing.
    const QList<MOLineItem *> lines = MOLineItem::sortedByOrder(e1->lineItems());
    ASSERT_EQ(lines.size(), 2);
    ASSERT_TRUE(lines[0]->item());
    EXPECT_EQ(lines[0]->item()->nr(), QStringLiteral("I-9"));
    for (const MOLineItem *line : lines) {
        ASSERT_TRUE(line->itemGroup());
        EXPECT_EQ(line->itemGroup()->name(), QStringLiteral("Goods"));
    }

    // E2 names its project only by name, Alpha, which is the stored P-2. Its client reference has
    // no contactRef, so the contact comes from the contact element.
    MOEntry *e2 = lastOf<MOEntry>(*context, "nr", QStringLiteral("E2"));
    ASSERT_TRUE(e2 && e2->project() && e2->contact());
    EXPECT_EQ(e2->client(), known);
    EXPECT_EQ(e2->project()->nr(), QStringLiteral("P-2"));
    EXPECT_EQ(e2->contact()->firstName(), QStringLiteral("First"));
    EXPECT_EQ(count(*context, "Project"), 4) << "the two of the database, one of the file, one read from a reference";

    // K-404 matches no client, so the reference's own children make a new one with company New Co.
    // Project404 likewise names no element, and its content makes New Project.
    MOEntry *e3 = lastOf<MOEntry>(*context, "nr", QStringLiteral("E3"));
    ASSERT_TRUE(e3 && e3->client() && e3->project());
    EXPECT_EQ(e3->client()->company(), QStringLiteral("New Co"));
    EXPECT_EQ(e3->project()->name(), QStringLiteral("New Project"));

    // Of the three referencedEntry elements, S404 names no entry and adds no link.
    MOEntry *e6 = lastOf<MOEntry>(*context, "nr", QStringLiteral("E6"));
    ASSERT_TRUE(e6);
    QStringList sources;
    for (const MOEntry *source : e6->sourceEntries())
        sources.append(source->nr());
    // Sorted, so the comparison does not depend on the order of sourceEntries.
    sources.sort();
    EXPECT_EQ(sources, (QStringList{QStringLiteral("E4"), QStringLiteral("E5")}));
}

// usesGrossPrices is read into calculatesWithTax. In these cases, true and yes, their first
// letters, and numbers such as 1 and "  +007" read as true. false, no, 0, -0, empty text, other
// words such as on, and an absent element read as false.
TEST_F(XMLImporterTest, Booleans_ReadTrueOnlyForTheTextsOfTheFormat)
{
    const struct {
        const char *text; // nullptr: no element
        bool value;
    } cases[] = {
        {"true", true}, {"yes", true},   {"1", true},     {"T", true},   {"  +007", true}, {"Y", true},
        {"false", false}, {"no", false}, {"0", false},    {"", false},   {"-0", false},    {"on", false},
        {nullptr, false},
    };
    QByteArray entries;
    // Entry i carries nr i, so each case's entry can be found again after the single import.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        entries += "<entry><nr>" + QByteArray::number(qulonglong(i)) + "</nr>";
        if (cases[i].text)
            entries += QByteArray("<usesGrossPrices>") + cases[i].text + "</usesGrossPrices>";
        entries += "</entry>";
    }
    ASSERT_TRUE(import(file(entries)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        MOEntry *entry = lastOf<MOEntry>(*context, "nr", QString::number(i));
        ASSERT_TRUE(entry) << i;
        EXPECT_EQ(entry->calculatesWithTax(), cases[i].value) << (cases[i].text ? cases[i].text : "(absent)");
    }
}

// The reader leaves out the indentation between elements; a text of blanks is a value all the same,
// kept as it stands, alone or beside other text.
TEST_F(XMLImporterTest, TextsOfBlanks_AreReadAsTheyStand_WhileTheIndentationBetweenElementsIsNot)
{
    // Each text appears three times per entry: as the header, as a line item's title, and as a
    // note that becomes a second line with that desc.
    const char *const texts[] = { " ", "   ", "\n", " \n\t ", "a  ", "  a", "a\n \n" };
    QByteArray entries;
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        // The indentation around every element is blank text between elements, and it must neither
        // become a line nor reach a value.
        entries += "\n  <entry>\n    <nr>" + QByteArray::number(qulonglong(i)) + "</nr>\n    <header>" + texts[i]
            + "</header>\n    <lines>\n      <lineItem>\n        <title>" + texts[i]
            + "</title>\n      </lineItem>\n      <note>" + texts[i] + "</note>\n    </lines>\n  </entry>\n";
    }
    ASSERT_TRUE(import(file(entries)));
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        const QString text = QString::fromLatin1(texts[i]);
        MOEntry *entry = lastOf<MOEntry>(*context, "nr", QString::number(i));
        ASSERT_TRUE(entry) << i;
        EXPECT_EQ(entry->header(), text) << i;
        const QList<MOLineItem *> lines = entry->orderedLineItems();
        ASSERT_EQ(lines.size(), 2) << i << ": no line made of the indentation";
        EXPECT_EQ(lines.value(0)->title(), text) << i;
        EXPECT_EQ(lines.value(1)->desc(), text) << i;
    }
}

// A label colour index of 9 is written as white and read back as 0. The item goes from the context
// to colour.xml, which is imported into a separate empty database, copy.db, so C-9 is found there
// only through the import.
TEST_F(XMLImporterTest, ColourIndexOutsideTheLabels_IsWrittenWhiteAndReadBackAsZero)
{
    auto *item = insert<MOItem>();
    item->setNr(QStringLiteral("C-9"));
    item->setLabelColorIndex(9);
    const QByteArray written = contents(exportToFile(*context, QStringLiteral("colour.xml")));
    EXPECT_TRUE(written.contains("<color>white</color>")) << written.toStdString();
    std::unique_ptr<ManagedObjectContext> copy = emptyDatabase(QStringLiteral("copy.db"));
    ASSERT_TRUE(INXMLImportController(*copy).importFromURL(path(QStringLiteral("colour.xml"))));
    MOItem *read = lastOf<MOItem>(*copy, "nr", QStringLiteral("C-9"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->labelColorIndex(), 0);
}

// Ids are unique per kind: a file that numbers each kind from 1 resolves every reference to its kind.
TEST_F(XMLImporterTest, IdsNumberedPerKind_ResolveEachReferenceToItsOwnKind)
{
    // Every kind is numbered from 1 in the file: the client group, client, contact, address,
    // project, item, entry type and entry all carry id 1. Each ref or typeRef must pick the object
    // of the kind it expects.
    ASSERT_TRUE(import(file(
        "<clientGroup id=\"1\"><name>Group</name></clientGroup>"
        "<client id=\"1\"><nr>K</nr><clientGroup ref=\"1\"/>"
        "<contact id=\"1\"><firstName>Contact</firstName></contact><address id=\"1\"><label>Address</label></address></client>"
        "<project id=\"1\"><name>Project</name><client ref=\"1\"/></project>"
        "<catalog><title>Catalog</title><item id=\"1\"><nr>I</nr></item></catalog>"
        "<entryType id=\"1\"><label>Own</label></entryType>"
        "<entry id=\"1\" typeRef=\"1\"><nr>E1</nr><client ref=\"1\"/><contact ref=\"1\"/><address ref=\"1\"/>"
        "<project ref=\"1\"/><lines><lineItem><item ref=\"1\"/></lineItem></lines></entry>"
        "<entry id=\"2\"><nr>E2</nr><referencedEntry ref=\"1\"/></entry>")));
    EXPECT_EQ(count(*context, "Client"), 1) << "no client made from a reference that names one";
    MOClient *client = lastOf<MOClient>(*context, "nr", QStringLiteral("K"));
    ASSERT_TRUE(client && client->clientGroup());
    EXPECT_EQ(client->clientGroup()->name(), QStringLiteral("Group"));
    MOProject *project = lastOf<MOProject>(*context, "name", QStringLiteral("Project"));
    ASSERT_TRUE(project);
    EXPECT_EQ(project->client(), client);
    MOEntry *e1 = lastOf<MOEntry>(*context, "nr", QStringLiteral("E1"));
    ASSERT_TRUE(e1 && e1->entryType() && e1->contact() && e1->address());
    EXPECT_EQ(e1->entryType()->label(), QStringLiteral("Own"));
    EXPECT_EQ(e1->client(), client);
    EXPECT_EQ(e1->contact()->firstName(), QStringLiteral("Contact"));
    EXPECT_EQ(e1->address()->label(), QStringLiteral("Address"));
    EXPECT_EQ(e1->project(), project);
    const QList<MOLineItem *> lines = e1->lineItems();
    ASSERT_EQ(lines.size(), 1);
    ASSERT_TRUE(lines[0]->item());
    EXPECT_EQ(lines[0]->item()->nr(), QStringLiteral("I"));
    MOEntry *e2 = lastOf<MOEntry>(*context, "nr", QStringLiteral("E2"));
    ASSERT_TRUE(e2);
    // E2's referencedEntry ref 1 means entry 1, not the client, project or item that also carries
    // id 1.
    EXPECT_EQ(e2->sourceEntries(), QList<MOEntry *>{e1});
}

// The item and group of each line are what its references name, though the file numbers items and groups
// alike, a reference names no object or one by the number before it, and each page lets go of the
// objects of the last: lines alternate between them across pages of one element.
TEST_F(XMLImporterTest, LinesItemsAndGroups_AreTheOnesReferenced_AcrossPagesAndKinds)
{
    // Six entries alternate their references: for even i, n is 1 and other is 2, and for odd i the
    // reverse. E0's first line gets item I1 in group G2. Its second gets item I2 by nr although
    // ref names item 1, and group Named by name although ref names none. Its third names nothing
    // that exists and gets neither.
    QByteArray entries;
    for (int i = 0; i < 6; ++i) {
        const QByteArray n = QByteArray::number(i % 2 + 1);
        const QByteArray other = QByteArray::number(2 - i % 2);
        entries += "<entry><nr>E" + QByteArray::number(i) + "</nr><lines>"
            + "<lineItem><item ref=\"" + n + "\"/><itemGroup ref=\"" + other + "\"/></lineItem>"
            + "<lineItem><item nr=\"I" + other + "\" ref=\"" + n + "\"/><itemGroup ref=\"none\" name=\"Named\"/></lineItem>"
            + "<lineItem><item ref=\"none\"/><itemGroup ref=\"\"/></lineItem></lines></entry>";
    }
    // Groups and items are both numbered 1 and 2, and a third group is known only by its name.
    writeFile(path(QStringLiteral("import.xml")),
              file("<itemGroup id=\"1\"><name>G1</name></itemGroup><itemGroup id=\"2\"><name>G2</name></itemGroup>"
                   "<itemGroup><name>Named</name></itemGroup>"
                   "<catalog><title>C</title><item id=\"1\"><nr>I1</nr></item><item id=\"2\"><nr>I2</nr></item></catalog>"
                   + entries));
    const qsizetype groupsBefore = count(*context, "ItemGroup");
    const qsizetype itemsBefore = count(*context, "Item");
    INXMLImportController controller(*context);
    // With one element per page, each entry is read on a page of its own, after the pages holding
    // the groups and items it refers to.
    controller.setElementsPerPage(1);
    Error error;
    ASSERT_TRUE(controller.importFromURL(path(QStringLiteral("import.xml")), &error)) << error.toString().toStdString();
    // Gives an object's name through the member pointer, or - when there is no object, so a
    // missing item or group compares as -.
    const auto nameOf = [](const auto *object, auto name) { return object ? (object->*name)() : QStringLiteral("-"); };
    for (int i = 0; i < 6; ++i) {
        MOEntry *entry = lastOf<MOEntry>(*context, "nr", QStringLiteral("E%1").arg(i));
        ASSERT_TRUE(entry) << i;
        const QList<MOLineItem *> lines = entry->lineItems();
        ASSERT_EQ(lines.size(), 3) << i;
        const QString n = QString::number(i % 2 + 1);
        const QString other = QString::number(2 - i % 2);
        EXPECT_EQ(nameOf(lines[0]->item(), &MOItem::nr), u'I' + n) << i;
        EXPECT_EQ(nameOf(lines[0]->itemGroup(), &MOItemGroup::name), u'G' + other) << i;
        EXPECT_EQ(nameOf(lines[1]->item(), &MOItem::nr), u'I' + other) << i << ": the number goes before the reference";
        EXPECT_EQ(nameOf(lines[1]->itemGroup(), &MOItemGroup::name), QStringLiteral("Named")) << i;
        // Both ref="none" and an empty ref leave the third line without an item or a group.
        EXPECT_EQ(nameOf(lines[2]->item(), &MOItem::nr), QStringLiteral("-")) << i;
        EXPECT_EQ(nameOf(lines[2]->itemGroup(), &MOItemGroup::name), QStringLiteral("-")) << i;
    }
    // Only the file's three groups and two items are added; the references that name nothing make
    // no objects.
    EXPECT_EQ(count(*context, "ItemGroup"), groupsBefore + 3);
    EXPECT_EQ(count(*context, "Item"), itemsBefore + 2);
}

// A line gets the units and the group its element names, each in its own place, and no others.
TEST_F(XMLImporterTest, LineUnitsAndGroup_AreTheOnesNamed_EachInItsPlace)
{
    // Each line element names up to three units and possibly a group. They must land in unit1 to
    // unit3 and itemGroup as named, with nothing where the element named none.
    const struct {
        const char *line;
        const char *units[3]; // the display strings of unit1 to unit3, nullptr for none
        const char *group;
    } cases[] = {
        {"<lineItem><unit1>h</unit1></lineItem>", {"h", nullptr, nullptr}, nullptr},
        {"<lineItem><unit2>kg</unit2></lineItem>", {nullptr, "kg", nullptr}, nullptr},
        {"<lineItem><unit3>m</unit3><itemGroup name=\"Goods\"/></lineItem>", {nullptr, nullptr, "m"}, "Goods"},
        {"<lineItem><unit1>h</unit1><unit2>kg</unit2><unit3>m</unit3></lineItem>", {"h", "kg", "m"}, nullptr},
        {"<lineItem><title>none</title></lineItem>", {nullptr, nullptr, nullptr}, nullptr},
        {"<additionalCost><itemGroup name=\"Goods\"/><price>2</price></additionalCost>", {nullptr, nullptr, nullptr}, "Goods"},
        {"<additionalCost><price>2</price></additionalCost>", {nullptr, nullptr, nullptr}, nullptr},
    };
    insert<MOItemGroup>()->setName(QStringLiteral("Goods")); // a group named by a line is found, not made
    QByteArray entries;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        entries += "<entry><nr>" + QByteArray::number(qulonglong(i)) + "</nr><lines>" + cases[i].line + "</lines></entry>";
    ASSERT_TRUE(import(file(entries)));
    // Turns an absent unit into an empty string, which compares equal to QString::fromLatin1 of a
    // null pointer.
    const auto displayString = [](const MOUnit *unit) { return unit ? unit->displayString() : QString(); };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        MOEntry *entry = lastOf<MOEntry>(*context, "nr", QString::number(i));
        ASSERT_TRUE(entry) << i;
        const QList<MOLineItem *> lines = entry->lineItems();
        ASSERT_EQ(lines.size(), 1) << i;
        const MOLineItem *line = lines.first();
        EXPECT_EQ(displayString(line->unit1()), QString::fromLatin1(cases[i].units[0])) << i;
        EXPECT_EQ(displayString(line->unit2()), QString::fromLatin1(cases[i].units[1])) << i;
        EXPECT_EQ(displayString(line->unit3()), QString::fromLatin1(cases[i].units[2])) << i;
        EXPECT_EQ(line->itemGroup() ? line->itemGroup()->name() : QString(), QString::fromLatin1(cases[i].group)) << i;
    }
}

// An attribute's text is read as written, references to characters and the predefined entities
// resolved; an attribute present but empty is a value (here a type of that label), an absent one none.
TEST_F(XMLImporterTest, AttributeTexts_ReadWithTheirReferences_AndEmptyIsNotAbsent)
{
    // typeLabel gives the entry a type that is not built in, with that label. The five predefined
    // entities and decimal and hexadecimal character references are resolved, and blanks around
    // the text are kept. An empty attribute still makes a type with an empty label; only an absent
    // attribute leaves the built-in Invoice type.
    const struct {
        const char *attribute; // nullptr: no typeLabel
        const char *label; // nullptr: the built-in invoice type
    } cases[] = {
        {"Plain", "Plain"},
        {"R&amp;D &lt;1&gt; &quot;x&quot; &apos;y&apos;", "R&D <1> \"x\" 'y'"},
        {"&#228;&#x20AC; text", "\xc3\xa4\xe2\x82\xac text"},
        {"  spaced  ", "  spaced  "},
        {"", ""},
        {nullptr, nullptr},
    };
    QByteArray entries;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        entries += "<entry";
        if (cases[i].attribute)
            entries += QByteArray(" typeLabel=\"") + cases[i].attribute + "\"";
        entries += "><nr>" + QByteArray::number(qulonglong(i)) + "</nr></entry>";
    }
    ASSERT_TRUE(import(file(entries)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        MOEntry *entry = lastOf<MOEntry>(*context, "nr", QString::number(i));
        ASSERT_TRUE(entry && entry->entryType()) << i;
        if (cases[i].label) {
            EXPECT_EQ(entry->entryType()->label(), QString::fromUtf8(cases[i].label)) << i;
            EXPECT_FALSE(entry->entryType()->isBuiltIn()) << i;
        } else {
            EXPECT_EQ(entry->entryType()->typeName(), QStringLiteral("Invoice")) << i;
        }
    }
}

// Numbers are read from their text with the blanks around them left out, whether short ASCII (as the
// application writes them), long, in a CDATA section or beside other characters.
TEST_F(XMLImporterTest, NumberTexts_ReadAsTheNumberWithoutTheBlanksAround)
{
    // Seventy blanks before 2.5 make a text far longer than a short ASCII number.
    const QByteArray longOne = QByteArray(70, ' ') + "2.5";
    // The last counter is a long run of zeros before 11. Each discount and counter is read apart
    // from the blanks, CDATA or non-ASCII characters around it.
    const struct {
        const char *discount;
        const char *expectedDiscount;
        const char *counter;
        int expectedCounter;
    } cases[] = {
        {"12.50", "12.5", "7", 7},
        {" 12.50 ", "12.5", " 42 ", 42},
        {"\n\t-0.75\n", "-0.75", "\n12.0\t", 12},
        {"<![CDATA[ 4.25 ]]>", "4.25", "<![CDATA[9]]>", 9},
        {"\xc2\xa0" "3\xc2\xa0", "3", "\xc2\xa0" "5", 5},
        {longOne.constData(), "2.5", "0000000000000000000000000000000000000000000000000000000000000000000011", 11},
    };
    QByteArray entries;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        entries += "<entry><nr>" + QByteArray::number(qulonglong(i)) + "</nr><discount>" + cases[i].discount
            + "</discount><counterValue>" + cases[i].counter + "</counterValue></entry>";
    }
    ASSERT_TRUE(import(file(entries)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        MOEntry *entry = lastOf<MOEntry>(*context, "nr", QString::number(i));
        ASSERT_TRUE(entry) << i;
        // 12.50 in the file must equal the Decimal read from 12.5, and a counter of 12.0 reads as
        // the integer 12.
        EXPECT_EQ(entry->discountRate(), Decimal::fromString(QString::fromLatin1(cases[i].expectedDiscount))) << i;
        EXPECT_EQ(entry->counterValue(), std::optional<int>(cases[i].expectedCounter)) << i;
    }
}

// A catalogue is read part by part (its items and their stock are megabytes in a large export), in the
// order the file has it or in another: each item lands in the catalogue's category, a catalogue without
// items still names one, what lies between the parts is passed over, and what follows is read as before.
TEST_F(XMLImporterTest, CataloguesReadInParts_GiveEachItemItsCategory_InAnyOrderOfTheFile)
{
    // Holds the file's children and what must exist afterwards: the sorted items written as
    // nr/category title, and the sorted category titles.
    struct Case
    {
        const char *what;
        QByteArray children;
        QStringList items; // "item number/category title", sorted
        QStringList categories; // sorted
    };
    // In the first case, a comment between items and an item's stock are passed over. An untitled
    // <catalog/> still leaves a category with an empty title. The third case puts an item from an
    // untitled catalogue in a category with an empty title, not in none.
    const Case cases[] = {
        { "as written",
          "<client id=\"C1\"><nr>K-1</nr></client>"
          "<catalog><title>Tools</title><item><nr>T-1</nr><stock><quantity>2</quantity><supplier ref=\"C1\"/></stock></item>"
          "<!-- between the items --><item><nr>T-2</nr></item></catalog>"
          "<catalog><title>Empty</title></catalog><catalog/>"
          "<entry><nr>E1</nr></entry>",
          { "T-1/Tools", "T-2/Tools" },
          { "", "Empty", "Tools" } },
        { "a catalogue after the documents, read in a pass of its own",
          "<entry><nr>E1</nr></entry>"
          "<catalog><title>Late</title><item><nr>L-1</nr></item></catalog>"
          "<client><nr>K-1</nr></client>",
          { "L-1/Late" },
          { "Late" } },
        { "a catalogue without a title",
          "<catalog><item><nr>U-1</nr></item></catalog><entry><nr>E1</nr></entry>",
          { "U-1/" },
          { "" } },
    };
    for (const Case &each : cases) {
        // Each case starts with no items or categories, deleted and saved, so the lists below
        // describe that case's file alone.
        for (ManagedObject *object : context->executeFetchRequest(FetchRequest(QStringLiteral("Item"))))
            context->deleteObject(object);
        for (ManagedObject *object : context->executeFetchRequest(FetchRequest(QStringLiteral("Category"))))
            context->deleteObject(object);
        save();
        ASSERT_TRUE(import(file(each.children))) << each.what;
        QStringList items;
        for (ManagedObject *object : context->executeFetchRequest(FetchRequest(QStringLiteral("Item")))) {
            const auto *item = static_cast<MOItem *>(object);
            // An item without a category would show as none, which no case expects.
            items << item->nr() + u'/' + (item->category() ? item->category()->title() : QStringLiteral("none"));
        }
        QStringList categories;
        for (ManagedObject *object : context->executeFetchRequest(FetchRequest(QStringLiteral("Category"))))
            categories << static_cast<MOCategory *>(object)->title();
        items.sort();
        categories.sort();
        EXPECT_EQ(items, each.items) << each.what;
        EXPECT_EQ(categories, each.categories) << each.what;
        // Entries are not deleted between cases, so the count includes those read in earlier
        // cases.
        EXPECT_GT(count(*context, "Entry"), 0) << each.what << ": what follows a catalogue is read";
    }
}
