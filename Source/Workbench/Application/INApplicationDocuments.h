// The databases the user has open, each in its workbench window: opening a package (with a progress
// window while its store is opened and, if needed, migrated), bringing an open one to the front, closing
// one as its close button would, and quitting them all. Owns the workbenches. Main thread only.
#pragma once

#include "Platform/Core/Error.h"
#include "Workbench/Application/INApplicationServices.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class INWorkbench;
class ManagedObjectContext;
class QWidget;

class INApplicationDocuments : public QObject
{
    Q_OBJECT

public:
    explicit INApplicationDocuments(const INApplicationServices &services, QObject *parent = nullptr);
    ~INApplicationDocuments() override;

    // Opens the package and shows its window, recording it among the recent databases; a database open
    // already comes to the front. Null and *error when it cannot be opened. `progressParent` is the window
    // the progress shows on (null: none).
    INWorkbench *openDocument(const QString &packagePath, QWidget *progressParent, Error *error = nullptr);

    QList<INWorkbench *> workbenches() const;
    INWorkbench *workbenchForPath(const QString &packagePath) const;
    INWorkbench *workbenchForWindow(const QWidget *window) const;
    INWorkbench *workbenchForContext(const ManagedObjectContext *context) const;

    // Closes the window of the database at the package, as its close button would; true when none is
    // open there or it closed.
    bool closeDocumentAtPath(const QString &packagePath);

    // Quitting: commits every window's edit, saves every database (a failed save asks whether to quit
    // anyway), makes each database's automatic backup once, and closes them all. False, with everything
    // left open, when the user cancels. The packages that were open are answered in *openPaths.
    bool closeAllForQuitting(QStringList *openPaths);

signals:
    void workbenchOpened(INWorkbench *workbench);
    // The window closed; the workbench is deleted afterwards.
    void workbenchClosed(INWorkbench *workbench);

private:
    void workbenchDidClose(INWorkbench *workbench);

    INApplicationServices m_services;
    std::vector<std::unique_ptr<INWorkbench>> m_workbenches;
};
