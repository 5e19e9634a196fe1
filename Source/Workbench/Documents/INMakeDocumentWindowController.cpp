/*
 * Builds and runs the new-document sheet around an INMakeDocumentController. The constructor fills
 * the title, the lines chooser, the pickers, the list of source documents and the outline of line
 * groups from the controller's choices. The user's ticks and picks go straight back into the
 * controller: source rows by row index, outline lines by group and line index, and a group's box
 * to all its lines. Choosing in the lines chooser switches the controller's line source, then
 * rebuilds the outline and grows or shrinks the sheet. When the sheet ends, the document is made
 * on the confirming button, the lists let go of their objects, and didEnd gets the result.
 */
#include "Workbench/Documents/INMakeDocumentWindowController.h"

#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOProject.h"
#include "Model/Entities/MOTemplate.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Predicates/SortDescriptor.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "ViewsAndControls/Controllers/ItemRoles.h"
#include "ViewsAndControls/Formatters/INPriceFormatter.h"
#include "ViewsAndControls/Sheets/INWindowController.h"
#include "ViewsAndControls/Sheets/SheetDialog.h"
#include "Workbench/Contacts/INClientChooser.h"
#include "Workbench/Contacts/INProjectChooser.h"

#include "ui_NewEntryWindow.h"

#include <QHeaderView>
#include <QPushButton>

namespace {

const QString kTagKey = QStringLiteral("tag");

// A combo-box list with one name column: the fixed entries come first, then the entity's stored
// objects fetched from the context in the given order.
ArrayController *chooserList(QObject *parent, ManagedObjectContext &context, const char *entityName,
                             const QString &nameKeyPath, const QVariantList &fixedEntries,
                             const QList<SortDescriptor> &order)
{
    auto *list = new ArrayController(parent);
    list->setColumns({ ArrangedColumn(QStringLiteral("name"), nameKeyPath, QString()) });
    list->setSortDescriptors(order);
    list->setPrependedObjects(fixedEntries);
    list->setFetch(&context, QString::fromLatin1(entityName));
    return list;
}

// A fixed chooser row: a localized title under the name key path, plus a tag that templateChosen
// uses to tell the rows apart.
QVariantMap fixedEntry(const QString &nameKeyPath, const char *title, int tag = 0)
{
    return { { nameKeyPath, localizedAppString(QString::fromLatin1(title)) }, { kTagKey, tag } };
}

QVariant rowObject(const QComboBox *chooser, int row)
{
    // The object behind a row; for a fixed row templateChosen reads it as the map built by
    // fixedEntry.
    return chooser->model()->index(row, 0).data(ItemRoles::ObjectRole);
}

QString lineTitle(const MOLineItem *line)
{
    // Only the title's first line is shown, and an empty one shows the localized line type
    // instead.
    const QString title = line->title().section(QLatin1Char('\n'), 0, 0);
    return title.isEmpty() ? localizedAppString(line->type()) : title;
}

} // namespace

