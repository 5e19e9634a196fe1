// The record of a layout package in the database's Layouts folder. Owned by its context; used on the context's
// thread. The package's content (an ILLayout of the layout library) is loaded there and cached here; this
// class keeps the record's own rules: its file name, when it may be deleted, and removing its package once
// the deletion is saved.
#pragma once

#include "Model/Base/MOBase.h"

#include <memory>
#include <mutex>

class ILLayout;
class MOClient;
class MOEntry;
class MOEntryType;

class MOLayout : public MOBase
{
public:
    static constexpr const char *kEntityName = "Layout";
    static const QString kLayoutsFolderName; // "Layouts"
    // The parameters that name the report layouts; a layout named there cannot be deleted.
    static const QStringList &defaultLayoutParameterNames();

    // Attributes
    QString name() const;
    void setName(const QString &value);
    QString fileName() const;
    void setFileName(const QString &value);
    QString scope() const;
    void setScope(const QString &value);
    int labelColorIndex() const;
    void setLabelColorIndex(int value);

    // Relationships
    QList<MOEntry *> entries() const;
    void addToEntries(MOEntry *object);
    void removeFromEntries(MOEntry *object);
    QList<MOClient *> clients() const;
    void addToClients(MOClient *object);
    void removeFromClients(MOClient *object);
    QList<MOEntryType *> entryTypes() const;
    void addToEntryTypes(MOEntryType *object);
    void removeFromEntryTypes(MOEntryType *object);

    // Package location --------------------------------------------------------------------------------
    // Whether a file name names one package inside the Layouts folder: one plain path component, not
    // "." or "..", without "/" or a NUL.
    static bool isValidFileName(const QString &fileName);
    // The database package holding the context's store ("<package>/Database/<device>/Ambrel.db"); empty
    // for a context without a store.
    static QString databasePackagePath(const ManagedObjectContext &context);
    static QString layoutsFolderPath(const ManagedObjectContext &context);
    // "<package>/Layouts/<fileName>"; empty without a store or with a file name that is not valid, so that
    // nothing outside the Layouts folder (nor the folder itself) is ever written or removed for a record.
    QString path() const;

    // The loaded content, shared with whoever renders or edits it; read and set from any thread.
    std::shared_ptr<ILLayout> cachedLayout() const;
    void setCachedLayout(std::shared_ptr<ILLayout> layout);

    // Refused while documents or clients use the layout, while document types have it as their default
    // layout, or while a report-layout parameter names it.
    bool canDelete(Error *error) const override;
    // A deleted record's package is removed only once the deletion is saved: remembered here, removed
    // in didSave.
    void willSave() override;
    void didSave() override;

private:
    mutable std::mutex m_cacheMutex;
    std::shared_ptr<ILLayout> m_cachedLayout;
    QString m_packageToRemove;
};
