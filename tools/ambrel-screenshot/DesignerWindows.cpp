#include "DesignerWindows.h"

#include "Layout/Document/ILLayout.h"
#include "LayoutDesigner/Canvas/ILCanvas.h"
#include "LayoutDesigner/Designer/ILLayoutDesigner.h"

#include <QVBoxLayout>

namespace {

class LayoutDesignerWindow : public QWidget
{
public:
    LayoutDesignerWindow()
    {
        setWindowTitle(QStringLiteral("Layout Designer"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_designer.view());
        Error error;
        m_layout = ILLayout::readFromURL(QStringLiteral(":/Layouts/Default.alayout"), &error);
        if (!m_layout)
            qFatal("%s", qPrintable(error.toString()));
        m_designer.setLayout(m_layout);
        resize(1180, 760);
        // The first text the user may change, selected as a click selects it.
        ILGraphic *selected = nullptr;
        m_layout->pages().front()->enumerateGraphics([&](ILGraphic &graphic, const QList<int> &) {
            if (!selected && !graphic.isLocked() && graphic.isSelectable() && !graphic.plainText().isEmpty()
                && graphic.parent())
                selected = &graphic;
            return !selected;
        });
        if (selected)
            m_designer.canvas()->selectGraphics({ selected }, ILCanvasSelection::Mode::Replace);
    }

private:
    ILLayoutDesigner m_designer;
    std::shared_ptr<ILLayout> m_layout;
};

} // namespace

QList<ScreenshotWindow> designerWindows()
{
    return {
        { QStringLiteral("LayoutDesigner"),
          QStringLiteral("The layout designer over the default invoice layout, a text selected, with the inspector"),
          [] { return std::make_unique<LayoutDesignerWindow>(); } },
    };
}
