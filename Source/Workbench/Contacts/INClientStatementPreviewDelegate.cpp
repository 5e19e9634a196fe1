/*
 * Supplies the client statement preview with a fixed layout description, a new statement data
 * source for each rendering, and the PDF's file name. The outstanding switch is asked at the
 * moment a source is made. Objects that are not clients get no data source, and their file name
 * gets no name.
 */
#include "Workbench/Contacts/INClientStatementPreviewDelegate.h"

#include "Layout/DataSources/INAccountStatementLayoutSource.h"
#include "Model/Entities/MOClient.h"
#include "Platform/Foundation/StringTables.h"
#include "Workbench/Sending/INPrintAccountStatementAction.h"

INClientStatementPreviewDelegate::INClientStatementPreviewDelegate(std::function<bool()> listsOutstanding,
                                                                   const UserDefaults *defaults)
    : m_listsOutstanding(std::move(listsOutstanding))
    , m_defaults(defaults)
{ }

std::optional<INParameterLayoutPreviewDelegate::Shown> INClientStatementPreviewDelegate::shownAs(ManagedObject &) const
{
    return Shown { QStringLiteral("StatementReport"), INPrintAccountStatementAction::kStatementLayoutParameter,
                   { QStringLiteral("statementDate"), QStringLiteral("statementType") },
                   INAccountStatementLayoutSource::kSortingDefaultsKey };
}

std::unique_ptr<INDataSourceProvider> INClientStatementPreviewDelegate::dataSourceProviderForObject(ManagedObject &object)
{
    auto *client = dynamic_cast<MOClient *>(&object);
    if (!client)
        return nullptr;
    auto source = std::make_unique<INAccountStatementLayoutSource>(*client);
    // An empty function counts as false, so the statement then lists all documents.
    source->setListsOutstanding(m_listsOutstanding && m_listsOutstanding());
    if (m_defaults)
        source->setUserDefaults(m_defaults);
    return source;
}

QString INClientStatementPreviewDelegate::preferredFileNameForObject(ManagedObject &object)
{
    auto *client = dynamic_cast<MOClient *>(&object);
    // For an object that is not a client, the part after the dash is left empty.
    return QStringLiteral("%1 - %2.pdf")
        .arg(localizedAppString(QStringLiteral("Account Statement")), client ? client->primaryName() : QString());
}
