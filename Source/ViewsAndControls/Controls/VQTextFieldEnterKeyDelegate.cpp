#include "ViewsAndControls/Controls/VQTextFieldEnterKeyDelegate.h"

#include "Platform/Core/Assert.h"

#include <QWidget>

VQTextFieldEnterKeyDelegate::VQTextFieldEnterKeyDelegate(QWidget *field, bool ignoreTab)
    : QObject(field)
    , m_field(field)
{
    // Text edits take Return as a line break already; Tab is theirs only while they do not pass it on.
    AMBREL_ASSERT(field->metaObject()->indexOfProperty("tabChangesFocus") >= 0,
                  "VQTextFieldEnterKeyDelegate: the field is no text edit");
    setIgnoreTab(ignoreTab);
}

void VQTextFieldEnterKeyDelegate::setIgnoreTab(bool ignoreTab)
{
    m_ignoreTab = ignoreTab;
    m_field->setProperty("tabChangesFocus", !ignoreTab);
}
