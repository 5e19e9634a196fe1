// Loads the application's plug-ins: every file below the built-in plug-ins folder (at any depth) whose
// extension is the loader's, as a Qt plug-in (a shared library with its metadata); each one whose
// instance can be made is kept with its file. Loading runs on a thread of its own and starts when the
// loader is made; plugins() may be read once it has finished (waitForFinished, or the finished signal).
// Main thread for the owner; the list is written by the loading thread only.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QPluginLoader;
class QThread;

class VQPluginLoader : public QObject
{
    Q_OBJECT

public:
    struct Plugin
    {
        QObject *instance = nullptr; // owned by its loader
        QString bundle; // the plug-in's file
        QString identifier; // its metadata's "identifier", else the file's name
    };

    // Starts loading the plug-ins with the extension (without the dot) from `folder`; an empty folder is
    // the application's own ("plugins" beside the program, else lib/ambrel/plugins of its prefix).
    explicit VQPluginLoader(QString pluginExtension, QString folder = {}, QObject *parent = nullptr);
    ~VQPluginLoader() override;

    static QString builtInPlugInsPath();
    const QString &pluginExtension() const { return m_pluginExtension; }
    // The files found, in order; and the plug-ins loaded. Both only after loading finished.
    const QStringList &foundPaths() const { return m_found; }
    const QList<Plugin> &plugins() const { return m_plugins; }
    bool isFinished() const;
    void waitForFinished();

signals:
    void finished();

private:
    void loadPlugins();

    QString m_pluginExtension;
    QString m_folder;
    QStringList m_found;
    QList<Plugin> m_plugins;
    QList<QPluginLoader *> m_loaders;
    QThread *m_loading; // a child of this loader
};
