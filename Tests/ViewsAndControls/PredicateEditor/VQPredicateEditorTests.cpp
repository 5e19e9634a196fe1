#include "ViewsAndControls/PredicateEditor/VQPredicateEditor.h"

#include "ViewsAndControls/PredicateEditor/INPredicateEditorRowTemplates.h"
#include "ViewsAndControls/Support/ObservableRecord.h"

#include <QComboBox>
#include <QCoreApplication>
#include <gtest/gtest.h>

TEST(VQPredicateEditor, BoundToPredicateData_ShowsTheRowsAndWritesEachChangeOnce)
{
    const PredicatePtr stored = Predicate::parse(QStringLiteral("isPaid == YES AND entryDate BETWEEN FUNCTION(now(), \"rangeForCurrentYear\")"));
    ObservableRecord collection({{QStringLiteral("predicateData"), stored->archivedData()}});
    VQPredicateEditor editor;
    editor.controller().setRowTemplates({std::make_shared<INPredicateEditorBoolRowTemplate>(QStringList{QStringLiteral("isPaid")}),
                                         std::make_shared<INPredicateEditorDateRangeRowTemplate>(QStringList{QStringLiteral("entryDate")})});
    editor.bindPredicateData(&collection, QStringLiteral("predicateData"));
    editor.rebuild();
    ASSERT_NE(editor.lineForRow({}), nullptr); // the group
    QWidget *boolLine = editor.lineForRow({0});
    ASSERT_NE(boolLine, nullptr);
    EXPECT_EQ(collection.writes(QStringLiteral("predicateData")), 0);

    const QList<QComboBox *> popups = boolLine->findChildren<QComboBox *>();
    ASSERT_EQ(popups.size(), 3); // key path, operator, value
    EXPECT_EQ(popups.at(2)->currentText(), QStringLiteral("True"));
    popups.at(2)->setCurrentIndex(1);
    emit popups.at(2)->activated(1);
    EXPECT_EQ(collection.writes(QStringLiteral("predicateData")), 1);
    const PredicatePtr written = Predicate::fromArchivedData(collection.valueForKey(QStringLiteral("predicateData")).toByteArray());
    EXPECT_EQ(written->predicateFormat(),
              QStringLiteral("isPaid == NO AND entryDate BETWEEN FUNCTION(now(), \"rangeForCurrentYear\")"));
}