INMakeDocumentWindowController::INMakeDocumentWindowController(ManagedObjectContext &context,
                                                               const INMakeDocumentController::Preset &preset,
                                                               ManagedObject *selected, ManagedObject *shown,
                                                               QObject *parent)
    : QObject(parent)
    , m_controller(context, preset, selected, shown)
    , m_ui(std::make_unique<Ui::NewEntryWindow>())
{
    // The callback fills the sheet's dialog from m_ui, which the initializer list has already
    // made; the widgets used below exist only after it has run.
    m_sheet = std::make_unique<INWindowController>([this](QDialog *dialog) { m_ui->setupUi(dialog); });
    m_sheet->setManagedObjectContext(&context);

    const MOEntryType *type = m_controller.entryType();
    const QString typeLabel = type ? type->label() : QString();
    QFont title = m_ui->titleLabel->font();
    title.setBold(true);
    m_ui->titleLabel->setFont(title);
    // With no type at all, the label part of the title is empty.
    m_ui->titleLabel->setText(localizedAppString(QStringLiteral("New %1")).arg(typeLabel));
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setText(localizedAppString(QStringLiteral("Create")));

    const QString caseInsensitiveName = QStringLiteral("name");
    QVariantList lineSources;
    // Row order matches the controller's start: with sources the first row is their lines, else No
    // lines, and index 0 is chosen below to match its SourceDocuments or None start. Templates
    // follow, sorted case-insensitively by name.
    if (!m_controller.referenceEntries().isEmpty())
        lineSources.append(fixedEntry(caseInsensitiveName, "Lines of the source documents", SourceLinesTag));
    lineSources.append(fixedEntry(caseInsensitiveName, "No lines", NoLinesTag));
    m_templates = chooserList(this, context, MOTemplate::kEntityName, caseInsensitiveName, lineSources,
                              { SortDescriptor(caseInsensitiveName, true, SortDescriptor::Comparison::CaseInsensitive) });
    // The client and the project come from pickers, which ask the store as the user types.
    m_ui->clientChooser->setManagedObjectContext(&context);
    m_ui->projectChooser->setManagedObjectContext(&context);
    m_ui->templateChooser->setModel(m_templates);
    m_ui->clientChooser->setClient(m_controller.client());
    m_ui->projectChooser->setProject(m_controller.project());
    // QComboBox::activated fires only on a user's choice, so setting the index here does not reach
    // templateChosen.
    m_ui->templateChooser->setCurrentIndex(0);
    connect(m_ui->clientChooser, &INClientChooser::clientChosen, this,
            [this](MOClient *client) { m_controller.setClient(client); });
    connect(m_ui->projectChooser, &INProjectChooser::projectChosen, this, &INMakeDocumentWindowController::projectChosen);
    connect(m_ui->templateChooser, &QComboBox::activated, this, &INMakeDocumentWindowController::templateChosen);

    // One row per source document; ticked ones are linked with the new document.
    for (const INMakeDocumentController::ReferenceEntry &reference : m_controller.referenceEntries()) {
        const MOEntryType *sourceType = reference.entry->entryType();
        // Rows follow referenceEntries in order, so a row's index is its reference's index. A
        // document without a number shows as Draft.
        auto *item = new QListWidgetItem(QStringLiteral("%1 - %2").arg(
            sourceType ? sourceType->label() : QString(),
            reference.entry->nr().isEmpty() ? localizedAppString(QStringLiteral("Draft")) : reference.entry->nr()));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(reference.excluded ? Qt::Unchecked : Qt::Checked);
        m_ui->sourcesList->addItem(item);
    }
    // The connection is made after the rows are added, so their initial check states are not
    // written back.
    connect(m_ui->sourcesList, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        const int row = m_ui->sourcesList->row(item);
        if (row >= 0 && row < m_controller.referenceEntries().size())
            m_controller.referenceEntries()[row].excluded = item->checkState() != Qt::Checked;
    });
    const bool hasSources = !m_controller.referenceEntries().isEmpty();
    m_ui->sourcesLabel->setVisible(hasSources);
    m_ui->sourcesList->setVisible(hasSources);

    // Column 0 holds the title and takes the spare width, while quantity and price fit their
    // contents and align right.
    QHeaderView *header = m_ui->lineItemsTree->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    header->model()->setHeaderData(1, Qt::Horizontal, int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
    header->model()->setHeaderData(2, Qt::Horizontal, int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
    connect(m_ui->lineItemsTree, &QTreeWidget::itemChanged, this, &INMakeDocumentWindowController::lineItemChanged);
    reloadLineItems();
    setShowsLineItems(m_controller.showsLineItems());
}

INMakeDocumentWindowController::~INMakeDocumentWindowController()
{
    // The window's widgets go before the lists they show.
    m_sheet.reset();
}

QDialog *INMakeDocumentWindowController::window() const
{
    return m_sheet->window();
}

void INMakeDocumentWindowController::beginSheet(QWidget *parent, SheetRunner &runner,
                                                std::function<void(MOEntry *)> didEnd)
{
    m_sheet->beginSheet(parent, runner, [this, didEnd = std::move(didEnd)](int returnCode) {
        // Return code 1 is the confirming button. The document is made while the lists still hold
        // their objects, and didEnd is called only after they are released.
        MOEntry *entry = returnCode == 1 ? m_controller.makeEntryUsingContent() : nullptr;
        releaseLists();
        if (didEnd)
            didEnd(entry);
    });
}

void INMakeDocumentWindowController::releaseLists()
{
    // Empties the lines chooser and has both pickers drop the objects they hold.
    m_templates->setContent({});
    m_ui->clientChooser->releaseObjects();
    m_ui->projectChooser->releaseObjects();
}

bool INMakeDocumentWindowController::showsLineItems() const
{
    return !m_ui->lineItemsTree->isHidden();
}

void INMakeDocumentWindowController::projectChosen(MOProject *project)
{
    // A null project clears the project and leaves the client as it is.
    m_controller.setProject(project);
    // A project of a client brings its client, as it does when the window opens on a project.
    if (project && project->client() && !m_controller.client()) {
        // A chosen client is never replaced; only an empty one is filled, in the controller and
        // the picker alike.
        m_controller.setClient(project->client());
        m_ui->clientChooser->setClient(project->client());
    }
}

void INMakeDocumentWindowController::templateChosen(int row)
{
    // A template row carries a stored object. A fixed row carries the map from fixedEntry, where
    // SourceLinesTag gives the source lines and any other tag gives none.
    const QVariant object = rowObject(m_ui->templateChooser, row);
    if (auto *lineTemplate = dynamic_cast<MOTemplate *>(ManagedObject::fromVariant(object)))
        m_controller.setLineSource(INMakeDocumentController::LineSource::Template, lineTemplate);
    else if (object.toMap().value(kTagKey).toInt() == SourceLinesTag)
        m_controller.setLineSource(INMakeDocumentController::LineSource::SourceDocuments);
    else
        m_controller.setLineSource(INMakeDocumentController::LineSource::None);
    reloadLineItems();
    setShowsLineItems(m_controller.showsLineItems());
}

void INMakeDocumentWindowController::reloadLineItems()
{
    // setCheckState below fires itemChanged, and m_reloading keeps lineItemChanged from writing
    // those changes back into the controller.
    m_reloading = true;
    QTreeWidget *tree = m_ui->lineItemsTree;
    tree->clear();
    const MOCurrency *currency = nullptr;
    // Prices use the first source document's currency, also for a template's lines; with no
    // sources or no currency the code is empty.
    if (!m_controller.referenceEntries().isEmpty())
        currency = m_controller.referenceEntries().first().entry->currency();
    const INPriceFormatter prices({}, currency ? currency->code() : QString());
    for (const INMakeDocumentController::OutlineGroup &group : m_controller.outlineGroups()) {
        // Groups are added in outlineGroups order, so a top-level index is a group index. An empty
        // title, such as a source without a number, shows as Draft.
        auto *groupItem = new QTreeWidgetItem(tree, { group.title.isEmpty() ? localizedAppString(QStringLiteral("Draft"))
                                                                            : group.title });
        // With auto-tristate the tree derives the group's box from its lines: ticked, unticked or
        // partly ticked.
        groupItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
        QFont bold = groupItem->font(0);
        bold.setBold(true);
        groupItem->setFont(0, bold);
        for (qsizetype index = 0; index < group.lineItems.size(); ++index) {
            const MOLineItem *line = group.lineItems.at(index);
            auto *item = new QTreeWidgetItem(groupItem, { lineTitle(line) });
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            // Only items and additional costs show a quantity and a price; other lines leave both
            // columns blank.
            if (line->type() == MOLineItem::kItem || line->type() == MOLineItem::kAdditionalCost) {
                if (const std::optional<Decimal> quantity = line->quantity1())
                    item->setText(1, quantity->toString());
                if (const std::optional<Decimal> price = line->price())
                    item->setText(2, prices.stringForObjectValue(QVariant::fromValue(*price)));
            }
            item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
            item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
            item->setCheckState(0, group.excluded.value(index) ? Qt::Unchecked : Qt::Checked);
        }
    }
    tree->expandAll();
    m_reloading = false;
}

void INMakeDocumentWindowController::lineItemChanged(QTreeWidgetItem *item, int column)
{
    // Changes made while filling, and changes in other columns, are ignored.
    if (m_reloading || column != 0)
        return;
    QList<INMakeDocumentController::OutlineGroup> &groups = m_controller.outlineGroups();
    // For a line's box, the group and line indices match the controller's groups because
    // reloadLineItems built the tree from them in order.
    if (QTreeWidgetItem *groupItem = item->parent()) {
        const int group = m_ui->lineItemsTree->indexOfTopLevelItem(groupItem);
        const int line = groupItem->indexOfChild(item);
        if (group >= 0 && group < groups.size() && line >= 0 && line < groups[group].excluded.size())
            groups[group].excluded[line] = item->checkState(0) != Qt::Checked;
        return;
    }
    // A group's box: the tree ticks or unticks its lines itself; the controller follows the same way.
    const int group = m_ui->lineItemsTree->indexOfTopLevelItem(item);
    // A partly ticked group comes from its lines' own changes and has no single answer, so it is
    // skipped; passing it on would set every line the same way. A ticked group takes all lines (0)
    // and an unticked one excludes all (1).
    if (group >= 0 && group < groups.size() && item->checkState(0) != Qt::PartiallyChecked)
        groups[group].setChildrenExcluded(item->checkState(0) == Qt::Checked ? 0 : 1);
}

void INMakeDocumentWindowController::setShowsLineItems(bool shows)
{
    if (showsLineItems() == shows)
        return;
    QDialog *dialog = window();
    // The outline's height is read before hiding it. Example: a 400-high sheet with a 200-high
    // outline grows to 600 when shown and returns to 400 when hidden, never going below the
    // dialog's minimum.
    const int height = m_ui->lineItemsTree->sizeHint().height();
    m_ui->lineItemsTree->setHidden(!shows);
    // The sheet grows and shrinks by the outline, its top edge staying where it is.
    dialog->resize(dialog->width(), qMax(dialog->minimumSizeHint().height(), dialog->height() + (shows ? height : -height)));
}
