// Renders the object a preview shows into PDF data with the layout and data source its delegate gives,
// and names the file. The preview, the share actions and the send controller all render through one,
// so that what is e-mailed, printed or saved is what the preview shows. Main thread only.
#pragma once

#include "Platform/Core/Error.h"

#include <QByteArray>

class INPreviewDelegate;
class ManagedObject;

class INPreviewRenderer
{
public:
    static const QString kErrorDomain; // "INPreviewErrorDomain"
    enum ErrorCode { NoLayoutErrorCode = 1 };

    explicit INPreviewRenderer(INPreviewDelegate &delegate) : m_delegate(&delegate) { }

    INPreviewDelegate &delegate() const { return *m_delegate; }

    // The object's PDF; empty with an error when it has no layout, its layout has no content, or the
    // rendering fails.
    QByteArray generatePDFDocumentForObject(ManagedObject &object, Error *error = nullptr) const;
    QString preferredFileNameForObject(ManagedObject &object) const;

private:
    INPreviewDelegate *m_delegate;
};
