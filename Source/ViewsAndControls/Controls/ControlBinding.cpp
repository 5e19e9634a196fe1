/*
 * Keeps a control's bound objects and key path, registers one observer on each observable object,
 * and sends reads and writes through the transformer. bind always unbinds first, so the old
 * observer and its registrations are gone before new objects are followed. While propagateValue
 * writes, a flag tells the observer to stay quiet, so the changed handler is called only for
 * changes made elsewhere.
 */
#include "ViewsAndControls/Controls/ControlBinding.h"

#include "Logging/LGLog.h"
#include "Platform/KeyValue/ValueComparison.h"

namespace {

void logLine(quint64 flag, const QString &text)
{
    // The text goes in as the argument to "%s", so percent signs in a binding name are printed as
    // they are.
    LGLog::log(true, LGLog::kAllLevels, flag, 0, __FILE__, __func__, __LINE__, {}, "%s", text.toUtf8().constData());
}

} // namespace

class ControlBinding::Observer : public KeyValueObserver
{
public:
    explicit Observer(ControlBinding &binding)
        : m_binding(binding)
    { }
    void observeValueForKeyPath(const QString &, KeyValueObservable *, const KeyValueChange &, void *) override
    {
        // Skipped during the binding's own writes, so the control is not told about the value it
        // just set; with no handler set, changes are ignored.
        if (!m_binding.m_writing && m_binding.m_changed)
            m_binding.m_changed();
    }

private:
    ControlBinding &m_binding;
};

ControlBinding::ControlBinding(QString name)
    : m_name(std::move(name))
{ }

ControlBinding::~ControlBinding()
{
    unbind();
}

void ControlBinding::bind(QList<KeyValueCoding *> objects, QString keyPath, Transformer transformer)
{
    unbind();
    // Null entries are dropped so every later read can use each object directly; a list of only
    // nulls leaves the binding unbound.
    objects.removeAll(nullptr);
    m_objects = std::move(objects);
    m_keyPath = std::move(keyPath);
    m_transformer = std::move(transformer);
    if (m_keyPath.isEmpty())
        logLine(LGLogFlag::Error, QStringLiteral("ERROR: NSObservedKeyPathKey was nil for binding \"%1\"").arg(m_name));
    // The observer is made even when the key path is empty; it then registers with nothing.
    m_observer = std::make_unique<Observer>(*this);
    for (KeyValueCoding *object : std::as_const(m_objects)) {
        // Objects that can be read and written but not observed are still written to, but their
        // changes from elsewhere never reach the handler.
        if (auto *observable = dynamic_cast<KeyValueObservable *>(object); observable && !m_keyPath.isEmpty())
            observable->addObserver(m_observer.get(), m_keyPath, KeyValueObservable::New);
    }
}

void ControlBinding::unbind()
{
    // Resetting the observer ends its registrations before the object list it was registered on is
    // cleared.
    m_observer.reset();
    m_objects.clear();
    m_keyPath.clear();
    m_transformer = {};
}

QVariant ControlBinding::value() const
{
    // For example, two objects holding 3 and 4 give null, while 3 and 3 give 3, passed through the
    // transformer.
    if (!isBound() || hasMultipleValues())
        return {};
    const QVariant raw = m_objects.first()->valueForKeyPath(m_keyPath);
    return m_transformer.transformed ? m_transformer.transformed(raw) : raw;
}

bool ControlBinding::hasMultipleValues() const
{
    if (!isBound())
        return false;
    // Every other object is compared with the first, so a single bound object never has multiple
    // values.
    const QVariant first = m_objects.first()->valueForKeyPath(m_keyPath);
    for (qsizetype i = 1; i < m_objects.size(); ++i) {
        if (!ValueComparison::isEqual(first, m_objects.at(i)->valueForKeyPath(m_keyPath)))
            return true;
    }
    return false;
}

bool ControlBinding::propagateValue(const QVariant &value)
{
    if (m_objects.isEmpty())
        return false;
    // Unlike isBound, this case logs an error before refusing.
    if (m_keyPath.isEmpty()) {
        logLine(LGLogFlag::Error, QStringLiteral("ERROR: NSObservedKeyPathKey was nil for binding \"%1\"").arg(m_name));
        return false;
    }
    QVariant stored = value;
    // With a forward transformer but no reverse one, the value is written untransformed after a
    // warning.
    if (m_transformer.transformed || m_transformer.reverseTransformed) {
        if (m_transformer.reverseTransformed)
            stored = m_transformer.reverseTransformed(value);
        else
            logLine(LGLogFlag::Warning,
                    QStringLiteral("WARNING: binding \"%1\" has value transformer, but it doesn't allow reverse "
                                   "transformations")
                        .arg(m_name));
    }
    bool wrote = false;
    m_writing = true;
    // The list may change under us when a write makes the owner rebind; walk a copy.
    const QList<KeyValueCoding *> objects = m_objects;
    for (KeyValueCoding *object : objects) {
        // Writing 5 to objects holding 5 and 7 changes only the second and answers true; writing 5
        // where both hold 5 answers false.
        if (ValueComparison::isEqual(object->valueForKeyPath(m_keyPath), stored))
            continue;
        object->setValueForKeyPath(stored, m_keyPath);
        wrote = true;
    }
    m_writing = false;
    return wrote;
}
