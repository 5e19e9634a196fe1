// The progress window of the workbench's XML import and export: what the import and export controllers
// tell (INXMLImportProgress) shown in an INProgressWindowController on the workbench window, with
// Cancel (and Escape). The work holds the main thread and lets only non-input events run; when asked
// whether to cancel, the sheet reads its own input, now and then, and drops every other window's.
// Main thread only.
#pragma once

#include "Interchange/XML/INXMLImportProgress.h"

#include <QElapsedTimer>
#include <QPointer>

#include <memory>

class INProgressWindowController;
class QWidget;

class INXMLProgressSheet : public INXMLImportProgress
{
public:
    // What the bar's text shows beside it.
    enum class Steps { Hidden, Shown };

    INXMLProgressSheet(QWidget *window, Steps steps);
    ~INXMLProgressSheet() override;

    // The window, once shown; null before.
    INProgressWindowController *controller() const { return m_controller.get(); }

    void showProgress(const QString &title, qint64 maximum) override;
    void setProgress(const QString &title, qint64 value) override;
    bool isCancelled() const override;
    void closeProgress() override;

private:
    QPointer<QWidget> m_window;
    Steps m_steps;
    std::unique_ptr<INProgressWindowController> m_controller;
    mutable QElapsedTimer m_sinceInput;
};
