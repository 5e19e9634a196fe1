// The progress window of long work (a backup made or restored, a database copied, imported or opened, XML
// imported or exported): a title saying what is done, a bar, and the steps done of the total ("3/10").
// Shown window-modal on the window the work belongs to; a Cancel button only when the work can stop,
// and then Escape and the window's close button cancel too (otherwise they do nothing: the work goes on
// and its window stays). The maker owns it for the work's duration. Lives on the main thread;
// setMaxValue and setCurrentValue may be called from any thread: the window is changed on the main
// thread, and the caller never waits for it.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class QDialog;
class QWidget;
namespace Ui {
class ProgressWindow;
}

class INProgressWindowController : public QObject
{
    Q_OBJECT

public:
    // Loads "ProgressWindow"; the bar starts indeterminate (busy) with empty texts.
    explicit INProgressWindowController(QWidget *parent = nullptr);
    ~INProgressWindowController() override;

    QDialog *window() const;
    QString title() const;
    void setTitle(const QString &title);
    QString progressText() const;
    // Hides the steps done of the total, for work whose steps mean nothing to the user (bytes read).
    void setProgressTextHidden(bool hidden);
    bool isIndeterminate() const;
    void setIndeterminate(bool indeterminate);

    // The bar's maximum and value; setting either makes the bar determinate.
    double maxValue() const;
    void setMaxValue(double maxValue);
    double currentValue() const;
    void setCurrentValue(double value);

    // Shows Cancel; pressing it (or Escape) calls `cancel` once (the work stops at its next step).
    void setCancelHandler(std::function<void()> cancel);
    bool isCancelled() const;

    // For work that holds the main thread: lets this window redraw and read its own input (Cancel,
    // Escape) while every other window's input is dropped and no timer fires, so nothing else changes
    // what the work reads. Returns once the events waiting have run.
    void processOwnEvents();

    // Shows the window modal for `parent` and paints it before the caller's work goes on.
    void showModalFor(QWidget *parent);
    void close();

    // "%ld/%ld" of the value and the maximum, each cut towards zero ("2/10" for 2.9 of 10).
    static QString progressTextFor(double value, double maxValue);

private:
    void cancel();
    // Shows the stored values; main thread.
    void updateWindow();
    void scheduleUpdate();

    std::unique_ptr<Ui::ProgressWindow> m_ui;
    QDialog *m_window;
    mutable std::mutex m_mutex;
    double m_maxValue = 0;
    double m_currentValue = 0;
    bool m_determinate = false;
    bool m_updateScheduled = false;
    bool m_cancelled = false;
    std::function<void()> m_cancel;
};
