/*
 * Keeps one widget property and one key path in step in both directions. The constructor picks the
 * property, starts observing, wires the widget's change signals, registers with EditorCommit and
 * shows the current value. refresh() reads the object through the value transformer, and show()
 * writes the result into the widget with m_showing set, so the widget's own change signal is not
 * taken for a user edit. User changes set m_pending. commitEditing() reads the widget back through
 * readWidget(), writes with m_writing set so the resulting notification does not redisplay
 * mid-write, then shows the stored form. A refused entry leaves the object untouched and marks the
 * widget through setRefusal().
 */
#include "ViewsAndControls/Bindings/Binder.h"

#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/ValueComparison.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <QDate>
#include <QDateTime>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace {

// Formatters, null placeholders and display patterns apply only to properties of type QString.
bool isTextProperty(const QMetaProperty &property)
{
    return property.metaType().id() == QMetaType::QString;
}

// A stored value in the type the widget's property holds.
QVariant toWidgetValue(const QVariant &value, const QMetaProperty &property)
{
    // A null becomes a default-constructed value of the property's type, so a null shows as empty
    // text, 0 or false rather than as an invalid variant.
    const int target = property.metaType().id();
    if (ValueComparison::isNil(value))
        return QVariant(property.metaType());
    // Decimal is converted by hand; the Int case goes through double and truncates, so 3.7 shows
    // as 3.
    if (value.typeId() == qMetaTypeId<Decimal>()) {
        const Decimal number = value.value<Decimal>();
        if (target == QMetaType::QString)
            return number.toString();
        if (target == QMetaType::Double)
            return number.toDouble();
        if (target == QMetaType::Int)
            return int(number.toDouble());
    }
    // A date edit shows the local calendar day of a stored date-time; fromWidgetValue stores a
    // date back as local midnight converted to UTC.
    if (value.typeId() == QMetaType::QDateTime && target == QMetaType::QDate)
        return value.toDateTime().toLocalTime().date();
    QVariant converted = value;
    // Anything else goes through QVariant conversion, and a failed conversion falls back to the
    // type's default value.
    if (converted.typeId() != target && !converted.convert(property.metaType()))
        return QVariant(property.metaType());
    return converted;
}

// A widget's value in the type the object stores, given what it stores now; false when text cannot be
// read as the number stored there (it never becomes 0).
bool fromWidgetValue(const QVariant &value, const QVariant &current, QVariant *read)
{
    // The stored value decides the result type: with a Decimal stored, non-text goes through
    // double, empty text clears the value to null, and other text must parse ("12.5" gives 12.5;
    // "abc" returns false and leaves *read unset).
    if (current.typeId() == qMetaTypeId<Decimal>() && value.typeId() != qMetaTypeId<Decimal>()) {
        if (value.typeId() != QMetaType::QString) {
            *read = QVariant::fromValue(Decimal::fromDouble(value.toDouble()));
            return true;
        }
        const QString text = value.toString().trimmed();
        if (text.isEmpty()) {
            *read = QVariant();
            return true;
        }
        bool ok = false;
        const Decimal number = Decimal::fromString(text, &ok);
        if (ok)
            *read = QVariant::fromValue(number);
        return ok;
    }
    // A valid date becomes local midnight in UTC; an int or double from a spin box becomes qint64
    // when an integer is stored; everything else passes through unchanged for the store to
    // convert.
    if (value.typeId() == QMetaType::QDate && value.toDate().isValid())
        *read = QDateTime(value.toDate(), QTime(0, 0)).toUTC();
    else if ((current.typeId() == QMetaType::LongLong || current.typeId() == QMetaType::Int)
             && (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::Double))
        *read = qint64(value.toLongLong());
    else
        *read = value;
    return true;
}

} // namespace

