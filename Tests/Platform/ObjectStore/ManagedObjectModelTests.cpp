/*
 * Tests how ManagedObjectModel is built from JSON entity descriptions and what it answers
 * afterwards. Small models come from modelFrom, which wraps entity fragments in a document with a
 * fixed version. The library model comes from the fixture's libraryModel. The tests cover property
 * inheritance and slot numbering, concrete sub-entities, inverse relationships and delete rules,
 * typed defaults, and version hashes with store compatibility. They also cover compound indexes,
 * the error text for malformed input, naming a version after its file, and slot lookup by name and
 * by relationship.
 */
#include "ObjectStoreFixture.h"

#include "Platform/Foundation/Decimal.h"
#include "Platform/ObjectStore/ObjectStoreError.h"

namespace {

// Keeps the order given, so the comparisons below check order as well as membership.
QStringList names(const std::vector<const EntityDescription *> &entities)
{
    QStringList result;
    for (const EntityDescription *entity : entities)
        result << entity->name();
    return result;
}

// Example: modelFrom(R"({"name":"A"})") parses {"version":"T1","entities":[{"name":"A"}]}. The
// tests expect a false model on failure, with the message written into error when one is given.
ManagedObjectModelPtr modelFrom(const char *entities, Error *error = nullptr)
{
    return ManagedObjectModel::fromJson(QByteArray("{\"version\":\"T1\",\"entities\":[") + entities + "]}", {}, error);
}

} // namespace

// Inherited attributes come first (uniqueID from Base) and the entity's own come last (scratch).
// The first relationship is the inherited Owner.notes.
TEST(ManagedObjectModel, LibraryFile_InheritsPropertiesInFileOrder)
{
    const ManagedObjectModelPtr model = libraryModel();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->versionName(), "Library1");
    const EntityDescription *book = model->entity(QStringLiteral("Book"));
    ASSERT_TRUE(book);
    EXPECT_EQ(book->className(), "TestBook");
    EXPECT_EQ(book->parent()->name(), "Owner");
    EXPECT_EQ(book->attributes().front()->name, "uniqueID"); // inherited from Base
    EXPECT_EQ(book->attributes().back()->name, "scratch");
    EXPECT_EQ(book->relationships().front()->name, "notes"); // inherited from Owner
    // Slots number attributes from 0 and then relationships, so the first relationship's slot
    // equals attributeCount; an unknown name gives -1.
    EXPECT_EQ(book->propertyIndex(QStringLiteral("notes")), book->attributeCount());
    EXPECT_EQ(book->propertyIndex(QStringLiteral("nothing")), -1);
    EXPECT_TRUE(book->attribute(QStringLiteral("scratch"))->transient);
    // An entity whose description names no class reports an empty class name.
    EXPECT_EQ(model->entity(QStringLiteral("Note"))->className(), QString());
}

// Abstract parents list their concrete descendants in file order; a concrete entity lists only
// itself. isKindOf holds from child to ancestor and not the other way.
TEST(ManagedObjectModel, AbstractParent_ListsItsConcreteEntities)
{
    const ManagedObjectModelPtr model = libraryModel();
    EXPECT_EQ(names(model->entity(QStringLiteral("Owner"))->concreteEntities()), QStringList({ "Author", "Book" }));
    EXPECT_EQ(names(model->entity(QStringLiteral("Base"))->concreteEntities()),
              QStringList({ "Publisher", "Author", "Book", "Chapter", "Shelf", "Note" }));
    EXPECT_EQ(names(model->entity(QStringLiteral("Book"))->concreteEntities()), QStringList({ "Book" }));
    EXPECT_TRUE(model->entity(QStringLiteral("Book"))->isKindOf(model->entity(QStringLiteral("Base"))));
    EXPECT_FALSE(model->entity(QStringLiteral("Base"))->isKindOf(model->entity(QStringLiteral("Book"))));
}

