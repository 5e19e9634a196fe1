// Line-item templates: named sets of lines to insert into documents. Holds nothing but its context; made
// for each use on the context's thread. Nothing here saves.
#pragma once

#include <QList>

class ManagedObjectContext;
class MOLineItem;
class MOTemplate;

class INTemplateController
{
public:
    explicit INTemplateController(ManagedObjectContext &context);
    INTemplateController(const INTemplateController &) = delete;
    INTemplateController &operator=(const INTemplateController &) = delete;

    ManagedObjectContext &managedObjectContext() const { return m_context; }

    // A new template holding copies of the lines; the copies keep their orders, so the template lists
    // them as they stood.
    MOTemplate *createTemplateByDuplicatingLineItems(const QList<MOLineItem *> &lineItems);

private:
    ManagedObjectContext &m_context;
};
