#include "Workbench/Settings/SettingsTestFixture.h"

#include "ViewsAndControls/Controllers/ArrayController.h"
#include "Workbench/Settings/INParametersWindowController.h"
#include "Workbench/Settings/INPreferenceListViewController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QSet>
#include <QTableView>
#include <QTest>
#include <QTextEdit>

#include <algorithm>

namespace {

using namespace SettingsTest;

class INPreferenceKeyboardWalkTest : public SettingsFixture
{
protected:
    // The controls of `root` a user reaches with Tab: shown, enabled, taking focus by Tab (scroll bars
    // and the inner parts of compound controls are the controls' own business; of a group of radio
    // buttons Tab reaches the chosen one, the arrow keys the others).
    static QList<QWidget *> tabStops(QWidget *root)
    {
        QList<QWidget *> stops;
        for (QWidget *widget : root->findChildren<QWidget *>()) {
            if (!widget->isVisibleTo(root->window()) || !widget->isEnabled() || !(widget->focusPolicy() & Qt::TabFocus)
                || widget->focusProxy() || qobject_cast<QScrollBar *>(widget)
                || qobject_cast<QAbstractScrollArea *>(widget->parentWidget()) || isOtherChoiceOfAGroup(widget))
                continue;
            stops.append(widget);
        }
        return stops;
    }
    static bool isOtherChoiceOfAGroup(QWidget *widget)
    {
        const auto *radio = qobject_cast<QRadioButton *>(widget);
        if (!radio || !radio->autoExclusive() || radio->isChecked())
            return false;
        const QList<QRadioButton *> group = radio->parentWidget()->findChildren<QRadioButton *>(Qt::FindDirectChildrenOnly);
        return std::any_of(group.cbegin(), group.cend(), [](const QRadioButton *other) { return other->isChecked(); });
    }
    // Tab (Ctrl+Tab out of a field that takes Tab as text) from the first stop until the focus comes
    // back to it: the stops reached on the way. A field that keeps the focus fails the walk.
    static QSet<QWidget *> walk(QWidget *first, int maxSteps)
    {
        QSet<QWidget *> reached;
        first->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        for (int step = 0; step < maxSteps; ++step) {
            QWidget *focused = QApplication::focusWidget();
            if (!focused)
                break;
            reached.insert(focused);
            const auto *text = qobject_cast<QTextEdit *>(focused);
            const auto *plain = qobject_cast<QPlainTextEdit *>(focused);
            const bool takesTab = (text && !text->tabChangesFocus()) || (plain && !plain->tabChangesFocus());
            QTest::keyClick(focused, Qt::Key_Tab, takesTab ? Qt::ControlModifier : Qt::NoModifier);
            QApplication::processEvents();
            EXPECT_NE(QApplication::focusWidget(), focused)
                << "Tab is trapped in " << focused->metaObject()->className() << " "
                << focused->objectName().toStdString();
            if (QApplication::focusWidget() == first || QApplication::focusWidget() == focused)
                break;
        }
        return reached;
    }
    void showWindow()
    {
        QMainWindow *window = m_workbench->window();
        window->resize(1180, 760);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        settle();
    }
};

// Every page of the settings is walked by keyboard alone: Tab reaches each of its controls (with a row
// of each list selected, so the lists' forms are open) and no control keeps the focus.
TEST_F(INPreferenceKeyboardWalkTest, EveryPage_EachControlIsReachedByTab)
{
    showWindow();
    for (const QVariant &setting : m_pane->settings()) {
        const QByteArray identifier = setting.toMap().value(QStringLiteral("identifier")).toString().toLatin1();
        SCOPED_TRACE(identifier.constData());
        INWorkbenchDetailViewController *page = showSetting(identifier.constData());
        ASSERT_NE(page, nullptr);
        if (auto *lists = dynamic_cast<INPreferenceListViewController *>(page)) {
            for (INPreferenceListSection *section : lists->sections()) {
                const QVariantList rows = section->arrayController()->arrangedObjects();
                if (!rows.isEmpty())
                    section->arrayController()->selectObject(rows.first());
            }
        }
        settle();
        const QList<QWidget *> stops = tabStops(page->view());
        ASSERT_FALSE(stops.isEmpty());
        const QSet<QWidget *> reached = walk(stops.first(), 400);
        for (QWidget *stop : stops) {
            EXPECT_TRUE(reached.contains(stop)) << "not reached by Tab: " << stop->metaObject()->className() << " "
                                                << stop->objectName().toStdString();
        }
        screenshot(("settings-page-" + identifier.toLower()).constData());
    }
}

// The parameters window: Tab goes from the list to Close and back; Escape closes it, and so does the
// desktop's Close shortcut.
TEST_F(INPreferenceKeyboardWalkTest, ParametersWindow_WalkedAndClosedByKeyboard)
{
    INParametersWindowController parameters;
    parameters.setManagedObjectContext(&context(), QStringLiteral("Shop"));
    for (const QKeySequence &close : { QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close) }) {
        SCOPED_TRACE(close.toString().toStdString());
        parameters.showWindow();
        QWidget *window = parameters.window();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        auto *table = window->findChild<QTableView *>(QStringLiteral("tableView"));
        ASSERT_NE(table, nullptr);
        EXPECT_GT(table->model()->rowCount(), 0);
        const QList<QWidget *> stops = tabStops(window);
        const QSet<QWidget *> reached = walk(table, 20);
        for (QWidget *stop : stops) {
            EXPECT_TRUE(reached.contains(stop)) << stop->objectName().toStdString();
        }
        // Every column reads whole.
        for (int column = 0; column + 1 < table->model()->columnCount(); ++column) {
            EXPECT_GE(table->columnWidth(column), static_cast<QAbstractItemView *>(table)->sizeHintForColumn(column));
        }
        const QString folder = WorkbenchTest::screenshotFolder();
        if (!folder.isEmpty()) {
            EXPECT_TRUE(window->grab().save(QDir(folder).filePath(QStringLiteral("parameters-window.png"))));
        }
        table->setFocus();
        QTest::keySequence(table, close);
        settle();
        EXPECT_FALSE(window->isVisible());
    }
}

} // namespace