// The binder is a QObject child of the widget, so it is deleted with it; m_widget is a QPointer
// because the widget may still go first.
Binder::Binder(QWidget *widget, KeyValueCoding *object, QString keyPath, Options options, QByteArray property)
    : QObject(widget)
    , m_widget(widget)
    , m_object(object)
    , m_keyPath(std::move(keyPath))
    , m_options(std::move(options))
{
    const QMetaObject *meta = widget->metaObject();
    // An empty name selects the widget's USER property; a name the widget lacks gives an invalid
    // property, caught only by the assertion.
    m_property = property.isEmpty() ? meta->userProperty() : meta->property(meta->indexOfProperty(property.constData()));
    Q_ASSERT_X(m_property.isValid(), "Binder", "the widget has no such property");
    // Only observable objects are followed; others change on screen only through refresh() or
    // followContext().
    m_observable = dynamic_cast<KeyValueObservable *>(object);
    if (m_observable)
        m_observable->addObserver(this, m_keyPath, KeyValueObservable::New);
    // Stored objects live as long as their context: the binding ends with it.
    if (auto *stored = dynamic_cast<ManagedObject *>(object); stored && stored->managedObjectContext()) {
        // When the context is destroyed the binder forgets the object, so later refreshes and
        // commits return early while the widget keeps what it shows.
        m_lifetimeConnection = connect(stored->managedObjectContext(), &QObject::destroyed, this, [this] {
            m_object = nullptr;
            m_observable = nullptr;
            m_pending = false;
        });
    }
    // The value is shown last, after the signals are wired; show() guards against them with
    // m_showing.
    connectWidget();
    EditorCommit::registerEditor(this);
    refresh();
}

Binder::~Binder()
{
    // The observer's own destructor removes what registrations are left, also when the observed object
    // went first (a dictionary of a sheet that is gone).
    EditorCommit::unregisterEditor(this);
    // Both connections may be empty here; disconnecting an empty connection does nothing.
    disconnect(m_contextConnection);
    disconnect(m_lifetimeConnection);
}

// Display-pattern bindings get no connection at all, which is why they never write. Line edits
// commit on editingFinished, or on every keystroke when continuous; text views commit on focus
// loss; other widgets commit on each change through the property's notify signal.
void Binder::connectWidget()
{
    if (!m_options.displayPattern.isEmpty())
        return;
    // textEdited fires only for user typing, not for setText(), so show() cannot start an edit
    // here; a line edit bound to a non-text property falls through to the notify-signal path.
    if (auto *line = qobject_cast<QLineEdit *>(m_widget.data()); line && isTextProperty(m_property)) {
        connect(line, &QLineEdit::textEdited, this, [this] {
            m_pending = true;
            if (m_options.continuouslyUpdatesValue)
                commitEditing();
        });
        connect(line, &QLineEdit::editingFinished, this, [this] {
            if (m_pending)
                commitEditing();
        });
        return;
    }
    if (qobject_cast<QPlainTextEdit *>(m_widget.data()) || qobject_cast<QTextEdit *>(m_widget.data())) {
        // Long texts are written when the user leaves them, not on every keystroke.
        m_widget->installEventFilter(this);
        // textChanged also fires when show() sets the text; widgetValueChanged() ignores those
        // through m_showing.
        connect(m_widget.data(), SIGNAL(textChanged()), this, SLOT(widgetValueChanged()));
        return;
    }
    // A property without a notify signal is shown but never written back.
    if (m_property.hasNotifySignal()) {
        const int slot = metaObject()->indexOfSlot("widgetValueChanged()");
        QMetaObject::connect(m_widget.data(), m_property.notifySignalIndex(), this, slot);
    }
}

// Only a text view installs this filter; the event is always passed on.
bool Binder::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_widget && event->type() == QEvent::FocusOut && m_pending)
        commitEditing();
    return QObject::eventFilter(watched, event);
}

