/*
 * Tests VQPredicateEditor, the widget that shows a PredicateEditorController's rows as lines of
 * controls and binds them to archived predicate data on an ObservableRecord. bindPredicateData()
 * followed by rebuild() reads the stored predicate and builds one line per row, plus one line for
 * the root group. A change made in a line's controls is written back to the record as new archived
 * data. The second test checks that lines built while the editor sits in a window join the
 * window's focus chain where the editor stands.
 */
#include "ViewsAndControls/PredicateEditor/VQPredicateEditor.h"

#include "ViewsAndControls/PredicateEditor/INPredicateEditorRowTemplates.h"
#include "ViewsAndControls/Support/ObservableRecord.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

TEST(VQPredicateEditor, BoundToPredicateData_ShowsTheRowsAndWritesEachChangeOnce)
{
    const PredicatePtr stored = Predicate::parse(QStringLiteral("isPaid == YES AND entryDate BETWEEN FUNCTION(now(), \"rangeForCurrentYear\")"));
    ObservableRecord collection({{QStringLiteral("predicateData"), stored->archivedData()}});
    VQPredicateEditor editor;
    editor.controller().setRowTemplates({std::make_shared<INPredicateEditorBoolRowTemplate>(QStringList{QStringLiteral("isPaid")}),
                                         std::make_shared<INPredicateEditorDateRangeRowTemplate>(QStringList{QStringLiteral("entryDate")})});
    // Binding and rebuilding only read the record, which the zero write count below confirms.
    editor.bindPredicateData(&collection, QStringLiteral("predicateData"));
    editor.rebuild();
    ASSERT_NE(editor.lineForRow({}), nullptr); // the group
    QWidget *boolLine = editor.lineForRow({0});
    ASSERT_NE(boolLine, nullptr);
    EXPECT_EQ(collection.writes(QStringLiteral("predicateData")), 0);

    const QList<QComboBox *> popups = boolLine->findChildren<QComboBox *>();
    ASSERT_EQ(popups.size(), 3); // key path, operator, value
    EXPECT_EQ(popups.at(2)->currentText(), QStringLiteral("True"));
    // setCurrentIndex() does not emit activated, the signal for a user's choice, so the test emits
    // it by hand to act as the click.
    popups.at(2)->setCurrentIndex(1);
    emit popups.at(2)->activated(1);
    EXPECT_EQ(collection.writes(QStringLiteral("predicateData")), 1);
    const PredicatePtr written = Predicate::fromArchivedData(collection.valueForKey(QStringLiteral("predicateData")).toByteArray());
    // Only the boolean row changed; the date-range row is written back as it was.
    EXPECT_EQ(written->predicateFormat(),
              QStringLiteral("isPaid == NO AND entryDate BETWEEN FUNCTION(now(), \"rangeForCurrentYear\")"));
}

// Lines built while the editor stands between other controls of a window (as a filter bound after its
// page is shown): Tab goes from the control before the editor through the lines' controls, in their
// order on screen, then on; the lines let go of leave the chain.
TEST(VQPredicateEditor, LinesBuiltInAWindow_StandInTheFocusChainWhereTheEditorStands)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *before = new QLineEdit(&window);
    auto *editor = new VQPredicateEditor(&window);
    auto *after = new QLineEdit(&window);
    for (QWidget *widget : {static_cast<QWidget *>(before), static_cast<QWidget *>(editor), static_cast<QWidget *>(after)})
        layout->addWidget(widget);
    editor->controller().setRowTemplates({std::make_shared<INPredicateEditorBoolRowTemplate>(QStringList{QStringLiteral("isPaid")}),
                                          std::make_shared<INPredicateEditorDateRangeRowTemplate>(QStringList{QStringLiteral("entryDate")})});
    // Walks the focus chain from a widget until it wraps round or reaches the window, keeping only
    // the widgets that Tab can reach.
    const auto tabStopsAfter = [&window](QWidget *from) {
        QList<QWidget *> stops;
        for (QWidget *next = from->nextInFocusChain(); next != from && next != &window; next = next->nextInFocusChain()) {
            if (next->focusPolicy() & Qt::TabFocus)
                stops.append(next);
        }
        return stops;
    };
    // The editor's Tab-focusable children in findChildren() order, which the test takes as their
    // order on screen.
    const auto controlsOnScreen = [editor] {
        QList<QWidget *> controls;
        for (QWidget *control : editor->findChildren<QWidget *>()) {
            if (control->focusPolicy() & Qt::TabFocus)
                controls.append(control);
        }
        return controls;
    };
    const QList<const char *> filters{"isPaid == YES", "isPaid == YES AND entryDate BETWEEN FUNCTION(now(), \"rangeForCurrentYear\")",
                                      "entryDate BETWEEN FUNCTION(now(), \"rangeForCurrentYear\")"};
    for (const char *filter : filters) {
        SCOPED_TRACE(filter);
        ObservableRecord collection({{QStringLiteral("predicateData"), Predicate::parse(QString::fromLatin1(filter))->archivedData()}});
        editor->bindPredicateData(&collection, QStringLiteral("predicateData"));
        editor->rebuild();
        // Deletes the lines that the previous rebuild queued for deletion, so they have left the
        // chain before it is walked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<QWidget *> controls = controlsOnScreen();
        ASSERT_GE(controls.size(), 3);
        const QList<QWidget *> stops = tabStopsAfter(before);
        // There must be at least one stop past the editor's controls, for the field that follows
        // the editor.
        ASSERT_GE(stops.size(), controls.size() + 1);
        EXPECT_EQ(stops.mid(0, controls.size()), controls);
        EXPECT_EQ(stops.at(controls.size()), after);
        // Unbinds before this iteration's collection is destroyed, so the next filter binds a
        // fresh record.
        editor->predicateBinding().unbind();
    }
}
