#include "ViewsAndControls/Sheets/Sheets.h"

#include "ViewsAndControls/Bindings/EditorCommit.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QToolTip>

namespace Sheets {

bool endSheetWithOKButton(QDialog *sheet)
{
    QString why;
    if (!EditorCommit::commitEditing(sheet, &why)) {
        // The refused field has the focus; the reason shows beside it.
        if (QWidget *field = QApplication::focusWidget())
            QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())), why, field);
        return false;
    }
    sheet->done(QDialog::Accepted);
    return true;
}

void endSheetWithCancelButton(QDialog *sheet)
{
    // Cancelling keeps nothing of the sheet, so an edit that does not validate must not hold it open.
    QString why;
    if (!EditorCommit::commitEditing(sheet, &why))
        EditorCommit::discardEditing(sheet);
    sheet->done(QDialog::Rejected);
}

void connectButtons(QDialogButtonBox *buttons, QDialog *sheet)
{
    QObject::connect(buttons, &QDialogButtonBox::accepted, sheet, [sheet] { endSheetWithOKButton(sheet); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, sheet, [sheet] { endSheetWithCancelButton(sheet); });
}

} // namespace Sheets
