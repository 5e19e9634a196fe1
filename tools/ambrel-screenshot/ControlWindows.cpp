/*
 * Builds the control screenshot windows. Each window class in the anonymous namespace makes all
 * its widgets and sample values in its constructor, and controlScreenshotWindows pairs each with a
 * name, a description and a factory. A window is only built when its factory is called. The
 * widgets go into layouts or take the window as parent, so each window owns what it shows. Token
 * groups are loaded from resources by both the token-field window and the placeholder inspector,
 * each before building its controls, so either can be made first.
 */
#include "ControlWindows.h"

#include "Platform/Predicates/Predicate.h"
#include "Tokens/VQTokenGroup.h"
#include "ViewsAndControls/Bindings/ObservableDictionary.h"
#include "ViewsAndControls/ColorWells/INColorCodedRowDelegate.h"
#include "ViewsAndControls/ColorWells/INColorLabelCell.h"
#include "ViewsAndControls/ColorWells/VQColorLabelButton.h"
#include "ViewsAndControls/ColorWells/VQColorWell.h"
#include "ViewsAndControls/Controls/VQCenteredSegmentedControl.h"
#include "ViewsAndControls/Controls/VQLinedTextView.h"
#include "ViewsAndControls/Controls/VQRecessedButton.h"
#include "ViewsAndControls/Controls/VQResizableTextField.h"
#include "ViewsAndControls/PredicateEditor/INPredicateEditorRowTemplates.h"
#include "ViewsAndControls/PredicateEditor/VQPredicateEditor.h"
#include "ViewsAndControls/Placeholders/ILPlaceholderTextField.h"
#include "ViewsAndControls/Placeholders/ILPlaceholderViewController.h"
#include "ViewsAndControls/Tokens/VQTokenField.h"

#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// A list of documents, each row in its colour label, with a label column, the label buttons of the
// colour-label menu and a colour well.
class ColorLabelsWindow : public QWidget
{
public:
    // Eight rows with labels 0 to 7 and eight label buttons with tags 0 to 7, so every label
    // appears once in each.
    ColorLabelsWindow()
    {
        setWindowTitle(QStringLiteral("Colour labels"));
        resize(640, 420);
        // Sample rows of document number and client name, kept as UTF-8 literals and converted per
        // cell.
        const struct {
            const char *nr;
            const char *client;
        } rows[] = {{"RE-2024-1", "Hartmann Schreinerei"}, {"RE-2024-2", "Café Lindner"}, {"AN-2024-3", "Baumann & Söhne"},
                    {"RE-2024-4", "Atelier Roth"},         {"LS-2024-5", "Café Lindner"}, {"GU-2024-6", "Hartmann Schreinerei"},
                    {"RE-2024-7", "Weinhaus Adler"},       {"RE-2024-8", "Atelier Roth"}};
        // The model starts with no rows and three columns; the rows are appended in the loop
        // below.
        auto *model = new QStandardItemModel(0, 3, this);
        model->setHorizontalHeaderLabels({QStringLiteral("Label"), QStringLiteral("Number"), QStringLiteral("Client")});
        // The label is the row's index: the first row gets label 0, the eighth gets label 7.
        int label = 0;
        for (const auto &row : rows) {
            QList<QStandardItem *> items{new QStandardItem, new QStandardItem(QString::fromUtf8(row.nr)),
                                         new QStandardItem(QString::fromUtf8(row.client))};
            // Only the label column shows the label as its display value; the other two columns
            // show text.
            items.at(0)->setData(label, Qt::DisplayRole);
            // Every cell of the row carries the same label under kColorLabelRole, so the label
            // belongs to the whole row and not just one cell.
            for (QStandardItem *item : items)
                item->setData(label, INColorCodedRowDelegate::kColorLabelRole);
            model->appendRow(items);
            ++label;
        }
        auto *table = new QTableView;
        table->setModel(model);
        // The row delegate covers every column, and the per-column delegate set next replaces it
        // for column 0 only, as a view's column delegate takes precedence over its general one.
        table->setItemDelegate(new INColorCodedRowDelegate(table));
        table->setItemDelegateForColumn(0, new INColorLabelCell(table));
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->horizontalHeader()->setStretchLastSection(true);
        table->verticalHeader()->hide();
        table->setShowGrid(false);
        // Row 2 holds label 2, matching the label button checked below.
        table->selectRow(2);

        auto *buttons = new QHBoxLayout;
        buttons->addWidget(new QLabel(QStringLiteral("Label:")));
        // One checkable button per tag; only tag 2 starts checked, so the menu agrees with the
        // selected row.
        for (int tag = 0; tag < 8; ++tag) {
            auto *button = new VQColorLabelButton(tag);
            button->setCheckable(true);
            button->setChecked(tag == 2);
            buttons->addWidget(button);
        }
        buttons->addSpacing(24);
        buttons->addWidget(new QLabel(QStringLiteral("Colour:")));
        auto *well = new VQColorWell;
        well->setColor(QColor::fromRgbF(0.353f, 0.635f, 1.0f));
        buttons->addWidget(well);
        buttons->addStretch();

        // Giving the layout the window as parent installs it there and reparents the table and the
        // buttons' widgets to the window.
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(table);
        layout->addLayout(buttons);
    }
};

