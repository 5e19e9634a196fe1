/*
 * Keeps the tree of Rows the predicate editor shows and converts between that tree and a
 * predicate. rowForPredicate picks, for each comparison, the template with the highest match;
 * predicateForRow asks each row's template to build its part. The root row is always compound.
 * m_rootIsCompound records whether it stands for a real compound or only wraps a single simple
 * row. m_unshowable keeps a predicate no template could show, returns it unchanged and blocks
 * adding rows. Edits address rows by RowPath, a list of child indexes from the root; each emits
 * objectValueChanged, and structural ones also emit rowsChanged.
 */
#include "ViewsAndControls/PredicateEditor/PredicateEditorController.h"

// Compound rows compare kind and children recursively, simple rows compare template and values;
// fields of the other kind are ignored.
bool PredicateEditorController::Row::operator==(const Row &other) const
{
    if (isCompound != other.isCompound)
        return false;
    if (isCompound)
        return compoundKind == other.compoundKind && children == other.children;
    return templateIndex == other.templateIndex && values == other.values;
}

PredicateEditorController::PredicateEditorController(QObject *parent)
    : QObject(parent)
{
    // The root is always compound, even when it only wraps a single simple row.
    m_root.isCompound = true;
}

PredicateEditorController::~PredicateEditorController() = default;

void PredicateEditorController::setRowTemplates(QList<std::shared_ptr<const PredicateRowTemplate>> templates)
{
    // The current predicate is read with the old templates, then shown again through the new ones.
    // If none claims it, it becomes unshowable.
    const PredicatePtr shown = objectValue();
    m_templates = std::move(templates);
    setObjectValue(shown);
}

// From rows to a predicate

PredicatePtr PredicateEditorController::predicateForRow(const Row &row) const
{
    if (!row.isCompound) {
        // An out-of-range index gives a null template and so a null predicate, which the compound
        // loop below drops.
        const auto &rowTemplate = m_templates.value(row.templateIndex);
        return rowTemplate ? rowTemplate->predicateForRow(row.values) : nullptr;
    }
    QList<PredicatePtr> subpredicates;
    for (const Row &child : row.children) {
        if (PredicatePtr predicate = predicateForRow(child))
            subpredicates.append(predicate);
    }
    switch (row.compoundKind) {
    case CompoundKind::All:
        return CompoundPredicate::andPredicate(subpredicates);
    case CompoundKind::Any:
        return CompoundPredicate::orPredicate(subpredicates);
    case CompoundKind::None:
        // NONE of one row is NOT(row); of several, NOT(OR(rows)), the form rowForPredicate
        // unwraps.
        return CompoundPredicate::notPredicate(subpredicates.size() == 1 ? subpredicates.first()
                                                                          : CompoundPredicate::orPredicate(subpredicates));
    }
    return nullptr;
}

PredicatePtr PredicateEditorController::objectValue() const
{
    // A predicate that could not be shown passes through unchanged.
    if (m_unshowable)
        return m_unshowable;
    if (!m_hasRows)
        return nullptr;
    // A single simple row not marked compound is returned bare, e.g. the comparison itself rather
    // than an AND of one.
    if (!m_rootIsCompound && m_root.children.size() == 1)
        return predicateForRow(m_root.children.first());
    return predicateForRow(m_root);
}

// From a predicate to rows

