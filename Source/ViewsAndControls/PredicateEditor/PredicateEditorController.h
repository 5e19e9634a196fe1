// The predicate editor's rows and their conversion to and from a predicate: compound rows ("All", "Any",
// "None" of the rows beneath them) and simple rows, each made by one row template. The left pop-up of a
// row lists the key paths of all templates; its operator pop-up lists the operators of every template
// with that key path, so choosing an operator may switch the row's template. A predicate that no
// template can show is kept as it is and the editor is not editable, so nothing of it is lost. The
// widget shows this; tests drive it headless. Main thread only.
#pragma once

#include "Platform/Predicates/CompoundPredicate.h"
#include "ViewsAndControls/PredicateEditor/PredicateRowTemplate.h"

#include <QObject>

#include <memory>

class PredicateEditorController : public QObject
{
    Q_OBJECT

public:
    enum class CompoundKind { All, Any, None };

    struct Row {
        bool isCompound = false;
        CompoundKind compoundKind = CompoundKind::All;
        QList<Row> children; // of a compound row
        int templateIndex = -1; // of a simple row
        PredicateRowTemplate::RowValues values;
        bool operator==(const Row &other) const;
    };
    // A row's place: the indexes of its ancestors' children from the root; the root is {}.
    using RowPath = QList<int>;

    // One entry of a row's operator pop-up.
    struct OperatorChoice {
        int templateIndex;
        int operatorIndex;
        QString title;
    };

    explicit PredicateEditorController(QObject *parent = nullptr);
    ~PredicateEditorController() override;

    void setRowTemplates(QList<std::shared_ptr<const PredicateRowTemplate>> templates);
    const QList<std::shared_ptr<const PredicateRowTemplate>> &rowTemplates() const { return m_templates; }

    // The predicate the rows say; null without rows. A predicate that could not be shown comes back as it
    // was given.
    PredicatePtr objectValue() const;
    // Shows the predicate as rows; false (and the predicate kept, not editable) when a part of it fits
    // no template. Null clears the rows.
    bool setObjectValue(PredicatePtr predicate);
    bool isEditable() const { return !m_unshowable; }

    const Row &root() const { return m_root; }
    bool hasRows() const { return m_hasRows; }
    const Row *rowAt(const RowPath &path) const;

    // The left pop-up: every key path offered, once, in template order, with its title.
    QStringList leftKeyPaths() const;
    QStringList leftTitles() const;
    QString keyPathOfRow(const RowPath &path) const;
    // The operator pop-up of a row, and which entry the row has chosen.
    QList<OperatorChoice> operatorChoices(const QString &keyPath) const;
    int operatorChoiceOfRow(const RowPath &path) const;
    const PredicateRowTemplate *templateOfRow(const RowPath &path) const;

    // Editing. Each change emits objectValueChanged once.
    // A simple row after `path` (under it, for a compound row), with the first key path and operator.
    RowPath addRow(const RowPath &after);
    // A compound row holding one simple row, after `path`.
    RowPath addCompoundRow(const RowPath &after);
    // Removing the last row of a compound removes the compound as well.
    void removeRow(const RowPath &path);
    void setCompoundKind(const RowPath &path, CompoundKind kind);
    void setRowKeyPath(const RowPath &path, const QString &keyPath);
    void setRowOperatorChoice(const RowPath &path, int choice);
    void setRowRightValue(const RowPath &path, const QVariant &value);

signals:
    void objectValueChanged();
    // The rows changed in number or kind: the widget builds them anew.
    void rowsChanged();

private:
    Row *mutableRowAt(const RowPath &path);
    std::optional<Row> rowForPredicate(const PredicatePtr &predicate) const;
    PredicatePtr predicateForRow(const Row &row) const;
    Row newSimpleRow(int templateIndex) const;
    void changed(bool structure);

    QList<std::shared_ptr<const PredicateRowTemplate>> m_templates;
    Row m_root; // a compound row when the predicate is compound, else a holder of one simple row
    bool m_hasRows = false;
    bool m_rootIsCompound = true;
    PredicatePtr m_unshowable;
};
