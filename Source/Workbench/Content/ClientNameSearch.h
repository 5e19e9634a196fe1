// What the search of a pane whose objects have a client searches of the client: the stored fields that
// name it, so that the store answers the search. Safe to use from any thread.
#pragma once

#include <QStringList>

namespace ClientNameSearch {

// A company's name, and the names of the client's contacts (a person's client keeps no company), as key
// paths from an object with a `client`. Its default contact is no stored field: the client answers it
// itself, repaired to one of its contacts where the stored one left.
QStringList keyPaths();

} // namespace ClientNameSearch
