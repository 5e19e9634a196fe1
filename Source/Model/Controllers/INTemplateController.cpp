/*
 * Makes a template in the context and hangs copies of the given lines on it, using
 * INLineItemController for the copying.
 */
#include "Model/Controllers/INTemplateController.h"

#include "Model/Controllers/INLineItemController.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOTemplate.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

INTemplateController::INTemplateController(ManagedObjectContext &context)
    : m_context(context)
{ }

MOTemplate *INTemplateController::createTemplateByDuplicatingLineItems(const QList<MOLineItem *> &lineItems)
{
    auto *lineItemTemplate = m_context.insertNewObject<MOTemplate>(QString::fromLatin1(MOTemplate::kEntityName));
    INLineItemController controller(m_context);
    for (const MOLineItem *lineItem : lineItems) {
        // A null entry gives no copy and is skipped, so an empty or all-null list still yields an
        // empty template.
        if (MOLineItem *copy = controller.duplicateLineItem(lineItem))
            copy->setLineItemTemplate(lineItemTemplate);
    }
    return lineItemTemplate;
}
