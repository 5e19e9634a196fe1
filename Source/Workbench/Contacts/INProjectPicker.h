// The project picker: a popover that lists the projects whose name or number matches what the user
// types (the store asked for at most kResultLimit a short pause after the last key), with "No Project"
// first. It opens on the project it is preset with; Return, a double click or "Choose" takes the
// selected row, Cancel or Escape keeps the preset one. When the popover closes, the picker calls its
// `onClose` once, which reads `selectedProject`. Used by a document's head and the new-document window.
// Main thread only.
#pragma once

#include "Platform/ObjectStore/ManagedObjectHold.h"
#include "ViewsAndControls/Popover/VQPopover.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class ManagedObjectContext;
class MOProject;
class QWidget;
namespace Ui {
class ProjectPicker;
}

class INProjectPicker : public QObject
{
    Q_OBJECT

public:
    static constexpr int kResultLimit = 50;
    // The pause after the last key before the store is asked.
    static constexpr int kSearchDelayMilliseconds = 150;

    explicit INProjectPicker(ManagedObjectContext &context, QObject *parent = nullptr);
    ~INProjectPicker() override;

    // Projects whose name contains the text or whose number begins with it, without regard to case and
    // accents; all for no text. At most `limit`, ordered by name.
    static QList<MOProject *> projectsMatching(ManagedObjectContext &context, const QString &text,
                                               int limit = kResultLimit);
    // How a project is named in the picker and the fields that open it: its name, else its number, else
    // "Unnamed Project".
    static QString titleOfProject(const MOProject &project);

    QWidget *view();
    // Opens the picker in a transient popover below `view`; `onClose` is called once when it has closed.
    void showOnView(QWidget *view, std::function<void()> onClose);
    VQPopover *popover() const { return m_popover; }
    // Closes with the selected project.
    void closePopover();
    // Closes with the preset project selected again.
    void cancel();

    QString searchText() const;
    void setSearchText(const QString &text);
    // Asks the store now (the search field asks after its pause).
    void refresh();
    const QList<MOProject *> &results() const { return m_results; }
    // The project chosen (null: none).
    MOProject *selectedProject() const;
    // Selects exactly that project (null: "No Project"); what the picker opens on.
    void setSelectedProject(MOProject *project);

protected:
    // Down in the search field goes on to the list.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showResults();
    void popoverDidClose();

    QPointer<ManagedObjectContext> m_context;
    QPointer<QWidget> m_view;
    std::unique_ptr<Ui::ProjectPicker> m_ui;
    QPointer<VQPopover> m_popover;
    QTimer m_searchTimer;
    QList<MOProject *> m_results;
    // The listed projects stay while they are listed.
    std::vector<ManagedObjectHold> m_resultHolds;
    ManagedObjectHold m_selected;
    ManagedObjectHold m_preset;
    std::function<void()> m_onClose;
};
