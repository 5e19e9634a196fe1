// The interface of a class whose objects are written into keyed archives. An archivable class encodes
// its values by key in encodeWithCoder and registers a factory that builds an object from a
// KeyedUnarchiver (ArchiveClassRegistry). Thread rules are those of the object.
#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <memory>

class KeyedArchiver;

class Archivable
{
public:
    virtual ~Archivable() = default;

    // The class name written into the archive ("ILPageGraphic"); decoding finds the factory by it.
    virtual QString archiveClassName() const = 0;
    // The "$classes" entry: the class and its superclasses, most derived first. By default the class
    // name and "NSObject".
    virtual QStringList archiveClassChain() const;

    virtual void encodeWithCoder(KeyedArchiver &archiver) const = 0;
};

// Decoded objects are shared: an object referenced twice in an archive comes back as one object.
using ArchivablePtr = std::shared_ptr<Archivable>;

Q_DECLARE_METATYPE(ArchivablePtr)
