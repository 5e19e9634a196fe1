#include "Layout/Resolution/ILLayoutResolver.h"

#include "Layout/DataSources/ILDataSource.h"
#include "Layout/Document/LayoutLog.h"
#include "Layout/Graphics/INBezahlCodeGraphic.h"

namespace {

const QString kPageKey = QStringLiteral("page");
const QString kDateKey = QStringLiteral("date");
const QString kCurrentPageKey = QStringLiteral("currentPage");
const QString kTotalPagesKey = QStringLiteral("totalPages");
const QString kHeaderRowID = QStringLiteral("Header");

double bottomOfLastChild(const ILGraphic &table)
{
    if (table.graphics().empty())
        return 0;
    const QRectF last = table.graphics().back()->drawingBounds();
    return last.y() + last.height();
}

} // namespace

ILLayoutResolver::ILLayoutResolver(const ILLayout &layout, const ILDataSourceProtocol &source, const QDateTime &date)
    : m_layout(layout)
    , m_source(source)
    , m_date(date.isValid() ? date : QDateTime::currentDateTime())
{
    // The protocol carries values and rows; the default formatter of amounts belongs to the data-source
    // class, and a source of another kind has none.
    if (const auto *dataSource = dynamic_cast<const ILDataSource *>(&source))
        m_sourceFormatter = dataSource->numberFormatter();
}

std::vector<std::shared_ptr<ILPageGraphic>> ILLayoutResolver::resolveUsingLayout(const ILLayout &layout,
                                                                                 const ILDataSourceProtocol &source,
                                                                                 QList<Error> &errors,
                                                                                 const QDateTime &date)
{
    ILLayoutResolver resolver(layout, source, date);
    resolver.resolve();
    errors.append(resolver.errors());
    return resolver.m_resolvedPages;
}

void ILLayoutResolver::resolve()
{
    prepareResolver();
    resolveRows();
    // The first pass prints the page count of a single page; a pass that produced another count runs
    // again with it, from the same errors (each pass resolves the page texts anew).
    const QList<Error> errorsBeforePagination = m_resolver.errors();
    int printed = 1;
    for (int pass = 1;; ++pass) {
        m_resolver.setErrors(errorsBeforePagination);
        m_resolvedPages = paginate(printed);
        const int produced = int(m_resolvedPages.size());
        if (produced == printed || produced == 0)
            break;
        if (pass == kMaxPaginationPasses) {
            LayoutLog::warning(QStringLiteral("The page count did not settle after %1 passes (the last printed %2 "
                                              "and made %3 pages); the pages print %3.")
                                   .arg(pass)
                                   .arg(printed)
                                   .arg(produced));
            m_resolver.setErrors(errorsBeforePagination);
            m_resolvedPages = repaginateWithPageCountOf(m_resolvedPages);
            break;
        }
        printed = produced;
    }
}

void ILLayoutResolver::prepareResolver()
{
    QVariantMap values;
    m_source.getLayoutValues(values);
    m_resolver.addValues(values);
    // "page" is for placeholders only; scripts do not see it.
    m_resolver.values().insert(kPageKey, QVariantMap { { kDateKey, m_date } });
}

void ILLayoutResolver::resolveRows()
{
    QList<std::shared_ptr<ILDataSourceRow>> rows;
    m_source.getLayoutRows(rows);
    for (const std::shared_ptr<ILDataSourceRow> &row : rows) {
        ILGraphic::Ptr entry;
        if (row->rowID() == ILDataSourceRow::kPagebreakRowID) {
            entry = ILTableRowGraphic::pagebreak();
        } else {
            m_resolver.setNumberFormatter(row->numberFormatter() ? row->numberFormatter() : m_sourceFormatter);
            const ILLayout::RowPtr rowTemplate = m_layout.tableRowForRowID(row->rowID());
            if (!rowTemplate) {
                LayoutLog::warning(QStringLiteral("WARNING: Row with ID '%1' is undefined!").arg(row->rowID()));
                continue;
            }
            if (rowTemplate->isHidden())
                continue;
            // The row's objects stay visible to the rows after it until one of them sets them again.
            m_resolver.addValues(row->objects());
            entry = rowTemplate->copy();
            resolveGraphic(*entry);
        }
        m_resolvedRows.push_back(entry);
        m_resolvedSourceRows.push_back(row);
    }
}

