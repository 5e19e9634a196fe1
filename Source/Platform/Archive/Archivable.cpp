/*
 * Gives the default class chain: the archive name, then "NSObject".
 */
#include "Platform/Archive/Archivable.h"

QStringList Archivable::archiveClassChain() const
{
    return { archiveClassName(), QStringLiteral("NSObject") };
}
