// One stored or transient attribute of an entity: its name, value type, whether it may be null, its
// default and whether it is indexed. Belongs to an immutable ManagedObjectModel; safe to read from any thread.
#pragma once

#include <QString>
#include <QVariant>

#include <optional>

enum class AttributeType {
    String,
    Integer16,
    Integer32,
    Integer64,
    Decimal,
    Double,
    Boolean,
    Date,
    Binary,
    PropertyList, // any property-list value, stored as a binary property list
};

struct AttributeDescription
{
    QString name;
    AttributeType type = AttributeType::String;
    bool optional = true;
    bool transient = false; // kept in memory only, never stored, never a change of the object
    bool indexed = false;
    // A figure the object's class computes from other stored values and keeps in the row, so that queries
    // and lists read it without computing; null means "not known, compute it" (README.md, "Kept values").
    bool kept = false;
    // A kept attribute added to a model version after stores of it were written ("unversioned"): it is
    // no change of the version (outside the version hashes), a store without its column gets the column,
    // all null, when it opens, and builds that do not know it read and write the rows without it.
    bool unversioned = false;
    QVariant defaultValue; // already in the attribute's value convention; null when none

    // "string", "int16", ... as the model files spell them.
    static std::optional<AttributeType> typeFromName(const QString &name);
    static QString typeName(AttributeType type);

    // `value` in this attribute's value convention (KeyValueCoding.h): integers as qint64, decimals as
    // Decimal, dates as UTC QDateTime ... Values that cannot be read as the type become null.
    QVariant coerced(const QVariant &value) const;
};
