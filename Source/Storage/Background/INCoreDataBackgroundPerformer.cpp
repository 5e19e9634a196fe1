/*
 * Runs blocks of store work on a serial background queue, each in a new private-queue context over
 * the main context's coordinator, and carries the results back to the thread this object lives on.
 * performBlock takes the coordinator and the sync sink on the caller's thread and queues runBlock,
 * which runs the block, saves, and turns each save or failure into a PendingEvent. queueEvent
 * stores events under the mutex and posts deliverPendingEvents, which merges saves into the main
 * context or hands failures to the error presenter. The mutex guards the context pointer, both
 * handlers and the pending list, which the queue's thread also reaches.
 */
#include "Storage/Background/INCoreDataBackgroundPerformer.h"

#include "Model/Sync/ContextSync.h"
#include "Platform/Core/Assert.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Storage/StorageLog.h"

#include <QThread>

const QByteArray INCoreDataBackgroundPerformer::kQueueLabel = QByteArrayLiteral("com.morvanta.coredata.background");

INCoreDataBackgroundPerformer::INCoreDataBackgroundPerformer(QObject *parent)
    : QObject(parent)
    , m_queue(DispatchQueue::createSerial(kQueueLabel))
{ }

// Destruction waits for every queued block and delivers the events they left.
INCoreDataBackgroundPerformer::~INCoreDataBackgroundPerformer()
{
    finishPendingWork();
}

ManagedObjectContext *INCoreDataBackgroundPerformer::managedObjectContext() const
{
    std::lock_guard lock(m_mutex);
    return m_context;
}

void INCoreDataBackgroundPerformer::setManagedObjectContext(ManagedObjectContext *context)
{
    std::lock_guard lock(m_mutex);
    m_context = context;
}

void INCoreDataBackgroundPerformer::setCompletionHandler(CompletionHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_completionHandler = std::move(handler);
}

void INCoreDataBackgroundPerformer::setErrorPresenter(ErrorPresenter presenter)
{
    std::lock_guard lock(m_mutex);
    m_errorPresenter = std::move(presenter);
}

void INCoreDataBackgroundPerformer::performBlock(Block block)
{
    const ManagedObjectContext *context = managedObjectContext();
    AMBREL_ASSERT(context, "Can not perform witout managed object context");
    // Taken here, on the context's own thread; the coordinator and the sink are safe on any thread.
    std::shared_ptr<PersistentStoreCoordinator> coordinator = context->sharedCoordinator();
    std::shared_ptr<SPSaveRecordSink> sink = ContextSync::saveRecordSink(*context);
    // The lambda holds its own references, so the coordinator and sink stay alive until the block
    // has run, even if the main context changes meanwhile.
    m_queue->async([this, coordinator = std::move(coordinator), sink = std::move(sink), block = std::move(block)] {
        runBlock(coordinator, sink, block);
    });
}

void INCoreDataBackgroundPerformer::runBlock(const std::shared_ptr<PersistentStoreCoordinator> &coordinator,
                                             const std::shared_ptr<SPSaveRecordSink> &sink, const Block &block)
{
    // Without a coordinator nothing runs and the completion handler is not called.
    if (!coordinator)
        return;
    ManagedObjectContext context(ManagedObjectContext::ConcurrencyType::PrivateQueue);
    context.setPersistentStoreCoordinator(coordinator);

    // The stored objects record each save as they do in the main context, and the records reach sync
    // with the save itself (inside its transaction), not when the main thread merges it.
    if (sink)
        ContextSync::recordSavesInto(context, sink);
    // A direct connection runs the handler inside save on the saving thread, while the private
    // context and its objects still exist.
    QObject::connect(
        &context, &ManagedObjectContext::didSave, &context,
        [this](const ContextSaveInfo &info) {
            PendingEvent event;
            event.save = info;
            // The objects belong to the private context, which is gone when the merge runs.
            for (auto *saved : { &event.save->inserted, &event.save->updated, &event.save->deleted }) {
                for (SavedObject &object : *saved)
                    object.object = nullptr;
            }
            queueEvent(std::move(event));
        },
        Qt::DirectConnection);

    Error error;
    bool saved = false;
    // The block and the save run in one performAndWait, so the save covers every change the block
    // made.
    context.performAndWait([&] {
        block(context);
        saved = context.save(&error);
    });
    if (!saved) {
        StorageLog::error(QStringLiteral("Error: %1").arg(error.toString()));
        PendingEvent event;
        event.failure = error;
        queueEvent(std::move(event));
    }

    // The handler is copied under the lock and called outside it, so it can itself set handlers
    // without deadlocking on the mutex.
    CompletionHandler completion;
    {
        std::lock_guard lock(m_mutex);
        completion = m_completionHandler;
    }
    if (completion)
        completion();
}

void INCoreDataBackgroundPerformer::queueEvent(PendingEvent event)
{
    {
        std::lock_guard lock(m_mutex);
        m_pending.push_back(std::move(event));
    }
    // Each event posts its own delivery; since one delivery takes every pending event, later
    // posted calls can find the list empty and do nothing.
    QMetaObject::invokeMethod(
        this, [this] { deliverPendingEvents(); }, Qt::QueuedConnection);
}

void INCoreDataBackgroundPerformer::deliverPendingEvents()
{
    std::deque<PendingEvent> events;
    QPointer<ManagedObjectContext> context;
    ErrorPresenter presenter;
    {
        std::lock_guard lock(m_mutex);
        // The swap empties the shared list in one step; the events are then handled outside the
        // lock.
        events.swap(m_pending);
        context = m_context;
        presenter = m_errorPresenter;
    }
    for (PendingEvent &event : events) {
        if (event.failure) {
            if (presenter)
                presenter(*event.failure);
            continue;
        }
        // Without a main context, saves are dropped while failures are still presented.
        if (!context)
            continue;
        // The save is in the store either way; what could not be read back shows stale values here.
        Error mergeError;
        if (!context->mergeChangesFromContextDidSave(*event.save, &mergeError)) {
            StorageLog::error(QStringLiteral("Error: %1").arg(mergeError.toString()));
            if (presenter)
                presenter(mergeError);
        }
        // didMergeChanges is emitted after every save event, also when its merge failed.
        emit didMergeChanges();
    }
}

void INCoreDataBackgroundPerformer::finishPendingWork()
{
    AMBREL_ASSERT(QThread::currentThread() == thread(), "The background performer is finished on its own thread");
    // The empty sync call returns only once every block queued before it has run; their events are
    // then delivered at once instead of through the posted calls.
    m_queue->sync([] {});
    deliverPendingEvents();
}
