// The parameters window: the named values of the database in front (its parameters, by name), for
// looking them up; it follows whichever database comes to the front. Made once and kept by the
// application delegate. Main thread only.
#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class ArrayController;
class ManagedObjectContext;
class QWidget;

class INParametersWindowController : public QObject
{
    Q_OBJECT

public:
    explicit INParametersWindowController(QObject *parent = nullptr);
    ~INParametersWindowController() override;

    QWidget *window();
    ArrayController *arrayController() const { return m_parameters; }
    // The database whose parameters show; null shows none.
    void setManagedObjectContext(ManagedObjectContext *context, const QString &databaseName = {});
    void showWindow();

private:
    ArrayController *m_parameters;
    QPointer<ManagedObjectContext> m_context;
    QString m_databaseName;
    std::unique_ptr<QWidget> m_window;
};
