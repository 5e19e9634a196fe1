// The errors of store migration: one domain, one code, a sentence that says which step failed and why
// (the failure beneath it under Error::kUnderlyingErrorKey).
#pragma once

#include <QString>

namespace MigrationError {

extern const QString kDomain; // "StoreMigrationErrorDomain"
constexpr int kCode = 8001;

} // namespace MigrationError
