#include "Workbench/Windows/INProgressWindowController.h"

#include "Platform/Foundation/TimerHold.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"

#include "ui_ProgressWindow.h"

#include <QAbstractEventDispatcher>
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

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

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
    // Held by whatever platform plugin runs the loop: a timer's work could change the database under
    // the caller's.
    const TimerHold timers;
    QCoreApplication *application = QCoreApplication::instance();
    application->installEventFilter(this);
    // Input held back while the work let only other events run stays with the window system's
    // connection until the event loop is woken up; the first pass reads it, the second delivers it.
    for (int pass = 0; pass < 2; ++pass) {
        if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
            dispatcher->wakeUp();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    application->removeEventFilter(this);
}

bool INProgressWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (!isInput(event->type()))
        return false;
    if (watched->isWidgetType())
        return static_cast<QWidget *>(watched)->window() != m_window;
    if (watched->isWindowType())
        return watched != m_window->windowHandle();
    // Shortcuts go to actions, which belong to other windows.
    return true;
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
