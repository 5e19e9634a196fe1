/*
 * Renders a document to PDF. It uses the given layout, or else the content of the document's
 * layout record, and reports a missing layout as an error before rendering through an
 * INEntryLayoutSource.
 */
#include "Layout/DataSources/MOEntryLayout.h"

#include "Layout/DataSources/INEntryLayoutSource.h"
#include "Layout/Document/ILLayout.h"
#include "Layout/Records/MOLayoutContent.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOLayout.h"
#include "Platform/Foundation/StringTables.h"

namespace MOEntryLayout {

QByteArray PDFDocumentUsingLayout(MOEntry &entry, std::shared_ptr<ILLayout> layout, Error *error, const QDateTime &date)
{
    // Keeps the reason the layout record's content failed to load, which is appended to the error
    // message.
    Error loading;
    if (!layout && entry.layout())
        layout = MOLayoutContent::content(*entry.layout(), &loading);
    if (!layout) {
        if (error) {
            QString description = localizedAppString(QStringLiteral("The document has no layout to print with."));
            if (!loading.isNull())
                description += QLatin1Char(' ') + loading.localizedDescription();
            *error = Error(kErrorDomain, 1, description);
        }
        return {};
    }
    INEntryLayoutSource source(entry);
    // With a fixed date, the source's clock returns that date, so whatever the source computes
    // from "now" matches the date passed to the rendering.
    if (date.isValid())
        source.setClock([date] { return date; });
    return layout->PDFDocumentWithDataSourceProvider(source, date, error);
}

} // namespace MOEntryLayout
