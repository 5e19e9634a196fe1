/*
 * Implements the layout's page list with undo, its row templates, the lazily built editing page
 * for rows, the spreading of the scope to pages and rows, and the width syncing between tables and
 * rows. Page inserts, page removals and scope changes register their inverse through registerUndo.
 * Row changes do not register undo, and each one discards the editing page. Undo closures hold the
 * layout weakly.
 */
#include "Layout/Document/ILLayout.h"

#include "Platform/Core/Assert.h"
#include "Platform/Undo/UndoManager.h"

// The layout starts with an undo manager it owns. setUndoManager can switch to another while this
// one stays alive.
ILLayout::ILLayout()
    : m_ownUndoManager(std::make_unique<UndoManager>())
    , m_undoManager(m_ownUndoManager.get())
{
}

ILLayout::~ILLayout()
{
    // Clears the back references so pages that outlive the layout no longer point at it.
    for (const PagePtr &page : m_pages)
        page->setLayout(nullptr);
    // Removes the pending actions targeted at this layout from whichever manager is in use.
    if (m_undoManager)
        m_undoManager->removeAllActions(this);
}

void ILLayout::setUndoManager(UndoManager *undoManager)
{
    m_undoManager = undoManager;
}

void ILLayout::registerUndo(std::function<void(ILLayout &)> action)
{
    if (!m_undoManager)
        return;
    // The closure holds the layout weakly. After the layout is destroyed, or if it was not created
    // through make, the action does nothing.
    std::weak_ptr<ILLayout> weak = weak_from_this();
    m_undoManager->registerUndo(this, [weak, action = std::move(action)] {
        if (const auto self = weak.lock())
            action(*self);
    });
}

std::shared_ptr<ILLayout> ILLayout::entryLayout()
{
    auto layout = make();
    // Building the sample layout must not leave undo steps behind.
    layout->undoManager()->disableUndoRegistration();
    const QString scope = QStringLiteral("document");
    auto first = ILPageGraphic::makeWithScope(scope);
    auto second = ILPageGraphic::makeWithScope(scope);
    layout->addPage(first);
    layout->addPage(second);
    first->createTableWithBounds(QRectF(100, 300, 400, 450));
    first->setTableHidden(false);
    second->setTableHidden(false);
    for (const char *rowScope : {"Header", "Lead", "document.item", "Item", "invoice.line", "Total", "Payments", "End Note"})
        layout->addRow(ILTableRowGraphic::makeWithScope(QString::fromLatin1(rowScope)));
    // Spreads the second page's table width to the other tables and to the eight row templates
    // added above.
    layout->tableDidChangeBounds(*second->table());
    layout->undoManager()->enableUndoRegistration();
    return layout;
}

void ILLayout::insertObjectInPagesAtIndex(const PagePtr &page, int index)
{
    AMBREL_ASSERT(page && index >= 0 && index <= int(m_pages.size()), "page index out of range");
    // Undo removes the page again at the same index.
    registerUndo([index](ILLayout &self) { self.removeObjectFromPagesAtIndex(index); });
    page->setLayout(this);
    m_pages.insert(m_pages.begin() + index, page);
}

void ILLayout::removeObjectFromPagesAtIndex(int index)
{
    AMBREL_ASSERT(index >= 0 && index < int(m_pages.size()), "page index out of range");
    const PagePtr page = m_pages[size_t(index)];
    // The capture keeps the page alive, so undo reinserts the same object at its old index.
    registerUndo([page, index](ILLayout &self) { self.insertObjectInPagesAtIndex(page, index); });
    page->setLayout(nullptr);
    m_pages.erase(m_pages.begin() + index);
}

void ILLayout::addPage(const PagePtr &page)
{
    insertObjectInPagesAtIndex(page, int(m_pages.size()));
}

void ILLayout::removePage(const ILPageGraphic *page)
{
    // Pages are matched by pointer, and a page not in the layout is ignored.
    for (size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i].get() == page) {
            removeObjectFromPagesAtIndex(int(i));
            return;
        }
    }
}

