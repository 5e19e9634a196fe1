/*
 * Checks how the enter-key delegate handles keys on a plain text edit. Return always breaks the
 * line. Tab moves focus to the next widget, or is typed into the text when the delegate is told to
 * ignore it. Each mode runs on a fresh window so focus from one run does not leak into the next.
 */
#include "ViewsAndControls/Controls/VQTextFieldEnterKeyDelegate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

TEST(VQTextFieldEnterKeyDelegate, ReturnBreaksTheLineAndTabMovesOnUnlessIgnored)
{
    for (const bool ignoreTab : {false, true}) {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *notes = new QPlainTextEdit;
        auto *next = new QLineEdit;
        layout->addWidget(notes);
        layout->addWidget(next);
        // The delegate is attached to the notes editor with the flag under test.
        new VQTextFieldEnterKeyDelegate(notes, ignoreTab);
        window.show();
        // The window is made active so focusWidget reports where keyboard focus went after the
        // Tab.
        QApplication::setActiveWindow(&window);
        notes->setFocus();

        // The Return event carries "\r" as its text; the expected document holds "\n", a real line
        // break.
        QKeyEvent returnKey(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(notes, &returnKey);
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
        QCoreApplication::sendEvent(notes, &tab);

        // Without ignoring, Tab leaves the text at "\n" and focus on the next line edit; when
        // ignored, the edit types a tab and keeps focus.
        EXPECT_EQ(notes->toPlainText(), ignoreTab ? QStringLiteral("\n\t") : QStringLiteral("\n")) << ignoreTab;
        EXPECT_EQ(QApplication::focusWidget(), ignoreTab ? static_cast<QWidget *>(notes) : next) << ignoreTab;
    }
}
