// Runs long work on a database off the main thread. Each submitted block gets a private context of its
// own, attached to the main context's store coordinator, and runs on the performer's serial queue, one
// block after another in submission order; the context is saved after the block. Every save of such a
// context is merged into the main context on the main thread; what the save recorded for sync goes to
// the main context's save-record sink inside the save's own transaction, so background saves reach sync
// like the main context's own, and are stored with them.
// Made, configured and destroyed on the main thread; owned by whoever runs the work.
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/ObjectStore/ContextChanges.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class DispatchQueue;
class ManagedObjectContext;
class PersistentStoreCoordinator;
class SPSaveRecordSink;

class INCoreDataBackgroundPerformer : public QObject
{
    Q_OBJECT

public:
    using Block = std::function<void(ManagedObjectContext &context)>;
    using CompletionHandler = std::function<void()>;
    using ErrorPresenter = std::function<void(const Error &error)>;

    static const QByteArray kQueueLabel; // "com.morvanta.coredata.background"

    explicit INCoreDataBackgroundPerformer(QObject *parent = nullptr);
    // Waits for the blocks already submitted and merges what they saved.
    ~INCoreDataBackgroundPerformer() override;

    // The main context whose coordinator the blocks share and into which their saves are merged. It must
    // be set before work is submitted.
    ManagedObjectContext *managedObjectContext() const;
    void setManagedObjectContext(ManagedObjectContext *context);
    // Runs on the performer's queue after each block's save, whether it succeeded or not.
    void setCompletionHandler(CompletionHandler handler);
    // Shows a failed save to the user, on the main thread; without one the failure is only logged.
    void setErrorPresenter(ErrorPresenter presenter);

    // Queues the block and returns at once. Nothing runs when the main context has no coordinator.
    void performBlock(Block block);

    // Waits until every submitted block has run, then merges at once what their saves left to merge.
    void finishPendingWork();

signals:
    // On the main thread, after a background save was merged into the main context.
    void didMergeChanges();

private:
    // What a background save leaves for the main thread: the save to merge, or the error of a save that
    // failed.
    struct PendingEvent
    {
        std::optional<ContextSaveInfo> save;
        std::optional<Error> failure;
    };

    void runBlock(const std::shared_ptr<PersistentStoreCoordinator> &coordinator,
                  const std::shared_ptr<SPSaveRecordSink> &sink, const Block &block);
    void queueEvent(PendingEvent event);
    void deliverPendingEvents();

    std::shared_ptr<DispatchQueue> m_queue;
    mutable std::mutex m_mutex; // guards what follows
    QPointer<ManagedObjectContext> m_context;
    CompletionHandler m_completionHandler;
    ErrorPresenter m_errorPresenter;
    std::deque<PendingEvent> m_pending;
};
