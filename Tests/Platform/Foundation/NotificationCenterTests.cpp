/*
 * Tests a center that delivers posts to observers chosen by name and sender. An empty name stands
 * for every name and a null object for every sender. Observers run in the order they were
 * registered, and each observation stops delivery once it is reset or destroyed, even partway
 * through a post. isObserved answers whether a post with a given name and sender would reach any
 * observer.
 */
#include "Platform/Foundation/NotificationCenter.h"

#include <gtest/gtest.h>

TEST(NotificationCenter, Post_ReachesObserversByNameAndObject)
{
    NotificationCenter center;
    int sender = 0;
    int other = 0;
    QStringList seen;
    auto byName = center.observe(QStringLiteral("Changed"), nullptr, [&](const Notification &n) {
        seen << QStringLiteral("name:") + n.userInfo.value(QStringLiteral("k")).toString();
    });
    auto byObject = center.observe(QStringLiteral("Changed"), &sender, [&](const Notification &n) {
        EXPECT_EQ(n.objectAs<int>(), &sender);
        seen << QStringLiteral("object");
    });
    auto everything = center.observe(QString(), nullptr, [&](const Notification &n) { seen << n.name; });

    // The name-only observer has a null object, so a post from any sender, including other, would
    // reach it.
    EXPECT_TRUE(center.isObserved(QStringLiteral("Changed"), &other));
    center.post(QStringLiteral("Changed"), &sender, {{QStringLiteral("k"), QStringLiteral("v")}});
    center.post(QStringLiteral("Changed"), &other);
    center.post(QStringLiteral("Other"));
    // Post one reaches all three observers; post two misses the sender-bound one, and its missing
    // "k" prints as empty; post three reaches only the catch-all.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("name:v"), QStringLiteral("object"), QStringLiteral("Changed"),
                                 QStringLiteral("name:"), QStringLiteral("Changed"), QStringLiteral("Other")}));
}

TEST(NotificationCenter, RemovedObserver_IsNotCalledEvenDuringTheSamePost)
{
    NotificationCenter center;
    int calls = 0;
    NotificationCenter::Observation second;
    // Resetting second from inside first's callback keeps second from running later in that same
    // post.
    auto first = center.observe(QStringLiteral("N"), nullptr, [&](const Notification &) { second.reset(); });
    second = center.observe(QStringLiteral("N"), nullptr, [&](const Notification &) { ++calls; });
    center.post(QStringLiteral("N"));
    EXPECT_EQ(calls, 0);
    {
        // The scoped observer counts one post and stops once its observation is destroyed at the
        // end of the block.
        auto scoped = center.observe(QStringLiteral("N"), nullptr, [&](const Notification &) { ++calls; });
        center.post(QStringLiteral("N"));
    }
    center.post(QStringLiteral("N"));
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, IsObserved_WhereAPostWouldReachAnObserver)
{
    NotificationCenter center;
    int sender = 0;
    int other = 0;
    EXPECT_FALSE(center.isObserved(QStringLiteral("Changed"), &sender));
    auto byObject = center.observe(QStringLiteral("Changed"), &sender, [](const Notification &) {});
    const struct
    {
        const char *name;
        const void *object;
        bool observed;
    } cases[] = {
        { "Changed", &sender, true },
        { "Changed", &other, false },
        { "Changed", nullptr, false },
        { "Other", &sender, false },
    };
    for (const auto &example : cases)
        EXPECT_EQ(center.isObserved(QString::fromLatin1(example.name), example.object), example.observed)
            << example.name;
    {
        auto byName = center.observe(QStringLiteral("Other"), nullptr, [](const Notification &) {});
        EXPECT_TRUE(center.isObserved(QStringLiteral("Other"), &other));
    }
    // Once the name-only observation ends, nothing observes "Other" any more.
    EXPECT_FALSE(center.isObserved(QStringLiteral("Other"), &other)) << "no longer once removed";
}
