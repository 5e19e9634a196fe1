#include "ViewsAndControls/Sheets/AlertPresenter.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

// The answer closes the alert's own window, as a "Don't Save" that closes a document window does: told
// inside the box's click handling, that would delete the box under its handler.
TEST(MessageBoxAlertPresenter, AnAnswerThatClosesTheWindow_IsToldFromTheEventLoopAfterTheBoxHasFinished)
{
    auto *window = new QMainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    QPointer<QMainWindow> watchedWindow(window);

    Alert alert;
    alert.messageText = QStringLiteral("Close the window?");
    alert.buttons = {QStringLiteral("Close"), QStringLiteral("Cancel")};
    QList<int> answers;
    MessageBoxAlertPresenter presenter;
    presenter.present(alert, window, [&](int button) {
        answers << button;
        if (watchedWindow)
            watchedWindow->close();
    });

    auto *box = window->findChild<QMessageBox *>();
    ASSERT_TRUE(box);
    QPushButton *cancel = nullptr;
    for (QAbstractButton *button : box->buttons())
        if (button->text() == QStringLiteral("Cancel"))
            cancel = qobject_cast<QPushButton *>(button);
    ASSERT_TRUE(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);

    EXPECT_TRUE(answers.isEmpty());
    QTRY_COMPARE(answers.size(), 1);
    EXPECT_EQ(answers.first(), 1);
    QTRY_VERIFY(watchedWindow.isNull());
}
