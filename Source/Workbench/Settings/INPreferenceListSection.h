// One list of a settings page: the objects of one entity (units, payment types, tax groups ...) in a
// table, with buttons to add, delete and move them, and a form below that edits the selected object's
// fields. Adding and deleting go through the model's own rules; a refused delete says why and how many
// objects use the object; moving renumbers the list's order key, writing only what changed. Every
// change goes into the database's context, whose undo manager takes it. Main thread only.
#pragma once

#include "Platform/Foundation/Formatter.h"
#include "Platform/Foundation/ValueTransformer.h"
#include "Platform/Predicates/Predicate.h"
#include "Platform/Predicates/SortDescriptor.h"
#include "ViewsAndControls/Controllers/ArrangedColumn.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class AlertPresenter;
class ArrayController;
class Binder;
class ManagedObject;
class ManagedObjectContext;
class QLabel;
class QWidget;

// One field of the form below the list. Every member past the label has its default here, so that a
// field's initializer names only what its kind uses.
struct INPreferenceField
{
    enum class Kind { Text, MultiLineText, Integer, Check, Choice, ToOne, Tokens };

    QString keyPath;
    QString label; // English; localised when shown
    Kind kind = Kind::Text;
    QStringList choices {}; // for Choice: the titles of the stored values 0, 1, 2 ...
    std::shared_ptr<const Formatter> formatter {};
    std::shared_ptr<const ValueTransformer> transformer {};
    // For ToOne: the objects offered (after "None"), by the title key.
    QString choiceEntity {};
    QString choiceTitleKey {};
    // For Tokens (a composed token string): the tokens offered for the object, as a composed string.
    std::function<QString(const ManagedObject *)> offeredTokens {};
};

struct INPreferenceListConfiguration
{
    QString title; // the list's heading, English
    QString entityName;
    QList<ArrangedColumn> columns;
    // The order of the list; with an order key the list is sorted by it and can be rearranged.
    QList<SortDescriptor> sortDescriptors;
    QString orderKey;
    // With an order key: the private type under which a row is dragged to another place; empty: the
    // list is reordered by its buttons and keys only.
    QString dragType;
    PredicatePtr predicate; // which objects of the entity the list shows; all when null
    // Makes a new object; null: the list offers no Add.
    std::function<ManagedObject *(ManagedObjectContext &)> insert;
    bool deletable = true;
    QList<INPreferenceField> fields;
};

class INPreferenceListSection : public QObject
{
    Q_OBJECT

public:
    INPreferenceListSection(INPreferenceListConfiguration configuration, ManagedObjectContext *context,
                            AlertPresenter *alerts, QObject *parent = nullptr);
    ~INPreferenceListSection() override;

    const INPreferenceListConfiguration &configuration() const { return m_configuration; }
    ArrayController *arrayController() const { return m_arrayController; }
    ManagedObjectContext *managedObjectContext() const { return m_context; }

    // The section's widget, made on first use (the form "PreferenceListSection").
    QWidget *widget();

    // Puts an editor of the page's own into the form at the row (after widget()); the page fills it
    // as the selection changes (selectedObjectChanged).
    void insertEditorRow(int row, const QString &label, QWidget *editor);

    // Which objects the list shows (a custom-field context, say); null shows all.
    void setPredicate(PredicatePtr predicate);

    // The last selected object, or null.
    ManagedObject *selectedObject() const;
    // Makes a new object through the configuration, selects it and puts the focus on the form's first
    // field; null when the list offers no Add or has no context.
    ManagedObject *add();
    // Deletes the selected object through its rule. A refusal is shown (an alert over the page, the text
    // also in the section's message line) and answers false with *why.
    bool removeSelected(QString *why = nullptr);
    // Moves the selected object by `delta` places and renumbers the list; false at an end or without
    // an order key.
    bool moveSelected(int delta);
    // Moves the object at `from` to `to` (indexes of the arranged objects) and renumbers the list.
    bool moveObject(qsizetype from, qsizetype to);
    // A dragged row dropped above the row `above` of the list as it was (the row count: the end).
    bool dropObject(qsizetype from, qsizetype above);
    // Gives each object its index, from 0, under the key, writing only where the stored order differs.
    static void updateOrders(const QVariantList &objects, const QString &orderKey);

    // The reason the last change was refused, empty when it went through.
    const QString &message() const { return m_message; }

signals:
    void selectedObjectChanged();

private:
    void selectionDidChange();
    void bindFields();
    void showToOne(qsizetype fieldIndex, ManagedObject *object);
    void showMessage(const QString &message);
    void updateButtons();

    INPreferenceListConfiguration m_configuration;
    QPointer<ManagedObjectContext> m_context;
    AlertPresenter *m_alerts;
    ArrayController *m_arrayController;
    QPointer<QWidget> m_widget;
    QList<QWidget *> m_fieldWidgets; // one per field, in order
    QList<QWidget *> m_fieldRows; // what the form shows of each field: the editor, or a row around it
    QList<Binder *> m_binders;
    QString m_message;
};
