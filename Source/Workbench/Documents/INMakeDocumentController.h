// The logic of the new-document window: the choices it starts from (type, client, project, worked out
// from the action and what the workbench shows), the source documents and the groups of lines the user
// takes or leaves, and the document made from them on confirmation. The window shows and edits these
// choices; this class decides. Main thread only.
#pragma once

#include <QList>
#include <QString>

class ManagedObject;
class ManagedObjectContext;
class MOClient;
class MOEntry;
class MOEntryType;
class MOLineItem;
class MOProject;
class MOTemplate;

class INMakeDocumentController
{
public:
    // The preset of the action that opens the window.
    struct Preset
    {
        MOEntryType *entryType = nullptr;
        MOClient *client = nullptr;
        MOProject *project = nullptr;
        QList<MOEntry *> sourceEntries;
        bool excludeSourceEntries = false;
    };
    // One source document of the new document, taken or excluded.
    struct ReferenceEntry
    {
        MOEntry *entry = nullptr;
        bool excluded = false;
    };
    // The lines of one source document or of the template, each taken or excluded.
    struct OutlineGroup
    {
        QString title;
        QList<MOLineItem *> lineItems;
        QList<bool> excluded;
        // 1 when every line is excluded, 0 when none is, when mixed, or for an empty group.
        int childrenExcluded() const;
        // -1 (the mixed state clicked) flips to the opposite of childrenExcluded; 1 excludes, 0 takes all.
        void setChildrenExcluded(int state);
    };
    // Which lines the new document takes.
    enum class LineSource { SourceDocuments, None, Template };

    // Works the choices out: the preset's, else what is selected (`selected`, the workbench's last
    // selected object) and shown (`shown`, the object the list stands for). Without any type to go by, the
    // type named "Invoice", else the first type that is not attachable.
    INMakeDocumentController(ManagedObjectContext &context, const Preset &preset, ManagedObject *selected,
                             ManagedObject *shown);

    MOEntryType *entryType() const { return m_entryType; }
    MOClient *client() const { return m_client; }
    void setClient(MOClient *client) { m_client = client; }
    MOProject *project() const { return m_project; }
    void setProject(MOProject *project) { m_project = project; }

    QList<ReferenceEntry> &referenceEntries() { return m_referenceEntries; }
    // One group per source document with lines (every line taken at first), or the template's group.
    QList<OutlineGroup> &outlineGroups();
    LineSource lineSource() const { return m_lineSource; }
    // Lines from the source documents (only offered with source documents), none, or a template's.
    void setLineSource(LineSource source, MOTemplate *lineTemplate = nullptr);
    bool showsLineItems() const;

    QList<MOEntry *> selectedReferenceEntries() const;
    QList<MOLineItem *> selectedLineItems();

    // Makes the document: based on the first taken source (else the first source), linked to the taken
    // sources, with the taken lines from the top, the chosen client (when one is chosen) and project.
    MOEntry *makeEntryUsingContent();

    // "Invoice", else the first type that is not attachable, else null.
    static MOEntryType *defaultEntryType(ManagedObjectContext &context);

private:
    ManagedObjectContext *m_context;
    MOEntryType *m_entryType = nullptr;
    MOClient *m_client = nullptr;
    MOProject *m_project = nullptr;
    QList<ReferenceEntry> m_referenceEntries;
    QList<OutlineGroup> m_referenceGroups;
    QList<OutlineGroup> m_templateGroups;
    QList<OutlineGroup> m_noGroups;
    LineSource m_lineSource = LineSource::None;
};