std::optional<PredicateEditorController::Row> PredicateEditorController::rowForPredicate(const PredicatePtr &predicate) const
{
    if (const auto *compound = dynamic_cast<const CompoundPredicate *>(predicate.get())) {
        Row row;
        row.isCompound = true;
        QList<PredicatePtr> subpredicates = compound->subpredicates();
        switch (compound->type()) {
        case CompoundPredicate::Type::And:
            row.compoundKind = CompoundKind::All;
            break;
        case CompoundPredicate::Type::Or:
            row.compoundKind = CompoundKind::Any;
            break;
        case CompoundPredicate::Type::Not:
            row.compoundKind = CompoundKind::None;
            // NONE of several rows is stored as NOT of their OR.
            if (const auto *inner = dynamic_cast<const CompoundPredicate *>(subpredicates.value(0).get());
                inner && inner->type() == CompoundPredicate::Type::Or && subpredicates.size() == 1)
                subpredicates = inner->subpredicates();
            break;
        }
        for (const PredicatePtr &subpredicate : std::as_const(subpredicates)) {
            std::optional<Row> child = rowForPredicate(subpredicate);
            // One child that no template claims makes the whole compound unshowable.
            if (!child)
                return std::nullopt;
            row.children.append(*child);
        }
        return row;
    }
    const auto *comparison = dynamic_cast<const ComparisonPredicate *>(predicate.get());
    if (!comparison)
        return std::nullopt;
    // The template that claims it most strongly; the first of equals.
    int best = -1;
    double bestMatch = 0;
    for (qsizetype i = 0; i < m_templates.size(); ++i) {
        const double match = m_templates.at(i)->matchForPredicate(*comparison);
        // Strictly greater, so the first of equal matches wins and a zero match is never chosen.
        if (match > bestMatch) {
            bestMatch = match;
            best = int(i);
        }
    }
    if (best < 0)
        return std::nullopt;
    Row row;
    row.templateIndex = best;
    row.values = m_templates.at(best)->rowValuesForPredicate(*comparison);
    return row;
}

bool PredicateEditorController::setObjectValue(PredicatePtr predicate)
{
    // Resets to an empty tree before reading the new predicate.
    m_unshowable = nullptr;
    m_root = Row();
    m_root.isCompound = true;
    m_hasRows = false;
    m_rootIsCompound = true;
    bool shown = true;
    if (predicate) {
        std::optional<Row> row = rowForPredicate(predicate);
        if (!row) {
            // Kept whole so objectValue returns it as given; the call then reports false.
            m_unshowable = predicate;
            shown = false;
        } else if (row->isCompound) {
            m_root = *row;
            m_hasRows = true;
        } else {
            // A bare comparison becomes the single child of a wrapper root.
            m_root.children = {*row};
            m_rootIsCompound = false;
            m_hasRows = true;
        }
    }
    emit rowsChanged();
    return shown;
}

// Reading rows

const PredicateEditorController::Row *PredicateEditorController::rowAt(const RowPath &path) const
{
    const Row *row = &m_root;
    for (int index : path) {
        // An empty path gives the root; any index out of range, or a step through a simple row,
        // gives null.
        if (!row->isCompound || index < 0 || index >= row->children.size())
            return nullptr;
        row = &row->children.at(index);
    }
    return row;
}

PredicateEditorController::Row *PredicateEditorController::mutableRowAt(const RowPath &path)
{
    // Safe to cast away const here because this method is non-const on the same tree.
    return const_cast<Row *>(rowAt(path));
}

QStringList PredicateEditorController::leftKeyPaths() const
{
    QStringList keyPaths;
    // The union of all templates' key paths in template order, without duplicates.
    for (const auto &rowTemplate : m_templates) {
        for (const QString &keyPath : rowTemplate->keyPaths()) {
            if (!keyPaths.contains(keyPath))
                keyPaths.append(keyPath);
        }
    }
    return keyPaths;
}

QStringList PredicateEditorController::leftTitles() const
{
    QStringList titles;
    const QStringList keyPaths = leftKeyPaths();
    for (const QString &keyPath : keyPaths) {
        // Each title comes from the first template offering that key path.
        for (const auto &rowTemplate : m_templates) {
            const qsizetype index = rowTemplate->keyPaths().indexOf(keyPath);
            if (index >= 0) {
                titles.append(rowTemplate->leftTitles().at(index));
                break;
            }
        }
    }
    return titles;
}

const PredicateRowTemplate *PredicateEditorController::templateOfRow(const RowPath &path) const
{
    const Row *row = rowAt(path);
    return row && !row->isCompound ? m_templates.value(row->templateIndex).get() : nullptr;
}

QString PredicateEditorController::keyPathOfRow(const RowPath &path) const
{
    const PredicateRowTemplate *rowTemplate = templateOfRow(path);
    return rowTemplate ? rowTemplate->keyPaths().value(rowAt(path)->values.leftIndex) : QString();
}

