/*
 * turnWhenDue turns the loop only once the interval has passed since the previous turn, then
 * restarts the clock.
 */
#include "Platform/Foundation/RedrawTurns.h"

#include <QCoreApplication>

void RedrawTurns::turnWhenDue()
{
    if (m_sinceTurn.isValid() && m_sinceTurn.elapsed() < m_intervalMilliseconds)
        return;
    turn();
    m_sinceTurn.start();
}

void RedrawTurns::turn()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
