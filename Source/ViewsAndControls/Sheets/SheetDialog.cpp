/*
 * Routes the dialog's accept and reject, and so Return, Escape and its buttons, through the Sheets
 * functions.
 */
#include "ViewsAndControls/Sheets/SheetDialog.h"

#include "ViewsAndControls/Sheets/Sheets.h"

SheetDialog::SheetDialog(QWidget *parent)
    : QDialog(parent)
{ }

void SheetDialog::accept()
{
    Sheets::endSheetWithOKButton(this);
}

void SheetDialog::reject()
{
    Sheets::endSheetWithCancelButton(this);
}
