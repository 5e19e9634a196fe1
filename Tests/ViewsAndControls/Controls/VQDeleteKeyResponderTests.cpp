/*
 * Tests VQDeleteKeyResponder on a table. Each Backspace or Delete press clicks the remove button
 * exactly once, other keys do nothing, and a disabled button is never clicked.
 */
#include "ViewsAndControls/Controls/VQDeleteKeyResponder.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

TEST(VQDeleteKeyResponder, DeleteKeysInTheTable_ClickTheRemoveButtonOnceAndOtherKeysDoNothing)
{
    QWidget window;
    auto *table = new QTableWidget(3, 1, &window);
    auto *remove = new QPushButton(QStringLiteral("Remove"), &window);
    new VQDeleteKeyResponder(table, remove);
    int clicks = 0;
    QObject::connect(remove, &QPushButton::clicked, [&] { ++clicks; });

    const struct {
        Qt::Key key;
        QString text;
        int clicks;
    } cases[] = {{Qt::Key_Backspace, QStringLiteral("\b"), 1}, {Qt::Key_Delete, QStringLiteral("\x7f"), 1},
                 {Qt::Key_A, QStringLiteral("a"), 0}};
    for (const auto &c : cases) {
        clicks = 0;
        // The text is sent along with the key, since a real key press carries both.
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier, c.text);
        QCoreApplication::sendEvent(table, &press);
        EXPECT_EQ(clicks, c.clicks) << c.key;
    }

    remove->setEnabled(false);
    clicks = 0;
    // This press sends no text, and with the button disabled no click is counted.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(table, &press);
    EXPECT_EQ(clicks, 0);
}
