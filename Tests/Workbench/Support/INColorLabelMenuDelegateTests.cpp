// Colour-label menus: the eight labels, each entry's swatch drawn the first time the menu opens and never
// again, and the chosen label handed on.
#include "Workbench/Support/INColorLabelMenuDelegate.h"

#include "ViewsAndControls/ColorWells/ColorLabelDrawing.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(INColorLabelMenuDelegateTest, Menu_DrawsEachSwatchOnce_AndHandsOnTheChosenLabel)
{
    int chosen = -1;
    const std::unique_ptr<QMenu> menu(INColorLabelMenuDelegate::colorLabelMenu([&chosen](int label) { chosen = label; }));
    const QList<QAction *> entries = menu->actions();
    QStringList titles;
    for (const QAction *entry : entries)
        titles.append(entry->text());
    EXPECT_EQ(titles, (QStringList { "None", "Red", "Orange", "Yellow", "Green", "Blue", "Purple", "Gray" }));
    auto *delegate = menu->findChild<INColorLabelMenuDelegate *>();
    ASSERT_TRUE(delegate);
    // An entry that has an image already, and one that names no label, are left as they are.
    const QIcon own(QPixmap(8, 8));
    QAction *other = menu->addAction(QStringLiteral("Other"));
    entries.at(7)->setIcon(own);

    emit menu->aboutToShow();
    EXPECT_EQ(delegate->drawnSwatches(), 7);
    EXPECT_TRUE(other->icon().isNull());
    EXPECT_EQ(entries.at(7)->icon().cacheKey(), own.cacheKey());
    // Each swatch is the label drawn over the whole image, as the list rows draw it.
    for (const int label : { 0, 1, 4 }) {
        QImage expected(INColorLabelMenuDelegate::kSwatchSize, INColorLabelMenuDelegate::kSwatchSize,
                        QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing);
        ColorLabelDrawing::drawColorLabel(painter, label, QRectF(expected.rect()), false);
        painter.end();
        const QImage drawn = entries.at(label)
                                 ->icon()
                                 .pixmap(INColorLabelMenuDelegate::kSwatchSize, INColorLabelMenuDelegate::kSwatchSize)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(drawn, expected) << "label " << label;
    }
    const qint64 redSwatch = entries.at(1)->icon().cacheKey();

    emit menu->aboutToShow();
    EXPECT_EQ(delegate->drawnSwatches(), 7) << "opened again, nothing is drawn anew";
    EXPECT_EQ(entries.at(1)->icon().cacheKey(), redSwatch);

    entries.at(3)->trigger();
    EXPECT_EQ(chosen, 3);
    entries.at(0)->trigger();
    EXPECT_EQ(chosen, 0);
}

} // namespace
