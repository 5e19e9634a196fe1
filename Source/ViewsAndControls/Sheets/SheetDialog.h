// The dialog a sheet is made of: Return and the OK button end it through Sheets::endSheetWithOKButton,
// Escape and Cancel through endSheetWithCancelButton, so no key ends it around the commit of the field
// being edited. Main thread only.
#pragma once

#include <QDialog>

class SheetDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SheetDialog(QWidget *parent = nullptr);

    void accept() override;
    void reject() override;
};
