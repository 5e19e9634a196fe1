/*
 * Opens a sample database holding one two-line invoice and embeds the script console's window in
 * this one as a margin-free child. It then sets a script and runs it at once, so the window shows
 * the console after the run. m_console is declared after m_database, so it is destroyed before the
 * database whose context it was given.
 */
#include "ScriptingWindows.h"

#include "Workbench/Scripting/INScriptWindowController.h"

#include "SampleDatabase.h"

#include <QVBoxLayout>

namespace {

class ScriptConsoleWindow : public QWidget
{
public:
    ScriptConsoleWindow()
    {
        Error error;
        if (!m_database.open(&error))
            qFatal("%s", qPrintable(error.toString()));
        m_database.makeInvoice({ { QStringLiteral("Rye bread"), QStringLiteral("12"), QStringLiteral("3.40") },
                                 { QStringLiteral("Delivery"), QStringLiteral("1"), QStringLiteral("15") } });
        m_console = std::make_unique<INScriptWindowController>(*m_database.context);
        QWidget *console = m_console->window();
        // The window takes its title from the console window before reparenting it.
        setWindowTitle(console->windowTitle());
        new QVBoxLayout(this);
        layout()->setContentsMargins(0, 0, 0, 0);
        console->setParent(this, Qt::Widget);
        layout()->addWidget(console);
        // The script logs each fetched entry's client name and net amount, then calls an operation
        // the entry lacks. The run therefore logs first and then fails.
        m_console->setScriptText(QStringLiteral("var invoices = db.fetch('Entry');\n"
                                                "for (var i = 0; i < invoices.length; ++i)\n"
                                                "    engine.log(invoices[i].client.name1 + ': ' + invoices[i].net);\n"
                                                "invoices[0].noSuchOperation();\n"));
        m_console->run();
        resize(640, 520);
    }

private:
    SampleDatabase m_database;
    std::unique_ptr<INScriptWindowController> m_console;
};

} // namespace

QList<ScreenshotWindow> scriptingWindows()
{
    return {
        { QStringLiteral("ScriptConsole"), QStringLiteral("The script console after a run that logged and then failed"),
          [] { return std::make_unique<ScriptConsoleWindow>(); } },
    };
}