TEST(ManagedObjectModel, Relationships_ResolveInversesAndRules)
{
    const ManagedObjectModelPtr model = libraryModel();
    const RelationshipDescription *owner = model->entity(QStringLiteral("Note"))->relationship(QStringLiteral("owner"));
    ASSERT_TRUE(owner);
    // The destination and inverse given by name resolve to the Owner entity and its notes
    // relationship, whose own inverse points back to the same object.
    EXPECT_EQ(owner->destination->name(), "Owner");
    EXPECT_EQ(owner->inverse->name, "notes");
    EXPECT_EQ(owner->inverse->inverse, owner);
    EXPECT_EQ(owner->inverse->deleteRule, DeleteRule::Cascade);
    const RelationshipDescription *shelves
        = model->entity(QStringLiteral("Book"))->relationship(QStringLiteral("shelves"));
    EXPECT_TRUE(shelves->isManyToMany());
    EXPECT_EQ(model->entity(QStringLiteral("Publisher"))->relationship(QStringLiteral("authors"))->deleteRule,
              DeleteRule::Deny);
}

// Each default takes its attribute's type: a Decimal 0 for price, a qint64 1 for edition, and a
// bool for inPrint. An attribute without a default, here title, gives an invalid QVariant.
TEST(ManagedObjectModel, Defaults_TakeTheAttributeType)
{
    const EntityDescription *book = libraryModel()->entity(QStringLiteral("Book"));
    EXPECT_EQ(book->attribute(QStringLiteral("price"))->defaultValue.value<Decimal>(), Decimal(0));
    EXPECT_EQ(book->attribute(QStringLiteral("edition"))->defaultValue, QVariant(qint64(1)));
    EXPECT_EQ(book->attribute(QStringLiteral("inPrint"))->defaultValue, QVariant(true));
    EXPECT_FALSE(book->attribute(QStringLiteral("title"))->defaultValue.isValid());
}

// The hash depends only on what is stored: a class name, a default and a transient attribute all
// leave it unchanged, while changing x from string to int32 changes it.
TEST(ManagedObjectModel, VersionHash_FollowsTheStoredShapeOnly)
{
    const char *base = R"({"name":"A","attributes":[{"name":"x","type":"string"}]})";
    const ManagedObjectModelPtr first = modelFrom(base);
    const ManagedObjectModelPtr same = modelFrom(base);
    const ManagedObjectModelPtr otherClass
        = modelFrom(R"({"name":"A","className":"MOA","attributes":[{"name":"x","type":"string","default":"q"}]})");
    const ManagedObjectModelPtr withTransient = modelFrom(
        R"({"name":"A","attributes":[{"name":"x","type":"string"},{"name":"t","type":"int16","transient":true}]})");
    const ManagedObjectModelPtr otherType = modelFrom(R"({"name":"A","attributes":[{"name":"x","type":"int32"}]})");
    ASSERT_TRUE(first && same && otherClass && withTransient && otherType);
    const QString hash = first->entity(QStringLiteral("A"))->versionHash();
    EXPECT_FALSE(hash.isEmpty());
    EXPECT_EQ(same->entity(QStringLiteral("A"))->versionHash(), hash);
    EXPECT_EQ(otherClass->entity(QStringLiteral("A"))->versionHash(), hash);
    EXPECT_EQ(withTransient->entity(QStringLiteral("A"))->versionHash(), hash);
    EXPECT_NE(otherType->entity(QStringLiteral("A"))->versionHash(), hash);
    // Compatibility is judged from store metadata holding the hashes under "EntityVersionHashes":
    // equal hashes pass, and a changed attribute type fails.
    EXPECT_TRUE(first->isCompatibleWithStoreMetadata({ { "EntityVersionHashes", same->entityVersionHashes() } }));
    EXPECT_FALSE(first->isCompatibleWithStoreMetadata({ { "EntityVersionHashes", otherType->entityVersionHashes() } }));
}