void Binder::widgetValueChanged()
{
    // Changes made by show() itself are not edits.
    if (m_showing)
        return;
    m_pending = true;
    const bool textView = qobject_cast<QPlainTextEdit *>(m_widget.data()) || qobject_cast<QTextEdit *>(m_widget.data());
    // Check boxes, spin boxes and the like write each change at once; text views only mark the
    // edit pending until focus leaves, unless continuous.
    if (!textView || m_options.continuouslyUpdatesValue)
        commitEditing();
}

void Binder::setNullPlaceholder(const QString &placeholder)
{
    m_options.nullPlaceholder = placeholder;
    // A pending edit is kept, since refreshing would replace the text the user typed.
    if (!m_pending)
        refresh();
}

void Binder::setDisplayPattern(const QString &pattern)
{
    m_options.displayPattern = pattern;
    refresh();
}

void Binder::setFormatter(std::shared_ptr<const Formatter> formatter)
{
    m_options.formatter = std::move(formatter);
    refresh();
}

// Replaces any earlier context connection; a null context only stops following.
void Binder::followContext(ManagedObjectContext *context)
{
    disconnect(m_contextConnection);
    if (context) {
        m_contextConnection = connect(context, &ManagedObjectContext::objectsDidChange, this, [this] {
            // Skipped while the user has an unwritten edit or while this binder's own write is
            // what the context reports.
            if (!m_pending && !m_writing)
                refresh();
        });
    }
}

void Binder::refresh()
{
    // Clears the pending flag and any refusal mark before the early return, so the mark also goes
    // after unbind().
    m_pending = false;
    setRefusal({});
    if (!m_object || !m_widget)
        return;
    QVariant value = m_object->valueForKeyPath(m_keyPath);
    if (m_options.valueTransformer)
        value = m_options.valueTransformer->transformedValue(value);
    show(value);
}

void Binder::show(const QVariant &value)
{
    // Property writes below emit the widget's change signals; m_showing makes widgetValueChanged()
    // ignore them.
    m_showing = true;
    const bool nil = ValueComparison::isNil(value);
    auto *line = qobject_cast<QLineEdit *>(m_widget.data());
    if (line && isTextProperty(m_property)) {
        // A line edit shows a null as empty text under its placeholder; other text properties
        // below show the placeholder itself as their text.
        line->setPlaceholderText(m_options.nullPlaceholder);
        line->setText(nil ? QString() : m_options.formatter ? m_options.formatter->stringForObjectValue(value)
                                                             : toWidgetValue(value, m_property).toString());
    } else if (isTextProperty(m_property)) {
        const QString text = nil ? m_options.nullPlaceholder
                                 : m_options.formatter ? m_options.formatter->stringForObjectValue(value)
                                                       : toWidgetValue(value, m_property).toString();
        // Every "%{value1}@" in the pattern is replaced by the text: "%{value1}@ documents" with
        // the value 3 shows "3 documents". A null shows the placeholder alone.
        m_property.write(m_widget.data(), m_options.displayPattern.isEmpty() || nil
                                              ? text
                                              : QString(m_options.displayPattern).replace(QLatin1String("%{value1}@"), text));
    } else {
        m_property.write(m_widget.data(), toWidgetValue(value, m_property));
    }
    m_showing = false;
}

bool Binder::readWidget(QVariant *value, QString *why) const
{
    const QVariant shown = m_property.read(m_widget.data());
    QVariant read;
    // A formatter reads text and may supply its own reason; otherwise the value stored now, after
    // the forward transformation, decides which type the widget value is converted to.
    if (m_options.formatter && isTextProperty(m_property)) {
        if (!m_options.formatter->getObjectValue(&read, shown.toString(), why))
            return false;
    } else {
        QVariant current = m_object->valueForKeyPath(m_keyPath);
        if (m_options.valueTransformer)
            current = m_options.valueTransformer->transformedValue(current);
        if (!fromWidgetValue(shown, current, &read))
            return false;
    }
    // Without reverse transformation the read value is written as it is.
    if (m_options.valueTransformer && m_options.valueTransformer->allowsReverseTransformation())
        read = m_options.valueTransformer->reverseTransformedValue(read);
    *value = read;
    return true;
}

