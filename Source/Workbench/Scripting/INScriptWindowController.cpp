#include "Workbench/Scripting/INScriptWindowController.h"

#include "Model/Scripting/ScriptUndoStep.h"
#include "ViewsAndControls/Additions/OwnInputTurn.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "ui_ScriptWindow.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>
#include <QTextCursor>
#include <QWindow>

INScriptWindowController::INScriptWindowController(ManagedObjectContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_window(std::make_unique<QWidget>(nullptr, Qt::Window))
    , m_ui(std::make_unique<Ui::ScriptWindow>())
    , m_db(context)
{
    m_ui->setupUi(m_window.get());
    InterfaceLocalizer().localize(m_window.get());
    // Scripts are code: a fixed-width font, and quotation marks stay the plain characters typed (the
    // plain text view substitutes none).
    const QFont code = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_ui->scriptTextview->setFont(code);
    m_ui->logTextView->setFont(code);
    m_ui->splitter->setSizes({ 3, 2 });
    connect(m_ui->runButton, &QPushButton::clicked, this, [this] { run(); });
    connect(m_ui->stopButton, &QPushButton::clicked, this, &INScriptWindowController::stop);
    for (const QKeySequence &keys : { QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter) }) {
        auto *shortcut = new QShortcut(keys, m_window.get());
        connect(shortcut, &QShortcut::activated, this, [this] { run(); });
    }
    m_engine.setDelegate(this);
    m_engine.setEventTurn([this] { turnEventLoop(); });
    m_db.exposeIn(m_engine);
}

INScriptWindowController::~INScriptWindowController()
{
    // Scripts may still hold objects of the context; they must not outlive it.
    m_engine.forgetObjects();
}

void INScriptWindowController::showWindow()
{
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

bool INScriptWindowController::run()
{
    if (isRunning())
        return false;
    ScriptUndoStep step(m_context, tr("Run Script"));
    INJavaScriptEngine::Outcome outcome = INJavaScriptEngine::Outcome::Completed;
    setRunning(true);
    m_engine.evaluateScript(scriptText(), &outcome);
    setRunning(false);
    const bool completed = outcome == INJavaScriptEngine::Outcome::Completed;
    step.finish(completed);
    return completed;
}

void INScriptWindowController::stop()
{
    m_engine.stop();
}

void INScriptWindowController::setRunning(bool running)
{
    m_ui->stopButton->setEnabled(running);
    m_ui->runButton->setEnabled(!running);
    m_ui->scriptTextview->setReadOnly(running);
}

void INScriptWindowController::turnEventLoop()
{
    OwnInputTurn::run([this](QObject *receiver, QEvent *event) {
        // The console's own window hands its input on to the widget under the mouse or in focus,
        // which is asked again; it stays open while the script runs.
        if (receiver == m_window->windowHandle())
            return event->type() != QEvent::Close;
        if (receiver == m_ui->stopButton)
            return true;
        // Escape anywhere in the console stops the script. Taking the shortcut override keeps a
        // shortcut elsewhere from claiming the key first.
        const auto *widget = qobject_cast<QWidget *>(receiver);
        const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
        if (key && widget && widget->window() == m_window.get()
            && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            event->accept();
            if (event->type() == QEvent::KeyPress)
                stop();
        }
        return false;
    });
}

QString INScriptWindowController::scriptText() const
{
    return m_ui->scriptTextview->toPlainText();
}

void INScriptWindowController::setScriptText(const QString &text)
{
    m_ui->scriptTextview->setPlainText(text);
}

QString INScriptWindowController::logText() const
{
    return m_ui->logTextView->toPlainText();
}

void INScriptWindowController::javaScriptEngineLog(INJavaScriptEngine &, const QString &message)
{
    appendToLog(message);
}

void INScriptWindowController::javaScriptEngineError(INJavaScriptEngine &, const QString &message)
{
    appendToLog(message);
}

void INScriptWindowController::appendToLog(const QString &message)
{
    // Log lines and errors look the same: a prompt mark, the message, a line break, at the insertion point.
    m_ui->logTextView->textCursor().insertText(QStringLiteral(">%1\n").arg(message));
    m_ui->logTextView->ensureCursorVisible();
}
