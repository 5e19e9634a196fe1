// The preview as a detail view of a workbench pane ("Preview"): the represented object shown by an
// INPreviewViewController with the delegate given, the send button carrying the pane's send menu, and the
// layout's pending edits saved when the workbench closes. The preview follows its object only while it is
// on screen: a pane showing another detail view does not render on every keystroke. Owned by its pane;
// main thread only.
#pragma once

#include "Workbench/View/INWorkbenchDetailViewController.h"

#include <QPointer>

#include <memory>

class INPreviewDelegate;
class INPreviewViewController;
class QMenu;

class INPreviewDetailViewController : public INWorkbenchDetailViewController
{
    Q_OBJECT

public:
    INPreviewDetailViewController(INWorkbench *workbench, std::unique_ptr<INPreviewDelegate> delegate,
                                  QObject *parent = nullptr);
    ~INPreviewDetailViewController() override;

    INPreviewDelegate &delegate() const { return *m_delegate; }
    // The preview widget, made with the view.
    INPreviewViewController *previewController();
    // The menu of the send button (not owned), set now or when the view is made.
    void setSendMenu(QMenu *menu);

    void setRepresentedObject(const QVariant &object) override;
    // The layout designer's while the preview shows it.
    UndoManager *undoManager() const override;

protected:
    QWidget *loadView() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void workbenchWillClose(const Notification &notification) override;

private:
    void showRepresentedObject();

    std::unique_ptr<INPreviewDelegate> m_delegate;
    QPointer<INPreviewViewController> m_preview;
    QPointer<QMenu> m_sendMenu;
    bool m_onScreen = false;
};
