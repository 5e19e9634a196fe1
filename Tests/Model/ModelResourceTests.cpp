// Integrity of the model versions we ship: every file under ":/Models/" must describe a model the
// object store can load (parents and destinations exist, inverses pair up, types and rules are known,
// no property hides another along a parent chain). The current model is then checked for what the
// application relies on: its entity classes, its delete rules and how money is typed.
#include "OutsideConnection.h"

#include "Model/AmbrelModel.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/ObjectStore/SqlFunctions.h"
#include "Platform/Predicates/Predicate.h"
#include "Platform/Predicates/SortDescriptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <utility>

namespace {

// The resource folder that holds every shipped model version beside its mapping models.
const QString kModelsFolder = QStringLiteral(":/Models");
// The version the application opens; CurrentModel reads it, and the checks on the current model
// rely on it.
const QString kCurrentModel = QStringLiteral(":/Models/Ambrel23.json");

// The only attribute types the checker accepts; any other name is reported and the attribute's
// default is then not checked.
const QSet<QString> kAttributeTypes { "string", "int16", "int32", "int64",  "decimal",
                                      "double", "bool",  "date",  "binary", "plist" };
// An absent deleteRule counts as nullify in checkRelationship, so only explicit values outside
// this set are reported.
const QSet<QString> kDeleteRules { "nullify", "cascade", "deny" };
// The keys allowed on an entity object; checkKeys reports any other key, which catches
// misspellings such as tomany.
const QSet<QString> kEntityKeys { "name", "className", "parent", "abstract", "attributes", "relationships", "indexes" };
// The keys allowed on an attribute object. Each flag among them must be a boolean when present.
const QSet<QString> kAttributeKeys { "name", "type", "optional", "default", "transient", "indexed", "kept",
                                     "unversioned" };
// The keys allowed on a relationship object.
const QSet<QString> kRelationshipKeys { "name", "destination", "toMany", "inverse", "deleteRule", "optional" };

// Reads a model file as a JSON object. On failure it writes a message into error and returns an
// empty object, so callers test error rather than the result.
QJsonObject readModel(const QString &path, QString *error)
{
    QFile file(path);
    // A file that cannot be opened gives its path in the message.
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open ") + path;
        return {};
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // Both unparsable text and a valid JSON value that is not an object, such as an array, are
    // rejected.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        *error = path + QStringLiteral(": not a JSON object: ") + parseError.errorString();
        return {};
    }
    return document.object();
}

// Checks one model version and answers what is wrong with it, one sentence per fault (empty: sound).
class ModelChecker
{
public:
    // Runs the whole check in the constructor, so problems() is ready as soon as the object
    // exists.
    ModelChecker(const QJsonObject &model, const QString &expectedVersion)
    {
        checkTop(model, expectedVersion);
        // Without a version and an entities array, the entity checks would only add noise, so they
        // are skipped.
        if (!m_problems.isEmpty())
            return;
        // Every entity is collected before any is checked, so parents, destinations and inverses
        // can refer to entities declared later in the file.
        collectEntities(model.value(QStringLiteral("entities")).toArray());
        // Entities are checked in declaration order, which keeps the problem list in file order
        // from run to run, unlike walking the hash.
        for (const QString &name : std::as_const(m_order))
            checkEntity(m_entities.value(name));
    }

    // Empty means the model is sound. Each entry is one sentence naming where the fault is.
    QStringList problems() const { return m_problems; }

private:
    void problem(const QString &text) { m_problems.append(text); }

    // True when the flag is absent or a JSON boolean. A string such as "yes" fails.
    static bool isBoolOrAbsent(const QJsonObject &object, const char *key)
    {
        return !object.contains(QLatin1String(key)) || object.value(QLatin1String(key)).isBool();
    }

