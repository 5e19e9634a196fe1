// Stand-ins for the interface services, so that controllers run headless: alerts answered by a chosen
// button, open and save panels answered with chosen locations, sheets recorded (they still run, hidden
// or not, as the real runner runs them). Each records what it was asked.
#pragma once

#include "ViewsAndControls/Sheets/AlertPresenter.h"
#include "ViewsAndControls/Sheets/FileDialogs.h"
#include "ViewsAndControls/Sheets/SheetRunner.h"

#include <QDialog>
#include <QList>
#include <QPointer>

class RecordingAlertPresenter : public AlertPresenter
{
public:
    void present(const Alert &alert, QWidget *window, std::function<void(int)> didEnd = {}) override
    {
        alerts.append(alert);
        windows.append(window);
        if (didEnd)
            didEnd(answer);
    }

    int answer = 0; // the button every alert is answered with
    QList<Alert> alerts;
    QList<QWidget *> windows;
};

class RecordingFileDialogs : public FileDialogs
{
public:
    void runOpenPanel(QWidget *, const FilePanelOptions &options, OpenDidEnd didEnd) override
    {
        openOptions.append(options);
        didEnd(openAnswer.isEmpty() ? 0 : 1, openAnswer);
    }
    void runSavePanel(QWidget *, const FilePanelOptions &options, SaveDidEnd didEnd) override
    {
        saveOptions.append(options);
        didEnd(saveAnswer.isEmpty() ? 0 : 1, saveAnswer);
    }

    QList<QUrl> openAnswer; // empty: the user cancels
    QUrl saveAnswer;
    QList<FilePanelOptions> openOptions;
    QList<FilePanelOptions> saveOptions;
};

class RecordingSheetRunner : public SheetRunner
{
public:
    QList<QPointer<QDialog>> sheets;

protected:
    void show(QWidget *, QDialog *sheet) override
    {
        sheets.append(sheet);
        sheet->show();
    }
};
