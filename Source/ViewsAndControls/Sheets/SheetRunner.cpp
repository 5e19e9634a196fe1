/*
 * Runs a dialog as a sheet: beginSheet hooks the dialog's finished signal, then show reparents the
 * dialog and opens it.
 */
#include "ViewsAndControls/Sheets/SheetRunner.h"

#include <QDialog>

void SheetRunner::beginSheet(QWidget *parent, QDialog *sheet, DidEnd didEnd)
{
    // The connection is shared with its own handler so that the handler can disconnect itself.
    // didEnd therefore runs at most once for each begin, and beginning the sheet again adds a
    // fresh handler.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(sheet, &QDialog::finished, sheet, [sheet, connection, didEnd = std::move(didEnd)](int code) {
        QObject::disconnect(*connection);
        sheet->hide();
        if (didEnd)
            didEnd(code == QDialog::Accepted ? 1 : 0);
    });
    show(parent, sheet);
}

void SheetRunner::show(QWidget *parent, QDialog *sheet)
{
    // Reparenting keeps the dialog's flags and adds Qt::Sheet and Qt::Dialog. A dialog already on
    // that parent is left alone.
    if (parent && sheet->parentWidget() != parent)
        sheet->setParent(parent, sheet->windowFlags() | Qt::Sheet | Qt::Dialog);
    sheet->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    sheet->open();
}
