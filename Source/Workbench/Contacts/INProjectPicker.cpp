/*
 * Searches projects for a popover list and tracks the chosen one. `view` builds the widget and its
 * Ui on first use. Typing restarts a single-shot timer; its timeout runs `refresh`, which fetches
 * the matches, holds them in `m_resultHolds` and redraws the list through `showResults`. Row 0 of
 * the list is "No Project", so row n stands for `m_results[n-1]`. `showOnView` remembers the
 * current selection as the preset for `cancel`. Both `closePopover` and the callback given to
 * `PickerPopover::show` lead to `popoverDidClose`, which runs the stored `onClose`.
 */
#include "Workbench/Contacts/INProjectPicker.h"

#include "Model/Entities/MOProject.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "ViewsAndControls/Popover/VQPopover.h"
#include "Workbench/Contacts/PickerPopover.h"

#include "ui_ProjectPicker.h"

#include <QKeyEvent>
#include <QListWidget>

INProjectPicker::INProjectPicker(ManagedObjectContext &context, QObject *parent)
    : QObject(parent)
    , m_context(&context)
{
    m_searchTimer.setSingleShot(true);
    m_searchTimer.setInterval(kSearchDelayMilliseconds);
    connect(&m_searchTimer, &QTimer::timeout, this, &INProjectPicker::refresh);
}

INProjectPicker::~INProjectPicker()
{
    delete m_view;
}

QList<MOProject *> INProjectPicker::projectsMatching(ManagedObjectContext &context, const QString &text, int limit)
{
    // Text that is empty or only spaces uses no predicate, so all projects are fetched, up to the
    // limit.
    const QString typed = text.trimmed();
    FetchRequest request(QString::fromLatin1(MOProject::kEntityName),
                         typed.isEmpty() ? PredicatePtr()
                                         : Predicate::parse(QStringLiteral("name CONTAINS[cd] %@ OR nr BEGINSWITH[c] %@"),
                                                            { typed, typed }),
                         { SortDescriptor(QStringLiteral("name"), true, SortDescriptor::Comparison::CaseInsensitive),
                           SortDescriptor(QStringLiteral("nr"), true, SortDescriptor::Comparison::Natural) });
    request.fetchLimit = limit;
    QList<MOProject *> projects;
    for (ManagedObject *object : context.executeFetchRequest(request))
        if (auto *project = dynamic_cast<MOProject *>(object))
            projects.append(project);
    return projects;
}

QString INProjectPicker::titleOfProject(const MOProject &project)
{
    // A name of only spaces counts as missing. The chosen name is returned untrimmed.
    for (const QString &name : { project.name(), project.nr() })
        if (!name.trimmed().isEmpty())
            return name;
    return localizedAppString(QStringLiteral("Unnamed Project"));
}

QWidget *INProjectPicker::view()
{
    if (m_view)
        return m_view;
    m_view = new QWidget;
    m_ui = std::make_unique<Ui::ProjectPicker>();
    m_ui->setupUi(m_view);
    InterfaceLocalizer().localize(m_view);
    // Each edit restarts the timer, so only the pause after the last key triggers a fetch.
    connect(m_ui->searchField, &QLineEdit::textEdited, this, [this] { m_searchTimer.start(); });
    // Return in the search field takes the first match at once.
    connect(m_ui->searchField, &QLineEdit::returnPressed, this, [this] {
        // A pending timer means the list is stale. Refreshing first applies refresh's
        // take-the-first-match rule before the popover closes.
        if (m_searchTimer.isActive())
            refresh();
        closePopover();
    });
    connect(m_ui->projectList, &QListWidget::currentRowChanged, this, [this](int row) {
        // Row 0 is "No Project".
        if (row >= 0 && row <= m_results.size())
            m_selected = ManagedObjectHold(row == 0 ? nullptr : m_results.at(row - 1));
    });
    connect(m_ui->projectList, &QListWidget::itemActivated, this, &INProjectPicker::closePopover);
    connect(m_ui->chooseButton, &QPushButton::clicked, this, &INProjectPicker::closePopover);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &INProjectPicker::cancel);
    // Down is caught in the search field; Escape is caught by the view itself.
    m_ui->searchField->installEventFilter(this);
    m_view->installEventFilter(this);
    showResults();
    return m_view;
}

