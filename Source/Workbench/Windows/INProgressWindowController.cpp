#include "Workbench/Windows/INProgressWindowController.h"

#include "ViewsAndControls/Additions/OwnInputTurn.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"

#include "ui_ProgressWindow.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QWindow>
#include <QPushButton>
#include <QThread>

#include <cmath>
#include <limits>

namespace {

// The bar works in whole steps of this many parts, so that fractions of a step still move it.
constexpr int kBarResolution = 1000;

// Escape and the window's close button end a dialog through reject(): here they cancel the work, and
// the window stays until the work has stopped and its maker closes it.
class ProgressDialog : public QDialog
{
public:
    using QDialog::QDialog;
    std::function<void()> onReject;

    void reject() override
    {
        if (onReject)
            onReject();
    }
};

} // namespace

INProgressWindowController::INProgressWindowController(QWidget *parent)
    : m_ui(std::make_unique<Ui::ProgressWindow>())
    , m_window(new ProgressDialog(parent))
{
    static_cast<ProgressDialog *>(m_window)->onReject = [this] {
        if (!m_ui->cancelButton->isHidden())
            cancel();
    };
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_ui->setupUi(m_window);
    InterfaceLocalizer().localize(m_window);
    m_ui->titleTextField->clear();
    m_ui->progressTextField->clear();
    m_ui->cancelButton->hide();
    // The window goes when its work has ended; its maker closes it.
    m_window->setWindowFlag(Qt::WindowCloseButtonHint, false);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &INProgressWindowController::cancel);
    updateWindow();
}

void INProgressWindowController::cancel()
{
    std::function<void()> handler;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_cancelled)
            return;
        m_cancelled = true;
        handler = m_cancel;
    }
    m_ui->cancelButton->setEnabled(false);
    if (handler)
        handler();
}

INProgressWindowController::~INProgressWindowController()
{
    delete m_window;
}

QDialog *INProgressWindowController::window() const
{
    return m_window;
}

QString INProgressWindowController::title() const
{
    return m_ui->titleTextField->text();
}

void INProgressWindowController::setTitle(const QString &title)
{
    m_ui->titleTextField->setText(title);
}

QString INProgressWindowController::progressText() const
{
    return m_ui->progressTextField->text();
}

void INProgressWindowController::setProgressTextHidden(bool hidden)
{
    m_ui->progressTextField->setHidden(hidden);
}

bool INProgressWindowController::isIndeterminate() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return !m_determinate;
}

void INProgressWindowController::setIndeterminate(bool indeterminate)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_determinate = !indeterminate;
    }
    scheduleUpdate();
}

double INProgressWindowController::maxValue() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_maxValue;
}

void INProgressWindowController::setMaxValue(double maxValue)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_maxValue = maxValue;
        m_determinate = true;
    }
    scheduleUpdate();
}

double INProgressWindowController::currentValue() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_currentValue;
}

void INProgressWindowController::setCurrentValue(double value)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_currentValue = value;
        m_determinate = true;
    }
    scheduleUpdate();
}

void INProgressWindowController::setCancelHandler(std::function<void()> cancel)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_cancel = std::move(cancel);
    }
    m_ui->cancelButton->setVisible(true);
}

bool INProgressWindowController::isCancelled() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_cancelled;
}

void INProgressWindowController::processOwnEvents()
{
    OwnInputTurn::run([this](QObject *receiver, QEvent *) {
        if (receiver->isWidgetType())
            return static_cast<QWidget *>(receiver)->window() == m_window;
        if (receiver->isWindowType())
            return receiver == m_window->windowHandle();
        // Shortcuts go to actions, which belong to other windows.
        return false;
    });
}

void INProgressWindowController::scheduleUpdate()
{
    if (QThread::currentThread() == thread()) {
        updateWindow();
        return;
    }
    // Widgets are changed on the main thread only. Updates posted while one waits are coalesced: the
    // window shows the latest values when it gets there, and a worker never waits for the window.
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_updateScheduled)
            return;
        m_updateScheduled = true;
    }
    QMetaObject::invokeMethod(this, [this] { updateWindow(); }, Qt::QueuedConnection);
}

void INProgressWindowController::updateWindow()
{
    double maxValue = 0;
    double value = 0;
    bool determinate = false;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_updateScheduled = false;
        maxValue = m_maxValue;
        value = m_currentValue;
        determinate = m_determinate;
    }
    QProgressBar *bar = m_ui->progressIndicator;
    if (!determinate) {
        bar->setRange(0, 0);
        return;
    }
    // The bar counts in int: a large total (the bytes of a file) is counted in coarser parts to fit.
    const double total = std::max(0.0, maxValue);
    const double parts = std::min(double(kBarResolution), double(std::numeric_limits<int>::max()) / std::max(total, 1.0));
    bar->setRange(0, std::max(int(std::lround(total * parts)), 1));
    bar->setValue(int(std::lround(std::clamp(value, 0.0, total) * parts)));
    m_ui->progressTextField->setText(progressTextFor(value, maxValue));
}

void INProgressWindowController::showModalFor(QWidget *parent)
{
    if (parent && m_window->parentWidget() != parent)
        m_window->setParent(parent, m_window->windowFlags());
    m_window->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    m_window->show();
    m_window->raise();
    // Made key, so that Escape reaches it.
    m_window->activateWindow();
    // Work that follows on the main thread may keep the loop busy: the window is painted first.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void INProgressWindowController::close()
{
    m_window->hide();
}

QString INProgressWindowController::progressTextFor(double value, double maxValue)
{
    return QStringLiteral("%1/%2").arg(qint64(std::trunc(value))).arg(qint64(std::trunc(maxValue)));
}
