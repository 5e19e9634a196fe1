#include "ViewsAndControls/Controls/Icons.h"

#include <gtest/gtest.h>

// The interface's own image names show icons of the theme the application installs: a name the theme
// lacks shows nothing, after a search of every folder of the themes.
TEST(Icons, TheInterfacesImageNames_ShowThemeIcons)
{
    for (const char *name : { "add_document", "print-24", "clients_small", "document-export-24", "mail-open-24",
                              "starred" }) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Icons::icon(QString::fromLatin1(name)).isNull());
    }
}
