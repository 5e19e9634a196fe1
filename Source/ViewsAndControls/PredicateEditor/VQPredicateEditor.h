// The predicate editor: one line per row of its controller, compound rows with their rows indented
// beneath them, each line with its pop-ups, its right-hand field and buttons to remove it and to add a
// row (or, from the add button's menu, a group) after it. Bound to stored predicate data, it writes
// the archived predicate back after every edit that changes it. Main thread only.
#pragma once

#include "ViewsAndControls/Controls/ControlBinding.h"
#include "ViewsAndControls/PredicateEditor/PredicateEditorController.h"

#include <QWidget>

class QVBoxLayout;

class VQPredicateEditor : public QWidget
{
    Q_OBJECT

public:
    explicit VQPredicateEditor(QWidget *parent = nullptr);
    ~VQPredicateEditor() override;

    PredicateEditorController &controller() { return *m_controller; }

    // Binds the editor to a predicate's keyed archive at the key path (a smart collection's
    // "predicateData").
    void bindPredicateData(KeyValueCoding *object, const QString &keyPath);
    ControlBinding &predicateBinding() { return m_binding; }

    // The line widget of a row (for keyboard focus and tests); null for none.
    QWidget *lineForRow(const PredicateEditorController::RowPath &path) const;
    // Builds the lines now (they are built on the next pass after a change).
    void rebuild();

signals:
    void objectValueChanged();
    // The lines were built again: their controls follow the editor in the focus chain, in their order
    // on screen; a form puts what comes after them.
    void linesRebuilt();

private:
    void scheduleRebuild();
    void addLines(const PredicateEditorController::Row &row, const PredicateEditorController::RowPath &path, int depth);
    QWidget *makeCompoundLine(const PredicateEditorController::RowPath &path, int depth);
    QWidget *makeSimpleLine(const PredicateEditorController::RowPath &path, int depth);
    QWidget *makeRightEditor(const PredicateEditorController::RowPath &path, QWidget *parent);
    void addButtons(QWidget *line, const PredicateEditorController::RowPath &path);
    void showBoundValue();
    void writeBoundValue();

    PredicateEditorController *m_controller;
    QVBoxLayout *m_lines;
    QList<QPair<PredicateEditorController::RowPath, QWidget *>> m_lineWidgets;
    ControlBinding m_binding{QStringLiteral("value")};
    bool m_showing = false;
    bool m_rebuildPending = false;
};
