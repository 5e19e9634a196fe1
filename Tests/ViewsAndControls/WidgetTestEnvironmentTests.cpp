#include <QApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

// Widget tests rely on a QApplication: a widget made under a QGuiApplication aborts the process.
TEST(WidgetTestEnvironment, RunsUnderAQApplication_WidgetsCanBeMade)
{
    ASSERT_NE(qobject_cast<QApplication *>(QCoreApplication::instance()), nullptr);
    QLineEdit field;
    field.setText(QStringLiteral("1:30"));
    EXPECT_EQ(field.text(), QStringLiteral("1:30"));
}
