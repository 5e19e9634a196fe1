/*
 * A checkable button that shows a date and opens a calendar popover when clicked. Picks in the
 * calendar change only the transient date and the title. m_date and the bound objects change when
 * the popover closes, and only if m_picked shows that the calendar or Remove chose something.
 * While the popover is open, showBoundValue updates m_date but leaves the title showing the
 * transient date.
 */
#include "ViewsAndControls/Popover/VQDateButton.h"

#include "Additions/DateAdditions.h"
#include "Platform/Foundation/StringTables.h"
#include "ViewsAndControls/Popover/VQPopover.h"

#include <QCalendarWidget>
#include <QVBoxLayout>

VQDateButton::VQDateButton(QWidget *parent)
    : QPushButton(parent)
{
    setCheckable(true);
    setChecked(false);
    // Starts on the current time in UTC. Dates are kept in UTC and converted to local time only
    // for the calendar.
    setDate(QDateTime::currentDateTimeUtc());
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_popover) {
            // A second click while the calendar is open keeps it open.
            setChecked(true);
            return;
        }
        showDatePicker();
    });
    // Binding changes reach m_date and the title through showBoundValue.
    m_binding.setChangedHandler([this] { showBoundValue(); });
}

VQDateButton::~VQDateButton()
{
    if (m_popover) {
        // Closing from the destructor would write into a half-destroyed button.
        m_popover->disconnect(this);
        delete m_popover;
    }
}

QString VQDateButton::titleForDate(const QDateTime &date)
{
    return date.isValid() ? DateAdditions::shortFormat(date) : QStringLiteral("-");
}

void VQDateButton::setDate(const QDateTime &date)
{
    // A date counts as changed when its value or its validity differs. Setting an invalid date
    // again emits nothing.
    const bool changed = date != m_date || date.isValid() != m_date.isValid();
    m_date = date;
    setTitleWithDate(date);
    if (changed)
        emit dateChanged(date);
}

void VQDateButton::setTransientDate(const QDateTime &date)
{
    m_transientDate = date;
    setTitleWithDate(date);
}

void VQDateButton::setTitleWithDate(const QDateTime &date)
{
    setText(titleForDate(date));
    // Read out after the button's name: the date, or in words that there is none ("-" says nothing).
    setAccessibleDescription(date.isValid() ? text() : localizedAppString(QStringLiteral("No date")));
}

void VQDateButton::bindDate(QList<KeyValueCoding *> objects, const QString &keyPath)
{
    m_binding.bind(std::move(objects), keyPath);
    showBoundValue();
}

void VQDateButton::unbindDate()
{
    m_binding.unbind();
}

void VQDateButton::showBoundValue()
{
    const QVariant value = m_binding.value();
    // A value that does not convert to a date gives an invalid date, shown as "-".
    const QDateTime date = value.toDateTime();
    m_date = date;
    // While the calendar is open, the title keeps showing the transient date.
    if (!m_popover)
        setTitleWithDate(date);
}

void VQDateButton::showDatePicker()
{
    if (m_popover)
        return;
    setChecked(true);
    setTransientDate(m_date);
    // Reset so that closing without a choice writes nothing.
    m_picked = false;

    auto *view = new QWidget;
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *calendar = new QCalendarWidget(view);
    calendar->setGridVisible(false);
    // The calendar works in local days. An empty date opens it on today.
    const QDateTime shown = m_date.isValid() ? m_date.toLocalTime() : QDateTime::currentDateTime();
    calendar->setSelectedDate(shown.date());
    layout->addWidget(calendar);
    auto *remove = new QPushButton(localizedAppString(QStringLiteral("Remove")), view);
    remove->setFlat(true);
    layout->addWidget(remove);
    m_calendar = calendar;

    connect(calendar, &QCalendarWidget::selectionChanged, this, [this, calendar] {
        // The day changes; the time of day the date had stays.
        const QDateTime base = m_transientDate.isValid() ? m_transientDate.toLocalTime()
                                                         : DateAdditions::midnight(QDateTime::currentDateTime()).toLocalTime();
        QDateTime picked = base;
        picked.setDate(calendar->selectedDate());
        setTransientDate(picked.toUTC());
        m_picked = true;
    });
    connect(remove, &QPushButton::clicked, this, &VQDateButton::clearDate);

    m_popover = new VQPopover(this);
    m_popover->setBehavior(VQPopover::Behavior::Transient);
    m_popover->setContentWidget(view);
    connect(m_popover, &VQPopover::didClose, this, &VQDateButton::popoverDidClose);
    m_popover->showRelativeToRect(rect(), this, VQPopover::Edge::MaxY);
}

void VQDateButton::clearDate()
{
    // Removing counts as a pick. Closing then stores an invalid date and writes an empty value to
    // the objects.
    setTransientDate(QDateTime());
    m_picked = true;
}

void VQDateButton::popoverDidClose()
{
    setChecked(false);
    // deleteLater is used because this runs from the popover's own signal.
    if (m_popover)
        m_popover->deleteLater();
    m_popover = nullptr;
    m_calendar = nullptr;
    if (!m_picked) {
        // Nothing was picked: objects whose dates differ keep them.
        setTitleWithDate(m_date);
        return;
    }
    // setDate emits dateChanged only when the date differs from m_date.
    setDate(m_transientDate);
    // Objects that already hold the date are not written, so they get no undo step.
    m_binding.propagateValue(m_transientDate.isValid() ? QVariant(m_transientDate) : QVariant());
}
