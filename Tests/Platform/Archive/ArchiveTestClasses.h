// Small archivable classes for the keyed-archive tests: a style shared between graphics, a graphic tree
// and a holder of every value kind. Registered in a registry of the test's own.
#pragma once

#include "Platform/Archive/ArchiveClassRegistry.h"
#include "Platform/Archive/KeyedArchiver.h"
#include "Platform/Archive/KeyedUnarchiver.h"

#include <QList>
#include <QRectF>
#include <QString>

class TestStyle : public Archivable
{
public:
    TestStyle() = default;
    // Decoding reads back the same key that encodeWithCoder writes; renaming one side alone would
    // decode an empty name.
    explicit TestStyle(KeyedUnarchiver &unarchiver)
        : name(unarchiver.decodeString(QStringLiteral("name")))
    { }
    QString archiveClassName() const override { return QStringLiteral("TestStyle"); }
    void encodeWithCoder(KeyedArchiver &archiver) const override
    {
        archiver.encodeString(name, QStringLiteral("name"));
    }

    QString name;
};

class TestGraphic : public Archivable
{
public:
    TestGraphic() = default;
    // Decodes every field encodeWithCoder writes, under the same keys. The children decode as
    // TestGraphic themselves, so the tree nests to any depth the archive holds.
    explicit TestGraphic(KeyedUnarchiver &unarchiver)
        : bounds(unarchiver.decodeRect(QStringLiteral("bounds")))
        , lineWidth(unarchiver.decodeFloat(QStringLiteral("lineWidth")))
        , hidden(unarchiver.decodeBool(QStringLiteral("hidden")))
        , style(unarchiver.decodeObject<TestStyle>(QStringLiteral("style")))
        , graphics(unarchiver.decodeArrayOfObjects<TestGraphic>(QStringLiteral("graphics")))
    { }
    QString archiveClassName() const override
    {
        // Empty archivedAs means the graphic's own registered name.
        return archivedAs.isEmpty() ? QStringLiteral("TestGraphic") : archivedAs;
    }
    void encodeWithCoder(KeyedArchiver &archiver) const override
    {
        archiver.encodeRect(bounds, QStringLiteral("bounds"));
        archiver.encodeFloat(lineWidth, QStringLiteral("lineWidth"));
        archiver.encodeBool(hidden, QStringLiteral("hidden"));
        archiver.encodeObject(style, QStringLiteral("style"));
        archiver.encodeArrayOfObjects(graphics, QStringLiteral("graphics"));
    }

    QRectF bounds;
    float lineWidth = 0;
    bool hidden = false;
    std::shared_ptr<TestStyle> style;
    QList<std::shared_ptr<TestGraphic>> graphics;
    QString archivedAs; // writes another class name, as older versions did
};

// Decodes as a graphic but marks itself, for tests of class-name overrides.
class TestProxyGraphic : public TestGraphic
{
public:
    // Adds nothing but its type, so a test can tell by the object's dynamic type that it was
    // created through a class-name override.
    explicit TestProxyGraphic(KeyedUnarchiver &unarchiver)
        : TestGraphic(unarchiver)
    { }
};

// Holds one inner graphic that it decodes through a class-name override, and one without.
class TestContainer : public Archivable
{
public:
    TestContainer() = default;
    explicit TestContainer(KeyedUnarchiver &unarchiver)
    {
        {
            // While this scope lives, an entry named TestGraphic is decoded as TestProxyGraphic.
            // The inner braces end the scope before "after" is decoded, so that entry decodes as a
            // plain TestGraphic.
            KeyedUnarchiver::ClassNameScope scope(unarchiver, QStringLiteral("TestGraphic"),
                                                  QStringLiteral("TestProxyGraphic"));
            inner = unarchiver.decodeObject<TestGraphic>(QStringLiteral("inner"));
        }
        after = unarchiver.decodeObject<TestGraphic>(QStringLiteral("after"));
    }
    QString archiveClassName() const override { return QStringLiteral("TestContainer"); }
    void encodeWithCoder(KeyedArchiver &archiver) const override
    {
        archiver.encodeObject(inner, QStringLiteral("inner"));
        archiver.encodeObject(after, QStringLiteral("after"));
    }

    std::shared_ptr<TestGraphic> inner;
    std::shared_ptr<TestGraphic> after;
};

// Each name matches what archiveClassName returns. TestProxyGraphic never writes its own name, so
// its registration is reached only through the override in TestContainer.
inline void registerTestClasses(ArchiveClassRegistry &registry)
{
    registry.registerClass<TestStyle>(QStringLiteral("TestStyle"));
    registry.registerClass<TestGraphic>(QStringLiteral("TestGraphic"));
    registry.registerClass<TestProxyGraphic>(QStringLiteral("TestProxyGraphic"));
    registry.registerClass<TestContainer>(QStringLiteral("TestContainer"));
}
