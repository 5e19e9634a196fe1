// Small model stand-ins for script tests: a client with custom fields and a document that can be
// locked, with a registry that exposes them the way the model's tables expose entities.
#pragma once

#include "Model/Scripting/AttributeValueCoding.h"
#include "Model/Scripting/INJavaScriptEngineDelegate.h"
#include "Model/Scripting/ScriptExposureRegistry.h"
#include "Platform/KeyValue/KeyValueCoding.h"

#include <QStringList>
#include <QVariantMap>

// Plain key values live in `values` and custom fields in `customFields`, so a test sets both by
// filling maps, with no model behind them.
class TestRecord : public KeyValueCoding, public AttributeValueCoding
{
public:
    explicit TestRecord(QVariantMap values = {})
        : values(std::move(values))
    { }

    QVariant valueForKey(const QString &key) const override
    {
        // A key missing from `values` goes to valueForUndefinedKey, so whatever KeyValueCoding
        // does for unknown keys applies here too.
        return values.contains(key) ? values.value(key) : valueForUndefinedKey(key);
    }
    // Any key is accepted and stored, so setting a key also defines it for later reads.
    void setValueForKey(const QVariant &value, const QString &key) override { values.insert(key, value); }
    QVariant valueForAttributeName(const QString &name) const override { return customFields.value(name); }
    void setValueForAttributeName(const QVariant &value, const QString &name) override
    {
        // Only a field already present in customFields changes; a name not seeded by the test is
        // dropped silently.
        if (customFields.contains(name))
            customFields.insert(name, value);
    }
    // This wrapped form is what a test stores as another record's relationship value, such as a
    // line's "entry".
    QVariant variant() { return KeyValue::fromObject(this); }

    QVariantMap values;
    QVariantMap customFields;
};

// Adds nothing to TestRecord; it exists only as a distinct type, so bindType and classForObject
// can tell clients from documents.
class TestClient : public TestRecord
{
public:
    using TestRecord::TestRecord;
};

class TestDocument : public TestRecord
{
public:
    using TestRecord::TestRecord;
};

// Exposes TestClient as "TestClient" (company, primaryName as "name1", the identity key listed as if
// writable) and TestDocument as "TestDocument" (nr, isLocked, client), both below "TestBase" with getCF
// and setCF, and the document locked by its "isLocked".
inline void registerTestTables(ScriptExposureRegistry &registry)
{
    // The base table has no superclass and no keys; it only carries the two custom-field
    // operations both subclasses inherit.
    ScriptClassTable base;
    base.className = QStringLiteral("TestBase");
    base.operations = {
        { QStringLiteral("getCF"), ScriptOperation::Effect::Reads,
          [](KeyValueCoding &object, const QVariantList &arguments) {
              // The reference dynamic_cast throws std::bad_cast for an object that is not a
              // TestRecord. A missing argument gives an empty field name.
              return dynamic_cast<TestRecord &>(object).valueForAttributeName(arguments.value(0).toString());
          } },
        { QStringLiteral("setCF"), ScriptOperation::Effect::Changes,
          [](KeyValueCoding &object, const QVariantList &arguments) {
              // The first argument is the value and the second the field name; the operation
              // always answers an invalid QVariant.
              dynamic_cast<TestRecord &>(object).setValueForAttributeName(arguments.value(0),
                                                                          arguments.value(1).toString());
              return QVariant();
          } },
    };
    registry.registerClass(base);

    ScriptClassTable client;
    client.className = QStringLiteral("TestClient");
    client.superclassName = QStringLiteral("TestBase");
    // The middle field is the script name; left empty, the key is exposed under its stored name,
    // while primaryName is exposed only as name1.
    client.keys = { { QStringLiteral("company"), {}, ScriptKey::Kind::Writable },
                    { QStringLiteral("primaryName"), QStringLiteral("name1"), ScriptKey::Kind::ReadOnly },
                    { QStringLiteral("uniqueID"), {}, ScriptKey::Kind::Writable } };
    registry.registerClass(client);

    ScriptClassTable document;
    document.className = QStringLiteral("TestDocument");
    document.superclassName = QStringLiteral("TestBase");
    document.keys = { { QStringLiteral("nr"), {}, ScriptKey::Kind::Writable },
                      { QStringLiteral("isLocked"), {}, ScriptKey::Kind::ReadOnly },
                      { QStringLiteral("client"), {}, ScriptKey::Kind::Writable } };
    // The document's lock is read from its "isLocked" value.
    document.lockKeyPaths = { QStringLiteral("isLocked") };
    registry.registerClass(document);

    registry.bindType<TestRecord>(QStringLiteral("TestBase"));
    registry.bindType<TestClient>(QStringLiteral("TestClient"));
    registry.bindType<TestDocument>(QStringLiteral("TestDocument"));
}

// Keeps what an engine reports.
class RecordingDelegate : public INJavaScriptEngineDelegate
{
public:
    // Messages pile up in arrival order; nothing in this class clears them, so a test sees every
    // message since the delegate was made.
    void javaScriptEngineLog(INJavaScriptEngine &, const QString &message) override { logs.append(message); }
    void javaScriptEngineError(INJavaScriptEngine &, const QString &message) override { errors.append(message); }

    QStringList logs;
    QStringList errors;
};