const ILPageGraphic *ILLayoutResolver::firstPageWithTable() const
{
    for (const ILLayout::PagePtr &page : m_layout.pages()) {
        if (!page->isTableHidden())
            return page.get();
    }
    return nullptr;
}

const ILPageGraphic *ILLayoutResolver::lastPageWithTable() const
{
    const auto &pages = m_layout.pages();
    for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
        if (!(*it)->isTableHidden())
            return it->get();
    }
    return nullptr;
}

std::shared_ptr<ILPageGraphic> ILLayoutResolver::nextOriginalPage()
{
    const auto &pages = m_layout.pages();
    while (m_pageIndex < pages.size()) {
        const ILLayout::PagePtr &page = pages[m_pageIndex];
        if (page->isTableHidden()) {
            ++m_pageIndex;
            return page;
        }
        const bool onlyTablePageOfNoRows = page.get() == firstPageWithTable() && m_resolvedRows.empty();
        if (!hasUnprocessedRows() && !onlyTablePageOfNoRows) {
            ++m_pageIndex;
            continue;
        }
        if (!(page.get() == lastPageWithTable() && hasUnprocessedRows()))
            ++m_pageIndex;
        return page;
    }
    return nullptr;
}

std::vector<std::shared_ptr<ILPageGraphic>> ILLayoutResolver::paginate(int printedPageCount)
{
    m_pageIndex = 0;
    m_rowIndex = 0;
    m_droppedRow = false;
    std::vector<std::shared_ptr<ILPageGraphic>> pages;
    m_pageTemplates.clear();
    while (const std::shared_ptr<ILPageGraphic> original = nextOriginalPage()) {
        pages.push_back(pageByResolvingTableWithOriginalPage(*original, int(pages.size()) + 1, printedPageCount));
        m_pageTemplates.push_back(original.get());
    }
    return pages;
}

std::vector<std::shared_ptr<ILPageGraphic>>
ILLayoutResolver::repaginateWithPageCountOf(const std::vector<std::shared_ptr<ILPageGraphic>> &pages)
{
    const int count = int(pages.size());
    std::vector<std::shared_ptr<ILPageGraphic>> remade;
    for (int index = 0; index < count; ++index) {
        auto page = resolvedPageWithOriginalPage(*m_pageTemplates[size_t(index)], index + 1, count);
        const ILPageGraphic &previous = *pages[size_t(index)];
        if (!page->isTableHidden() && !previous.isTableHidden()) {
            // The rows are those of the same page before, lead and header included; a text that grew
            // may leave them less room, and then the table cuts them.
            const std::vector<ILGraphic::Ptr> rows = previous.table()->graphics();
            for (const ILGraphic::Ptr &row : rows)
                appendRow(*page->table(), row);
        }
        remade.push_back(std::move(page));
    }
    return remade;
}

void ILLayoutResolver::setPageValues(int pageNumber, int pageCount)
{
    m_resolver.values().insert(
        kPageKey, QVariantMap { { kDateKey, m_date }, { kCurrentPageKey, pageNumber }, { kTotalPagesKey, pageCount } });
}

std::shared_ptr<ILPageGraphic> ILLayoutResolver::resolvedPageWithOriginalPage(const ILPageGraphic &original,
                                                                               int pageNumber, int pageCount)
{
    const auto page = std::static_pointer_cast<ILPageGraphic>(original.copy());
    // The page's own text is resolved and has flowed before the table is filled, so the room the table
    // offers is final: a text that grows never pushes placed rows off the page.
    m_resolver.setNumberFormatter(m_sourceFormatter);
    setPageValues(pageNumber, pageCount);
    resolveGraphic(*page);
    if (!page->isTableHidden()) {
        ILTableGraphic &table = *page->table();
        const double pageBottom = page->interiorBounds().height();
        if (table.y() + table.height() > pageBottom)
            table.setHeight(std::max(0.0, pageBottom - table.y()));
    }
    return page;
}

