#include "DocumentWindows.h"

#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Workbench/Documents/INMakeDocumentWindowController.h"

#include "../../Tests/Workbench/Sending/SampleDatabase.h"

#include <QDialog>
#include <QVBoxLayout>

namespace {

// The sheet of "Process as..." with two estimates: both linked, their lines in two groups.
class NewDocumentSheetWindow : public QWidget
{
public:
    NewDocumentSheetWindow()
    {
        setWindowTitle(QStringLiteral("New Document"));
        new QVBoxLayout(this);
        layout()->setContentsMargins(0, 0, 0, 0);
        Error error;
        if (!m_database.open(&error))
            qFatal("%s", qPrintable(error.toString()));
        MOEntry *first = m_database.makeInvoice({ { QStringLiteral("Discovery workshop"), QStringLiteral("8"), QStringLiteral("95") },
                                                  { QStringLiteral("Wireframes"), QStringLiteral("12"), QStringLiteral("80") },
                                                  { QStringLiteral("Visual design"), QStringLiteral("20"), QStringLiteral("1250.50") } });
        MOEntry *second = m_database.makeInvoice({ { QStringLiteral("Usability test"), QStringLiteral("1"), QStringLiteral("640") } });
        MOEntryType *estimate = MOEntryType::entryTypeForTypeName(QStringLiteral("Estimate"), *m_database.context);
        first->setEntryType(estimate);
        first->setNr(QStringLiteral("AN-2024-3"));
        second->setEntryType(estimate);
        second->setNr(QStringLiteral("AN-2024-4"));
        INMakeDocumentController::Preset preset;
        preset.entryType = MOEntryType::entryTypeForTypeName(QStringLiteral("Invoice"), *m_database.context);
        preset.sourceEntries = { first, second };
        m_controller = std::make_unique<INMakeDocumentWindowController>(*m_database.context, preset, nullptr, nullptr);
        QDialog *sheet = m_controller->window();
        sheet->setParent(this, Qt::Widget);
        layout()->addWidget(sheet);
        sheet->show();
        resize(560, sheet->sizeHint().height() + 120);
    }
    ~NewDocumentSheetWindow() override { m_controller.reset(); }

private:
    SampleDatabase m_database;
    std::unique_ptr<INMakeDocumentWindowController> m_controller;
};

} // namespace

QList<ScreenshotWindow> documentWindows()
{
    return {
        { QStringLiteral("NewDocumentSheet"), QStringLiteral("The new-document sheet processing two estimates"),
          [] { return std::make_unique<NewDocumentSheetWindow>(); } },
    };
}
