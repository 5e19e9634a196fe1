// Expands one layout against one data source into finished pages: every data row is resolved once into
// a copy of its row template, the page templates are copied, each page's own graphics are resolved
// (with its page number) and flowed, and then its table is filled with as many rows as fit, tables
// overflowing onto further pages. One resolver serves one rendering; the rendering (main) thread only.
//
// Pagination, one forward pass over the resolved rows:
//   - next page template: pages without a table appear once each, in order; table pages appear while
//     rows remain, the last table page repeating until every row is placed; with no rows at all only
//     the first table page is produced, with its header.
//   - filling a table: a lead row at the top goes before the "Header" row; a summary row at the top
//     means no header on that page; then rows are stacked while each fits the room left (a row exactly
//     as tall as the room fits); a "Pagebreak" row ends the table.
//   - a row that did not fit opens the next table without the fit test, so pagination always
//     advances; when it is taller than that whole table it stays alone there and the cut is logged.
//   - page numbers: a page's text is resolved before its table is filled, so the table's room is known;
//     the page count is therefore first guessed, and pagination runs again (rows are not resolved
//     again) until the count it produces is the count its pages printed. When the passes run out first
//     (a text whose height follows the count can make the count swing), that is logged and the pages of
//     the last pass are made again with the count they are: their rows stay where they were placed,
//     and every page prints the number of pages written.
#pragma once

#include "Layout/DataSources/ILDataSourceRow.h"
#include "Layout/Document/ILLayout.h"
#include "Layout/Placeholders/ILPlaceholderResolver.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>

#include <memory>
#include <vector>

class ILDataSourceProtocol;

class ILLayoutResolver
{
public:
    // Passes of pagination before the page count is taken as it stands (each pass after the first
    // happens only when the previous one printed a wrong page count).
    static constexpr int kMaxPaginationPasses = 4;

    ILLayoutResolver(const ILLayout &layout, const ILDataSourceProtocol &source, const QDateTime &date = {});
    ILLayoutResolver(const ILLayoutResolver &) = delete;
    ILLayoutResolver &operator=(const ILLayoutResolver &) = delete;

    // Resolves and appends the errors of the rendering to `errors`; answers the finished pages.
    static std::vector<std::shared_ptr<ILPageGraphic>> resolveUsingLayout(const ILLayout &layout,
                                                                          const ILDataSourceProtocol &source,
                                                                          QList<Error> &errors,
                                                                          const QDateTime &date = {});

    void resolve();
    const std::vector<std::shared_ptr<ILPageGraphic>> &resolvedPages() const { return m_resolvedPages; }
    QList<Error> errors() const { return m_resolver.errors(); }
    ILPlaceholderResolver &placeholderResolver() { return m_resolver; }

private:
    void prepareResolver();
    void resolveRows();
    // One pass of pagination with the given page count printed on the pages; answers the pages made,
    // and keeps the template of each in m_pageTemplates.
    std::vector<std::shared_ptr<ILPageGraphic>> paginate(int printedPageCount);
    // The pages made again from their templates with the count they are printed on them, each table
    // holding the rows it held.
    std::vector<std::shared_ptr<ILPageGraphic>> repaginateWithPageCountOf(
        const std::vector<std::shared_ptr<ILPageGraphic>> &pages);
    std::shared_ptr<ILPageGraphic> nextOriginalPage();
    // A copy of the template with its own graphics resolved for the page number and flowed, its table
    // cut at the page's foot; the table is not filled.
    std::shared_ptr<ILPageGraphic> resolvedPageWithOriginalPage(const ILPageGraphic &original, int pageNumber,
                                                                 int pageCount);
    std::shared_ptr<ILPageGraphic> pageByResolvingTableWithOriginalPage(const ILPageGraphic &original, int pageNumber,
                                                                        int pageCount);
    // Placeholders, scripts and payment codes of a graphic and the graphics below it (tables excepted).
    void resolveGraphic(ILGraphic &graphic);
    void resolveTable(ILTableGraphic &table);
    void appendRow(ILTableGraphic &table, const ILGraphic::Ptr &row);
    ILGraphic::Ptr resolvedHeader();
    void setPageValues(int pageNumber, int pageCount);
    bool hasUnprocessedRows() const { return m_rowIndex < m_resolvedRows.size(); }
    const ILPageGraphic *firstPageWithTable() const;
    const ILPageGraphic *lastPageWithTable() const;

    const ILLayout &m_layout;
    const ILDataSourceProtocol &m_source;
    QDateTime m_date;
    ILPlaceholderResolver m_resolver;
    std::shared_ptr<const DecimalFormatter> m_sourceFormatter;
    std::vector<ILGraphic::Ptr> m_resolvedRows; // copies of row templates, or the page-break marker
    std::vector<std::shared_ptr<ILDataSourceRow>> m_resolvedSourceRows;
    std::vector<std::shared_ptr<ILPageGraphic>> m_resolvedPages;
    std::vector<const ILPageGraphic *> m_pageTemplates; // of the pages of the last pass
    size_t m_pageIndex = 0;
    size_t m_rowIndex = 0;
    bool m_droppedRow = false;
};