bool INProjectPicker::eventFilter(QObject *watched, QEvent *event)
{
    // Before `view()` has run there is no Ui, and every event passes through.
    if (m_ui && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (watched == m_ui->searchField && key == Qt::Key_Down) {
            m_ui->projectList->setFocus();
            return true;
        }
        if (watched == m_view && key == Qt::Key_Escape) {
            cancel();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void INProjectPicker::showOnView(QWidget *anchor, std::function<void()> onClose)
{
    m_onClose = std::move(onClose);
    // This selection is what `cancel` restores.
    m_preset = ManagedObjectHold(selectedProject());
    QWidget *content = view();
    // Clearing the field and refreshing makes the list open on all projects rather than on the
    // previous search.
    m_ui->searchField->clear();
    refresh();
    m_popover = PickerPopover::show(this, content, anchor, [this] { popoverDidClose(); });
    m_ui->searchField->setFocus();
}

void INProjectPicker::popoverDidClose()
{
    // Set to null first, because the popover is closed by now.
    m_popover = nullptr;
    // Called once, however often the popover is closed.
    if (auto onClose = std::exchange(m_onClose, {}))
        onClose();
}

void INProjectPicker::closePopover()
{
    PickerPopover::close(m_popover, [this] { popoverDidClose(); });
}

void INProjectPicker::cancel()
{
    // `selectedProject` filters out a preset that has since been deleted, so a deleted preset
    // comes back as "No Project".
    setSelectedProject(dynamic_cast<MOProject *>(m_preset.get()));
    closePopover();
}

QString INProjectPicker::searchText() const
{
    return m_ui ? m_ui->searchField->text() : QString();
}

void INProjectPicker::setSearchText(const QString &text)
{
    // Building the view first guarantees the search field exists before its text is set.
    view();
    m_ui->searchField->setText(text);
    m_searchTimer.start();
}

void INProjectPicker::refresh()
{
    // Stopping the timer keeps a direct call from being followed by a second, delayed fetch.
    m_searchTimer.stop();
    const QString typed = searchText().trimmed();
    m_results = m_context ? projectsMatching(*m_context, typed) : QList<MOProject *>();
    m_resultHolds.clear();
    for (MOProject *project : std::as_const(m_results))
        m_resultHolds.emplace_back(project);
    // What the user typed for is the choice until they pick another row.
    if (!typed.isEmpty() && !m_results.isEmpty() && !m_results.contains(selectedProject()))
        m_selected = ManagedObjectHold(m_results.first());
    showResults();
}

void INProjectPicker::showResults()
{
    if (!m_ui)
        return;
    // Blocking signals stops clear, addItem and setCurrentRow from firing currentRowChanged, which
    // would overwrite `m_selected`.
    const QSignalBlocker blocker(m_ui->projectList);
    m_ui->projectList->clear();
    m_ui->projectList->addItem(localizedAppString(QStringLiteral("No Project")));
    for (const MOProject *project : std::as_const(m_results))
        m_ui->projectList->addItem(titleOfProject(*project));
    MOProject *selected = selectedProject();
    const qsizetype at = selected ? m_results.indexOf(selected) : -1;
    // No selection gives row 0. A selection at `m_results[2]` gives row 3. A selection not among
    // the results leaves no row current.
    m_ui->projectList->setCurrentRow(selected ? (at < 0 ? -1 : int(at) + 1) : 0);
}

MOProject *INProjectPicker::selectedProject() const
{
    auto *project = dynamic_cast<MOProject *>(m_selected.get());
    // A deleted project reads as no selection.
    return project && !project->isDeleted() ? project : nullptr;
}

void INProjectPicker::setSelectedProject(MOProject *project)
{
    m_selected = ManagedObjectHold(project);
    showResults();
}
