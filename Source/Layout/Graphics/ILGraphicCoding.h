// Builds graphics from keyed archives: blank objects of each registered class whose keys are then read
// by decodeWithCoder; and copies of graphics made in memory. Used by ILGraphic::registerArchiveClasses
// and the classes' makeCopy; stateless. A further graphic class overrides encodeWithCoder and
// decodeWithCoder (superclass keys first), gives ILGraphicCoding access to its blank constructor
// (`explicit T(Blank)`) and its copying constructor (`T(const T &, Copying)`, copying what it stores) with
// `friend class ILGraphicCoding`, answers `makeCopy` with `ILGraphicCoding::copy(*this)` and registers
// `&ILGraphicCoding::decode<T>` under its class name.
#pragma once

#include "Layout/Graphics/ILGraphic.h"
#include "Platform/Archive/KeyedUnarchiver.h"

class ILGraphicCoding
{
public:
    // The factory of class T: a blank T (every missing key gives 0, no or nothing) filled from the
    // entry the unarchiver is reading; null when a value is damaged.
    template<class T> static ArchivablePtr decode(KeyedUnarchiver &unarchiver)
    {
        std::shared_ptr<T> graphic(new T(ILGraphic::Blank {}));
        static_cast<ILGraphic &>(*graphic).decodeWithCoder(unarchiver);
        if (unarchiver.hasError())
            return nullptr;
        return graphic;
    }

    // A copy of `original` made by T's copying constructor.
    template<class T> static ILGraphic::Ptr copy(const T &original)
    {
        return std::shared_ptr<T>(new T(original, ILGraphic::Copying {}));
    }

    static void registerArchiveClasses(ArchiveClassRegistry &registry);
};
