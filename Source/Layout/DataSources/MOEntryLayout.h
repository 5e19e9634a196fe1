// Rendering a document through a layout to PDF: free functions on MOEntry, whose model library cannot
// reach the layout classes. The context's thread (drawing: the main thread).
#pragma once

#include "Platform/Core/Error.h"

#include <QByteArray>
#include <QDateTime>

#include <memory>

class ILLayout;
class MOEntry;

namespace MOEntryLayout {

inline const QString kErrorDomain = QStringLiteral("MOEntryLayoutErrorDomain");

// The document as PDF through `layout`, or without one through its own layout record's content. Empty
// and *error when there is no layout to render with (none assigned, or its package cannot be loaded):
// the window, scripts and the HTTP service all pass none, so a broken package must not stop them; and
// empty and *error whenever the rendering gives no PDF (a layout without pages, a PDF that cannot be
// written). `date` is the moment of rendering; null means now.
QByteArray PDFDocumentUsingLayout(MOEntry &entry, std::shared_ptr<ILLayout> layout = nullptr, Error *error = nullptr,
                                  const QDateTime &date = {});

} // namespace MOEntryLayout