    // Appends a problem for each key of the object that is not in the known set, using where as
    // the place name.
    static void checkKeys(const QJsonObject &object, const QSet<QString> &known, const QString &where,
                          QStringList &problems)
    {
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!known.contains(it.key()))
                problems.append(where + QStringLiteral(": unknown key ") + it.key());
        }
    }

    // The version must be present and must equal the name the caller expects, which for shipped
    // files is the file name without its extension.
    void checkTop(const QJsonObject &model, const QString &expectedVersion)
    {
        const QString version = model.value(QStringLiteral("version")).toString();
        if (version.isEmpty())
            problem(QStringLiteral("the model has no version"));
        else if (version != expectedVersion)
            problem(QStringLiteral("version ") + version + QStringLiteral(" differs from its file name ")
                    + expectedVersion);
        if (!model.value(QStringLiteral("entities")).isArray())
            problem(QStringLiteral("the model has no entities array"));
    }

    void collectEntities(const QJsonArray &entities)
    {
        // The pattern requires a capital first letter, then letters and digits only.
        static const QRegularExpression entityName(QStringLiteral("^[A-Z][A-Za-z0-9]*$"));
        for (const QJsonValue &value : entities) {
            if (!value.isObject()) {
                problem(QStringLiteral("an entity is not an object"));
                continue;
            }
            const QJsonObject entity = value.toObject();
            const QString name = entity.value(QStringLiteral("name")).toString();
            // An entity with a bad or missing name is not collected, so nothing else refers to it
            // or checks it.
            if (!entityName.match(name).hasMatch()) {
                problem(QStringLiteral("entity name '") + name + QStringLiteral("' is not a capitalised identifier"));
                continue;
            }
            // Only the first declaration is kept; later entities with the same name are reported
            // and skipped.
            if (m_entities.contains(name)) {
                problem(QStringLiteral("entity ") + name + QStringLiteral(" is declared twice"));
                continue;
            }
            m_entities.insert(name, entity);
            m_order.append(name);
        }
    }

    // The entity itself first, then its ancestors; empty when the chain is broken or circular.
    QStringList chain(const QString &name) const
    {
        // The chain is built by following parent names upward until an entity has no parent.
        QStringList result;
        QString current = name;
        while (!current.isEmpty()) {
            // A missing entity or a repeat ends the walk with an empty list. For A with parent B
            // and B with parent A, the result reaches [A, B], then meets A again and returns
            // empty.
            if (!m_entities.contains(current) || result.contains(current))
                return {};
            result.append(current);
            current = m_entities.value(current).value(QStringLiteral("parent")).toString();
        }
        return result;
    }

    // True when candidate is the entity itself or one of its ancestors. A broken chain gives
    // false.
    bool isSelfOrAncestor(const QString &candidate, const QString &entity) const
    {
        return chain(entity).contains(candidate);
    }

    // The relationship `name` declared on `entity` or inherited by it.
    QJsonObject relationship(const QString &entity, const QString &name) const
    {
        // The entity's own relationships are searched before its ancestors', in chain order, and
        // the first with that name is returned.
        for (const QString &owner : chain(entity)) {
            const QJsonArray relationships = m_entities.value(owner).value(QStringLiteral("relationships")).toArray();
            for (const QJsonValue &value : relationships) {
                if (value.toObject().value(QStringLiteral("name")).toString() == name)
                    return value.toObject();
            }
        }
        // An empty object means no entity along the chain declares the name.
        return {};
    }

    void checkEntity(const QJsonObject &entity)
    {
        const QString name = entity.value(QStringLiteral("name")).toString();
        // Unknown keys are reported under the entity's name.
        checkKeys(entity, kEntityKeys, name, m_problems);

        // The class name is optional, but when given it must be MO followed by the entity name,
        // for example MOOrder for Order.
        if (entity.contains(QStringLiteral("className"))
            && entity.value(QStringLiteral("className")).toString() != QStringLiteral("MO") + name)
            problem(name + QStringLiteral(": class name ") + entity.value(QStringLiteral("className")).toString()
                    + QStringLiteral(" is not MO") + name);
        if (!isBoolOrAbsent(entity, "abstract"))
            problem(name + QStringLiteral(": abstract is not a boolean"));

        const QString parent = entity.value(QStringLiteral("parent")).toString();
        // Without a parent, the chain cannot be followed, so the property and relationship checks
        // are skipped.
        if (entity.contains(QStringLiteral("parent")) && !m_entities.contains(parent)) {
            problem(name + QStringLiteral(": parent ") + parent + QStringLiteral(" does not exist"));
            return;
        }
        // The parent exists here, so an empty chain can only mean a cycle.
        const QStringList ancestry = chain(name);
        if (ancestry.isEmpty()) {
            problem(name + QStringLiteral(": its parent chain is circular"));
            return;
        }

        // Property names must be unique along the whole chain: a sub-entity may not hide what it inherits.
        QHash<QString, QString> declaredBy;
        // The entity is visited first, so a clash is reported as the ancestor's property declared
        // again by the entity. Order redeclaring Base's uniqueID gives "property uniqueID of Base
        // is declared again by Order". A clash between two ancestors is reported once for each
        // descendant.
        for (const QString &owner : ancestry) {
            const QJsonObject ownerEntity = m_entities.value(owner);
            for (const char *kind : { "attributes", "relationships" }) {
                for (const QJsonValue &value : ownerEntity.value(QLatin1String(kind)).toArray()) {
                    const QString property = value.toObject().value(QStringLiteral("name")).toString();
                    if (declaredBy.contains(property))
                        problem(name + QStringLiteral(": property ") + property + QStringLiteral(" of ") + owner
                                + QStringLiteral(" is declared again by ") + declaredBy.value(property));
                    else
                        declaredBy.insert(property, owner);
                }
            }
        }

        // Only the entity's own properties are checked here; inherited ones are checked once with
        // the entity that declares them.
        for (const QJsonValue &value : entity.value(QStringLiteral("attributes")).toArray())
            checkAttribute(name, value.toObject());
        for (const QJsonValue &value : entity.value(QStringLiteral("relationships")).toArray())
            checkRelationship(name, value.toObject());
    }

    void checkAttribute(const QString &entity, const QJsonObject &attribute)
    {
        // A property name starts with a letter, followed by letters, digits or underscores.
        static const QRegularExpression propertyName(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
        const QString name = attribute.value(QStringLiteral("name")).toString();
        const QString where = entity + QLatin1Char('.') + name;
        // A bad name is reported, but the attribute's other faults are still looked for.
        if (!propertyName.match(name).hasMatch())
            problem(entity + QStringLiteral(": attribute name '") + name + QStringLiteral("' is not an identifier"));
        checkKeys(attribute, kAttributeKeys, where, m_problems);
        for (const char *flag : { "optional", "transient", "indexed", "kept", "unversioned" }) {
            if (!isBoolOrAbsent(attribute, flag))
                problem(where + QStringLiteral(": ") + QLatin1String(flag) + QStringLiteral(" is not a boolean"));
        }
        const QString type = attribute.value(QStringLiteral("type")).toString();
        // An unknown type has no rule for its default, so the check stops here.
        if (!kAttributeTypes.contains(type)) {
            problem(where + QStringLiteral(": unknown type '") + type + QLatin1Char('\''));
            return;
        }
        // A missing default is allowed for every type.
        if (attribute.contains(QStringLiteral("default")) && !defaultFits(type, attribute.value("default")))
            problem(where + QStringLiteral(": default does not fit type ") + type);
    }

    // Tells whether a JSON default can stand for the attribute's type.
    static bool defaultFits(const QString &type, const QJsonValue &value)
    {
        if (type == QLatin1String("string"))
            return value.isString();
        if (type == QLatin1String("bool"))
            return value.isBool();
        if (type == QLatin1String("double"))
            return value.isDouble();
        // A decimal default must be a JSON string that Decimal can parse. A JSON number such as 0
        // is rejected, as in the "default of the wrong type" case.
        if (type == QLatin1String("decimal")) {
            bool ok = false;
            Decimal::fromString(value.toString(), &ok);
            return value.isString() && ok;
        }
        if (type == QLatin1String("int16") || type == QLatin1String("int32") || type == QLatin1String("int64")) {
            // A non-number gives 0.5, which is not whole. Whole numbers also fail the cast
            // comparison when they carry a fraction, as 1.5 does.
            const double number = value.toDouble(0.5);
            if (!value.isDouble() || number != qint64(number))
                return false;
            // The range follows the width: 70000 exceeds the int16 maximum of 32767 and is
            // rejected.
            if (type == QLatin1String("int16"))
                return number >= std::numeric_limits<qint16>::min() && number <= std::numeric_limits<qint16>::max();
            if (type == QLatin1String("int32"))
                return number >= std::numeric_limits<qint32>::min() && number <= std::numeric_limits<qint32>::max();
            // An int64 default only has to be whole.
            return true;
        }
        // A plist default may be any JSON value.
        if (type == QLatin1String("plist"))
            return true;
        return false; // dates and binary data have no default
    }

    void checkRelationship(const QString &entity, const QJsonObject &relationship)
    {
        const QString name = relationship.value(QStringLiteral("name")).toString();
        const QString where = entity + QLatin1Char('.') + name;
        // A nameless relationship is reported, and its other checks still run under an empty name.
        if (name.isEmpty())
            problem(entity + QStringLiteral(": a relationship has no name"));
        checkKeys(relationship, kRelationshipKeys, where, m_problems);
        for (const char *flag : { "toMany", "optional" }) {
            if (!isBoolOrAbsent(relationship, flag))
                problem(where + QStringLiteral(": ") + QLatin1String(flag) + QStringLiteral(" is not a boolean"));
        }
        // The delete rule defaults to nullify when absent, so only a present value can be unknown.
        const QString rule = relationship.value(QStringLiteral("deleteRule")).toString(QStringLiteral("nullify"));
        if (!kDeleteRules.contains(rule))
            problem(where + QStringLiteral(": unknown delete rule '") + rule + QLatin1Char('\''));

        const QString destination = relationship.value(QStringLiteral("destination")).toString();
        // Without a destination, no inverse can be looked up.
        if (!m_entities.contains(destination)) {
            problem(where + QStringLiteral(": destination '") + destination + QStringLiteral("' does not exist"));
            return;
        }
        // Every relationship must name its inverse; none may be one-sided.
        const QString inverseName = relationship.value(QStringLiteral("inverse")).toString();
        if (inverseName.isEmpty()) {
            problem(where + QStringLiteral(": no inverse"));
            return;
        }
        // The inverse may be inherited by the destination. In the "does not point back" case,
        // Note.owner is turned to Order, where notes is found on Base. Base.notes then finds
        // Note.owner leading to Order, which is neither Base nor its ancestor, and the fault is
        // reported there.
        const QJsonObject inverse = this->relationship(destination, inverseName);
        if (inverse.isEmpty()) {
            problem(where + QStringLiteral(": inverse ") + inverseName + QStringLiteral(" is not a relationship of ")
                    + destination);
            return;
        }
        // The inverse must lead back here (to this entity or to the ancestor it inherits the pair from)
        // and name this relationship as its own inverse.
        if (!isSelfOrAncestor(inverse.value(QStringLiteral("destination")).toString(), entity)
            || inverse.value(QStringLiteral("inverse")).toString() != name)
            problem(where + QStringLiteral(": inverse ") + destination + QLatin1Char('.') + inverseName
                    + QStringLiteral(" does not point back"));
    }

    // Collected entities by name; only those that passed the name and duplicate checks are kept.
    QHash<QString, QJsonObject> m_entities;
    // Entity names in declaration order, which drives the order of the checks.
    QStringList m_order;
    // Accumulated fault sentences, in the order they were found.
    QStringList m_problems;
};

