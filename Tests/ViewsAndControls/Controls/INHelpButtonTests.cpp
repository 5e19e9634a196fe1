#include "ViewsAndControls/Controls/INHelpButton.h"

#include <gtest/gtest.h>

TEST(INHelpButton, Click_OpensTheGuideAtTheButtonsAnchorOnceAHelpWindowIsThere)
{
    INHelpButton button;
    button.setProperty("anchor", QStringLiteral("number-formats")); // as a form sets it
    button.click(); // no help window yet: nothing happens

    QStringList opened;
    INHelpButton::setHelpHandler([&](const QString &anchor) { opened.append(anchor); });
    button.click();
    INHelpButton::setHelpHandler({});
    button.click();

    EXPECT_EQ(opened, QStringList{QStringLiteral("number-formats")});
}
