// The column-mapping window behind every CSV import ("CSVImportWindow", a sheet): one record of the file
// at a time, each of its cells beside a pop-up of the field it is imported as ("Do not import" or a
// field without a column), whether the first row holds column titles, and which required fields are
// still missing (the import button waits for them). The decisions are CSVImportMapping's; importers
// give it their fields (a field list, plus fields added in code) and the file, begin the sheet and,
// after it ended with 1, take the records (`takeRecords`). Changes no data. Owned by the importer for
// one run; main thread only.
#pragma once

#include "Interchange/CSV/CSVImportMapping.h"
#include "ViewsAndControls/Sheets/SheetRunner.h"

#include <QObject>

#include <memory>
#include <optional>

class AlertPresenter;
class INWindowController;
class QComboBox;
class QDialog;
class QWidget;
namespace Ui {
class CSVImportWindow;
}

class VQCSVImportWindowController : public QObject
{
    Q_OBJECT

public:
    explicit VQCSVImportWindowController(QObject *parent = nullptr);
    ~VQCSVImportWindowController() override;

    CSVImportMapping &mapping() { return m_mapping; }
    QDialog *window() const;
    // The pop-up of the field of the current record's cell `column`.
    QComboBox *fieldPopUp(int column) const;

    void beginSheet(QWidget *parent, SheetRunner &runner, SheetRunner::DidEnd didEnd);

    // Every record's values, or nothing when the file was not read whole (a quoted field left open) or a
    // cell does not read as its field's type: then an alert on `window` says where (record, column,
    // field, text) and nothing is to be imported.
    std::optional<QList<QVariantMap>> takeRecords(AlertPresenter &alerts, QWidget *window) const;

private:
    void reloadTable();
    void refreshState();
    void fieldChosen(int column, QComboBox *popUp);

    CSVImportMapping m_mapping;
    std::unique_ptr<Ui::CSVImportWindow> m_ui;
    std::unique_ptr<INWindowController> m_sheet;
    bool m_reloading = false;
};