// Parses the text and checks it against version. Text that is not JSON becomes an empty object,
// which the checker reports as having no version. The default matches the version of the small
// models in Checker_FindsEachKindOfFault.
QStringList checkModelText(const QByteArray &json, const QString &version = QStringLiteral("Small"))
{
    const QJsonObject model = QJsonDocument::fromJson(json).object();
    return ModelChecker(model, version).problems();
}

// Reads the current model without checking it. A read error leaves entities empty, so lookups
// return empty objects and the tests' expectations fail on those.
struct CurrentModel
{
    CurrentModel()
    {
        QString error;
        model = readModel(kCurrentModel, &error);
        for (const QJsonValue &value : model.value(QStringLiteral("entities")).toArray())
            entities.insert(value.toObject().value(QStringLiteral("name")).toString(), value.toObject());
    }

    // Looks only at the entity's own relationships, not at inherited ones, so callers must name
    // the declaring entity.
    QJsonObject relationship(const QString &entity, const QString &name) const
    {
        for (const QJsonValue &value : entities.value(entity).value(QStringLiteral("relationships")).toArray()) {
            if (value.toObject().value(QStringLiteral("name")).toString() == name)
                return value.toObject();
        }
        return {};
    }

    // Looks only at the entity's own attributes, the same way, and returns an empty object when
    // the attribute is not there.
    QJsonObject attribute(const QString &entity, const QString &name) const
    {
        for (const QJsonValue &value : entities.value(entity).value(QStringLiteral("attributes")).toArray()) {
            if (value.toObject().value(QStringLiteral("name")).toString() == name)
                return value.toObject();
        }
        return {};
    }

    QJsonObject model;
    QHash<QString, QJsonObject> entities;
};

// SQLite's plan of `query` ("EXPLAIN QUERY PLAN ..."), a line a step; empty where SQLite refuses it.
QString queryPlan(sqlite3 *db, const char *query)
{
    // Column 3 of an EXPLAIN QUERY PLAN row is the step's description text.
    QString plan;
    sqlite3_stmt *statement = nullptr;
    // A query SQLite cannot prepare, for instance one using an unregistered collation, gives an
    // empty plan; callers then print sqlite3_errmsg.
    if (sqlite3_prepare_v2(db, query, -1, &statement, nullptr) != SQLITE_OK)
        return plan;
    while (sqlite3_step(statement) == SQLITE_ROW)
        plan += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 3))) + QLatin1Char('\n');
    // The statement is finalized after the rows are read, whether or not any step was returned.
    sqlite3_finalize(statement);
    return plan;
}

} // namespace

