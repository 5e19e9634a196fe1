// Ties one property of a widget to the value at a key path of an object, both ways. The widget shows the
// value through a value transformer and a formatter (or a placeholder while it is null) and follows its
// changes through key-value observing; what the user enters goes back through the formatter to the
// object, whose context registers the undo. Text the formatter cannot read is refused: the object keeps
// its value, the field keeps the text to correct, and the binder says why. Objects are stored objects,
// the parameters proxy, UserDefaultsValues or an ObservableDictionary.
// A child of its widget; main thread only.
//
//     auto *binder = new Binder(ui.hoursField, entry, "hours", {.formatter = timeFormatter});
#pragma once

#include "Platform/Foundation/Formatter.h"
#include "Platform/Foundation/ValueTransformer.h"
#include "Platform/KeyValue/KeyValueObserving.h"
#include "ViewsAndControls/Bindings/EditorCommit.h"

#include <QMetaProperty>
#include <QObject>
#include <QPalette>
#include <QPointer>

#include <memory>

class ManagedObjectContext;
class QWidget;

// How a binding shows and reads its value.
struct BinderOptions
{
    // Shown while the value is null: as placeholder text in a line edit, else as the text.
    QString nullPlaceholder;
    std::shared_ptr<const Formatter> formatter;
    std::shared_ptr<const ValueTransformer> valueTransformer;
    // Write on every keystroke instead of when editing ends (Return, Tab, leaving the field).
    bool continuouslyUpdatesValue = false;
    // The name of the undo step an edit makes ("Typing" when empty).
    QString undoActionName;
    // Shows the value inside a text: "%{value1}@" stands for the value ("%{value1}@ documents"). Such a
    // binding only shows; it never writes.
    QString displayPattern;

    static BinderOptions withFormatter(std::shared_ptr<const Formatter> formatter)
    {
        BinderOptions options;
        options.formatter = std::move(formatter);
        return options;
    }
    static BinderOptions withNullPlaceholder(QString placeholder)
    {
        BinderOptions options;
        options.nullPlaceholder = std::move(placeholder);
        return options;
    }
};

class Binder : public QObject, private KeyValueObserver, private EditorCommit::Editor
{
    Q_OBJECT

public:
    using Options = BinderOptions;


    // Binds `property` of `widget` (its user property when empty: a line edit's text, a check box's
    // state, a spin box's value, a date edit's date) to `keyPath` of `object`. An observable object is
    // followed by itself; others are read again on refresh() or, with followContext, on every change of
    // a context. The object must outlive the binder unless it is a stored object: then the binding ends
    // with the object's context.
    Binder(QWidget *widget, KeyValueCoding *object, QString keyPath, Options options = {}, QByteArray property = {});
    ~Binder() override;

    QWidget *widget() const { return m_widget; }
    KeyValueCoding *object() const { return m_object; }
    const QString &keyPath() const { return m_keyPath; }

    const QString &nullPlaceholder() const { return m_options.nullPlaceholder; }
    // Changes the placeholder of the running binding (the finalise sheet shows the suggested number).
    void setNullPlaceholder(const QString &placeholder);
    const QString &displayPattern() const { return m_options.displayPattern; }
    // Changes the display pattern of the running binding (the interface localiser translates it).
    void setDisplayPattern(const QString &pattern);
    const std::shared_ptr<const Formatter> &formatter() const { return m_options.formatter; }
    // Gives the running binding another formatter and shows the value through it (a pending edit is
    // dropped: it was typed for the old one).
    void setFormatter(std::shared_ptr<const Formatter> formatter);

    // Reads the value again on every change the context reports (for the parameters proxy).
    void followContext(ManagedObjectContext *context);
    // Shows the object's value again, dropping a pending edit.
    void refresh();
    // Ends the binding; the widget keeps what it shows.
    void unbind();

    // Writes the value being edited. False, with *why, when the formatter cannot read it.
    bool commitEditing(QString *why = nullptr);

    // Writes what the user entered at the key path: nothing when it equals the value there; when the
    // object's value changed, the undo step of a stored object's context is named `undoActionName`
    // ("Typing" when empty). Whether the value changed. Bindings and editable list cells write this way.
    static bool writeEdit(KeyValueCoding *object, const QString &keyPath, const QVariant &value,
                          const QString &undoActionName = {});
    bool hasPendingEdit() const override { return m_pending; }
    // Why the last edit was refused; empty while the field is valid.
    const QString &errorDescription() const { return m_error; }

signals:
    // The user's entry was refused and the object kept its value.
    void editRefused(const QString &reason);

private slots:
    void widgetValueChanged();

private:
    void observeValueForKeyPath(const QString &keyPath, KeyValueObservable *object, const KeyValueChange &change,
                                void *context) override;
    QWidget *editorWidget() const override { return m_widget; }
    bool commitEdit(QString *why) override { return commitEditing(why); }
    void discardEdit() override { refresh(); }

    void connectWidget();
    void show(const QVariant &value);
    // The widget's value as the object stores it; false with *why when it cannot be read.
    bool readWidget(QVariant *value, QString *why) const;
    void setRefusal(const QString &reason);
    bool eventFilter(QObject *watched, QEvent *event) override;

    QPointer<QWidget> m_widget;
    KeyValueCoding *m_object = nullptr;
    KeyValueObservable *m_observable = nullptr;
    QString m_keyPath;
    Options m_options;
    QMetaProperty m_property;
    QMetaObject::Connection m_contextConnection;
    QMetaObject::Connection m_lifetimeConnection;
    QString m_error;
    // The widget's own tool tip and palette while a refusal shows in their place.
    QString m_toolTip;
    QPalette m_palette;
    bool m_pending = false;
    bool m_showing = false; // the binder itself is setting the widget's value
    bool m_writing = false; // the binder itself is writing the object's value
};
