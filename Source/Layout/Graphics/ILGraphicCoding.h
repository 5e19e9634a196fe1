// Builds graphics from keyed archives: blank objects of each registered class whose keys are then read
// by decodeWithCoder. Used by ILGraphic::registerArchiveClasses; stateless. A further graphic class
// overrides encodeWithCoder and decodeWithCoder (superclass keys first), gives ILGraphicCoding access to
// its blank constructor (`explicit T(Blank)`, friend class ILGraphicCoding) and registers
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

    static void registerArchiveClasses(ArchiveClassRegistry &registry);
};