TEST(ModelResource, EveryShippedVersion_IsSound)
{
    // Model versions are named "Ambrel<number>.json"; mapping models between them live beside them
    // under other names and have a shape of their own.
    const QRegularExpression versionName(QStringLiteral("^Ambrel[0-9]+\\.json$"));
    // Mapping models are filtered out by name, since their shape differs from a version's.
    const QStringList files = QDir(kModelsFolder).entryList(QDir::Files).filter(versionName);
    // The current version must be among the files checked, or the later tests would rest on an
    // unchecked model.
    ASSERT_TRUE(files.contains(QFileInfo(kCurrentModel).fileName()));
    for (const QString &file : files) {
        QString error;
        const QJsonObject model = readModel(kModelsFolder + QLatin1Char('/') + file, &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        // The expected version is the file name without its extension, so Ambrel23.json must
        // declare the version Ambrel23.
        const QStringList problems = ModelChecker(model, QFileInfo(file).completeBaseName()).problems();
        EXPECT_TRUE(problems.isEmpty()) << file.toStdString() << ":\n" << problems.join('\n').toStdString();
    }
}

// What the JSON-level checker accepts, the store's own loader must load with the same entities and
// properties; the application reaches the current version through AmbrelModel.
TEST(ModelResource, EveryShippedVersion_LoadsThroughTheStoresLoader)
{
    // The same name filter as above, so both tests cover the same files.
    const QRegularExpression versionName(QStringLiteral("^Ambrel[0-9]+\\.json$"));
    for (const QString &file : QDir(kModelsFolder).entryList(QDir::Files).filter(versionName)) {
        Error error;
        const ManagedObjectModelPtr loaded
            = ManagedObjectModel::fromFile(kModelsFolder + QLatin1Char('/') + file, &error);
        ASSERT_TRUE(loaded) << file.toStdString() << ": " << error.toString().toStdString();
        EXPECT_EQ(loaded->versionName(), QFileInfo(file).completeBaseName());
        QString readError;
        const QJsonArray entities = readModel(kModelsFolder + QLatin1Char('/') + file, &readError)
                                        .value(QStringLiteral("entities"))
                                        .toArray();
        // The store's loader must produce exactly as many entities as the JSON declares.
        ASSERT_EQ(loaded->entities().size(), std::size_t(entities.size())) << file.toStdString();
        for (const QJsonValue &value : entities) {
            const QJsonObject json = value.toObject();
            const EntityDescription *entity = loaded->entity(json.value(QStringLiteral("name")).toString());
            ASSERT_TRUE(entity) << json.value(QStringLiteral("name")).toString().toStdString();
            // An entity without className in the JSON, such as EntryLink, must load with an empty
            // class name.
            EXPECT_EQ(entity->className(), json.value(QStringLiteral("className")).toString());
            for (const char *kind : { "attributes", "relationships" }) {
                for (const QJsonValue &property : json.value(QLatin1String(kind)).toArray())
                    EXPECT_GE(entity->propertyIndex(property.toObject().value(QStringLiteral("name")).toString()), 0)
                        << entity->name().toStdString() << '.'
                        << property.toObject().value(QStringLiteral("name")).toString().toStdString();
            }
        }
    }
    Error error;
    const ManagedObjectModelPtr current = AmbrelModel::currentModel(&error);
    ASSERT_TRUE(current) << error.toString().toStdString();
    EXPECT_EQ(current->versionName(), QFileInfo(kCurrentModel).completeBaseName());
    // A second call must return the same model pointer as the first.
    EXPECT_EQ(current, AmbrelModel::currentModel()) << "loaded once";
}

// The checker itself must see each kind of fault, or a sound verdict on the shipped models means nothing.
TEST(ModelResource, Checker_FindsEachKindOfFault)
{
    // A small sound model: an owner with parts, one of them pointing back at an abstract parent.
    const QByteArray sound = R"({ "version": "Small", "entities": [
        { "name": "Base", "className": "MOBase", "abstract": true,
          "attributes": [ { "name": "uniqueID", "type": "string", "indexed": true } ],
          "relationships": [
            { "name": "notes", "destination": "Note", "toMany": true, "inverse": "owner", "deleteRule": "cascade" } ] },
        { "name": "Order", "className": "MOOrder", "parent": "Base",
          "attributes": [ { "name": "total", "type": "decimal", "default": "0.00" },
                          { "name": "status", "type": "int16", "optional": false, "default": 0 },
                          { "name": "isOpen", "type": "bool", "default": true } ],
          "relationships": [
            { "name": "lines", "destination": "Line", "toMany": true, "inverse": "order", "deleteRule": "cascade" } ] },
        { "name": "Line", "parent": "Base",
          "relationships": [
            { "name": "order", "destination": "Order", "inverse": "lines", "deleteRule": "nullify" } ] },
        { "name": "Note", "parent": "Base",
          "relationships": [ { "name": "owner", "destination": "Base", "inverse": "notes" } ] } ] })";
    // The unbroken model must pass cleanly, or the fault cases below would prove nothing.
    ASSERT_EQ(checkModelText(sound), QStringList()) << checkModelText(sound).join('\n').toStdString();

    // One fault: the text from is replaced by to in the sound model, and the problems must contain
    // expected.
    struct Case
    {
        const char *fault;
        const char *from;
        const char *to;
        const char *expected;
    };
    const Case cases[] = {
        { "version differs from the file name", R"("version": "Small")", R"("version": "Other")", "differs from" },
        { "unknown parent", R"("name": "Line", "parent": "Base")", R"("name": "Line", "parent": "Root")",
          "parent Root does not exist" },
        { "destination missing", R"("destination": "Line")", R"("destination": "Lines")", "does not exist" },
        { "inverse missing", R"("inverse": "lines", )", "", "no inverse" },
        { "inverse names nothing", R"("inverse": "lines")", R"("inverse": "items")", "is not a relationship of Order" },
        { "inverse does not point back", R"("destination": "Base", "inverse": "notes")",
          R"("destination": "Order", "inverse": "notes")", "does not point back" },
        { "unknown attribute type", R"("type": "decimal")", R"("type": "money")", "unknown type" },
        { "default of the wrong type", R"("default": "0.00")", R"("default": 0)", "default does not fit" },
        { "integer default out of range", R"("optional": false, "default": 0)",
          R"("optional": false, "default": 70000)", "default does not fit" },
        { "unknown delete rule", R"("deleteRule": "nullify")", R"("deleteRule": "destroy")", "unknown delete rule" },
        { "class name not MO + name", R"("className": "MOOrder")", R"("className": "MOPurchase")", "is not MOOrder" },
        { "name hides an inherited one", R"({ "name": "total")", R"({ "name": "uniqueID")",
          "is declared again by Order" },
        { "entity declared twice", R"({ "name": "Note", "parent")", R"({ "name": "Line", "parent")", "declared twice" },
        { "unknown key", R"("toMany": true, "inverse": "order")", R"("tomany": true, "inverse": "order")",
          "unknown key tomany" },
        { "flag not a boolean", R"("abstract": true)", R"("abstract": "yes")", "abstract is not a boolean" },
    };
    for (const Case &c : cases) {
        QByteArray broken = sound;
        // Each from text must occur exactly once, so the replacement breaks exactly one spot.
        ASSERT_EQ(broken.count(c.from), 1) << c.fault;
        broken.replace(c.from, c.to);
        // All problems are joined, so expected may match any one of them.
        const QString problems = checkModelText(broken).join('\n');
        EXPECT_TRUE(problems.contains(QLatin1String(c.expected)))
            << c.fault << " gave: " << (problems.isEmpty() ? std::string("nothing") : problems.toStdString());
    }

    // Both parents exist, so only the chain walk can find this fault: A leads to B and back to A.
    const QByteArray circular = R"({ "version": "Small", "entities": [
        { "name": "A", "parent": "B" }, { "name": "B", "parent": "A" } ] })";
    EXPECT_TRUE(checkModelText(circular).join('\n').contains(QLatin1String("circular")));
}