ILLayout::PagePtr ILLayout::addBlankPage()
{
    // A new page inherits the last page's scope, or a null scope when there are no pages.
    auto page = ILPageGraphic::makeWithScope(m_pages.empty() ? QString() : m_pages.back()->scope());
    addPage(page);
    return page;
}

void ILLayout::addRow(const RowPtr &row)
{
    m_rows.push_back(row);
    invalidateRowsPage();
}

void ILLayout::removeRow(const ILTableRowGraphic *row)
{
    std::erase_if(m_rows, [row](const RowPtr &candidate) { return candidate.get() == row; });
    invalidateRowsPage();
}

void ILLayout::setRows(const std::vector<RowPtr> &rows)
{
    // The editing page is dropped even when the rows are unchanged.
    if (rows != m_rows)
        m_rows = rows;
    invalidateRowsPage();
}

ILLayout::RowPtr ILLayout::tableRowForScope(const QString &scope) const
{
    for (const RowPtr &row : m_rows) {
        if (row->scope() == scope)
            return row;
    }
    return nullptr;
}

ILLayout::RowPtr ILLayout::tableRowForRowID(const QString &rowID) const
{
    // Without a scope no row ID resolves. Otherwise the lookup uses "scope.rowID", for example
    // "document.Item".
    if (m_scope.isNull())
        return nullptr;
    return tableRowForScope(m_scope + QLatin1Char('.') + rowID);
}

void ILLayout::invalidateRowsPage()
{
    if (!m_rowsPageGraphic)
        return;
    // The rows stop being the editing page's children; they stay where they are.
    for (const RowPtr &row : m_rows) {
        // Only rows still parented to the editing page are detached.
        if (row->parent() == m_rowsPageGraphic.get())
            row->setParent(nullptr);
    }
    m_rowsPageGraphic.reset();
}

ILRowsPageGraphic &ILLayout::rowsPage()
{
    if (!m_rowsPageGraphic) {
        // Creating the editing page is kept out of undo, so opening it adds no undo step.
        if (m_undoManager)
            m_undoManager->disableUndoRegistration();
        m_rowsPageGraphic = ILRowsPageGraphic::makeWithLayout(*this);
        if (m_undoManager)
            m_undoManager->enableUndoRegistration();
    }
    return *m_rowsPageGraphic;
}

void ILLayout::setScope(const QString &scope)
{
    // QString's == treats null and empty as equal, so null-ness is compared as well. An empty
    // scope replacing a null one is a real change.
    if (scope == m_scope && scope.isNull() == m_scope.isNull())
        return;
    const QString old = m_scope;
    // Undo restores the previous scope, including whether it was null.
    registerUndo([old](ILLayout &self) { self.setScope(old); });
    m_scope = scope;
    for (const PagePtr &page : m_pages)
        page->setScope(scope);
    for (const RowPtr &row : m_rows)
        row->setScope(scope + QLatin1Char('.') + row->rowID());
}

void ILLayout::tableDidChangeBounds(ILTableGraphic &table)
{
    // The flag makes nested calls return at once while widths are being spread, for instance if a
    // table's setWidth reports its bounds change back here.
    if (m_resizingTable)
        return;
    m_resizingTable = true;
    for (const PagePtr &page : m_pages) {
        if (page->table() && page->table().get() != &table)
            page->table()->setWidth(table.width());
    }
    for (const RowPtr &row : m_rows) {
        // ownLine is the part of the row's drawing width beyond its width. For example, with an
        // interior of 380, a drawing width of 402 and a width of 400, ownLine is 2 and the new
        // width is 378, so the drawn row fills the interior exactly.
        const double ownLine = row->drawingBounds().width() - row->width();
        row->setWidth(table.interiorBounds().width() - ownLine);
    }
    if (m_rowsPageGraphic)
        m_rowsPageGraphic->setWidth(table.width() + kRowsPageExtraWidth);
    m_resizingTable = false;
}
