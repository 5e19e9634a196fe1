#include "Workbench/Contacts/INClientStatementPreviewDelegate.h"

#include "Layout/DataSources/INAccountStatementLayoutSource.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOLayout.h"
#include "Model/Parameters/ContextParameters.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Workbench/Sending/INPrintAccountStatementAction.h"

INClientStatementPreviewDelegate::INClientStatementPreviewDelegate(std::function<bool()> listsOutstanding,
                                                                   const UserDefaults *defaults)
    : m_listsOutstanding(std::move(listsOutstanding))
    , m_defaults(defaults)
{ }

QStringList INClientStatementPreviewDelegate::supportedLayoutTypesForObject(ManagedObject &)
{
    return { QStringLiteral("StatementReport") };
}

MOLayout *INClientStatementPreviewDelegate::layoutForObject(ManagedObject &object)
{
    ManagedObjectContext *context = object.managedObjectContext();
    if (!context)
        return nullptr;
    return dynamic_cast<MOLayout *>(ManagedObject::fromVariant(ContextParameters::parameterObjectValueForName(
        *context, INPrintAccountStatementAction::kStatementLayoutParameter)));
}

void INClientStatementPreviewDelegate::setLayoutForObject(MOLayout *layout, ManagedObject &object)
{
    if (ManagedObjectContext *context = object.managedObjectContext())
        ContextParameters::setParameterObjectValue(*context, layout ? KeyValue::fromObject(layout) : QVariant(),
                                                   INPrintAccountStatementAction::kStatementLayoutParameter);
}

std::unique_ptr<INDataSourceProvider> INClientStatementPreviewDelegate::dataSourceProviderForObject(ManagedObject &object)
{
    auto *client = dynamic_cast<MOClient *>(&object);
    if (!client)
        return nullptr;
    auto source = std::make_unique<INAccountStatementLayoutSource>(*client);
    source->setListsOutstanding(m_listsOutstanding && m_listsOutstanding());
    if (m_defaults)
        source->setUserDefaults(m_defaults);
    return source;
}

QString INClientStatementPreviewDelegate::preferredFileNameForObject(ManagedObject &object)
{
    auto *client = dynamic_cast<MOClient *>(&object);
    return QStringLiteral("%1 - %2.pdf")
        .arg(localizedAppString(QStringLiteral("Account Statement")), client ? client->primaryName() : QString());
}

QStringList INClientStatementPreviewDelegate::availableSortDescriptorKeyPathsForObject(ManagedObject &)
{
    return { QStringLiteral("statementDate"), QStringLiteral("statementType") };
}

QString INClientStatementPreviewDelegate::userDefaultsSortingKeyForObject(ManagedObject &)
{
    return INAccountStatementLayoutSource::kSortingDefaultsKey;
}
