/*
 * Renders one object into PDF data. The delegate names the layout, the layout's stored content is
 * loaded, and only then is a data source provider requested and the content drawn with it. A
 * missing layout, missing content or missing provider all become one NoLayoutErrorCode error, with
 * the loading error's text appended when loading failed.
 */
#include "Workbench/Sending/INPreviewRenderer.h"

#include "Layout/DataSources/INDataSourceProvider.h"
#include "Layout/Document/ILLayout.h"
#include "Layout/Records/MOLayoutContent.h"
#include "Model/Entities/MOLayout.h"
#include "Platform/Foundation/StringTables.h"
#include "Workbench/Sending/INPreviewDelegate.h"

const QString INPreviewRenderer::kErrorDomain = QStringLiteral("INPreviewErrorDomain");

QByteArray INPreviewRenderer::generatePDFDocumentForObject(ManagedObject &object, Error *error) const
{
    MOLayout *layout = m_delegate->layoutForObject(object);
    Error loading;
    std::shared_ptr<ILLayout> content = layout ? MOLayoutContent::content(*layout, &loading) : nullptr;
    // The provider is requested only once content exists, so an object without a usable layout
    // never makes a data source.
    std::unique_ptr<INDataSourceProvider> provider = content ? m_delegate->dataSourceProviderForObject(object)
                                                             : nullptr;
    if (!content || !provider) {
        QString description = localizedAppString(QStringLiteral("There is no layout to render with."));
        if (!loading.isNull())
            description += QLatin1Char(' ') + loading.localizedDescription();
        Error::set(error, kErrorDomain, NoLayoutErrorCode, description);
        return {};
    }
    return content->PDFDocumentWithDataSourceProvider(*provider, {}, error);
}

QString INPreviewRenderer::preferredFileNameForObject(ManagedObject &object) const
{
    return m_delegate->preferredFileNameForObject(object);
}
