#include "Workbench/Windows/INProgressWindowController.h"

#include "ViewsAndControls/Localization/InterfaceLocalizer.h"

#include "ui_ProgressWindow.h"

#include <QCoreApplication>
#include <QDialog>
#include <QPushButton>
#include <QThread>

#include <cmath>

namespace {

// The bar works in whole steps of this many parts, so that fractions of a step still move it.
constexpr int kBarResolution = 1000;

} // namespace

INProgressWindowController::INProgressWindowController(QWidget *parent)
    : m_ui(std::make_unique<Ui::ProgressWindow>())
    , m_window(new QDialog(parent))
{
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_ui->setupUi(m_window);
    InterfaceLocalizer().localize(m_window);
    m_ui->titleTextField->clear();
    m_ui->progressTextField->clear();
    m_ui->cancelButton->hide();
    // Work that runs on the main thread gives the window no chance to close it with Escape.
    m_window->setWindowFlag(Qt::WindowCloseButtonHint, false);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, [this] {
        std::function<void()> cancel;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (m_cancelled)
                return;
            m_cancelled = true;
            cancel = m_cancel;
        }
        m_ui->cancelButton->setEnabled(false);
        if (cancel)
            cancel();
    });
    updateWindow();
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
    const int maximum = int(std::lround(std::max(0.0, maxValue) * kBarResolution));
    bar->setRange(0, std::max(maximum, 1));
    bar->setValue(int(std::lround(std::clamp(value, 0.0, std::max(0.0, maxValue)) * kBarResolution)));
    m_ui->progressTextField->setText(progressTextFor(value, maxValue));
}

void INProgressWindowController::showModalFor(QWidget *parent)
{
    if (parent && m_window->parentWidget() != parent)
        m_window->setParent(parent, m_window->windowFlags());
    m_window->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    m_window->show();
    m_window->raise();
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
