/*
 * Shows the progress of an XML import or export in a modal progress window, made on the first
 * showProgress and dropped by closeProgress; before that, setProgress does nothing and isCancelled
 * answers false. Between steps, isCancelled lets the window handle its own events, so its Cancel
 * takes effect while the work holds the main thread.
 */
#include "Workbench/Workbench/INXMLProgressSheet.h"

#include "Workbench/Windows/INProgressWindowController.h"

#include <QWidget>

namespace {

// How often the sheet reads its input: often enough that Cancel answers at once, seldom enough that
// the work hardly notices.
constexpr qint64 kInputIntervalMilliseconds = 40;

} // namespace

INXMLProgressSheet::INXMLProgressSheet(QWidget *window, Steps steps)
    : m_window(window)
    , m_steps(steps)
{
}

INXMLProgressSheet::~INXMLProgressSheet() = default;

void INXMLProgressSheet::showProgress(const QString &title, qint64 maximum)
{
    // Only the first call makes and shows the window and starts the input timer; later calls only
    // change the title and the range.
    if (!m_controller) {
        m_controller = std::make_unique<INProgressWindowController>(m_window);
        m_controller->setProgressTextHidden(m_steps == Steps::Hidden);
        // Asked for by the work between its steps (isCancelled).
        m_controller->setCancelHandler({});
        m_controller->setTitle(title);
        m_controller->showModalFor(m_window);
        m_sinceInput.start();
    }
    m_controller->setTitle(title);
    // A maximum of zero or less makes the bar indeterminate.
    if (maximum > 0)
        m_controller->setMaxValue(double(maximum));
    else
        m_controller->setIndeterminate(true);
}

void INXMLProgressSheet::setProgress(const QString &title, qint64 value)
{
    if (!m_controller)
        return;
    m_controller->setTitle(title);
    m_controller->setCurrentValue(double(value));
}

bool INXMLProgressSheet::isCancelled() const
{
    if (!m_controller)
        return false;
    // Own events are handled at most once per 40 ms: 25 ms after the last read, the current answer
    // comes back with none handled. Once cancelled, no more are read.
    if (!m_controller->isCancelled() && m_sinceInput.elapsed() >= kInputIntervalMilliseconds) {
        m_controller->processOwnEvents();
        m_sinceInput.start();
    }
    return m_controller->isCancelled();
}

void INXMLProgressSheet::closeProgress()
{
    if (m_controller)
        m_controller->close();
    // The reset lets a later showProgress make a new window.
    m_controller.reset();
}