// Lists the operators of every template offering the key path, in template order. For a date key
// this could be "is", "is exactly", "is before", "is after".
QList<PredicateEditorController::OperatorChoice> PredicateEditorController::operatorChoices(const QString &keyPath) const
{
    QList<OperatorChoice> choices;
    for (qsizetype t = 0; t < m_templates.size(); ++t) {
        if (!m_templates.at(t)->keyPaths().contains(keyPath))
            continue;
        const QStringList titles = m_templates.at(t)->operatorTitles();
        for (qsizetype o = 0; o < titles.size(); ++o)
            choices.append({int(t), int(o), titles.at(o)});
    }
    return choices;
}

int PredicateEditorController::operatorChoiceOfRow(const RowPath &path) const
{
    const Row *row = rowAt(path);
    if (!row || row->isCompound)
        return -1;
    // The row's position in the combined list, matched by template and operator index.
    const QList<OperatorChoice> choices = operatorChoices(keyPathOfRow(path));
    for (qsizetype i = 0; i < choices.size(); ++i) {
        if (choices.at(i).templateIndex == row->templateIndex && choices.at(i).operatorIndex == row->values.operatorIndex)
            return int(i);
    }
    return -1;
}

// Editing

PredicateEditorController::Row PredicateEditorController::newSimpleRow(int templateIndex) const
{
    Row row;
    row.templateIndex = templateIndex;
    if (const auto &rowTemplate = m_templates.value(templateIndex))
        row.values.rightValue = rowTemplate->defaultRightValue();
    return row;
}

void PredicateEditorController::changed(bool structure)
{
    // Only structural edits ask the view to rebuild rows.
    if (structure)
        emit rowsChanged();
    emit objectValueChanged();
}

PredicateEditorController::RowPath PredicateEditorController::addRow(const RowPath &after)
{
    // Adding is refused while a predicate is unshowable, since the new rows would replace it.
    if (m_unshowable || m_templates.isEmpty())
        return {};
    Row row = newSimpleRow(0);
    RowPath path;
    const Row *anchor = rowAt(after);
    // With no rows or an invalid anchor, the row goes to the end of the top level. A compound
    // anchor receives it as its last child, and a simple anchor gets it right after itself, e.g.
    // after {0,2} the new path is {0,3}.
    if (!m_hasRows || !anchor) {
        m_root.children.append(row);
        path = {int(m_root.children.size() - 1)};
    } else if (anchor->isCompound) {
        mutableRowAt(after)->children.append(row);
        path = after;
        // The anchor is the same row just appended to, so its size already includes the new child.
        path.append(int(anchor->children.size() - 1));
    } else {
        RowPath parentPath = after.mid(0, after.size() - 1);
        Row *parent = mutableRowAt(parentPath);
        parent->children.insert(after.last() + 1, row);
        path = parentPath;
        path.append(after.last() + 1);
    }
    m_hasRows = true;
    changed(true);
    return path;
}

PredicateEditorController::RowPath PredicateEditorController::addCompoundRow(const RowPath &after)
{
    if (m_unshowable || m_templates.isEmpty())
        return {};
    Row compound;
    compound.isCompound = true;
    compound.children = {newSimpleRow(0)};
    // After the anchor in its parent; at the end of the top level without one.
    const bool anchored = !after.isEmpty() && rowAt(after);
    const RowPath parentPath = anchored ? after.mid(0, after.size() - 1) : RowPath();
    Row *parent = mutableRowAt(parentPath);
    const int at = anchored ? after.last() + 1 : int(parent->children.size());
    parent->children.insert(at, compound);
    m_hasRows = true;
    // The root now stands for a real compound, so its kind applies in objectValue.
    m_rootIsCompound = true;
    RowPath path = parentPath;
    path.append(at);
    changed(true);
    return path;
}

void PredicateEditorController::removeRow(const RowPath &path)
{
    // The root itself cannot be removed.
    if (path.isEmpty() || !rowAt(path))
        return;
    RowPath parentPath = path.mid(0, path.size() - 1);
    mutableRowAt(parentPath)->children.removeAt(path.last());
    // A compound left empty goes too.
    while (!parentPath.isEmpty() && rowAt(parentPath)->children.isEmpty()) {
        const int index = parentPath.last();
        parentPath.removeLast();
        mutableRowAt(parentPath)->children.removeAt(index);
    }
    // With the top level empty, objectValue becomes null.
    m_hasRows = !m_root.children.isEmpty();
    changed(true);
}

