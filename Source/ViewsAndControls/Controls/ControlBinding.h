// What a control that edits one value (a date button, a colour well, a token field) is bound to: the
// value at a key path of one object, or of every object of a selection. The control reads the value
// through an optional transformer and writes it back through the reverse transformation, only where an
// object's value differs, so choosing what an object already holds changes nothing and leaves no undo
// step. Observable objects are followed and `changed` is called; the objects must outlive the binding
// or be unbound first. Main thread only.
#pragma once

#include "Platform/KeyValue/KeyValueObserving.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class ControlBinding
{
public:
    struct Transformer {
        std::function<QVariant(const QVariant &)> transformed;
        // Null: the transformer cannot reverse; values then go back unchanged, with a warning.
        std::function<QVariant(const QVariant &)> reverseTransformed;
    };

    // The name the warnings and errors give the binding ("value", "date").
    explicit ControlBinding(QString name);
    ~ControlBinding();
    ControlBinding(const ControlBinding &) = delete;
    ControlBinding &operator=(const ControlBinding &) = delete;

    void bind(QList<KeyValueCoding *> objects, QString keyPath, Transformer transformer = {});
    void bind(KeyValueCoding *object, QString keyPath, Transformer transformer = {})
    {
        bind(QList<KeyValueCoding *>{object}, std::move(keyPath), std::move(transformer));
    }
    void unbind();
    bool isBound() const { return !m_objects.isEmpty() && !m_keyPath.isEmpty(); }

    const QString &name() const { return m_name; }
    const QList<KeyValueCoding *> &objects() const { return m_objects; }
    const QString &keyPath() const { return m_keyPath; }

    // Called after a bound object's value changed (not for the binding's own writes).
    void setChangedHandler(std::function<void()> changed) { m_changed = std::move(changed); }

    // The transformed value the objects share; null when they differ (hasMultipleValues) or none is bound.
    QVariant value() const;
    bool hasMultipleValues() const;

    // Writes `value` (reverse-transformed) to every bound object whose value differs. Answers whether
    // anything was written. An unbound binding writes nothing.
    bool propagateValue(const QVariant &value);

private:
    class Observer;

    QString m_name;
    QList<KeyValueCoding *> m_objects;
    // Its registrations end with it, also with objects already gone.
    std::unique_ptr<Observer> m_observer;
    QString m_keyPath;
    Transformer m_transformer;
    std::function<void()> m_changed;
    bool m_writing = false;
};