// Number formats of document types edited as token fields: a low field, and a tall one that takes
// Return and Tab as text.
class TokenFieldWindow : public QWidget
{
public:
    // Both fields bind to keys of m_values. That member is initialised before this body runs, so
    // the sample formats already exist when the fields bind.
    TokenFieldWindow()
    {
        setWindowTitle(QStringLiteral("Number formats"));
        resize(560, 260);
        // The token groups are loaded before either field is made and bound.
        VQTokenGroup::loadTokenGroupsFromResource();
        auto *invoice = new VQTokenField;
        // A fixed height keeps this field to one line; the reminder field only has a minimum, so
        // it can grow.
        invoice->setFixedHeight(24);
        invoice->bindValue(&m_values, QStringLiteral("invoice"));
        auto *reminder = new VQTokenField;
        reminder->setMinimumHeight(80);
        reminder->bindValue(&m_values, QStringLiteral("reminder"));
        auto *form = new QFormLayout(this);
        form->addRow(QStringLiteral("Invoice number:"), invoice);
        form->addRow(QStringLiteral("Reminder title:"), reminder);
        // Disabled so it draws greyed out as a hint rather than as a normal label.
        auto *hint = new QLabel(QStringLiteral("Click a token to choose another form of it."));
        hint->setEnabled(false);
        // An empty label puts the hint in the field column, under the two fields.
        form->addRow(QString(), hint);
    }

private:
    // The reminder value holds a newline and a tab, which the tall field keeps as text.
    ObservableDictionary m_values{
        {{QStringLiteral("invoice"), QStringLiteral("<t>RE-<date_Y>year</date_Y>-<counter_4>counter</counter_4></t>")},
         {QStringLiteral("reminder"),
          QStringLiteral("<t>Reminder <counter_3>counter</counter_3> of <date_d>dayOfMonth</date_d>.<date_m>month</date_m>.<date_Y>year</date_Y>\n\tdue on <date_A>weekday</date_A></t>")}}};
};

