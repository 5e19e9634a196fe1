// A layout as one editable document: its pages, its table-row templates, its scope and version, the
// undo manager its graphics use, and the editing page of the rows. Keeps page back references, row
// scopes and the shared table width consistent. (Reading and writing layout packages is separate.)
// Made with ILLayout::make (undo actions hold it weakly). One thread at a time.
#pragma once

#include "Layout/Pages/ILPageGraphic.h"
#include "Layout/Pages/ILRowsPageGraphic.h"
#include "Layout/Pages/ILTableGraphic.h"
#include "Layout/Pages/ILTableRowGraphic.h"

#include <memory>
#include <vector>

class UndoManager;

class ILLayout : public std::enable_shared_from_this<ILLayout>
{
public:
    using PagePtr = std::shared_ptr<ILPageGraphic>;
    using RowPtr = std::shared_ptr<ILTableRowGraphic>;

    ILLayout();
    ~ILLayout();
    ILLayout(const ILLayout &) = delete;
    ILLayout &operator=(const ILLayout &) = delete;

    static std::shared_ptr<ILLayout> make() { return std::make_shared<ILLayout>(); }
    // The sample document layout: two pages with tables and eight row templates.
    static std::shared_ptr<ILLayout> entryLayout();

    UndoManager *undoManager() const { return m_undoManager; }
    // Uses `undoManager` (owned elsewhere) in place of the layout's own.
    void setUndoManager(UndoManager *undoManager);

    // Pages (undoable).
    const std::vector<PagePtr> &pages() const { return m_pages; }
    void insertObjectInPagesAtIndex(const PagePtr &page, int index);
    void removeObjectFromPagesAtIndex(int index);
    void addPage(const PagePtr &page);
    void removePage(const ILPageGraphic *page);
    PagePtr addBlankPage();

    // Row templates (not undoable; every change drops the editing page).
    const std::vector<RowPtr> &rows() const { return m_rows; }
    void addRow(const RowPtr &row);
    void removeRow(const ILTableRowGraphic *row);
    void setRows(const std::vector<RowPtr> &rows);
    RowPtr tableRowForScope(const QString &scope) const;
    RowPtr tableRowForRowID(const QString &rowID) const;
    void invalidateRowsPage();
    ILRowsPageGraphic &rowsPage();
    const std::shared_ptr<ILRowsPageGraphic> &rowsPageGraphic() const { return m_rowsPageGraphic; }
    void setRowsPageGraphic(const std::shared_ptr<ILRowsPageGraphic> &page) { m_rowsPageGraphic = page; }

    const QString &scope() const { return m_scope; }
    void setScope(const QString &scope);
    qint64 layoutVersion() const { return m_layoutVersion; }
    void setLayoutVersion(qint64 version) { m_layoutVersion = version; }

    // Called by a shown page table whenever its bounds change: every table gets its width, every row
    // template the table's interior width, the editing page the table's width plus 20.
    void tableDidChangeBounds(ILTableGraphic &table);

    static constexpr double kRowsPageExtraWidth = 20;

private:
    void registerUndo(std::function<void(ILLayout &)> action);

    std::vector<PagePtr> m_pages;
    std::vector<RowPtr> m_rows;
    bool m_resizingTable = false;
    qint64 m_layoutVersion = 0;
    QString m_scope;
    std::shared_ptr<ILRowsPageGraphic> m_rowsPageGraphic;
    std::unique_ptr<UndoManager> m_ownUndoManager;
    UndoManager *m_undoManager = nullptr;
};
