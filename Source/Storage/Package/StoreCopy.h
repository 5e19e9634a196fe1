// Copies an SQLite store file through SQLite's online backup, so that a store in use by another
// connection is copied as one consistent state and never as a torn file. The one call through which the
// storage library copies stores. Safe on any thread (each call has its own connections).
#pragma once

#include "Platform/Core/Error.h"

#include <QString>

namespace StoreCopy {

// Pages copied per step; between steps a writer elsewhere may go on.
constexpr int kPagesPerStep = 256;
// How long the copy waits, in all, for a connection elsewhere that holds the store locked, and in steps of.
constexpr int kBusyTimeoutMilliseconds = 5000;
constexpr int kBusyRetryMilliseconds = 10;

// Copies the store at `source` to `target` (replaced when it exists). The copy is written beside the
// target and renamed into place, so a failure leaves no partial store and an existing target untouched.
[[nodiscard]] bool copyStore(const QString &source, const QString &target, Error *error = nullptr);

} // namespace StoreCopy