TEST(ModelResource, CurrentModel_HasEveryEntityClass)
{
    const CurrentModel current;
    const QStringList classes {
        "MOBase",          "MOAttributedEntity", "MOEntry",     "MOLineItem",      "MOClient",
        "MOClientContact", "MOAddress",          "MOItem",      "MOCategory",      "MOUnit",
        "MOStock",         "MOPriceRule",        "MOEntryType", "MOPaymentType",   "MOPaymentCondition",
        "MOCurrency",      "MOPayment",          "MOProject",   "MOLayout",        "MOSmartCollection",
        "MOTemplate",      "MOStoreOwner",       "MOParameter", "MOTaxRule",       "MOTaxGroup",
        "MOClientGroup",   "MOItemGroup",        "MOAttribute", "MOAttributeValue"
    };
    for (const QString &className : classes) {
        // The MO prefix is dropped to find the entity, for example MOEntry to Entry.
        const QJsonObject entity = current.entities.value(className.mid(2));
        EXPECT_EQ(entity.value(QStringLiteral("className")).toString(), className) << className.toStdString();
    }
    // One entity beyond the listed classes is allowed, and it must be EntryLink, which has no
    // class.
    EXPECT_EQ(current.entities.size(), classes.size() + 1);
    ASSERT_TRUE(current.entities.contains(QStringLiteral("EntryLink")));
    EXPECT_FALSE(current.entities.value(QStringLiteral("EntryLink")).contains(QStringLiteral("className")));

    // Every entity descends from Base; exactly the entities with custom fields descend from AttributedEntity.
    QStringList attributed;
    // Only the direct parent is checked, so AttributedEntity itself must have Base as its parent.
    for (auto it = current.entities.begin(); it != current.entities.end(); ++it) {
        const QString parent = it.value().value(QStringLiteral("parent")).toString();
        if (it.key() != QLatin1String("Base")) {
            EXPECT_TRUE(parent == QLatin1String("Base") || parent == QLatin1String("AttributedEntity"))
                << it.key().toStdString();
        }
        if (parent == QLatin1String("AttributedEntity"))
            attributed.append(it.key());
    }
    // The hash has no stable order, so the names are sorted before comparing.
    attributed.sort();
    EXPECT_EQ(attributed, (QStringList { "Client", "Entry", "Item", "LineItem", "Project", "StoreOwner" }));
}

TEST(ModelResource, CurrentModel_OwnersTakeTheirPartsAndNothingElseCascades)
{
    const CurrentModel current;
    // Each name is the declaring entity and the relationship, so one declared on AttributedEntity
    // counts once, not once for each subclass.
    const QSet<QString> cascading {
        "AttributedEntity.attributeValues",
        "Entry.lineItems",
        "Entry.sourceLinks",
        "Entry.destinationLinks",
        "Client.contacts",
        "Client.addresses",
        "Item.stocks",
        "Item.priceRules",
        "TaxGroup.taxRules",
        "ClientGroup.taxRules",
        "Template.lineItems",
        "Attribute.values",
        "PaymentType.paymentConditions",
        "EntryType.paymentConditions",
    };
    QSet<QString> found;
    for (auto it = current.entities.begin(); it != current.entities.end(); ++it) {
        for (const QJsonValue &value : it.value().value(QStringLiteral("relationships")).toArray()) {
            const QJsonObject relationship = value.toObject();
            // Here an absent rule reads as an empty string, so it counts neither as deny nor as
            // cascade.
            const QString rule = relationship.value(QStringLiteral("deleteRule")).toString();
            EXPECT_NE(rule, QStringLiteral("deny")) << "refusals are the classes' canDelete, not a store rule";
            if (rule == QLatin1String("cascade"))
                found.insert(it.key() + QLatin1Char('.') + relationship.value(QStringLiteral("name")).toString());
        }
    }
    // Set equality means any cascade added or removed fails the test.
    EXPECT_EQ(found, cascading);
}

TEST(ModelResource, CurrentModel_KeepsMoneyExactAndComputedAmountsOutOfTheStore)
{
    const CurrentModel current;
    for (auto it = current.entities.begin(); it != current.entities.end(); ++it) {
        // No attribute of any entity may be a double.
        for (const QJsonValue &value : it.value().value(QStringLiteral("attributes")).toArray())
            EXPECT_NE(value.toObject().value(QStringLiteral("type")).toString(), QStringLiteral("double"))
                << it.key().toStdString() << '.' << value.toObject().value("name").toString().toStdString();
    }
    // Each listed attribute must be declared on that entity itself, since CurrentModel::attribute
    // does not look at parents.
    const struct
    {
        const char *entity;
        const char *attribute;
    } decimals[] = { { "Entry", "currencyRate" },    { "Entry", "discountRate" }, { "Entry", "rounding" },
                     { "Entry", "requiredPayment" }, { "LineItem", "price" },     { "LineItem", "quantity1" },
                     { "LineItem", "costPrice" },    { "Item", "price" },         { "Stock", "quantity" },
                     { "Payment", "amount" },        { "Currency", "exchange" },  { "Currency", "rounding" },
                     { "TaxRule", "tax1Rate" },      { "PriceRule", "amount" },   { "PaymentType", "discountRate" } };
    for (const auto &d : decimals)
        EXPECT_EQ(current.attribute(d.entity, d.attribute).value(QStringLiteral("type")).toString(),
                  QStringLiteral("decimal"))
            << d.entity << '.' << d.attribute;

    // Derived amounts are computed and cached in memory, never stored.
    for (const char *derived : { "net", "gross", "tax", "totalMargin", "openBalance", "paymentStatus" })
        EXPECT_TRUE(current.attribute(QStringLiteral("Entry"), derived).isEmpty()) << derived;
    // The client image must be transient.
    EXPECT_TRUE(current.attribute(QStringLiteral("Client"), QStringLiteral("image")).value("transient").toBool());
}

TEST(ModelResource, CurrentModel_DefaultsMatchWhatNewObjectsStartWith)
{
    const CurrentModel current;
    // A new tax rule taxes nothing; a new currency has rate 1; a new document type's counter starts at 1.
    for (const char *mode : { "tax1Mode", "tax2Mode", "tax3Mode" })
        EXPECT_EQ(current.attribute(QStringLiteral("TaxRule"), mode).value(QStringLiteral("default")).toInt(), -1);
    // Decimal defaults are JSON strings, so the rate 1 is compared as text.
    EXPECT_EQ(current.attribute(QStringLiteral("Currency"), QStringLiteral("exchange")).value("default").toString(),
              QStringLiteral("1"));
    EXPECT_EQ(current.attribute(QStringLiteral("EntryType"), QStringLiteral("counter")).value("default").toInt(), 1);
    // A client's own due days are "none" until set: no default may turn that into 0.
    EXPECT_FALSE(current.attribute(QStringLiteral("Client"), QStringLiteral("dueDays")).contains("default"));
    // The owner of an attribute value is the shared parent AttributedEntity, not any one subclass.
    EXPECT_EQ(current.relationship(QStringLiteral("AttributeValue"), QStringLiteral("owner"))
                  .value(QStringLiteral("destination"))
                  .toString(),
              QStringLiteral("AttributedEntity"));
}

