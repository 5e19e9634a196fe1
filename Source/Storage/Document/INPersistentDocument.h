// One open database: its package (a folder "<name>.ambreldb3"), this device's store with its
// coordinator and main context, the location coordinator of the package, the device lock that keeps a
// second process out, the sync manager, the database's parameters and the HTTP server when it ran at the
// last close. Every change of the main context is saved by itself at the next turn of the event loop;
// closing and Save As save what is pending first. Owned by whoever opened it (the application, the
// database creator); registered with the document controller while the user works with it.
// Main thread only.
//
// Open sequence (open):
//   1. the package folder is created when nothing is at the path
//   2. the location coordinator for this device; the device lock (another process holding the package
//      for this device refuses the open)
//   3. the root "Info.plist" with a new "DatabaseID", when the package has none
//   4. the sync manager, with the package's sync folders and this device registered
//   5. this device's store: when it has none, the newest store of another device is copied and an
//      iteration depending on that device's is pushed
//   6. the store's model version: a newer one refuses the open untouched; an older one is first backed
//      up ("BeforeMigration", files included; the open stops when that fails), then migrated
//   7. the store is added (a file not closed cleanly is checked once the window shows, not now); copies of
//      it go through the open store from now on
//   8. the context becomes the sync manager's source of changes; a sync in 3 seconds
//   9. observing the context (automatic save), then the parameters: missing ones from the defaults
//  10. the HTTP server, when it ran at the last close
//  11. the kept figures the store lacks are computed in the background (KeptFiguresInBackground), once
//      the full integrity check, which the window starts once it shows its first list (startStoreChecks),
//      found the store sound
// Close sequence (close): pending background work and the pending automatic save are finished and saved;
// observing stops; a sync at once; whether the HTTP server ran is recorded and the server stops; the
// document leaves the controller; the store closes and the device lock is released.
#pragma once

#include "Platform/Core/Error.h"
#include "Storage/Document/INDocumentServices.h"
#include "Storage/Document/SPSyncManager.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

class INCoreDataBackgroundPerformer;
class INDBDeviceLock;
class INDBLocationCoordinator;
class INDocumentController;
class INDocumentParams;
class KeptFiguresInBackground;
class ManagedObjectContext;
class PersistentStoreCoordinator;
class StoreIntegrityCheck;

class INPersistentDocument : public QObject, private SPSyncManagerDelegate
{
    Q_OBJECT

public:
    static constexpr int kDatabaseVersion = 1;
    static constexpr int kFirstSyncDelaySeconds = 3;
    static constexpr int kSyncAfterSaveDelaySeconds = 10;
    static const QString kStartHTTPServerKey; // "INStartHTTPServer", per-device "Info.plist"
    static const QString kMakesBackupOnCloseKey; // "INMakesBackupOnClose", parameter
    static const QString kIncludesFilesOnBackupKey; // "INIncludesFilesOnBackup", parameter
    static const QString kBackupFileLimitKey; // "INBackupFileLimit", parameter
    static const QString kMailUseAmbrelKey; // "INMailUseAmbrel", parameter
    static const QString kStoreOwnerEntityName; // "StoreOwner"
    static const QString kCompanyKey; // "company"

    explicit INPersistentDocument(INDocumentServices services, QObject *parent = nullptr);
    // Closes the document when it is still open; a final save that fails is presented, since those
    // changes are lost.
    ~INPersistentDocument() override;
    INPersistentDocument(const INPersistentDocument &) = delete;
    INPersistentDocument &operator=(const INPersistentDocument &) = delete;

    // Runs the open sequence on the package at `packagePath`. On failure nothing stays open or locked.
    // A store that is damaged (as far as the open sees) is refused and the newest backup offered
    // (offerBackupForDamagedStore of the services); a database whose store is missing is refused, only a
    // new package gets a new store.
    // Once the window starts it (startStoreChecks), the full integrity check runs in the background; damage
    // it finds is presented once, the newest backup offered, and no backup is made of the damaged store.
    bool open(const QString &packagePath, Error *error = nullptr);
    // Starts the checks of the store the open left for later, each reading the whole file: the quick one
    // (the first save waits for its verdict; of a file not closed cleanly, damage it finds is presented
    // and the newest backup offered) and the full one of a file not found sound whole since its last write. The window calls it once it shows its first list; a backup starts
    // the full one itself.
    void startStoreChecks();
    bool isOpen() const { return m_context != nullptr; }

