// The errors of the object store: one domain, a code per kind of failure. Every Error it returns names
// the store file (Error::kFilePathKey) where one is involved.
#pragma once

#include <QString>

namespace ObjectStoreError {

extern const QString kDomain; // "AmbrelObjectStoreErrorDomain"

enum Code {
    NoStore = 1, // the coordinator has no store
    CannotOpen = 2, // the file is missing, empty, unreadable or not a store
    IncompatibleVersion = 3, // written by another model version; migrate first
    IO = 4, // SQLite failed while reading or writing
    MissingMandatoryValue = 5,
    DeleteDenied = 6, // a deny rule kept an object from being deleted
    InvalidModel = 7, // a model description could not be loaded
    UnknownEntity = 8,
    NotFound = 9, // no object with that ID exists (the store was read and has none)
    Damaged = 10, // the store file failed SQLite's integrity check
};

} // namespace ObjectStoreError