// A report filter: all of a document's date range, whether it is finalised and, in a group, either of two dates.
class PredicateEditorWindow : public QWidget
{
public:
    // Three date templates share both date keys and one template offers the boolean key, covering
    // every key the sample filter uses.
    PredicateEditorWindow()
    {
        setWindowTitle(QStringLiteral("Report filter"));
        resize(720, 300);
        auto *editor = new VQPredicateEditor;
        const QStringList dates{QStringLiteral("entryDate"), QStringLiteral("sentDate")};
        editor->controller().setRowTemplates({std::make_shared<INPredicateEditorDateRangeRowTemplate>(dates),
                                              std::make_shared<INPredicateEditorExactDateRowTemplate>(dates),
                                              std::make_shared<INPredicateEditorCompareDateRowTemplate>(dates),
                                              std::make_shared<INPredicateEditorBoolRowTemplate>(QStringList{QStringLiteral("isLocked")})});
        // The editor reads and writes the archived predicate under this key of m_values.
        editor->bindPredicateData(&m_values, QStringLiteral("predicateData"));
        // Rebuilding comes after the templates and the binding are set, so it works from both.
        editor->rebuild();
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(editor);
        layout->addStretch();
    }

private:
    // The two date-times fill the two %@ in order: the first is the bound for sentDate, the second
    // the argument of rangeForCurrentDay. The parsed predicate is returned in archived form, the
    // form the editor binds.
    static QByteArray sampleFilter()
    {
        const QDateTime november(QDate(2026, 11, 1), QTime(0, 0));
        const QDateTime december(QDate(2026, 12, 1), QTime(0, 0));
        return Predicate::parse(QStringLiteral("entryDate BETWEEN FUNCTION(now(), \"rangeForCurrentYear\") AND isLocked == NO AND "
                                               "(sentDate < %@ OR entryDate BETWEEN FUNCTION(%@, \"rangeForCurrentDay\"))"),
                                {november, december})
            ->archivedData();
    }

    // Declared after sampleFilter, which is static and so can be called in this initialiser.
    ObservableDictionary m_values{{{QStringLiteral("predicateData"), sampleFilter()}}};
};

// The text of a graphic with placeholders of the document's scope, and a one-line pattern field.
class PlaceholderTextWindow : public QWidget
{
public:
    // Text and placeholders are built in sequence at the cursor, so each insertion follows the
    // previous one.
    PlaceholderTextWindow()
    {
        setWindowTitle(QStringLiteral("Placeholders"));
        resize(560, 260);
        // One catalog serves both the text view and the field.
        const std::shared_ptr<ILPlaceholderCatalog> catalog = ILPlaceholderCatalog::catalog();
        auto *text = new ILPlaceholderTextView;
        text->setPlaceholderCatalog(catalog);
        text->setScope(QStringLiteral("Entry"));
        text->setPlainText(QStringLiteral("Invoice "));
        // The cursor is moved to the end so the first placeholder follows the text just set.
        text->moveCursor(QTextCursor::End);
        text->insertPlaceholder(*ILPlaceholder::placeholderWithKeyPath(QStringLiteral("nr"), QStringLiteral("entry")));
        text->insertPlainText(QStringLiteral(" of "));
        text->insertPlaceholder(*ILPlaceholder::placeholderWithKeyPath(QStringLiteral("entryDate"), QStringLiteral("entry")));
        text->insertPlainText(QStringLiteral("\ndue on "));
        text->insertPlaceholder(*ILPlaceholder::placeholderWithKeyPath(QStringLiteral("dueDate"), QStringLiteral("entry")));
        // One the document's scope does not offer: drawn red.
        text->insertPlainText(QStringLiteral(", paid "));
        text->insertPlaceholder(*ILPlaceholder::placeholderWithKeyPath(QStringLiteral("paymentDate"), QStringLiteral("payment")));
        auto *field = new ILPlaceholderTextField;
        field->setPlaceholderCatalog(catalog);
        field->setScope(QStringLiteral("Entry"));
        field->setPlainText(QStringLiteral("Invoice-"));
        field->moveCursor(QTextCursor::End);
        field->insertPlaceholder(*ILPlaceholder::placeholderWithKeyPath(QStringLiteral("nr"), QStringLiteral("entry")));
        auto *form = new QFormLayout(this);
        form->addRow(QStringLiteral("Text:"), text);
        form->addRow(QStringLiteral("File name:"), field);
    }
};

