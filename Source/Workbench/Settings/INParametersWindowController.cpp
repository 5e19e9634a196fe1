/*
 * Lists the parameter objects of one database in an ArrayController sorted by name,
 * case-insensitively. window() builds the window on its first call and binds the table to that
 * controller. setManagedObjectContext() switches the fetch and the heading label. The context and
 * the database name are stored, so a window built later still shows the database that was chosen
 * before it existed.
 */
#include "Workbench/Settings/INParametersWindowController.h"

#include "Model/Entities/MOParameter.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "Workbench/Settings/INTableSizing.h"

#include "ui_ParamsWindow.h"

#include <QPushButton>
#include <QShortcut>

INParametersWindowController::INParametersWindowController(QObject *parent)
    : QObject(parent)
    , m_parameters(new ArrayController(this))
{
    m_parameters->setColumns(
        { ArrangedColumn(QStringLiteral("name"), QStringLiteral("name"), QStringLiteral("Name")),
          ArrangedColumn(QStringLiteral("objectValue"), QStringLiteral("objectValue"), QStringLiteral("Value")) });
    m_parameters->setSortDescriptors(
        { SortDescriptor(QStringLiteral("name"), true, SortDescriptor::Comparison::CaseInsensitive) });
}

INParametersWindowController::~INParametersWindowController() = default;

QWidget *INParametersWindowController::window()
{
    // The window is built once; later calls return the same widget.
    if (m_window)
        return m_window.get();
    // With no parent and Qt::Window it is a top-level window, owned by m_window.
    m_window = std::make_unique<QWidget>(nullptr, Qt::Window);
    Ui::ParamsWindow form;
    form.setupUi(m_window.get());
    InterfaceLocalizer().localize(m_window.get());
    m_parameters->attachView(form.tableView);
    INTableSizing::fitColumnsToContents(form.tableView);
    // Closing only hides the window, so it stays intact for the next showWindow().
    connect(form.buttonBox, &QDialogButtonBox::rejected, m_window.get(), &QWidget::close);
    // A window of its own, not a dialog: Escape and the desktop's Close shortcut close it as a dialog's would.
    for (const QKeySequence &keys : { QKeySequence(QKeySequence::Cancel), QKeySequence(QKeySequence::Close) }) {
        auto *close = new QShortcut(keys, m_window.get());
        connect(close, &QShortcut::activated, m_window.get(), &QWidget::close);
    }
    // Applies the stored context again so that the new window's label matches it.
    setManagedObjectContext(m_context, m_databaseName);
    return m_window.get();
}

void INParametersWindowController::setManagedObjectContext(ManagedObjectContext *context, const QString &databaseName)
{
    m_context = context;
    m_databaseName = databaseName;
    // A null context empties the table instead of fetching.
    if (context)
        m_parameters->setFetch(context, QString::fromLatin1(MOParameter::kEntityName));
    else
        m_parameters->setContent({});
    if (m_window) {
        // The label is found by its object name; if there is none, only the table changes.
        if (auto *label = m_window->findChild<QLabel *>(QStringLiteral("databaseLabel")))
            label->setText(context ? localizedAppString(QStringLiteral("The parameters of %@"))
                                         .replace(QStringLiteral("%@"), databaseName)
                                   : localizedAppString(QStringLiteral("No database is in front.")));
    }
}

void INParametersWindowController::showWindow()
{
    QWidget *shown = window();
    // Raising and activating also bring forward a window that is already open.
    shown->show();
    shown->raise();
    shown->activateWindow();
}
