/*
 * Gives colour-label menus their swatches. The delegate is parented to its menu and runs on each
 * aboutToShow. It draws a swatch icon for every entry whose data converts to an int and that has
 * no icon yet. colorLabelMenu builds such a menu and attaches one delegate to it.
 */
#include "Workbench/Support/INColorLabelMenuDelegate.h"

#include "Additions/ColorLabel.h"
#include "Platform/Foundation/StringTables.h"
#include "ViewsAndControls/ColorWells/ColorLabelDrawing.h"

#include <QMenu>
#include <QPainter>
#include <QPixmap>

INColorLabelMenuDelegate::INColorLabelMenuDelegate(QMenu *menu)
    : QObject(menu)
    , m_menu(menu)
{
    // aboutToShow fires on every opening, but entries drawn once then have an icon, so later
    // openings draw nothing and m_drawn stops growing.
    connect(menu, &QMenu::aboutToShow, this, &INColorLabelMenuDelegate::menuWillOpen);
}

void INColorLabelMenuDelegate::menuWillOpen()
{
    for (QAction *item : m_menu->actions()) {
        bool isLabel = false;
        // Separators and entries without integer data fail the conversion and are skipped.
        const int label = item->data().toInt(&isLabel);
        if (!isLabel || !item->icon().isNull())
            continue;
        QPixmap swatch(kSwatchSize, kSwatchSize);
        // Filled transparent first so the pixels outside the label's shape stay clear instead of
        // showing uninitialised pixmap contents.
        swatch.fill(Qt::transparent);
        QPainter painter(&swatch);
        painter.setRenderHint(QPainter::Antialiasing);
        ColorLabelDrawing::drawColorLabel(painter, label, QRectF(0, 0, kSwatchSize, kSwatchSize), false);
        painter.end();
        item->setIcon(QIcon(swatch));
        ++m_drawn;
    }
}

QMenu *INColorLabelMenuDelegate::colorLabelMenu(const std::function<void(int label)> &choose, QWidget *parent)
{
    static const char *const titles[ColorLabel::kCount]
        = { "None", "Red", "Orange", "Yellow", "Green", "Blue", "Purple", "Gray" };
    // The menu belongs to `parent` when one is given; without one the caller owns it and must
    // delete it.
    auto *menu = new QMenu(localizedAppString(QStringLiteral("Label")), parent);
    for (int label = 0; label < ColorLabel::kCount; ++label) {
        QAction *item = menu->addAction(localizedAppString(QString::fromLatin1(titles[label])));
        item->setData(label);
        // The menu is the connection's context, so the lambda and its copy of `choose` are dropped
        // with the menu; `label` is captured by value per entry.
        QObject::connect(item, &QAction::triggered, menu, [choose, label] { choose(label); });
    }
    // The delegate is a child of the menu and is deleted with it, so nothing here keeps the
    // pointer.
    new INColorLabelMenuDelegate(menu);
    return menu;
}
