// The inspector beside the canvas: the palette of new graphics, then panels for the selection (position
// and size, fill, border, text, table row, page, image, script), each shown only where the selection's
// last graphic offers it (ILDesignerGraphicProperties). Edits apply to every selected graphic (size and
// position to the last one alone) through their setters, so each is one undo step. Owned by its parent
// widget; main thread only.
#pragma once

#include "Layout/Graphics/ILGraphic.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class ILGraphicDragView;

namespace Ui {
class LayoutDesignerInspector;
}

class ILLayoutDesignerViewletController : public QWidget
{
    Q_OBJECT

public:
    explicit ILLayoutDesignerViewletController(QWidget *parent = nullptr);
    ~ILLayoutDesignerViewletController() override;

    // The graphics shown; the panels follow the last. Call again after any change of them.
    void setSelection(std::vector<ILGraphic *> graphics);
    void refresh();
    const std::vector<ILGraphicDragView *> &tiles() const { return m_tiles; }
    Ui::LayoutDesignerInspector &form() { return *m_ui; }

    // The designer's answers to the image and script buttons.
    void setChooseImage(std::function<void()> choose) { m_chooseImage = std::move(choose); }
    void setRemoveImage(std::function<void()> remove) { m_removeImage = std::move(remove); }
    void setEditScript(std::function<void(ILGraphic &)> edit) { m_editScript = std::move(edit); }
    // The font panel: shows a font and answers whether one was chosen (into the same font); the
    // desktop's font dialog unless a caller (a test) gives another.
    using ChooseFont = std::function<bool(QFont &font)>;
    void setChooseFont(ChooseFont choose) { m_chooseFont = std::move(choose); }
    // Shows the font of the last selected graphic and applies the change chosen to every selected one.
    void chooseFont();
    // While a text is edited in place its colours are the editor's: the text colour well lets go of
    // the selection (disabled) until bound again.
    void setTextColorBound(bool bound);

    // As wide as the widest panel, shown or not: the inspector keeps its width whatever is selected, so
    // the canvas beside it does not move under the pointer when the selection changes.
    QSize minimumSizeHint() const override;

private:
    void applyToSelection(const std::function<void(ILGraphic &)> &change);
    void applyBounds();

    std::unique_ptr<Ui::LayoutDesignerInspector> m_ui;
    std::vector<ILGraphicDragView *> m_tiles;
    std::vector<ILGraphic::Ptr> m_graphics;
    std::function<void()> m_chooseImage;
    std::function<void()> m_removeImage;
    std::function<void(ILGraphic &)> m_editScript;
    ChooseFont m_chooseFont;
    // Set while the panels show the selection, so showing writes nothing back.
    bool m_updating = false;
    bool m_textColorBound = true;
};