    // Saves every pending change now; a pending automatic save is no longer needed. While the store's
    // quick check has no verdict yet (the first save after an open), it is waited for off the main thread.
    [[nodiscard]] bool save(Error *error = nullptr);
    // Whether a change waits for its automatic save: at the next turn of the event loop, or once the
    // store's quick check has its verdict.
    bool hasScheduledSave() const;
    // Saves, copies this device's store, "Layouts" and "Assets" to a new package at `targetPath` (an
    // existing one goes to the Trash) and closes this document; the caller opens the copy. The copy gets
    // a new database id when it is first opened. On failure this document stays open.
    [[nodiscard]] bool saveAs(const QString &targetPath, Error *error = nullptr);
    // The close sequence. When the final save fails the document stays open (nothing of the last edit is
    // lost), the failure goes to the error presenter and *error says why; a caller that gives up the
    // changes rolls the context back first.
    bool close(Error *error = nullptr);

    // The package folder, also after the document closed.
    const QString &filePath() const { return m_filePath; }
    // "<application name> - <company of the store owner>", or the package's name without its extension
    // in place of the company when there is none.
    QString displayName() const;
    // Words the window shows after the name for as long as the document is open (a restored backup says
    // "Restored Copy", so it is not taken for the database it came from); empty for none.
    const QString &titleNote() const { return m_titleNote; }
    void setTitleNote(const QString &note);

    // Null while the document is not open.
    ManagedObjectContext *managedObjectContext() const { return m_context.get(); }
    PersistentStoreCoordinator *persistentStoreCoordinator() const { return m_storeCoordinator.get(); }
    INDBLocationCoordinator *locationCoordinator() const { return m_location.get(); }
    SPSyncManager *syncManager() const { return m_syncManager.get(); }
    // Why sync waits (SPSyncManager::isStall), in words for the window; null while it does not.
    const Error &syncStall() const { return m_syncStall; }
    // Null also while the model layer provides no parameters.
    INDocumentParams *params() const { return m_params.get(); }

    // The window that shows this database (its workbench), set by the user interface; null when none.
    QObject *window() const { return m_window; }
    void setWindow(QObject *window) { m_window = window; }

    // The document registered with the shared document controller whose main context is `context`.
    static INPersistentDocument *persistentDocumentForManagedObjectContext(const ManagedObjectContext *context);

    // "INStartHTTPServer" of this device's "Info.plist"; a missing file or entry reads as false.
    bool shouldStartHTTPServerOnOpen() const;
    void setShouldStartHTTPServerOnOpen(bool start);

    // The parameters "INMakesBackupOnClose" and "INIncludesFilesOnBackup"; missing reads as true.
    bool shouldMakeBackupOnClose() const;
    bool includesFilesOnBackup() const;
    // Stops the background work (the kept figures' repair goes on at the next open), saves what is pending,
    // backs the package up into the backup folder under the prefix once the full integrity check found the
    // store sound (waited for under the backup's progress), then purges this database's automatic backups
    // down to "INBackupFileLimit" (none when it is missing).
    bool makeBackupWithPrefix(const QString &prefix, bool includeFiles, Error *error = nullptr);
    // The interactive backup through the backup manager's panel; true when a backup was made.
    bool backup();

    // The e-mail sender of this database: the built-in one when the parameter "INMailUseAmbrel" is true,
    // else the hand-over to the mail application, chosen afresh at every call. Each kind is made once and
    // kept until the document closes. Null while the document is not open or the services make none.
    INDocumentSender *documentSender();

    // A performer for long work on this database: its saves are merged into the main context and then
    // schedule a sync like the context's own saves. Closing the document finishes its pending work.
    std::unique_ptr<INCoreDataBackgroundPerformer> newBackgroundPerformer();

    // Whether the kept figures the store lacked at open are still being computed (open sequence, 11).
    bool isKeepingMissingFigures() const;
    // Whether this open checks the store whole: not when a full check found the file sound before and
    // nothing has touched it since. And whether that check's verdict is still to come: until it is taken in
    // on the main thread (the file named sound for the close, or its damage presented), not only read.
    bool checksStoreWhole() const { return m_fullCheckPending || m_fullCheck != nullptr; }
    bool isCheckingStoreWhole() const;
    // Whether the quick check of a store not closed cleanly (a crash, another program's write), which the
    // open left for startStoreChecks, runs now: the window tells the user, and saves wait for its verdict.
    // Damage it finds is presented at once, as the full check's is, and nothing is saved into the store.
    bool isCheckingUncleanStore() const { return m_uncleanCheck != nullptr; }

signals:
    // The kept figures the store lacked at open are computed, as far as saves meanwhile let them be.
    void keptFiguresKept();
    // isCheckingUncleanStore() changed.
    void storeCheckChanged();
    // syncStall() changed: a stall began, changed or ended.
    void syncStallChanged();
    void titleNoteChanged();
    // An automatic save failed (the store refused it, or a change is invalid): its changes stay unsaved in
    // the context, and what waited for the save (hasScheduledSave) must take them as they are.
    void scheduledSaveFailed();

private:
    friend class INDocumentController;

