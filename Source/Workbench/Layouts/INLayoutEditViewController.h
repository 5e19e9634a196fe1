// The layouts pane's one detail page ("LayoutEditView"): the selected layout in the layout designer,
// whose view fills the page's host view. The designer lives in its own library, which hands the page a
// factory (setDesignerFactory) at start-up; until one is set the page shows the layout's first page as
// a picture. Undo on this page acts on the layout document (its own undo manager), never on the
// database. Owned by the layouts pane; main thread only.
#pragma once

#include "Workbench/View/INWorkbenchDetailViewController.h"

#include <QPointer>

#include <functional>
#include <memory>

class ILLayout;
class ILPlaceholderCatalog;
class MOLayout;
class QLabel;
class QScrollArea;

class INLayoutEditViewController : public INWorkbenchDetailViewController
{
    Q_OBJECT

public:
    // What the page needs of a layout designer.
    class Designer
    {
    public:
        virtual ~Designer() = default;
        // The designer's view; the page places it in its host view and the host owns it from then on.
        virtual QWidget *view() = 0;
        virtual bool hasPlaceholderCatalog() const = 0;
        virtual void setPlaceholderCatalog(std::shared_ptr<ILPlaceholderCatalog> catalog) = 0;
        // The layout edited (null: none).
        virtual void setLayout(std::shared_ptr<ILLayout> layout) = 0;
    };
    using DesignerFactory = std::function<std::unique_ptr<Designer>(INWorkbench &workbench)>;
    // Process-wide; pages made afterwards use it.
    static void setDesignerFactory(DesignerFactory factory);

    explicit INLayoutEditViewController(INWorkbench *workbench, QObject *parent = nullptr);
    ~INLayoutEditViewController() override;

    // Null until a designer factory is set.
    Designer *layoutDesigner() const { return m_designer.get(); }
    // Where the designer's view goes, made with the page's view.
    QWidget *layoutDesignerHostView() const { return m_hostView; }
    // Makes `view` the host view's only subview, filling it.
    void showDesignerView(QWidget *view);

    MOLayout *layout() const;
    // A layout record: its content goes to the designer, its name becomes the page's title.
    void setRepresentedObject(const QVariant &object) override;
    // The represented layout's own undo manager.
    UndoManager *undoManager() const override;

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    void showLayout();

    std::unique_ptr<Designer> m_designer;
    std::shared_ptr<ILLayout> m_content;
    QPointer<QWidget> m_hostView;
    QPointer<QScrollArea> m_pictureView;
    QPointer<QLabel> m_picture;
};