// A compound index lists attributes and to-one relationships, a text column ordered as a sort orders it where
// it says so (a plain sort's order named apart from the column as stored); sub-entities inherit it, and it
// is no part of the stored shape.
TEST(ManagedObjectModel, CompoundIndexes_AreInheritedAndLeaveTheVersionHash)
{
    const ManagedObjectModelPtr model = modelFrom(
        R"({"name":"A","attributes":[{"name":"x","type":"string"}],"indexes":[["up","x"]],)"
        R"("relationships":[{"name":"up","destination":"A","inverse":"down"},)"
        R"({"name":"down","destination":"A","toMany":true,"inverse":"up"}]},)"
        R"({"name":"B","parent":"A","attributes":[{"name":"y","type":"int16"}],"indexes":[["x","y"],)"
        R"([{"name":"x","order":"caseInsensitive"},{"name":"y"}],[{"name":"x","order":"compare"},"y"]]})");
    const ManagedObjectModelPtr plain = modelFrom(
        R"({"name":"A","attributes":[{"name":"x","type":"string"}],)"
        R"("relationships":[{"name":"up","destination":"A","inverse":"down"},)"
        R"({"name":"down","destination":"A","toMany":true,"inverse":"up"}]},)"
        R"({"name":"B","parent":"A","attributes":[{"name":"y","type":"int16"}]})");
    ASSERT_TRUE(model && plain);
    using Comparison = SortDescriptor::Comparison;
    // Columns, comparisons, partial conditions (where nil, where not nil), columns ordered as compared.
    const CompoundIndex upX { { "up", "x" }, { Comparison::Compare, Comparison::Compare }, {}, {}, {} };
    const QStringList xy { "x", "y" };
    // A has only its own index on the to-one up and x, and both comparisons default to Compare.
    EXPECT_EQ(model->entity(QStringLiteral("A"))->compoundIndexes(), (std::vector<CompoundIndex> { upX }));
    // B lists the inherited index first and then its own three in order. Only the last names
    // "compare" explicitly, so only it lists x in the final field, while the first has the same
    // comparison left unnamed.
    EXPECT_EQ(model->entity(QStringLiteral("B"))->compoundIndexes(),
              (std::vector<CompoundIndex> { upX,
                                            { xy, { Comparison::Compare, Comparison::Compare }, {}, {}, {} },
                                            { xy, { Comparison::CaseInsensitive, Comparison::Compare }, {}, {}, {} },
                                            { xy, { Comparison::Compare, Comparison::Compare }, {}, {}, { "x" } } }));
    // Indexes leave the hashes equal to those of the same model without them.
    EXPECT_EQ(model->entityVersionHashes(), plain->entityVersionHashes());
}