void PredicateEditorController::setCompoundKind(const RowPath &path, CompoundKind kind)
{
    Row *row = mutableRowAt(path);
    if (!row || !row->isCompound || row->compoundKind == kind)
        return;
    row->compoundKind = kind;
    // Choosing the root's kind makes it a real compound, so even a single row is then wrapped.
    if (path.isEmpty())
        m_rootIsCompound = true;
    changed(false);
}

void PredicateEditorController::setRowKeyPath(const RowPath &path, const QString &keyPath)
{
    Row *row = mutableRowAt(path);
    // Only simple rows change key path, and setting the same key path does nothing.
    if (!row || row->isCompound || keyPathOfRow(path) == keyPath)
        return;
    const QList<OperatorChoice> choices = operatorChoices(keyPath);
    if (choices.isEmpty())
        return;
    // Keep the operator the row had when the new key path offers it.
    const int kept = operatorChoiceOfRow(path);
    // The old operator is kept only when the same template offers a choice with its title;
    // otherwise the first choice is used.
    const QString keptTitle = kept >= 0 ? operatorChoices(keyPathOfRow(path)).at(kept).title : QString();
    OperatorChoice choice = choices.first();
    for (const OperatorChoice &candidate : choices) {
        if (candidate.title == keptTitle && candidate.templateIndex == row->templateIndex)
            choice = candidate;
    }
    const bool sameTemplate = choice.templateIndex == row->templateIndex;
    const PredicateRowTemplate &target = *m_templates.at(choice.templateIndex);
    // The right value survives only within the same template; otherwise it resets to the target's
    // default.
    const QVariant right = sameTemplate ? row->values.rightValue : target.defaultRightValue();
    row->templateIndex = choice.templateIndex;
    row->values.leftIndex = int(target.keyPaths().indexOf(keyPath));
    row->values.operatorIndex = choice.operatorIndex;
    row->values.rightValue = right;
    // rowsChanged is emitted only when the row changed template.
    changed(!sameTemplate);
}

void PredicateEditorController::setRowOperatorChoice(const RowPath &path, int choiceIndex)
{
    Row *row = mutableRowAt(path);
    if (!row || row->isCompound)
        return;
    const QString keyPath = keyPathOfRow(path);
    const QList<OperatorChoice> choices = operatorChoices(keyPath);
    // An out-of-range index or the current choice is a no-op.
    if (choiceIndex < 0 || choiceIndex >= choices.size() || choiceIndex == operatorChoiceOfRow(path))
        return;
    const OperatorChoice &choice = choices.at(choiceIndex);
    const PredicateRowTemplate &from = *m_templates.at(row->templateIndex);
    const PredicateRowTemplate &to = *m_templates.at(choice.templateIndex);
    const bool sameTemplate = choice.templateIndex == row->templateIndex;
    // A date picked stays when the row moves between date templates.
    const bool keepRight = sameTemplate || (from.rightKind() == to.rightKind() && to.rightKind() != PredicateRowTemplate::RightKind::Constants);
    // E.g. "is exactly" to "is before" keeps the picked date, while either to the "is" period
    // template resets to its default.
    row->values.rightValue = keepRight ? row->values.rightValue : to.defaultRightValue();
    row->templateIndex = choice.templateIndex;
    row->values.leftIndex = int(to.keyPaths().indexOf(keyPath));
    row->values.operatorIndex = choice.operatorIndex;
    changed(!sameTemplate);
}

void PredicateEditorController::setRowRightValue(const RowPath &path, const QVariant &value)
{
    Row *row = mutableRowAt(path);
    if (!row || row->isCompound)
        return;
    PredicateRowTemplate::RowValues values = row->values;
    values.rightValue = value;
    // Setting an equal value emits nothing.
    if (values == row->values)
        return;
    row->values = values;
    changed(false);
}
