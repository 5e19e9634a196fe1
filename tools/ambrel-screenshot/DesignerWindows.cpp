/*
 * Builds the layout designer screenshot windows and three inspector popovers. The designer window
 * reads the default layout from resources and selects its first editable text; in editing mode it
 * also appends a placeholder and starts editing in place. Each popover's content is built with a
 * sample graphic and shown in a plain window of its own. designerWindows pairs each with a name, a
 * description and a factory.
 */
#include "DesignerWindows.h"

#include "Layout/Document/ILLayout.h"
#include "Layout/Graphics/INBezahlCodeGraphic.h"
#include "Layout/Pages/ILPageGraphic.h"
#include "Layout/Pages/ILTableRowGraphic.h"
#include "Layout/Placeholders/PlaceholderAttachments.h"
#include "LayoutDesigner/Canvas/ILCanvas.h"
#include "LayoutDesigner/Designer/ILLayoutDesigner.h"
#include "LayoutDesigner/Inspector/ILLayoutDesignerPageSetupViewController.h"
#include "LayoutDesigner/Inspector/ILLayoutDesignerRowInfoViewController.h"
#include "LayoutDesigner/Inspector/INBezahlCodeViewController.h"

#include <QVBoxLayout>

namespace {

class LayoutDesignerWindow : public QWidget
{
public:
    // `editing`: a text of the layout being edited in place, with a placeholder token in it.
    explicit LayoutDesignerWindow(bool editing = false)
    {
        setWindowTitle(QStringLiteral("Layout Designer"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_designer.view());
        Error error;
        // A layout that cannot be read ends the program with the read error.
        m_layout = ILLayout::readFromURL(QStringLiteral(":/Layouts/Default.alayout"), &error);
        if (!m_layout)
            qFatal("%s", qPrintable(error.toString()));
        m_designer.setLayout(m_layout);
        resize(1180, 760);
        // The first text the user may change, selected as a click selects it.
        ILGraphic *selected = nullptr;
        // The callback returns true until a match is found and false from then on.
        m_layout->pages().front()->enumerateGraphics([&](ILGraphic &graphic, const QList<int> &) {
            // Requiring non-empty text also makes the attributesAt(0) calls below valid.
            if (!selected && !graphic.isLocked() && graphic.isSelectable() && !graphic.plainText().isEmpty()
                && graphic.parent())
                selected = &graphic;
            return !selected;
        });
        if (selected)
            m_designer.canvas()->selectGraphics({ selected }, ILCanvasSelection::Mode::Replace);
        // If no graphic qualified, the window shows without a selection and without editing.
        if (editing && selected) {
            AttributedString text = selected->attributedText();
            // The appended text takes the attributes of the text's first character, so it matches
            // the existing style.
            text.append(QStringLiteral(" No. "), text.attributesAt(0));
            text.append(PlaceholderAttachments::attributedStringWithPlaceholder(
                *ILPlaceholder::placeholderWithKeyPath(QStringLiteral("nr"), QStringLiteral("entry")), text.attributesAt(0)));
            selected->setAttributedText(text);
            // The text is changed before editing starts, so the editor opens with the placeholder
            // already in it.
            m_designer.canvas()->startTextEditingForGraphic(*selected);
        }
    }

private:
    ILLayoutDesigner m_designer;
    // Shares ownership of the layout the designer shows.
    std::shared_ptr<ILLayout> m_layout;
};

// A popover's content alone, in a window of its own, as the popover shows it.
std::unique_ptr<QWidget> inWindow(QWidget *content, const QString &title)
{
    // The layout reparents the content to the window, so the returned window owns it.
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(title);
    auto *layout = new QVBoxLayout(window.get());
    layout->addWidget(content);
    return window;
}

} // namespace

QList<ScreenshotWindow> designerWindows()
{
    return {
        { QStringLiteral("LayoutDesigner"),
          QStringLiteral("The layout designer over the default invoice layout, a text selected, with the inspector"),
          [] { return std::make_unique<LayoutDesignerWindow>(); } },
        { QStringLiteral("LayoutDesignerEditing"),
          QStringLiteral("The layout designer editing a text in place, a placeholder token in it"),
          [] { return std::make_unique<LayoutDesignerWindow>(true); } },
        { QStringLiteral("PaymentCodeInspector"), QStringLiteral("The popover of a payment code on a layout"),
          [] {
              // Created without a parent; inWindow hands it to the window that owns it.
              auto *inspector = new INBezahlCodeViewController;
              const auto code = INBezahlCodeGraphic::makeWithScope(QStringLiteral("Entry"));
              code->setAccountOwner(QStringLiteral("Morvanta Trading Ltd"));
              code->setIBAN(QStringLiteral("DE89370400440532013000"));
              code->setBIC(QStringLiteral("COBADEFFXXX"));
              code->setPurpose1(QStringLiteral("<t>Invoice </t>"));
              code->setLinkType(6);
              inspector->setGraphic(code);
              return inWindow(inspector, QStringLiteral("Payment Code"));
          } },
        { QStringLiteral("PageSetupPopover"), QStringLiteral("The setup popover of a layout page"),
          [] {
              auto *setup = new ILLayoutDesignerPageSetupViewController;
              setup->setRepresentedObject(ILPageGraphic::makeWithScope(QStringLiteral("Entry")));
              return inWindow(setup, QStringLiteral("Page Setup"));
          } },
        { QStringLiteral("RowInfoPopover"), QStringLiteral("The information popover of a table row"),
          [] {
              auto *info = new ILLayoutDesignerRowInfoViewController;
              // A row's scope names the entity and its related items.
              const auto row = ILTableRowGraphic::makeWithScope(QStringLiteral("Entry.Item"));
              row->setBottomInset(3);
              info->setRepresentedObject(row);
              return inWindow(info, QStringLiteral("Row"));
          } },
    };
}