// A store made before an index joined the current model (the payments' date, by which a year's payments
// report reads its rows instead of the whole table) gets it when opened, and reads as before.
TEST(ModelResource, CurrentModel_StoreMadeWithoutThePaymentDateIndex_GetsItOnOpen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Ambrel.db"));
    const ManagedObjectModelPtr model = AmbrelModel::currentModel();
    ASSERT_TRUE(model);
    const QDateTime paid(QDate(2024, 3, 1), QTime(12, 0));
    // Each call makes a new coordinator on the same path and attaches it to the given context.
    const auto open = [&](std::shared_ptr<PersistentStoreCoordinator> *coordinator, ManagedObjectContext *context) {
        *coordinator = std::make_shared<PersistentStoreCoordinator>(model);
        Error error;
        ASSERT_TRUE((*coordinator)->addPersistentStore(path, &error)) << error.toString().toStdString();
        context->setPersistentStoreCoordinator(*coordinator);
    };
    {
        std::shared_ptr<PersistentStoreCoordinator> coordinator;
        ManagedObjectContext context;
        open(&coordinator, &context);
        // One saved payment, which the count at the end must find again.
        context.insertNewObject(QStringLiteral("Payment"))->setValueForKey(paid, QStringLiteral("paymentDate"));
        Error error;
        ASSERT_TRUE(context.save(&error)) << error.toString().toStdString();
    }
    // Each call opens its own connection, finds the index by name in sqlite_schema, and checks
    // that its SQL names paymentDate.
    const auto indexed = [&path] {
        sqlite3 *db = nullptr;
        openOutsideConnection(path, &db);
        sqlite3_stmt *statement = nullptr;
        bool found = false;
        // If preparing fails or no row comes back, the index is counted as missing.
        if (sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_schema WHERE name = 'Payment_paymentDate'", -1, &statement,
                               nullptr)
                == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            found = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))).contains("paymentDate");
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return found;
    };
    ASSERT_TRUE(indexed()) << "a new store has it";
    sqlite3 *db = nullptr;
    ASSERT_EQ(openOutsideConnection(path, &db), SQLITE_OK);
    // Dropping the index makes the store look like one made before the index existed.
    ASSERT_EQ(sqlite3_exec(db, "DROP INDEX Payment_paymentDate", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    ASSERT_FALSE(indexed());

    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    ManagedObjectContext context;
    // Opening the store again must recreate the index.
    open(&coordinator, &context);
    EXPECT_TRUE(indexed()) << "made on open";
    // The saved payment must still be found by its date: a count of 1.
    EXPECT_EQ(context.countForFetchRequest(
                  FetchRequest(QStringLiteral("Payment"), Predicate::parse(QStringLiteral("paymentDate == %@"), { paid }))),
              1);
}

// The client picker asks for its first clients or suppliers by company without regard to case, then by
// number naturally: the store keeps an index in that order (with the roles), so such a fetch with a limit
// reads the index until it has its rows rather than sorting every client, and gives the clients memory's
// order gives.
TEST(ModelResource, CurrentModel_FirstClientsByCompanyAndNumber_AreReadFromAnIndexInThatOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Ambrel.db"));
    const ManagedObjectModelPtr model = AmbrelModel::currentModel();
    ASSERT_TRUE(model);
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(model);
    Error error;
    ASSERT_TRUE(coordinator->addPersistentStore(path, &error)) << error.toString().toStdString();
    ManagedObjectContext context;
    context.setPersistentStoreCoordinator(coordinator);
    // The rows cover several cases: companies equal without regard to case, null companies, a
    // non-ASCII name, and numbers that sort naturally. Among "Alpha" 10, "alpha" 9 and "ALPHA" 9,
    // the two 9s come before 10, and their tie is broken by key.
    const struct
    {
        const char *company;
        const char *nr;
    } clients[] = { { "beta", "2" }, { "Alpha", "10" }, { nullptr, "3" }, { "alpha", "9" },
                    { "Äpfel", "1" }, { "ALPHA", "9" }, { nullptr, "20" }, { "b", "4" } };
    for (const auto &client : clients) {
        ManagedObject *object = context.insertNewObject(QStringLiteral("Client"));
        object->setValueForKey(client.company ? QVariant(QString::fromUtf8(client.company)) : QVariant(), "company");
        object->setValueForKey(QString::fromLatin1(client.nr), "nr");
        // Every client passes the isClient filter, so the limited fetch must match the first five
        // rows of the whole sorted list.
        object->setValueForKey(true, "isClient");
    }
    ASSERT_TRUE(context.save(&error)) << error.toString().toStdString();

    // The order is company without regard to case, then number in natural order.
    const QList<SortDescriptor> order { SortDescriptor(QStringLiteral("company"), true,
                                                       SortDescriptor::Comparison::CaseInsensitive),
                                        SortDescriptor(QStringLiteral("nr"), true, SortDescriptor::Comparison::Natural) };
    QVariantList sorted;
    // The reference order is every client sorted in memory with the same descriptors, kept as
    // keys.
    for (ManagedObject *object : context.executeFetchRequest(FetchRequest(QStringLiteral("Client"))))
        sorted.append(object->toVariant());
    SortDescriptor::sort(sorted, order);
    QList<qint64> inMemory;
    for (const QVariant &object : std::as_const(sorted))
        inMemory.append(ManagedObject::fromVariant(object)->objectID().key());
    FetchRequest firstFive(QStringLiteral("Client"), Predicate::parse(QStringLiteral("isClient == YES")), order);
    // The limit is what lets the store stop reading the index early.
    firstFive.fetchLimit = 5;
    QList<qint64> fetched;
    for (ManagedObject *object : context.executeFetchRequest(firstFive, &error))
        fetched.append(object->objectID().key());
    EXPECT_EQ(fetched, inMemory.mid(0, 5));

    sqlite3 *db = nullptr;
    ASSERT_EQ(openOutsideConnection(path, &db), SQLITE_OK);
    // The query names the store's own collations, and a raw connection can prepare it only after
    // they are registered.
    ASSERT_TRUE(SqlFunctions::registerAll(db));
    // The SQL mirrors the fetch, with the key as the last tie-breaker so equal rows keep a fixed
    // order.
    const QString plan = queryPlan(db, "EXPLAIN QUERY PLAN SELECT t0.\"_pk\" FROM \"Client\" AS t0 WHERE t0.\"isClient\" = 1"
                                       " ORDER BY t0.\"company\" COLLATE ambrel_caseless ASC, t0.\"nr\" COLLATE ambrel_natural"
                                       " ASC, t0.\"_pk\" LIMIT 5");
    ASSERT_FALSE(plan.isEmpty()) << sqlite3_errmsg(db);
    // The connection is closed once the plan is read; the plan is checked below.
    sqlite3_close(db);
    // Equal companies and numbers are few: only their keys are sorted, never the whole list.
    EXPECT_TRUE(plan.contains(QLatin1String("INDEX Client_company_ambrel_caseless_nr_ambrel_natural_isClient_isSupplier")))
        << qPrintable(plan);
    // Without a temporary sorting tree, the rows are read in the index's order rather than sorted
    // afterwards.
    EXPECT_FALSE(plan.contains(QLatin1String("TEMP B-TREE FOR ORDER BY"))) << qPrintable(plan);
}

// The clients list opens in its default contacts' first names (by UTF-16 code unit, as memory compares
// texts, not by byte): the store keeps an index of the contacts in that order and one of the clients
// without a default contact, so the list's first rows (a fetch with a limit) are read from those, never by
// sorting every client. They are the rows the whole list gives there, either way, filtered or not, read as
// keys or as rows, past unsaved changes (the clients without a contact or a first name first, equal names
// by key; a contact that is no client's default counts for none). A store made before the indexes gets
// them when it opens, its model unchanged, and reads the same.
TEST(ModelResource, CurrentModel_FirstClientsByDefaultContactsFirstName_AreReadFromTheContactsIndex)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Ambrel.db"));
    const ManagedObjectModelPtr model = AmbrelModel::currentModel();
    ASSERT_TRUE(model);
    // Same reopening as in the payment-date test: a new coordinator on the same path, attached to
    // the given context.
    const auto open = [&](std::shared_ptr<PersistentStoreCoordinator> *coordinator, ManagedObjectContext *context) {
        *coordinator = std::make_shared<PersistentStoreCoordinator>(model);
        Error error;
        ASSERT_TRUE((*coordinator)->addPersistentStore(path, &error)) << error.toString().toStdString();
        context->setPersistentStoreCoordinator(*coordinator);
    };
    // Without contact, the client gets no default contact. Otherwise a contact with the given
    // first name, which may be null, is linked both ways and made the client's default.
    const auto addClient = [](ManagedObjectContext &context, const char *firstName, bool contact, bool isClient) {
        ManagedObject *client = context.insertNewObject(QStringLiteral("Client"));
        client->setValueForKey(isClient, QStringLiteral("isClient"));
        if (!contact)
            return client;
        ManagedObject *person = context.insertNewObject(QStringLiteral("ClientContact"));
        person->setValueForKey(firstName ? QVariant(QString::fromUtf8(firstName)) : QVariant(), QStringLiteral("firstName"));
        person->setValueForKey(client->toVariant(), QStringLiteral("client"));
        client->setValueForKey(person->toVariant(), QStringLiteral("defaultContact"));
        return client;
    };
    // The cases include non-clients for the filter, clients without a contact, null and empty
    // names, and case variants. They also include U+1F600, whose UTF-16 surrogates sort before
    // U+E000 although its code point, and so its UTF-8 bytes, sort after; this separates UTF-16
    // order from byte order.
    const struct
    {
        const char *firstName;
        bool contact;
        bool isClient;
    } clients[] = { { "beta", true, true },    { "Alpha", true, true },  { nullptr, false, true },   { "alpha", true, false },
                    { "Äpfel", true, true },   { nullptr, true, true },  { "ALPHA", true, true },    { "b", true, true },
                    { nullptr, false, false }, { "alpha", true, true },  { "", true, true },         { "Zoe", true, false },
                    { "\U0001F600", true, true }, { "\uE000", true, true } };
    {
        std::shared_ptr<PersistentStoreCoordinator> coordinator;
        ManagedObjectContext context;
        open(&coordinator, &context);
        for (const auto &client : clients)
            addClient(context, client.firstName, client.contact, client.isClient);
        // A second contact of the first client, first of all by name, is not its default.
        ManagedObject *other = context.insertNewObject(QStringLiteral("ClientContact"));
        other->setValueForKey(QStringLiteral("Aaron"), QStringLiteral("firstName"));
        other->setValueForKey(context.executeFetchRequest(FetchRequest(QStringLiteral("Client"))).value(0)->toVariant(),
                              QStringLiteral("client"));
        Error error;
        ASSERT_TRUE(context.save(&error)) << error.toString().toStdString();
    }

    // Unsaved objects have temporary IDs and are recorded as -1, so they compare by position in
    // the list only.
    const auto keys = [](const QList<ManagedObject *> &objects) {
        QList<qint64> list;
        for (const ManagedObject *object : objects)
            list.append(object->objectID().isTemporaryID() ? -1 : object->objectID().key());
        return list;
    };
    // Every limited fetch against the whole list it is a part of.
    const auto expectFirstRowsOfTheWholeList = [&](ManagedObjectContext &context, const char *when) {
        // The filters, directions and batch sizes are combined with one another, and each
        // combination's whole list is the reference for its cuts.
        for (const char *filter : { "", "isClient == YES" }) {
            for (const bool ascending : { true, false }) {
                for (const int batch : { 0, 20 }) {
                    FetchRequest request(QStringLiteral("Client"),
                                         *filter ? Predicate::parse(QString::fromLatin1(filter)) : PredicatePtr());
                    request.sortDescriptors = { SortDescriptor(QStringLiteral("defaultContact.firstName"), ascending) };
                    request.fetchBatchSize = batch;
                    Error error;
                    const QList<qint64> whole = keys(context.executeFetchRequest(request, &error));
                    // The whole list must load without error for the slices to mean anything.
                    ASSERT_TRUE(error.isNull()) << error.toString().toStdString();
                    // At least 8 rows ensures the cuts below take from inside the list as well as
                    // past its end.
                    ASSERT_GE(whole.size(), 8) << when;
                    // Each cut is a limit and an offset. For {5, 2} the expected rows are
                    // positions 2 to 6 of the whole list; for {30, 0} mid clamps to the whole
                    // list.
                    const std::pair<int, int> cuts[] = { { 1, 0 }, { 4, 0 }, { 5, 2 }, { 30, 0 }, { 3, 7 } };
                    for (const auto &[limit, offset] : cuts) {
                        request.fetchLimit = limit;
                        request.fetchOffset = offset;
                        // A limited fetch must give exactly the matching slice of the unlimited
                        // one.
                        EXPECT_EQ(keys(context.executeFetchRequest(request, &error)), whole.mid(offset, limit))
                            << when << ", filter \"" << filter << "\", " << (ascending ? "ascending" : "descending")
                            << ", batch " << batch << ", limit " << limit << ", offset " << offset;
                        EXPECT_TRUE(error.isNull()) << error.toString().toStdString();
                    }
                }
            }
        }
    };
    // Lists which of the two indexes exist, sorted by name so the result compares directly with
    // made.
    const auto indexes = [&path] {
        sqlite3 *db = nullptr;
        openOutsideConnection(path, &db);
        QStringList names;
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT name FROM sqlite_schema WHERE name IN"
                               " ('ClientContact_firstName_ambrel_utf16_defaultOfClient',"
                               " 'Client_defaultContact_where_defaultContactNil') ORDER BY name",
                               -1, &statement, nullptr)
            == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return names;
    };
    // Listed in the order ORDER BY name gives: "ClientC" sorts before "Client_" because 'C' is
    // below '_'.
    const QStringList made { QStringLiteral("ClientContact_firstName_ambrel_utf16_defaultOfClient"),
                             QStringLiteral("Client_defaultContact_where_defaultContactNil") };
    ASSERT_EQ(indexes(), made) << "a new store has them";
    {
        std::shared_ptr<PersistentStoreCoordinator> coordinator;
        ManagedObjectContext context;
        open(&coordinator, &context);
        // First checked on the saved store, before any change.
        expectFirstRowsOfTheWholeList(context, "saved");
        // Unsaved: a contact renamed past the others, a new client first by name, one without a contact.
        FetchRequest alpha(QStringLiteral("ClientContact"), Predicate::parse(QStringLiteral("firstName == 'Alpha'")));
        // The contact named "Alpha" is renamed "zz", which moves it from near the start to the end
        // in ascending order.
        ManagedObject *renamed = context.executeFetchRequest(alpha).value(0);
        ASSERT_TRUE(renamed);
        renamed->setValueForKey(QStringLiteral("zz"), QStringLiteral("firstName"));
        // A new client with a contact named "aa" and one with no contact stay unsaved; the limited
        // fetches must still place them as the whole list does.
        addClient(context, "aa", true, true);
        addClient(context, nullptr, false, true);
        expectFirstRowsOfTheWholeList(context, "unsaved");
    }

    sqlite3 *db = nullptr;
    ASSERT_EQ(openOutsideConnection(path, &db), SQLITE_OK);
    // The raw connection needs the store's collations registered to prepare the plan query.
    ASSERT_TRUE(SqlFunctions::registerAll(db));
    // The rows with a contact come from the contacts' index in its order, those without from their own.
    const QString plan = queryPlan(
                  db,
                  "EXPLAIN QUERY PLAN SELECT t0.\"_pk\", t1.\"firstName\" AS _order0, t0.\"_pk\" AS _orderKey"
                  " FROM \"Client\" AS t0 LEFT JOIN \"ClientContact\" AS t1 ON t1.\"_pk\" = t0.\"defaultContact\""
                  " WHERE (1) AND t0.\"defaultContact\" IS NULL UNION ALL SELECT t0.\"_pk\", t1.\"firstName\" AS _order0,"
                  " t0.\"_pk\" AS _orderKey FROM \"ClientContact\" AS t1 CROSS JOIN \"Client\" AS t0"
                  " ON t1.\"_pk\" = t0.\"defaultContact\" WHERE (1)"
                  " ORDER BY _order0 COLLATE ambrel_utf16 ASC, _orderKey LIMIT 5");
    // The plan query joins contactless clients, whose order value is null, to clients reached from
    // their default contacts. It orders by the UTF-16 collation, then by key.
    ASSERT_FALSE(plan.isEmpty()) << sqlite3_errmsg(db);
    // Rows with a contact are read from the contacts' covering index in name order.
    EXPECT_TRUE(plan.contains(QLatin1String("SCAN t1 USING COVERING INDEX ClientContact_firstName_ambrel_utf16")))
        << qPrintable(plan);
    // Clients without a default contact are read through their own index.
    EXPECT_TRUE(plan.contains(QLatin1String("INDEX Client_defaultContact_where_defaultContactNil"))) << qPrintable(plan);
    // A store made before them.
    ASSERT_EQ(sqlite3_exec(db,
                           "DROP INDEX \"ClientContact_firstName_ambrel_utf16_defaultOfClient\";"
                           " DROP INDEX \"Client_defaultContact_where_defaultContactNil\"",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
    // With both indexes dropped, the store looks like one made before them.
    ASSERT_TRUE(indexes().isEmpty());
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    ManagedObjectContext context;
    // Opening the store again must recreate both indexes.
    open(&coordinator, &context);
    EXPECT_EQ(indexes(), made) << "made on open";
    // The entity version hashes stay those of the model, so adding the indexes asks for no
    // migration.
    EXPECT_EQ(coordinator->metadata().value(PersistentStoreCoordinator::kEntityVersionHashesKey).toMap(),
              model->entityVersionHashes())
        << "the indexes are no change of the model";
    // The recreated indexes must give the same slices as before.
    expectFirstRowsOfTheWholeList(context, "reopened");
}

// A list of documents of one type opens in sent-date order, either way: the store keeps an index of the
// type and the date, so the list's keys are read from it in that order (only documents sent the same
// day are sorted by key) rather than every document of the type being looked up and sorted.
TEST(ModelResource, CurrentModel_DocumentsOfATypeBySentDate_AreReadFromAnIndexInThatOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Ambrel.db"));
    // A new store, holding no documents, is enough to get SQLite's plan.
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(AmbrelModel::currentModel());
    Error error;
    ASSERT_TRUE(coordinator->addPersistentStore(path, &error)) << error.toString().toStdString();
    sqlite3 *db = nullptr;
    ASSERT_EQ(openOutsideConnection(path, &db), SQLITE_OK);
    // The plan must use the index in both directions.
    for (const char *direction : { "ASC", "DESC" }) {
        SCOPED_TRACE(direction);
        // The SQL mirrors the fetch: the entry type is a bound parameter, and the key breaks ties
        // between documents sent the same day.
        const QByteArray sql = QByteArrayLiteral("EXPLAIN QUERY PLAN SELECT t0.\"_pk\" FROM \"Entry\" AS t0 WHERE "
                                                 "t0.\"entryType\" = ?1 ORDER BY t0.\"sentDate\" ")
            + direction + QByteArrayLiteral(", t0.\"_pk\"");
        sqlite3_stmt *statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        QString plan;
        while (sqlite3_step(statement) == SQLITE_ROW)
            plan += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 3))) + QLatin1Char('\n');
        sqlite3_finalize(statement);
        // A covering index gives the keys without reading the Entry rows themselves.
        EXPECT_TRUE(plan.contains(QLatin1String("COVERING INDEX Entry_entryType_sentDate"))) << qPrintable(plan);
        // No temporary sorting tree means the index order is used as it stands.
        EXPECT_FALSE(plan.contains(QLatin1String("TEMP B-TREE FOR ORDER BY"))) << qPrintable(plan);
    }
    sqlite3_close(db);
}
