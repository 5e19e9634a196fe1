#include "Workbench/Sending/INPreviewBackgroundRenderer.h"

#include "Layout/DataSources/INDataSourceProvider.h"
#include "Layout/Document/ILLayout.h"
#include "Layout/Graphics/ILResolvableGraphic.h"
#include "Layout/Pages/ILPageGraphic.h"
#include "Layout/Pages/ILTableRowGraphic.h"
#include "Layout/Placeholders/PlaceholderAttachments.h"
#include "Layout/Records/MOLayoutContent.h"
#include "Model/Entities/MOLayout.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Workbench/Sending/INPreviewDelegate.h"
#include "Workbench/Sending/SendingLog.h"

#include <QPointer>

struct INPreviewBackgroundRenderer::Job
{
    int number = 0;
    ManagedObjectHold object;
    Completion completion;
};

struct INPreviewBackgroundRenderer::WorkerLayout
{
    int generation = -1;
    std::shared_ptr<ILLayout> layout;
    Error error;
};

INPreviewBackgroundRenderer::INPreviewBackgroundRenderer(INPreviewDelegate &delegate, QObject *parent)
    : QObject(parent)
    , m_delegate(&delegate)
    , m_queue(DispatchQueue::createSerial("ambrel.preview-rendering"))
    , m_workerLayout(std::make_shared<WorkerLayout>())
{
}

INPreviewBackgroundRenderer::~INPreviewBackgroundRenderer()
{
    // A rendering still running must end before the preview (or the process, whose static objects the
    // PDF writer uses) goes away: this waits for one rendering at most.
    m_queue->sync([] { });
}

bool INPreviewBackgroundRenderer::layoutHasScripts(const ILLayout &layout)
{
    bool found = false;
    const auto textHasScript = [&found](const AttributedString &text) {
        PlaceholderAttachments::enumeratePlaceholders(
            text, [&found](int, const std::shared_ptr<ILPlaceholder> &placeholder, bool &stop) {
                stop = found = placeholder->type() == ILPlaceholder::ScriptType;
            });
    };
    const ILGraphic::Visitor visit = [&](ILGraphic &graphic, const QList<int> &) {
        if (const auto *resolvable = dynamic_cast<const ILResolvableGraphic *>(&graphic))
            found = found || !resolvable->scriptContent().trimmed().isEmpty();
        if (!found)
            textHasScript(graphic.attributedText());
        if (!found)
            textHasScript(graphic.attributedHyperlink());
        return !found;
    };
    for (const auto &page : layout.pages()) {
        if (!found)
            page->enumerateGraphics(visit);
    }
    for (const auto &row : layout.rows()) {
        if (!found)
            row->enumerateGraphics(visit);
    }
    return found;
}

bool INPreviewBackgroundRenderer::prepareLayout(const std::shared_ptr<ILLayout> &content)
{
    if (m_layout.lock() == content)
        return !m_layoutRefused;
    // Another layout: what was learnt of the last one does not hold for it.
    m_layout = content;
    m_wanted.clear();
    m_learningRounds = 0;
    m_layoutArchive.clear();
    ++m_layoutGeneration;
    m_layoutRefused = layoutHasScripts(*content);
    if (m_layoutRefused)
        return false;
    ILLayout::ensureArchiveClassesRegistered();
    Error error;
    m_layoutArchive = content->archivedData(&error);
    if (m_layoutArchive.isEmpty()) {
        SendingLog::warning(QStringLiteral("The preview renders on the main thread: %1").arg(error.toString()));
        m_layoutRefused = true;
    }
    return !m_layoutRefused;
}

bool INPreviewBackgroundRenderer::render(ManagedObject &object, Completion completion)
{
    if (m_rendering)
        return false;
    MOLayout *layout = m_delegate->layoutForObject(object);
    std::shared_ptr<ILLayout> content = layout ? MOLayoutContent::content(*layout) : nullptr;
    if (!content || !prepareLayout(content))
        return false;
    std::unique_ptr<INDataSourceProvider> provider = m_delegate->dataSourceProviderForObject(object);
    if (!provider)
        return false;
    ILDataSource source;
    provider->prepareDataSource(source);
    std::shared_ptr<LayoutValueSnapshot> snapshot = LayoutValueSnapshot::take(source, m_wanted);
    if (!snapshot)
        return false;

    // The job stays on the main thread: it holds the object, which only that thread may touch.
    m_current = std::make_unique<Job>();
    m_current->number = ++m_jobNumber;
    m_current->object = ManagedObjectHold(&object);
    m_current->completion = std::move(completion);
    m_rendering = true;

    // The worker sees only the snapshot, the archive and its own layout: nothing of the main context.
    QPointer<INPreviewBackgroundRenderer> self(this);
    const int number = m_jobNumber;
    const QByteArray archive = m_layoutArchive;
    const int generation = m_layoutGeneration;
    const std::shared_ptr<WorkerLayout> worker = m_workerLayout;
    m_queue->async([self, number, snapshot, archive, generation, worker] {
        if (worker->generation != generation) {
            worker->error = Error();
            worker->layout = ILLayout::fromArchivedData(archive, &worker->error);
            worker->generation = generation;
        }
        auto result = std::make_shared<Result>();
        if (worker->layout)
            result->pdf = worker->layout->PDFDocumentWithDataSource(snapshot->dataSource(), {}, &result->error);
        else
            result->error = worker->error;
        DispatchQueue::main()->async([self, number, snapshot, result] {
            if (self)
                self->finish(number, *snapshot, *result);
        });
    });
    return true;
}

void INPreviewBackgroundRenderer::cancel()
{
    // A rendering under way ends unheard; the next may start at once.
    ++m_jobNumber;
    m_current.reset();
    m_rendering = false;
}

void INPreviewBackgroundRenderer::finish(int number, const LayoutValueSnapshot &snapshot, const Result &result)
{
    if (number != m_jobNumber || !m_current)
        return;
    m_rendering = false;
    const std::unique_ptr<Job> job = std::move(m_current);
    ManagedObject *object = job->object.get();
    const LayoutValueSnapshot::WantedKeyPaths missed = snapshot.missedKeyPaths();
    if (missed.isEmpty()) {
        m_learningRounds = 0;
        if (job->completion)
            job->completion({ result.pdf, result.error, true });
        return;
    }
    // The rendering read keys the snapshot did not hold: it is not what the object shows. Again with them.
    m_wanted.unite(missed);
    if (++m_learningRounds > kMaxLearningRounds) {
        SendingLog::warning(QStringLiteral("The preview renders on the main thread: the layout's keys did not settle"));
        m_layoutRefused = true;
    }
    if (object && !object->isDeleted() && render(*object, job->completion))
        return;
    if (job->completion)
        job->completion({ {}, {}, false });
}