std::shared_ptr<ILPageGraphic> ILLayoutResolver::pageByResolvingTableWithOriginalPage(const ILPageGraphic &original,
                                                                                      int pageNumber, int pageCount)
{
    auto page = resolvedPageWithOriginalPage(original, pageNumber, pageCount);
    if (!page->isTableHidden())
        resolveTable(*page->table());
    return page;
}

ILGraphic::Ptr ILLayoutResolver::resolvedHeader()
{
    const ILLayout::RowPtr header = m_layout.tableRowForRowID(kHeaderRowID);
    if (!header || header->isHidden())
        return nullptr;
    ILGraphic::Ptr copy = header->copy();
    m_resolver.setNumberFormatter(m_sourceFormatter);
    resolveGraphic(*copy);
    return copy;
}

void ILLayoutResolver::resolveGraphic(ILGraphic &graphic)
{
    m_resolver.resolveGraphic(graphic);
    // Payment codes compute their symbol from the values; tables are left alone as the text resolution
    // leaves them (their rows were resolved on their own).
    graphic.enumerateGraphics([this](ILGraphic &node, const QList<int> &) {
        if (dynamic_cast<ILTableGraphic *>(&node))
            return false;
        if (auto *code = dynamic_cast<INBezahlCodeGraphic *>(&node))
            code->resolve(m_resolver);
        return true;
    });
}

void ILLayoutResolver::resolveTable(ILTableGraphic &table)
{
    const ILGraphic::Ptr &marker = ILTableRowGraphic::pagebreak();
    if (hasUnprocessedRows() && m_resolvedSourceRows[m_rowIndex]->type() == ILDataSourceRow::Lead
        && m_resolvedRows[m_rowIndex] != marker) {
        appendRow(table, m_resolvedRows[m_rowIndex]);
        ++m_rowIndex;
        m_droppedRow = false;
    }
    if (!hasUnprocessedRows() || m_resolvedSourceRows[m_rowIndex]->type() != ILDataSourceRow::Summary) {
        if (ILGraphic::Ptr header = resolvedHeader())
            appendRow(table, header);
    }
    while (hasUnprocessedRows()) {
        const ILGraphic::Ptr &row = m_resolvedRows[m_rowIndex];
        if (row == marker) {
            ++m_rowIndex;
            return;
        }
        const double available = table.interiorBounds().height() - bottomOfLastChild(table);
        const double needed = row->drawingBounds().height();
        if (available < needed) {
            if (!m_droppedRow) {
                m_droppedRow = true;
                return;
            }
            // It did not fit on the page before either: it goes out here, alone, cut at the table's end.
            LayoutLog::warning(QStringLiteral("Row with ID '%1' is taller than its table; %2 points of it are cut off.")
                                   .arg(m_resolvedSourceRows[m_rowIndex]->rowID())
                                   .arg(needed - std::max(0.0, available)));
            appendRow(table, row);
            ++m_rowIndex;
            m_droppedRow = false;
            return;
        }
        appendRow(table, row);
        ++m_rowIndex;
        m_droppedRow = false;
    }
}

void ILLayoutResolver::appendRow(ILTableGraphic &table, const ILGraphic::Ptr &row)
{
    // Rows are resolved once but placed again by a later pass of pagination: a row leaves the table of
    // the discarded pass before it joins this one.
    if (row->parent())
        row->removeFromParent();
    row->setOrigin(QPointF(0, bottomOfLastChild(table)));
    if (row->lineStyle() == 1) {
        const double half = row->lineWidth() / 2;
        if (!(row->excludedRectLineMask() & ILGraphic::ExcludeTop))
            row->setY(row->y() + half);
        if (!(row->excludedRectLineMask() & ILGraphic::ExcludeLeft))
            row->setX(row->x() + half);
    }
    table.addGraphic(row);
}