// Controls that forms place directly: a segmented switch kept centred, a field as wide as its text,
// recessed buttons and ruled notes.
class SmallControlsWindow : public QWidget
{
public:
    // No layout: every control is placed by explicit geometry, with the window as parent.
    SmallControlsWindow()
    {
        setWindowTitle(QStringLiteral("Small controls"));
        resize(520, 320);
        auto *switcher = new VQCenteredSegmentedControl(this);
        switcher->setSegmentCount(3);
        switcher->setLabel(QStringLiteral("General"), 0);
        switcher->setLabel(QStringLiteral("Prices"), 1);
        switcher->setLabel(QStringLiteral("Notes"), 2);
        switcher->setSelectedSegment(2);
        // Only the vertical position is set; x stays where the control already has it.
        switcher->move(switcher->x(), 10);
        auto *tag = new VQResizableTextField(this);
        tag->setGeometry(20, 50, 100, 24);
        tag->setText(QStringLiteral("Regular customer"));
        auto *add = new VQRecessedButton(QStringLiteral("Add Note"), this);
        // The buttons are sized to their size hints; the second starts 8 pixels after the first.
        // If the first is 80 wide at x 300, the second starts at x 388.
        add->setGeometry(QRect(QPoint(300, 48), add->sizeHint()));
        auto *remove = new VQRecessedButton(QStringLiteral("Remove"), this);
        remove->setGeometry(QRect(QPoint(300 + add->width() + 8, 48), remove->sizeHint()));
        auto *notes = new VQLinedTextView(this);
        notes->setGeometry(20, 90, 480, 210);
        notes->setPlainText(QStringLiteral("Delivery only on Fridays.\nCall the workshop before coming: the gate is locked at noon."));
    }
};

} // namespace

// Each entry is a name, a description and a factory returning a new window. The same name can be
// built again, giving a fresh window each time.
QList<ScreenshotWindow> controlScreenshotWindows()
{
    return {
        {QStringLiteral("ColorLabels"), QStringLiteral("Colour-coded rows, label cells, label buttons and a colour well"),
         [] { return std::make_unique<ColorLabelsWindow>(); }},
        {QStringLiteral("TokenField"), QStringLiteral("Number formats in token fields"),
         [] { return std::make_unique<TokenFieldWindow>(); }},
        {QStringLiteral("PredicateEditor"), QStringLiteral("A report filter in the predicate editor"),
         [] { return std::make_unique<PredicateEditorWindow>(); }},
        {QStringLiteral("PlaceholderText"), QStringLiteral("Placeholder tokens in a text view and a one-line field"),
         [] { return std::make_unique<PlaceholderTextWindow>(); }},
        {QStringLiteral("SmallControls"), QStringLiteral("Segmented switch, resizable field, recessed buttons, ruled notes"),
         [] { return std::make_unique<SmallControlsWindow>(); }},
        {QStringLiteral("PlaceholderInspector"), QStringLiteral("The inspector of an amount placeholder"), [] {
             // This entry loads the token groups itself, as it can be made without the token-field
             // window ever being built.
             VQTokenGroup::loadTokenGroupsFromResource();
             auto inspector = std::make_unique<ILPlaceholderViewController>();
             std::shared_ptr<ILPlaceholder> amount = ILPlaceholder::placeholderWithKeyPath(QStringLiteral("gross"), QStringLiteral("entry"));
             amount->setValueType(ILPlaceholder::DecimalValue);
             amount->setDecimalDisplayType(1);
             amount->setCurrencyType(ILPlaceholder::kCustomCurrencyType);
             // The dash set next is the text for an empty value under this behaviour.
             amount->setEmptyValueBehavior(ILPlaceholder::ShowPlaceholder);
             amount->setPlaceholder(QStringLiteral("–"));
             inspector->setPlaceholder(amount);
             return inspector;
         }},
    };
}
