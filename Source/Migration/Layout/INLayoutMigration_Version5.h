// Layout version 5: placeholders move from the key paths of the old data sources ("object", "item" rows,
// the old report sums) to those of the current ones, table rows are reorganised per layout scope, and
// placeholders take the value type and title the placeholder catalogue gives their path. Never fails.
// Main thread only.
#pragma once

#include "Layout/Migration/INLayoutMigration.h"

#include <memory>

class ILTableRowGraphic;

class INLayoutMigration_Version5 : public INLayoutMigration
{
public:
    // Registers this migration for version 5 with the shared manager; calling it again does nothing.
    static void registerMigration();

    bool runMigrationForLayout(ILLayout &layout, Error *error) override;

    // Step 8: each placeholder takes the catalogue's value type and title for its full path; a placeholder
    // the catalogue does not know (custom fields, scripts, paths it does not offer) is left as it is.
    static void fixPlaceholderDefaults(ILLayout &layout);

private:
    static void migrateEveryLayout(ILLayout &layout);
    static void migrateDocumentLayout(ILLayout &layout);
    static void migrateStatementOrPaymentsLayout(ILLayout &layout);
    static void migrateDocumentListLayout(ILLayout &layout);
    static void migrateCatalogLayout(ILLayout &layout);
    static void migrateReportFields(ILLayout &layout);
};
