// A button that shows a date as its title and edits it in a popover holding a calendar and a "Remove"
// button. The date reaches what the button is bound to when the popover closes, and only when it
// changed; bound to a selection of several objects, it writes the picked date to each of them. Main
// thread only.
#pragma once

#include "ViewsAndControls/Controls/ControlBinding.h"
#include "ViewsAndControls/Popover/VQPopover.h"

#include <QDateTime>
#include <QPointer>
#include <QPushButton>
#include <QCalendarWidget>

class VQDateButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(QDateTime date READ date WRITE setDate NOTIFY dateChanged USER true)

public:
    explicit VQDateButton(QWidget *parent = nullptr);
    ~VQDateButton() override;

    // The committed date; null for none ("-").
    const QDateTime &date() const { return m_date; }
    void setDate(const QDateTime &date);
    // The date being edited while the popover is open.
    const QDateTime &transientDate() const { return m_transientDate; }
    void setTransientDate(const QDateTime &date);

    // Binds "date" to the key path of the objects (several for a selection). Shows their date, or "-"
    // while they differ.
    void bindDate(QList<KeyValueCoding *> objects, const QString &keyPath);
    void unbindDate();
    ControlBinding &dateBinding() { return m_binding; }

    // Opens the calendar popover (the button's action); nothing while one is open.
    void showDatePicker();
    // The "Remove" button: no date.
    void clearDate();
    VQPopover *popover() const { return m_popover; }
    QCalendarWidget *calendar() const { return m_calendar; }

    // The title of a date: the short date format of the user's locale, "-" for none.
    static QString titleForDate(const QDateTime &date);

signals:
    // The committed date changed (the popover closed with another date, or setDate).
    void dateChanged(const QDateTime &date);

private:
    void popoverDidClose();
    void setTitleWithDate(const QDateTime &date);
    void showBoundValue();

    QDateTime m_date;
    QDateTime m_transientDate;
    bool m_picked = false; // a day or "Remove" was chosen in this showing
    QPointer<VQPopover> m_popover;
    QPointer<QCalendarWidget> m_calendar;
    ControlBinding m_binding{QStringLiteral("date")};
};
