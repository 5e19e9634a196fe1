// The settings page of document types: add a type (or an attachable one, such as a reminder), its label,
// number format (checked before it is stored) and counter, subject, layout and payment type (the e-mail texts are
// on the e-mail page); delete a type no document uses and whose counter no other type shares. Main thread only.
#pragma once

#include "Workbench/Settings/INPreferenceListViewController.h"

class MOEntryType;

class INPreferenceDocumentTypesViewController : public INPreferenceListViewController
{
    Q_OBJECT

public:
    INPreferenceDocumentTypesViewController(INWorkbench *workbench, const QString &nibName, QObject *parent = nullptr);

    // The list of document types by label, with their number formats shown (and read) by `formats`.
    static INPreferenceListConfiguration listOfTypes(std::shared_ptr<const Formatter> formats);
    // A new type (attachable or not) that starts with the last layout of the scope "Entry", selected.
    MOEntryType *addNewDocumentType(bool attachable);

protected:
    void setupHeader(QFormLayout *form) override;
};