TEST(ManagedObjectModel, MalformedDescriptions_GiveAnErrorNamingTheProblem)
{
    // Each case pairs one malformed fragment with text its error message must contain. The cases
    // include duplicate names, unknown types, bad defaults, parent cycles, unresolved inverses,
    // and indexes over unknown, transient or to-many properties.
    const struct
    {
        const char *entities;
        const char *mentions;
    } cases[] = {
        { R"({"attributes":[]})", "has no name" },
        { R"({"name":"A"},{"name":"A"})", "declared twice" },
        { R"({"name":"A","attributes":[{"name":"x","type":"money"}]})", "money" },
        { R"({"name":"A","attributes":[{"name":"x","type":"int16","default":"many"}]})", "default" },
        { R"({"name":"A","parent":"Missing"})", "Missing" },
        { R"({"name":"A","parent":"B"},{"name":"B","parent":"A"})", "descends from itself" },
        { R"({"name":"A","relationships":[{"name":"b","destination":"B","inverse":"a"}]})", "\"B\"" },
        { R"({"name":"A","relationships":[{"name":"b","destination":"A"}]})", "inverse" },
        { R"({"name":"A","relationships":[{"name":"b","destination":"B","inverse":"a"}]},{"name":"B"})", "\"a\"" },
        { R"({"name":"A","relationships":[{"name":"b","destination":"B","inverse":"a"}]},)"
          R"({"name":"B","relationships":[{"name":"a","destination":"A","inverse":"c"}]})",
          "point back" },
        { R"({"name":"A","attributes":[{"name":"x","type":"string"},{"name":"x","type":"bool"}]})", "two properties" },
        { R"({"name":"A","relationships":[{"name":"b","destination":"A","inverse":"b","deleteRule":"explode"}]})",
          "delete rule" },
        { R"({"name":"A","attributes":[{"name":"x","type":"string"}],"indexes":[["x","y"]]})", "index (x, y)" },
        { R"({"name":"A","attributes":[{"name":"x","type":"string"}],"indexes":[["x"]]})", "two stored" },
        { R"({"name":"A","attributes":[{"name":"x","type":"string"}],"indexes":[{"columns":["x"],"whereNil":["z"]}]})",
          "index (x)" },
        { R"({"name":"A","attributes":[{"name":"x","type":"string"}],"indexes":[{"columns":[],"whereNotNil":["x"]}]})",
          "index ()" },
        { R"({"name":"A","attributes":[{"name":"x","type":"string"},{"name":"t","type":"string","transient":true}],)"
          R"("indexes":[["x","t"]]})",
          "index (x, t)" },
        { R"({"name":"A","attributes":[{"name":"x","type":"string"}],"indexes":[["x","as"]],)"
          R"("relationships":[{"name":"as","destination":"A","toMany":true,"inverse":"up"},)"
          R"({"name":"up","destination":"A","inverse":"as"}]})",
          "index (x, as)" },
        { R"({"name":"A","attributes":[{"name":"x","type":"string"},{"name":"y","type":"string"}],)"
          R"("indexes":[[{"name":"x","order":"byLength"},"y"]]})",
          "byLength" },
    };
    // Every case must fail with InvalidModel in the ObjectStore domain, and a mismatch prints the
    // fragment and the message.
    for (const auto &testCase : cases) {
        Error error;
        EXPECT_FALSE(modelFrom(testCase.entities, &error)) << testCase.entities;
        EXPECT_EQ(error.domain(), ObjectStoreError::kDomain);
        EXPECT_EQ(error.code(), ObjectStoreError::InvalidModel);
        EXPECT_TRUE(error.localizedDescription().contains(QLatin1String(testCase.mentions)))
            << testCase.entities << " -> " << error.localizedDescription().toStdString();
    }
    Error error;
    // Text that is not JSON fails as InvalidModel too; a missing file also fails, though its error
    // code is not checked.
    EXPECT_FALSE(ManagedObjectModel::fromJson("not json", {}, &error));
    EXPECT_EQ(error.code(), ObjectStoreError::InvalidModel);
    EXPECT_FALSE(ManagedObjectModel::fromFile(QStringLiteral("/nonexistent/Model.json"), &error));
}

// A file with no "version" key is named after its file without the extension, so "Shop7.json"
// gives "Shop7".
TEST(ManagedObjectModel, FileWithoutVersion_TakesTheFileName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Shop7.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"entities":[{"name":"A"}]})");
    file.close();
    const ManagedObjectModelPtr model = ManagedObjectModel::fromFile(path);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->versionName(), "Shop7");
}