bool Binder::commitEditing(QString *why)
{
    // Nothing to write counts as success, so window-wide commits pass over idle or unbound fields.
    if (!m_pending || !m_object || !m_widget)
        return true;
    QVariant value;
    QString reason;
    if (!readWidget(&value, &reason)) {
        // A fallback message quoting the text still shown, for when the formatter or conversion
        // gives no reason.
        if (reason.isEmpty())
            reason = localizedAppString(QStringLiteral("The value “%1” is invalid."))
                         .arg(m_property.read(m_widget.data()).toString());
        // m_pending stays set, so the next commit tries the same text again.
        setRefusal(reason);
        if (why)
            *why = reason;
        emit editRefused(reason);
        return false;
    }
    m_pending = false;
    setRefusal({});
    // m_writing suppresses the refresh the object's own change notification would otherwise
    // trigger during the write.
    m_writing = true;
    writeEdit(m_object, m_keyPath, value, m_options.undoActionName);
    m_writing = false;
    // The stored value in the formatter's own form ("1:5" shows as "1:05"), unless the user goes on typing.
    if (!m_options.continuouslyUpdatesValue || !m_widget->hasFocus())
        refresh();
    return true;
}

bool Binder::writeEdit(KeyValueCoding *object, const QString &keyPath, const QVariant &value,
                       const QString &undoActionName)
{
    // An equal value writes nothing and names no undo step; the result is true only when the
    // stored value actually changed.
    const QVariant before = object->valueForKeyPath(keyPath);
    if (ValueComparison::isEqual(value, before))
        return false;
    object->setValueForKeyPath(value, keyPath);
    // The store may take the value in its own type ("5" as 5) and find it unchanged: then no undo step was
    // made, and naming one would rename the step before it.
    if (ValueComparison::isEqual(before, object->valueForKeyPath(keyPath)))
        return false;
    // Only a stored object with a context that has an undo manager gets its undo step named.
    if (auto *stored = dynamic_cast<ManagedObject *>(object); stored && stored->managedObjectContext()) {
        if (UndoManager *undo = stored->managedObjectContext()->undoManager())
            undo->setActionName(undoActionName.isEmpty() ? localizedAppString(QStringLiteral("Typing")) : undoActionName);
    }
    return true;
}

void Binder::setRefusal(const QString &reason)
{
    // Setting the reason already shown does nothing; an empty reason while none is shown also does
    // nothing.
    if (m_error == reason || !m_widget)
        return;
    // The widget's own tool tip and palette are saved only on the first refusal, so a second
    // reason cannot save the red palette as the original.
    if (m_error.isEmpty()) {
        m_toolTip = m_widget->toolTip();
        m_palette = m_widget->palette();
    }
    m_error = reason;
    // The dynamic property "invalid" is true exactly while a refusal shows.
    m_widget->setProperty("invalid", !reason.isEmpty());
    m_widget->setToolTip(reason.isEmpty() ? m_toolTip : reason);
    QPalette palette = m_palette;
    if (!reason.isEmpty())
        palette.setColor(QPalette::Text, Qt::red);
    m_widget->setPalette(palette);
}

void Binder::observeValueForKeyPath(const QString &, KeyValueObservable *, const KeyValueChange &, void *)
{
    // Any reported change redisplays and drops a pending edit, except the one this binder's own
    // write causes.
    if (!m_writing)
        refresh();
}

// After unbinding, m_object is null, so refresh() and commitEditing() return early and the widget
// keeps its last value.
void Binder::unbind()
{
    EditorCommit::unregisterEditor(this);
    disconnect(m_contextConnection);
    disconnect(m_lifetimeConnection);
    if (m_observable)
        m_observable->removeObserver(this, m_keyPath);
    m_observable = nullptr;
    m_object = nullptr;
    m_pending = false;
}
