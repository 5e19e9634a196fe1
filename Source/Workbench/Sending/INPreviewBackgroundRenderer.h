// Renders a preview's object on a thread of its own, so that typing never waits for a rendering: on the
// main thread the delegate's data source is filled and copied into a LayoutValueSnapshot; a serial queue
// renders the snapshot with its own copy of the layout (decoded from the layout's archive, so no graphic
// is shared between threads). The keys a layout reads are learnt from the snapshots' misses: a rendering
// that missed a key is discarded and taken again with it, a few rounds at most. A layout with scripts,
// one whose keys do not settle, or an object without layout content is refused, and the caller renders
// on the main thread as before. Owned by the preview; main thread only (its completions run there too).
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/ObjectStore/ManagedObjectHold.h"
#include "Workbench/Sending/LayoutValueSnapshot.h"

#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>

class DispatchQueue;
class ILLayout;
class INPreviewDelegate;

class INPreviewBackgroundRenderer : public QObject
{
    Q_OBJECT

public:
    // Renderings taken again because keys were missed, before a layout is left to the main thread.
    static constexpr int kMaxLearningRounds = 4;

    struct Result
    {
        QByteArray pdf;
        Error error;
        // False: the background gave up on this rendering; the caller renders on the main thread.
        bool complete = true;
    };
    using Completion = std::function<void(const Result &result)>;

    explicit INPreviewBackgroundRenderer(INPreviewDelegate &delegate, QObject *parent = nullptr);
    // Waits for a rendering under way to end (its completion does not run).
    ~INPreviewBackgroundRenderer() override;

    // Starts rendering the object as it is now; the completion (may be empty: learning the keys only)
    // runs on the main thread when the rendering is done, or with `complete` false when the background
    // gave up on it. False, with nothing started, when the object must be rendered on the main thread;
    // also while a rendering runs (isRendering).
    bool render(ManagedObject &object, Completion completion);
    bool isRendering() const { return m_rendering; }
    // Forgets a rendering under way: its completion will not run.
    void cancel();

    // Whether the layout reads anything through scripts, which see the live objects only.
    static bool layoutHasScripts(const ILLayout &layout);

private:
    struct Job;
    void finish(int number, const LayoutValueSnapshot &snapshot, const Result &result);
    bool prepareLayout(const std::shared_ptr<ILLayout> &content);

    INPreviewDelegate *m_delegate;
    std::shared_ptr<DispatchQueue> m_queue;
    // What the worker renders with: the layout's archive, and a number that changes with it.
    std::weak_ptr<ILLayout> m_layout;
    QByteArray m_layoutArchive;
    int m_layoutGeneration = 0;
    bool m_layoutRefused = false;
    LayoutValueSnapshot::WantedKeyPaths m_wanted;
    int m_learningRounds = 0;
    bool m_rendering = false;
    int m_jobNumber = 0;
    std::unique_ptr<Job> m_current;
    // Lives on the queue: the layout decoded from the archive, for as long as the generation holds.
    struct WorkerLayout;
    std::shared_ptr<WorkerLayout> m_workerLayout;
};
