/*
 * Turns a click on any help button into a call to one process-wide handler with that button's
 * anchor; setHelpHandler replaces the handler for every button at once.
 */
#include "ViewsAndControls/Controls/INHelpButton.h"

#include "Platform/Core/Assert.h"
#include "ViewsAndControls/Controls/Icons.h"

namespace {

INHelpButton::HelpHandler &helpHandler()
{
    // A function-local static, built on first use and shared by all buttons.
    static INHelpButton::HelpHandler handler;
    return handler;
}

} // namespace

INHelpButton::INHelpButton(QWidget *parent)
    : QToolButton(parent)
{
    setIcon(Icons::icon(QStringLiteral("help-contents")));
    setToolTip(tr("Help"));
    setAutoRaise(true);
    connect(this, &QToolButton::clicked, this, &INHelpButton::openHelpBook);
}

void INHelpButton::openHelpBook()
{
    AMBREL_ASSERT(!m_anchor.isEmpty(), "You must set an anchor!");
    // An empty handler makes the click do nothing.
    if (const HelpHandler &handler = helpHandler())
        handler(m_anchor);
}

void INHelpButton::setHelpHandler(HelpHandler handler)
{
    helpHandler() = std::move(handler);
}
