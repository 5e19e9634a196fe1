// The project field of a form (a document's head, the new-document window): opens the project picker
// preset with the shown project, so no form ever lists every project, and tells `projectChosen` when the
// picker closed on another project (null: "No Project"). Main thread only.
#pragma once

#include "Workbench/Contacts/INObjectChooser.h"

class INProjectPicker;
class MOProject;

class INProjectChooser : public INObjectChooser
{
    Q_OBJECT

public:
    explicit INProjectChooser(QWidget *parent = nullptr);
    ~INProjectChooser() override;

    MOProject *project() const;
    // Shows the project (null: "No Project"); tells nobody.
    void setProject(MOProject *project);
    // The picker (made on first use).
    INProjectPicker *picker() const { return m_picker; }

    // Opens the picker below the field.
    void showPopup() override;

signals:
    void projectChosen(MOProject *project);

protected:
    void discardPicker() override;

private:
    INProjectPicker *m_picker = nullptr;
};
