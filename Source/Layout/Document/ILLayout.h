// A layout as one editable document: its pages, its table-row templates, its scope and version, the
// undo manager its graphics use, and the editing page of the rows. Keeps page back references, row
// scopes and the shared table width consistent; reads and writes itself as a layout package and renders
// itself against a data source. Made with ILLayout::make (undo actions hold it weakly). One thread at a
// time (drawing and rendering: the main thread).
#pragma once

#include "Layout/Pages/ILPageGraphic.h"
#include "Layout/Pages/ILRowsPageGraphic.h"
#include "Layout/Pages/ILTableGraphic.h"
#include "Layout/Pages/ILTableRowGraphic.h"

#include "Platform/Archive/Archivable.h"
#include "Platform/Core/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>

#include <memory>
#include <vector>

class ArchiveClassRegistry;
class ILDataSourceProtocol;
class ILDataSourceProvider;
class KeyedUnarchiver;
class UndoManager;

class ILLayout : public Archivable, public std::enable_shared_from_this<ILLayout>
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

    // Archiving and packages ---------------------------------------------------------------------------
    static const QString kClassName; // "ILLayout"
    static const QString kDataFileName; // "Data.plist"
    static const QString kQuickLookFolderName; // "QuickLook"
    static const QString kThumbnailFileName; // "Thumbnail.png"
    static const QString kPreviewFileName; // "Preview.pdf"
    static const QString kInfoFileName; // "Info.plist", the record's metadata, kept across saves

    // Registers ILLayout and the graphic classes; the helpers below do it once for the shared registry.
    static void registerArchiveClasses(ArchiveClassRegistry &registry);
    // The same for the shared registry, once per process.
    static void ensureArchiveClassesRegistered();
    QString archiveClassName() const override { return kClassName; }
    // "pages", "rows", "scope", "layoutVersion".
    void encodeWithCoder(KeyedArchiver &archiver) const override;
    QByteArray archivedData(Error *error = nullptr) const;
    // The layout archived in `data`; null and *error when the archive is damaged or holds no layout.
    static std::shared_ptr<ILLayout> fromArchivedData(const QByteArray &data, Error *error = nullptr);

    // The layout of the package folder at `path` (its "Data.plist"), with url() set; null when the
    // package cannot be read or does not decode ("Error: <error>" is logged).
    static std::shared_ptr<ILLayout> readFromURL(const QString &path, Error *error = nullptr);
    // Writes the package at `path`: a complete package is written beside it and swapped in, so a failed
    // write leaves the old package as it was; the old package's "Info.plist" is carried over.
    [[nodiscard]] bool writeToURL(const QString &path, Error *error = nullptr);
    const QString &url() const { return m_url; }
    void setUrl(const QString &url) { m_url = url; }
    // Cleared by a successful write; counted by the editor.
    int changeCount() const { return m_changeCount; }
    void updateChangeCount(int delta) { m_changeCount += delta; }
    void clearChangeCount() { m_changeCount = 0; }

    // The first page drawn one pixel per point; null without pages.
    QImage thumbnail() const;
    // The unresolved pages as PDF, one page per layout page.
    QByteArray PDFRepresentation(Error *error = nullptr) const;

    // Rendering -----------------------------------------------------------------------------------------
    static const QString kErrorDomain; // "ILLayoutErrorDomain"
    enum ErrorCode { NoPagesErrorCode = 1 };
    // The pages resolved against the data as PDF data (one PDF page per page), or one error page when
    // anything failed on the way. Empty, always with *error, for a layout without pages or when the PDF
    // cannot be written. `date` is the moment of rendering ("page.date"); null means now.
    QByteArray PDFDocumentWithDataSource(const ILDataSourceProtocol &source, const QDateTime &date = {},
                                         Error *error = nullptr) const;
    // A fresh data source filled by the provider, rendered as above.
    QByteArray PDFDocumentWithDataSourceProvider(ILDataSourceProvider &provider, const QDateTime &date = {},
                                                 Error *error = nullptr) const;
    // The error page: one text per error, 5 points from the top and 2 points apart, in a red frame.
    static ILGraphic::Ptr graphicWithErrors(const QList<Error> &errors);

private:
    friend class ILLayoutCoding;
    void registerUndo(std::function<void(ILLayout &)> action);

    std::vector<PagePtr> m_pages;
    std::vector<RowPtr> m_rows;
    bool m_resizingTable = false;
    qint64 m_layoutVersion = 0;
    QString m_scope;
    std::shared_ptr<ILRowsPageGraphic> m_rowsPageGraphic;
    std::unique_ptr<UndoManager> m_ownUndoManager;
    UndoManager *m_undoManager = nullptr;
    QString m_url;
    int m_changeCount = 0;
};
