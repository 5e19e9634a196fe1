// The "Lines" detail view of a document: its lines in a table typed through like a spreadsheet (Tab
// moves through a line's cells), a menu of the six line types to add below the selection, removing,
// moving lines with Ctrl+Up and Ctrl+Down or by dragging them, catalogue items added by typing their
// number or title or dragged in from the catalogue beside the table, a popover with a line's date of
// service and custom fields, and the document's totals updating as the user types. The decisions are
// INEntryLineItemsEditor's; a locked document shows its lines read-only. Main thread only.
#pragma once

#include "Workbench/Documents/INEntryLineItemsEditor.h"
#include "Workbench/View/INWorkbenchDetailViewController.h"

#include <QFont>
#include <QHash>
#include <QModelIndex>

#include <memory>
#include <utility>

class INCatalogInspectorController;
class INLineItemCSVImportController;
class INWindowController;
class INLineItemPopoverViewController;
class INLineItemsTableModel;
class QAction;
class QLabel;
class QTimer;
class QMenu;
class VQPopover;
class QTableView;
namespace Ui {
class EntryLineItemsView;
}

class INEntryLineItemsViewController : public INWorkbenchDetailViewController
{
    Q_OBJECT

public:
    explicit INEntryLineItemsViewController(INWorkbench *workbench, QObject *parent = nullptr);
    ~INEntryLineItemsViewController() override;

    void setRepresentedObject(const QVariant &object) override;
    // "Import Lines from CSV...": lines from a CSV file appended to the document (the import controller is
    // made on first use).
    void importLineItemsFromCSVFile();
    INLineItemCSVImportController *csvImportController() const { return m_csvImportController; }
    UndoManager *undoManager() const override;

    INEntryLineItemsEditor &editor() { return *m_editor; }
    INLineItemsTableModel *model() const { return m_model; }
    QTableView *tableView() const;

    // The commands of the view, on the rows the selection (or a right-click) applies to.
    void insertLineItemBySenderTag(int tag);
    void removeSelectedLineItems();
    void moveSelectedLineItem(int direction);
    void duplicateSelectedLineItems();
    void applyRules();
    void setRounding(const std::optional<Decimal> &rounding);
    // Turns the line's second quantity on or off; turned on, the cursor goes to the second quantity.
    void toggleUsesSecondQuantity(int row);
    // Would open the units' settings page; the settings pane is not there yet, so the command is
    // offered disabled, saying so.
    static QString manageUnitsUnavailableReason();
    // Asks for a name in a sheet and saves the selected lines (two or more), else all, as a template.
    void saveAsTemplate();
    // The height a text needs in the description column's font, laid out in the width (at most `height`).
    double calculateIdealHeightForSize(const QString &text, double width, double height) const;
    // Opens the details popover of the line at the row, below the row.
    void showLineItemPopover(int row);

    // The catalogue beside the lines, made (its items read) the first time it opens or is asked for; null
    // once the window closed.
    INCatalogInspectorController *catalogInspector();
    INLineItemPopoverViewController *lineItemPopoverController() const { return m_lineItemPopoverController; }
    VQPopover *lineItemPopover() const { return m_lineItemPopover; }

protected:
    QWidget *loadView() override;
    // The catalogue's items and the line in the popover are let go before the store closes.
    void workbenchWillClose(const Notification &notification) override;

private:
    QList<qsizetype> applicableRows() const;
    void refresh();
    // Inserts a line of the type after the rows (appended without rows), selects it and types its title.
    void insertLineItem(const QString &type, const QList<qsizetype> &rows);
    // Says why an edit was refused: beside the cell, which becomes current again (the line kept its
    // value), or at the top of the table without one.
    void showRefusal(const QString &reason, const QModelIndex &index = {});
    void hideRefusal();
    // The columns at their default widths, or the user's for this database; the title takes the rest.
    void setUpColumns();
    // Saves the chosen widths (the defaults, or the user's), not the widths the figures widened.
    void saveColumnWidths();
    QString columnWidthsDefaultsKey() const;
    // Widens the figure columns where a shown row's figure would not fit whole, and the description to its
    // shown texts; from the chosen widths (the description from its title), narrowing again what other
    // lines widened, or from the widths they have.
    void fitFigureColumns(bool fromChosenWidths = false);
    // The second quantity's columns only while a line uses one.
    void updateSecondQuantityColumns();
    void selectPlacedLineItems(const QList<MOLineItem *> &lines, bool continueTyping);
    // Sets the height of the rows (all for none given) from the editor's rule: a selected item or note
    // grows to fit its description, `editedText` while it is typed.
    void updateRowHeights(const QList<int> &rows = {}, int editingRow = -1, const QString &editedText = {});
    // The line commands of the context menu for the right-clicked row (-1 for none).
    QMenu *lineMenu(int row);

    std::unique_ptr<INEntryLineItemsEditor> m_editor;
    std::unique_ptr<Ui::EntryLineItemsView> m_ui;
    INLineItemsTableModel *m_model = nullptr;
    INCatalogInspectorController *m_catalogInspector = nullptr;
    INLineItemPopoverViewController *m_lineItemPopoverController;
    VQPopover *m_lineItemPopover = nullptr;
    QMenu *m_addMenu = nullptr;
    std::unique_ptr<INWindowController> m_templateSheet;
    INLineItemCSVImportController *m_csvImportController = nullptr;
    QLabel *m_refusalLabel = nullptr;
    QTimer *m_refusalTimer = nullptr;
    QTimer *m_saveColumnsTimer = nullptr;
    // Each column's width as set by default or by the user, before figures widened it; the description's
    // is the widest it is made for its texts.
    QList<int> m_chosenColumnWidths;
    // The description's width for the texts shown (fitFigureColumns).
    int m_descriptionWidth = 0;
    // The rows in view when the columns were last fitted to them.
    std::pair<int, int> m_fittedRows { 0, -1 };
    bool m_fittingColumns = false;
    // The heights of the descriptions measured at m_measuredWidth in m_measuredFont.
    QHash<QString, double> m_measuredHeights;
    double m_measuredWidth = 0;
    QFont m_measuredFont;
    int m_clickedRow = -1;
};
