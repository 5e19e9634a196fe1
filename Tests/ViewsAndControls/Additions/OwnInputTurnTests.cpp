/*
 * Checks that OwnInputTurn::run delivers only the input its filter admits and holds a due timer
 * back until the turn ends. Two buttons each get a posted click. A zero-interval timer is started
 * before the turn. One plain event-loop pass afterwards shows what was dropped and what was only
 * deferred.
 */
#include "ViewsAndControls/Additions/OwnInputTurn.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Posts a left-button press and then a release at the widget's centre, which makes a whole click
// once delivered. The press lists the left button as held and the release lists none.
void postClick(QWidget *widget)
{
    const QPointF centre = QRectF(widget->rect()).center();
    for (const QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
        QCoreApplication::postEvent(widget, new QMouseEvent(type, centre, widget->mapToGlobal(centre), Qt::LeftButton,
                                                            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                            Qt::NoModifier));
    }
}

} // namespace

// In a turn only the admitted input arrives and other input is dropped; a timer that comes due fires
// only after the turn.
TEST(OwnInputTurn, AdmitsOnlyWhatTheCallerAdmits)
{
    QPushButton stop(QStringLiteral("Stop"));
    QPushButton other(QStringLiteral("Other"));
    stop.show();
    other.show();
    int stops = 0;
    int others = 0;
    QObject::connect(&stop, &QPushButton::clicked, [&stops] { ++stops; });
    QObject::connect(&other, &QPushButton::clicked, [&others] { ++others; });
    bool fired = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&fired] { fired = true; });
    timer.start(0);

    postClick(&stop);
    postClick(&other);
    // The filter admits only events whose receiver is stop, so stop's posted click arrives in the
    // turn and other's does not.
    OwnInputTurn::run([&stop](QObject *receiver, QEvent *) { return receiver == &stop; });
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(others, 0);
    EXPECT_FALSE(fired);

    // After the turn, a plain pass fires the timer, while other's click still never arrives, so it
    // was dropped rather than deferred.
    QCoreApplication::processEvents();
    EXPECT_EQ(others, 0);
    EXPECT_TRUE(fired);
}
