// The script console of one database window ("ScriptWindow"): a script view, a log view and a Run
// button. Scripts see the database's context as "db" with write access; what they log and the errors
// they raise appear in the log, each after a ">" prompt mark. One run is one step of Undo, and a run
// that fails or is stopped is taken back whole, so no half-applied change stays. While a script runs the
// window redraws and reads Stop and Escape, which stop it; every other input of the application is
// dropped and no timer fires, so nothing changes the database under the script. Made by the workbench
// on first use and kept while its database window is open; main thread only.
#pragma once

#include "Model/Scripting/ContextScriptObject.h"
#include "Model/Scripting/INJavaScriptEngine.h"
#include "Model/Scripting/INJavaScriptEngineDelegate.h"

#include <QObject>

#include <memory>

class ManagedObjectContext;
class QWidget;
namespace Ui {
class ScriptWindow;
}

class INScriptWindowController : public QObject, private INJavaScriptEngineDelegate
{
    Q_OBJECT

public:
    explicit INScriptWindowController(ManagedObjectContext &context, QObject *parent = nullptr);
    ~INScriptWindowController() override;

    QWidget *window() const { return m_window.get(); }
    INJavaScriptEngine &engine() { return m_engine; }
    // Shows the window and brings it to the front.
    void showWindow();
    // Runs the whole text of the script view; answers whether it completed.
    bool run();
    bool isRunning() const { return m_engine.isEvaluating(); }
    // Stops the running script (Stop, Escape).
    void stop();
    QString scriptText() const;
    void setScriptText(const QString &text);
    QString logText() const;

private:
    void javaScriptEngineLog(INJavaScriptEngine &engine, const QString &message) override;
    void javaScriptEngineError(INJavaScriptEngine &engine, const QString &message) override;
    void appendToLog(const QString &message);
    // One event turn from inside a running script.
    void turnEventLoop();
    void setRunning(bool running);

    ManagedObjectContext &m_context;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<Ui::ScriptWindow> m_ui;
    INJavaScriptEngine m_engine;
    ContextScriptObject m_db;
};
