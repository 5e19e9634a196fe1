// The exception an archive raises when its file cannot be created or opened ("ArchiveException"), with
// the library's error text as its reason. A plain value; safe on any thread.
#pragma once

#include "Platform/Core/GenericException.h"

class ArchiveException : public GenericException
{
public:
    static const QString kName; // "ArchiveException"

    explicit ArchiveException(const QString &reason);

    const QString &name() const { return kName; }
};
