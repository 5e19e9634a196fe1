/*
 * Gives the three key paths a search of the client's name tests.
 */
#include "Workbench/Content/ClientNameSearch.h"

QStringList ClientNameSearch::keyPaths()
{
    return { QStringLiteral("client.company"), QStringLiteral("client.contacts.lastName"),
             QStringLiteral("client.contacts.firstName") };
}