    // Makes sure this device has a store, copying another device's when it has none.
    bool ensureDatabasePath(Error *error);
    // Hands a refused damaged store to the services' hook, with the newest backup of the database.
    void offerBackupForDamagedStore(const Error &storeError);
    void startKeepingMissingFigures();
    // Starts computing them once no check of the store is pending or running, unless one found damage.
    void startKeepingMissingFiguresWhenChecked();
    bool checksStorePending() const;
    // The full check the open left for later (m_fullCheckPending), started now.
    void startFullIntegrityCheck();
    void fullIntegrityCheckFinished();
    void uncleanCheckFinished();
    // Tells the damage a check found, once, and offers the newest backup; no backup is made of the store.
    void storeFoundDamaged(const QString &finding);
    // Waits for the full integrity check, off the main thread; false and *error when it found the store damaged.
    bool awaitSoundStore(Error *error);
    // The close sequence without presenting a failed final save.
    bool closeSaving(Error *error);
    // Refuses a store of a newer model; backs up and migrates a store of an older one.
    bool checkStoreVersion(const QString &storePath, Error *error);
    void setupParams();
    void startObservingManagedObjectContext();
    void stopObservingManagedObjectContext();
    void managedObjectContextObjectsDidChange();
    void managedObjectContextObjectDidSave();
    void saveScheduledChanges();
    // Whether the automatic save waits for the store's quick check, still reading the file, rather
    // than hold the window for it: it is made again once the verdict is there.
    bool saveWaitsForStoreCheck();
    // Waits for the background work of this document's performers and merges what it saved.
    void finishBackgroundWork();
    // Closes the store and releases everything the open sequence set up.
    void tearDown();
    bool readBoolParameter(const QString &key, bool missing) const;
    void presentError(const Error &error) const;

    void syncManagerWillStartSync(SPSyncManager &manager) override;
    void syncManagerDidFinishSync(SPSyncManager &manager) override;
    void syncManagerDidFailSync(SPSyncManager &manager, const Error &error) override;
    void syncManagerDidFinishSyncWithNotice(SPSyncManager &manager, const Error &notice) override;
    void fileBasedSyncAdapterDidBecomeDirty() override;

    INDocumentServices m_services;
    QString m_filePath;
    std::unique_ptr<INDBLocationCoordinator> m_location;
    std::unique_ptr<INDBDeviceLock> m_lock;
    std::unique_ptr<SPSyncManager> m_syncManager;
    Error m_syncStall;
    std::shared_ptr<PersistentStoreCoordinator> m_storeCoordinator;
    std::unique_ptr<ManagedObjectContext> m_context;
    std::unique_ptr<INDocumentParams> m_params;
    std::unique_ptr<INDocumentSender> m_internalDocumentSender;
    std::unique_ptr<INDocumentSender> m_scriptingDocumentSender;
    QList<QPointer<INCoreDataBackgroundPerformer>> m_performers;
    QTimer m_saveTimer;
    QList<QMetaObject::Connection> m_observations;
    bool m_saveFailurePresented = false;
    std::unique_ptr<KeptFiguresInBackground> m_keptFigures;
    std::unique_ptr<StoreIntegrityCheck> m_fullCheck;
    bool m_fullCheckPending = false; // the open left the full check for startStoreChecks
    bool m_fullCheckTakenIn = false; // fullIntegrityCheckFinished() has taken in m_fullCheck's verdict
    QString m_storeDamage; // a check's finding; empty: none (yet)
    bool m_uncleanCheckPending = false; // the open left the quick check of an unclean file for startStoreChecks
    std::shared_ptr<StoreIntegrityCheck> m_uncleanCheck; // that check while it runs; calls back into this document
    // The store's quick check the automatic save waits for; it calls back into this document, which so
    // waits for it before it goes.
    std::shared_ptr<StoreIntegrityCheck> m_saveAwaits;
    bool m_saveWaitsForCheck = false; // the automatic save is made again once m_saveAwaits has its verdict
    QPointer<QObject> m_window;
    QString m_titleNote;
    INDocumentController *m_controller = nullptr; // set by the controller that lists this document
};
