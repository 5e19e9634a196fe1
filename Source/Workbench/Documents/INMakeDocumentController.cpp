/*
 * Works out the new document's starting choices from the preset, the selection and the shown
 * object, keeps the source documents and line groups the user takes or leaves, and makes the
 * document from them. The constructor fills the reference entries and their line groups once.
 * setLineSource switches which group list outlineGroups hands out, rebuilding only the template's
 * group. makeEntryUsingContent reads the taken entries and lines at the end, and callers edit the
 * excluded flags through the references that referenceEntries and outlineGroups return.
 */
#include "Workbench/Documents/INMakeDocumentController.h"

#include "Additions/ContextAdditions.h"
#include "Model/Controllers/INEntryController.h"
#include "Model/Controllers/INEntryLineItemController.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOProject.h"
#include "Model/Entities/MOTemplate.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <algorithm>

// An empty group counts as not excluded. Example: flags [true, false] give 0, and [true, true]
// give 1.
int INMakeDocumentController::OutlineGroup::childrenExcluded() const
{
    if (excluded.isEmpty())
        return 0;
    return std::all_of(excluded.begin(), excluded.end(), [](bool value) { return value; }) ? 1 : 0;
}

void INMakeDocumentController::OutlineGroup::setChildrenExcluded(int state)
{
    // With -1, every line is excluded unless all already are, in which case all are taken: for
    // [true, false] childrenExcluded gives 0, so every flag becomes true. Any state other than -1
    // and 1 takes all lines.
    const bool exclude = state == -1 ? childrenExcluded() == 0 : state == 1;
    std::fill(excluded.begin(), excluded.end(), exclude);
}

MOEntryType *INMakeDocumentController::defaultEntryType(ManagedObjectContext &context)
{
    if (MOEntryType *invoice = MOEntryType::entryTypeForTypeName(QStringLiteral("Invoice"), context))
        return invoice;
    // A database whose invoice type was removed still makes documents: of its first regular type.
    for (ManagedObject *object : ContextAdditions::fetchObjectsForEntityNameSortedBy(
             context, QString::fromLatin1(MOEntryType::kEntityName), QStringLiteral("label"))) {
        // The cast skips fetched objects that are not entry types, and attachable types are passed
        // over, so null comes back when every type is attachable or none exists.
        auto *type = dynamic_cast<MOEntryType *>(object);
        if (type && !type->isAttachable())
            return type;
    }
    return nullptr;
}

INMakeDocumentController::INMakeDocumentController(ManagedObjectContext &context, const Preset &preset,
                                                   ManagedObject *selected, ManagedObject *shown)
    : m_context(&context)
{
    // Project: the preset's, else a selected project; a shown project, or else a shown document's
    // project, then replaces either of them.
    auto *shownEntry = dynamic_cast<MOEntry *>(shown);
    m_project = preset.project;
    if (!m_project)
        m_project = dynamic_cast<MOProject *>(selected);
    if (auto *project = dynamic_cast<MOProject *>(shown))
        m_project = project;
    else if (shownEntry)
        m_project = shownEntry->project();

    // Client: the preset's, else the client of the project worked out above; a selected client and
    // then a shown client replace it; a shown document's client only fills a gap left by all of
    // these.
    m_client = preset.client;
    if (!m_client && m_project)
        m_client = m_project->client();
    if (auto *client = dynamic_cast<MOClient *>(selected))
        m_client = client;
    if (auto *client = dynamic_cast<MOClient *>(shown))
        m_client = client;
    if (!m_client && shownEntry)
        m_client = shownEntry->client();

    m_entryType = preset.entryType;
    if (!m_entryType)
        m_entryType = dynamic_cast<MOEntryType *>(shown);
    if (!m_entryType)
        m_entryType = defaultEntryType(context);

    // Every source gets a reference row, taken or excluded as the preset says, but only sources
    // with lines get a group, so group indices need not match reference indices.
    for (MOEntry *source : preset.sourceEntries) {
        m_referenceEntries.append({ source, preset.excludeSourceEntries });
        const QList<MOLineItem *> lines = source->orderedLineItems();
        if (!lines.isEmpty())
            m_referenceGroups.append({ source->nr(), lines, QList<bool>(lines.size(), false) });
    }
    m_lineSource = preset.sourceEntries.isEmpty() ? LineSource::None : LineSource::SourceDocuments;
}

QList<INMakeDocumentController::OutlineGroup> &INMakeDocumentController::outlineGroups()
{
    // m_noGroups is emptied on each call, so the None case hands out an empty list even after a
    // caller changed the one it got before.
    m_noGroups.clear();
    switch (m_lineSource) {
    case LineSource::SourceDocuments:
        return m_referenceGroups;
    case LineSource::Template:
        return m_templateGroups;
    case LineSource::None:
        break;
    }
    return m_noGroups;
}

void INMakeDocumentController::setLineSource(LineSource source, MOTemplate *lineTemplate)
{
    // The template's group is rebuilt on every call, so leaving a template and coming back takes
    // all its lines again, while the source groups keep their flags.
    m_templateGroups.clear();
    if (source == LineSource::Template && lineTemplate) {
        const QList<MOLineItem *> lines = lineTemplate->orderedLineItems();
        m_templateGroups.append({ lineTemplate->name(), lines, QList<bool>(lines.size(), false) });
    } else if (source == LineSource::Template
               || (source == LineSource::SourceDocuments && m_referenceEntries.isEmpty())) {
        // A template choice without a template, or source lines without sources, falls back to
        // None, so showsLineItems gives false.
        source = LineSource::None;
    }
    m_lineSource = source;
}

bool INMakeDocumentController::showsLineItems() const
{
    return m_lineSource != LineSource::None;
}

QList<MOEntry *> INMakeDocumentController::selectedReferenceEntries() const
{
    QList<MOEntry *> entries;
    for (const ReferenceEntry &reference : m_referenceEntries)
        if (!reference.excluded)
            entries.append(reference.entry);
    return entries;
}

QList<MOLineItem *> INMakeDocumentController::selectedLineItems()
{
    QList<MOLineItem *> lines;
    // Lines come from whichever groups outlineGroups now returns, in group then line order; a
    // missing flag reads as false, so such a line is taken.
    for (const OutlineGroup &group : outlineGroups())
        for (qsizetype index = 0; index < group.lineItems.size(); ++index)
            if (!group.excluded.value(index))
                lines.append(group.lineItems.at(index));
    return lines;
}

MOEntry *INMakeDocumentController::makeEntryUsingContent()
{
    if (!m_entryType)
        return nullptr;
    const QList<MOEntry *> selected = selectedReferenceEntries();
    // The base is the first taken source, else the first source even though it is excluded; with
    // no sources at all, a default document of the type is made.
    MOEntry *base = !selected.isEmpty() ? selected.first()
        : !m_referenceEntries.isEmpty() ? m_referenceEntries.first().entry
                                        : nullptr;
    INEntryController entries(*m_context);
    MOEntry *entry
        = base ? entries.createEntryWithType(m_entryType, base) : entries.createDefaultEntryWithType(m_entryType);
    for (MOEntry *source : selected)
        source->addDestinationEntry(entry);
    // Taken lines are inserted at index 0, in outline order.
    INEntryLineItemController(*m_context).insertNewLineItemsUsingLineItems(selectedLineItems(), 0, entry);
    // The client is assigned only when one is chosen, while the project is set even when null.
    if (m_client)
        entries.assignClient(m_client, entry);
    entry->setProject(m_project);
    return entry;
}
