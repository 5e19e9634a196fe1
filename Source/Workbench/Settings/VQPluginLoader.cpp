/*
 * The constructor starts a worker thread that runs loadPlugins: scan the folder, sort the matches,
 * load each match with QPluginLoader. Only loaders that produced an instance are kept. The
 * finished signal is forwarded from the thread's own finished signal. The destructor waits for the
 * thread before deleting loaders, so loadPlugins never runs against freed state.
 */
#include "Workbench/Settings/VQPluginLoader.h"

#include "Workbench/WorkbenchLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonObject>
#include <QPluginLoader>
#include <QThread>

VQPluginLoader::VQPluginLoader(QString pluginExtension, QString folder, QObject *parent)
    : QObject(parent)
    , m_pluginExtension(std::move(pluginExtension))
    , m_folder(folder.isEmpty() ? builtInPlugInsPath() : std::move(folder))
    , m_loading(QThread::create([this] { loadPlugins(); }))
{
    m_loading->setParent(this);
    connect(m_loading, &QThread::finished, this, &VQPluginLoader::finished);
    m_loading->start();
}

VQPluginLoader::~VQPluginLoader()
{
    // Blocks until loading ends, so m_loaders is not being appended to while it is deleted.
    m_loading->wait();
    // The instances stay loaded for the process: other objects may still hold them.
    qDeleteAll(m_loaders);
}

QString VQPluginLoader::builtInPlugInsPath()
{
    const QDir program(QCoreApplication::applicationDirPath());
    if (program.exists(QStringLiteral("plugins")))
        return program.filePath(QStringLiteral("plugins"));
    return QDir::cleanPath(program.filePath(QStringLiteral("../lib/ambrel/plugins")));
}

bool VQPluginLoader::isFinished() const
{
    return m_loading->isFinished();
}

void VQPluginLoader::waitForFinished()
{
    m_loading->wait();
}

void VQPluginLoader::loadPlugins()
{
    // An empty extension or a missing folder finds nothing; the thread still ends and finished is
    // still emitted.
    if (m_pluginExtension.isEmpty() || !QFileInfo(m_folder).isDir())
        return;
    QDirIterator files(m_folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (QFileInfo(path).suffix() == m_pluginExtension)
            m_found.append(path);
    }
    // Sorting fixes the load order by path, whatever order the directory iteration gave.
    m_found.sort();
    for (const QString &path : std::as_const(m_found)) {
        auto *loader = new QPluginLoader(path);
        const QJsonObject metaData = loader->metaData().value(QStringLiteral("MetaData")).toObject();
        const QString identifier
            = metaData.value(QStringLiteral("identifier")).toString(QFileInfo(path).completeBaseName());
        WorkbenchLog::info(QStringLiteral("Found currency plugin: '%1'").arg(identifier));
        QObject *instance = loader->instance();
        // A file that does not load stays in foundPaths() but not in plugins(), and its loader is
        // deleted.
        if (!instance) {
            WorkbenchLog::warning(QStringLiteral("Plug-in %1 not loaded: %2").arg(path, loader->errorString()));
            delete loader;
            continue;
        }
        m_loaders.append(loader);
        m_plugins.append({ instance, path, identifier });
    }
}