// Every property of an entity is found at its slot, also among names that differ in one character or in
// length only; names the entity does not have are not found, whatever they share with its names.
TEST(ManagedObjectModel, PropertyIndex_FindsEveryNameAndNoOther)
{
    QByteArray attributes;
    QStringList expected;
    // Builds 60 int32 attributes, 12 for each stem, where number 0 gives the bare stem, e.g. "q",
    // "q1" … "q11". The stems then share prefixes ("q" in "quantity", "price" in "priceRate") and
    // names differ in length or one digit.
    for (const char *stem : { "quantity", "q", "price", "priceRate", "a" }) {
        for (int number = 0; number < 12; ++number) {
            const QString name = QString::fromLatin1(stem) + (number ? QString::number(number) : QString());
            // A comma goes before every entry but the first.
            attributes += (attributes.isEmpty() ? "" : ",") + ("{\"name\":\"" + name.toLatin1() + "\",\"type\":\"int32\"}");
            expected << name;
        }
    }
    Error error;
    const ManagedObjectModelPtr model = modelFrom("{\"name\":\"Wide\",\"attributes\":[" + attributes + "]}", &error);
    ASSERT_TRUE(model) << error.toString().toStdString();
    const EntityDescription *wide = model->entity(QStringLiteral("Wide"));
    // Wide has no parent, so each slot is the declaration position: "quantity" 0, "q" 12, "a11"
    // 59.
    for (qsizetype slot = 0; slot < expected.size(); ++slot)
        EXPECT_EQ(wide->propertyIndex(expected[slot]), slot) << expected[slot].toStdString();
    // The unknown names cover empty, past the last number, a case change, one character short, a
    // trailing space, an absent stem, an added letter and a changed letter.
    for (const char *unknown : { "", "quantity12", "Quantity1", "quantit", "quantity1 ", "b", "prices", "priceRat3" })
        EXPECT_EQ(wide->propertyIndex(QString::fromLatin1(unknown)), -1) << unknown;

    const ManagedObjectModelPtr library = libraryModel();
    for (const EntityDescription *entity : library->entities()) {
        EXPECT_EQ(entity->propertyIndex(QStringLiteral("nothing")), -1);
        // relationshipAt is given the full slot rather than the slot less attributeCount.
        for (int slot = 0; slot < entity->propertyCount(); ++slot) {
            const QString name = slot < entity->attributeCount() ? entity->attributeAt(slot)->name
                                                                 : entity->relationshipAt(slot)->name;
            EXPECT_EQ(entity->propertyIndex(name), slot) << entity->name().toStdString() << "." << name.toStdString();
        }
    }
}

// A relationship's slot is found from the relationship itself in every entity, where it is the entity's own,
// inherited behind a different number of attributes (Owner.notes in Author and Book), or only a namesake
// (Shelf.books asked of Author): the same slot its name finds, -1 where the entity has no such name.
TEST(ManagedObjectModel, IndexOfRelationship_IsTheSlotItsNameFindsInEveryEntity)
{
    const ManagedObjectModelPtr model = libraryModel();
    const EntityDescription *author = model->entity(QStringLiteral("Author"));
    const EntityDescription *book = model->entity(QStringLiteral("Book"));
    const RelationshipDescription *notes = model->entity(QStringLiteral("Owner"))->relationship(QStringLiteral("notes"));
    // The notes relationship declared on Owner sits right after the attributes in each sub-entity,
    // so its slot follows that entity's attribute count.
    EXPECT_EQ(author->indexOf(notes), author->attributeCount());
    EXPECT_EQ(book->indexOf(notes), book->attributeCount());
    // Author and Book have different attribute counts, so the same relationship has different
    // slots.
    EXPECT_NE(author->indexOf(notes), book->indexOf(notes));
    // Shelf.books only shares a name with Author's own books, and indexOf answers with the slot of
    // Author's books.
    EXPECT_EQ(author->indexOf(model->entity(QStringLiteral("Shelf"))->relationship(QStringLiteral("books"))),
              author->propertyIndex(QStringLiteral("books")));
    EXPECT_EQ(author->indexOf(nullptr), -1);
    // Checks every entity against every declared relationship, so indexOf always agrees with
    // lookup by name, including -1 where the name is absent.
    for (const EntityDescription *asked : model->entities()) {
        for (const EntityDescription *declaring : model->entities()) {
            for (const RelationshipDescription *relationship : declaring->relationships()) {
                EXPECT_EQ(asked->indexOf(relationship), asked->propertyIndex(relationship->name))
                    << asked->name().toStdString() << " asked for " << declaring->name().toStdString() << "."
                    << relationship->name.toStdString();
            }
        }
    }
}
