// The layout designer: one layout on the canvas, its pages or (content sight 1) its rows page, with the
// bar above it (pages or rows, add a page, save a graphic) and the inspector beside it. It is the
// canvas's delegate and decides what a double click, a paste or a finished edit means for a layout.
// The preview and the layouts pane make it and give it a layout and the placeholder catalogue. Owns its
// view until a host takes it; main thread only.
#pragma once

#include "LayoutDesigner/Canvas/ILCanvasDelegate.h"
#include "Platform/Core/Error.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class ILCanvas;
class ILLayout;
class ILLayoutDesignerViewletController;
class ILPlaceholderCatalog;
class QScrollArea;
class UndoManager;
class VQPopover;

namespace Ui {
class LayoutDesigner;
}

class ILLayoutDesigner : public QObject, public ILCanvasDelegate
{
    Q_OBJECT

public:
    enum ContentSight { PagesSight = 0, RowsSight = 1 };
    // What a double click on a graphic does.
    enum class DoubleClickAction { None, ShowRows, EditCustomGraphic, ChooseImage, EditText };
    static DoubleClickAction doubleClickActionForGraphic(const ILGraphic &graphic);

    explicit ILLayoutDesigner(QObject *parent = nullptr);
    ~ILLayoutDesigner() override;

    QWidget *view() const { return m_view; }
    ILCanvas *canvas() const;
    QScrollArea *scrollArea() const { return m_scrollArea; }
    ILLayoutDesignerViewletController *inspector() const { return m_inspector; }

    const std::shared_ptr<ILLayout> &layout() const { return m_layout; }
    void setLayout(std::shared_ptr<ILLayout> layout);
    const std::shared_ptr<ILPlaceholderCatalog> &placeholderCatalog() const { return m_catalog; }
    void setPlaceholderCatalog(std::shared_ptr<ILPlaceholderCatalog> catalog) { m_catalog = std::move(catalog); }
    int contentSight() const { return m_contentSight; }
    void setContentSight(int sight);
    // Puts the layout's pages (or its rows page) on the canvas again.
    void reloadCanvasGraphic();
    UndoManager *undoManager() const;

    void addBlankPage();
    // One page per page of the PDF file, its page as the background; false when the file is no PDF.
    bool addPagesFromPDFFile(const QString &path);
    // The last selected graphic to a file: PDF when the name ends in ".pdf" (any case), else the
    // graphic's archive; false with *error when nothing is selected or the file cannot be written.
    bool saveSelectedGraphic(const QString &path, Error *error = nullptr);
    // Sets (a null image: removes) the image of every selected graphic.
    void setImageOfSelectedGraphics(const QString &path);
    void removeImageOfSelectedGraphics();

    // Panels: the caller's answer replaces the desktop's file panels (tests).
    using FilePanel = std::function<QString(const QString &title, const QString &filter)>;
    void setOpenPanel(FilePanel panel) { m_openPanel = std::move(panel); }
    void setSavePanel(FilePanel panel) { m_savePanel = std::move(panel); }
    // Asks for a file and saves the last selected graphic there.
    void saveSelectedGraphicWithPanel();
    // A graphic with an inspector of its own (the payment code) shows it in a popover above the graphic.
    void startEditingCustomGraphic(ILGraphic &graphic);
    VQPopover *customGraphicPopover() const;
    // The buttons beside each page (or, on the rows page, each row) open the page's setup or the row's
    // information in a popover beside the button.
    void showPageSetupPopover(int pageIndex, QWidget *button);
    void showTableRowInfoPopover(int rowIndex, QWidget *button);
    VQPopover *pageSetupPopover() const;
    VQPopover *rowInfoPopover() const;

    // Canvas delegate.
    void canvasDocumentDidChange(ILCanvas &canvas) override;
    void canvasDidDoubleClickOnGraphic(ILCanvas &canvas, ILGraphic &graphic) override;
    QTextEdit *canvasEditorForGraphic(ILCanvas &canvas, ILGraphic &graphic) override;
    void canvasWillStartTextEditingForGraphic(ILCanvas &canvas, ILGraphic &graphic) override;
    void canvasWillFinishTextEditingForGraphic(ILCanvas &canvas, ILGraphic &graphic) override;
    bool canvasShouldPasteGraphic(ILCanvas &canvas, ILGraphic &graphic, ILGraphic &container) override;
    void canvasWillDisplayMenu(ILCanvas &canvas, QMenu &menu, const std::vector<ILGraphic *> &graphics) override;

signals:
    // The canvas shows other graphics or another selection (the inspector follows).
    void selectionChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitInspectorWidth();
    void setupAccessoryViews();
    void chooseImage();
    void updateSightButtons();
    void showScriptWindowForGraphic(ILGraphic &graphic);
    void updateInspector();
    // Every edit of the layout marks it as changed, so that it is saved when the designer closes.
    void noteLayoutChange();

    std::unique_ptr<Ui::LayoutDesigner> m_ui;
    QPointer<QWidget> m_view;
    QPointer<ILCanvas> m_canvas;
    QScrollArea *m_scrollArea = nullptr;
    std::shared_ptr<ILLayout> m_layout;
    std::shared_ptr<ILPlaceholderCatalog> m_catalog;
    int m_contentSight = PagesSight;
    FilePanel m_openPanel;
    FilePanel m_savePanel;
    ILLayoutDesignerViewletController *m_inspector = nullptr;
    std::vector<QMetaObject::Connection> m_undoConnections;
    QPointer<VQPopover> m_customGraphicPopover;
    QPointer<VQPopover> m_pageSetupPopover;
    QPointer<VQPopover> m_rowInfoPopover;
};
