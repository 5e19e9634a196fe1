/*
 * Connects a form's object field to an INProjectPicker that is made on first use. `showPopup`
 * presets the picker with the shown project. When the popover closes, the chooser shows the
 * picker's selection and emits it if it differs. `discardPicker` drops the picker, so the next
 * `showPopup` builds a new one.
 */
#include "Workbench/Contacts/INProjectChooser.h"

#include "Model/Entities/MOProject.h"
#include "Platform/Foundation/StringTables.h"
#include "Workbench/Contacts/INProjectPicker.h"

INProjectChooser::INProjectChooser(QWidget *parent)
    : INObjectChooser(parent)
{
    setProject(nullptr);
}

INProjectChooser::~INProjectChooser() = default;

MOProject *INProjectChooser::project() const
{
    return dynamic_cast<MOProject *>(object());
}

void INProjectChooser::setProject(MOProject *project)
{
    setObject(project, project ? INProjectPicker::titleOfProject(*project) : localizedAppString(QStringLiteral("No Project")));
}

void INProjectChooser::discardPicker()
{
    delete m_picker;
    m_picker = nullptr;
}

void INProjectChooser::showPopup()
{
    if (!managedObjectContext() || !isEnabled())
        return;
    if (!m_picker)
        m_picker = new INProjectPicker(*managedObjectContext(), this);
    m_picker->setSelectedProject(project());
    // The QPointer lets the close callback run safely after the chooser is gone, or after the
    // picker has been discarded.
    QPointer<INProjectChooser> self(this);
    m_picker->showOnView(this, [self] {
        if (!self || !self->m_picker)
            return;
        MOProject *chosen = self->m_picker->selectedProject();
        self->setFocus();
        // Reopening and closing on the same project emits nothing.
        if (chosen == self->project())
            return;
        self->setProject(chosen);
        emit self->projectChosen(chosen);
    });
}
