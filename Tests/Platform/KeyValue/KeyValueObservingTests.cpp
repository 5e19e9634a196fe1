/*
 * Tests key-value observing. Node stores values by key and wraps each change in will/did
 * announcements, and Recorder keeps every notification it receives. Observers register for a key
 * or a dotted key path, with options for old, new, initial and prior values and a context pointer.
 * Paths through to-one and to-many relationships and a dependent key follow their current
 * destinations. The later tests check that destroying either side first leaves nothing registered,
 * and that an observer may remove observers while being notified.
 */
#include "Platform/KeyValue/KeyValueObserving.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <memory>

namespace {

// An observable record: values by key, set with announcements; "label" depends on "name" and "friend.name".
class Node : public KeyValueObservable
{
public:
    // label is computed from name and friend.name and is never stored. Its notifications come only
    // through the dependency declared below.
    QVariant valueForKey(const QString &key) const override
    {
        if (key == QLatin1String("label"))
            return valueForKey("name").toString() + "+" + valueForKeyPath("friend.name").toString();
        return m_values.value(key);
    }
    void setValueForKey(const QVariant &value, const QString &key) override
    {
        // The will call comes before the store so the old value is still readable, and the did
        // call comes after so the new one is.
        willChangeValueForKey(key);
        m_values.insert(key, value);
        didChangeValueForKey(key);
    }
    // Appends the node to a to-many list, announced as an Insertion that carries the added
    // objects.
    void insert(const QString &key, Node *node)
    {
        const QVariantList added{KeyValue::fromObject(node)};
        willChange(KeyValueChange::Insertion, key, added);
        QVariantList list = m_values.value(key).toList();
        list.append(added);
        m_values.insert(key, list);
        didChange(KeyValueChange::Insertion, key, added);
    }
    // Ties label to name and to friend.name, so changing either one, or replacing friend, notifies
    // label's observers.
    QSet<QString> keyPathsForValuesAffectingValueForKey(const QString &key) const override
    {
        if (key == QLatin1String("label"))
            return {QStringLiteral("name"), QStringLiteral("friend.name")};
        return {};
    }
    QVariant variant() { return KeyValue::fromObject(this); }

private:
    QVariantMap m_values;
};

// A copy of one notification's arguments.
struct Seen
{
    QString keyPath;
    KeyValueObservable *object;
    KeyValueChange change;
    void *context;
};

class Recorder : public KeyValueObserver
{
public:
    // Records the notification first, then runs onChange, which lets a test act in the middle of
    // notifying.
    void observeValueForKeyPath(const QString &keyPath, KeyValueObservable *object, const KeyValueChange &change,
                                void *context) override
    {
        seen.push_back({keyPath, object, change, context});
        if (onChange)
            onChange();
    }
    // A prior notification shows as "prior:" plus its old value, and any other shows its new
    // value.
    QStringList newValues() const
    {
        QStringList values;
        for (const Seen &s : seen)
            values << (s.change.isPrior ? QStringLiteral("prior:") + s.change.oldValue.toString()
                                        : s.change.newValue.toString());
        return values;
    }
    std::vector<Seen> seen;
    std::function<void()> onChange;
};

// Its address serves only as a context pointer that can be told apart.
int tag = 0;

} // namespace

TEST(KeyValueObserving, Setting_ReportsOldAndNewWithTheContext)
{
    Node node;
    node.setValueForKey("a", "name");
    Recorder recorder;
    // Registered after "a" was set, so the only notification is the change from "a" to "b".
    node.addObserver(&recorder, "name", KeyValueObservable::New | KeyValueObservable::Old, &tag);
    node.setValueForKey("b", "name");
    ASSERT_EQ(recorder.seen.size(), 1u);
    const Seen &seen = recorder.seen[0];
    EXPECT_EQ(seen.keyPath, "name");
    EXPECT_EQ(seen.object, &node);
    EXPECT_EQ(seen.context, &tag);
    EXPECT_EQ(seen.change.kind, KeyValueChange::Setting);
    EXPECT_EQ(seen.change.oldValue.toString(), "a");
    EXPECT_EQ(seen.change.newValue.toString(), "b");
    node.removeObserver(&recorder, "name", &tag);
    node.setValueForKey("c", "name");
    // After removal, setting "c" is not heard.
    EXPECT_EQ(recorder.seen.size(), 1u);
    EXPECT_FALSE(node.hasObservers());
}

TEST(KeyValueObserving, Options_ControlInitialPriorAndValues)
{
    Node node;
    node.setValueForKey("a", "name");
    Recorder onlyNew;
    Recorder withPrior;
    // onlyNew hears "a" at registration because of Initial, then "b". withPrior hears a prior
    // notice with old "a" before the change and a second one after it.
    node.addObserver(&onlyNew, "name", KeyValueObservable::New | KeyValueObservable::Initial);
    node.addObserver(&withPrior, "name", KeyValueObservable::Old | KeyValueObservable::Prior);
    node.setValueForKey("b", "name");
    EXPECT_EQ(onlyNew.newValues(), QStringList({"a", "b"}));
    EXPECT_FALSE(onlyNew.seen[1].change.oldValue.isValid());
    ASSERT_EQ(withPrior.seen.size(), 2u);
    EXPECT_TRUE(withPrior.seen[0].change.isPrior);
    EXPECT_EQ(withPrior.seen[0].change.oldValue.toString(), "a");
    EXPECT_FALSE(withPrior.seen[1].change.newValue.isValid()); // New was not asked for
}

TEST(KeyValueObserving, AnnouncementWithoutChange_StillNotifies)
{
    Node node;
    Recorder recorder;
    node.addObserver(&recorder, "name");
    node.willChangeValueForKey("name");
    node.didChangeValueForKey("name");
    EXPECT_EQ(recorder.seen.size(), 1u);
    // A did with no will before it is ignored.
    node.didChangeValueForKey("name"); // an unmatched did is ignored
    EXPECT_EQ(recorder.seen.size(), 1u);
}

TEST(KeyValueObserving, ToManyChanges_ReportKindAndObjects)
{
    Node node;
    Node child;
    Recorder recorder;
    node.addObserver(&recorder, "children");
    node.insert("children", &child);
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0].change.kind, KeyValueChange::Insertion);
    // An insertion's new value is the list of inserted objects.
    EXPECT_EQ(KeyValue::object(recorder.seen[0].change.newValue.toList().value(0)), &child);
}

TEST(KeyValueObserving, KeyPathThroughToOne_FollowsTheCurrentDestination)
{
    Node node;
    Node first;
    Node second;
    first.setValueForKey("first", "name");
    second.setValueForKey("second", "name");
    node.setValueForKey(first.variant(), "friend");
    Recorder recorder;
    node.addObserver(&recorder, "friend.name");
    first.setValueForKey("first again", "name");
    // Replacing friend notifies with the new destination's name, "second", and the old "first
    // again". After that, first is no longer watched.
    node.setValueForKey(second.variant(), "friend");
    first.setValueForKey("not heard", "name");
    second.setValueForKey("second again", "name");
    EXPECT_EQ(recorder.newValues(), QStringList({"first again", "second", "second again"}));
    for (const Seen &seen : recorder.seen) {
        EXPECT_EQ(seen.keyPath, "friend.name");
        EXPECT_EQ(seen.object, &node);
    }
    EXPECT_EQ(recorder.seen[1].change.oldValue.toString(), "first again");
    node.removeObserver(&recorder, "friend.name");
    // Removing the path observer also removes its registration on the destination.
    EXPECT_FALSE(second.hasObservers());
}

TEST(KeyValueObserving, KeyPathThroughToMany_HearsEveryElement)
{
    Node node;
    Node a;
    Node b;
    node.insert("children", &a);
    Recorder recorder;
    node.addObserver(&recorder, "children.name");
    a.setValueForKey("a", "name");
    node.insert("children", &b);
    b.setValueForKey("b", "name");
    // Three notifications: a's name, the insertion of b, and b's name. The last reports the whole
    // path, the names of all children.
    ASSERT_EQ(recorder.seen.size(), 3u);
    EXPECT_EQ(recorder.seen[2].change.newValue.toList(), QVariantList({"a", "b"}));
}

TEST(KeyValueObserving, DependentKey_ChangesWithItsInputsAcrossRelationships)
{
    Node node;
    Node pal;
    node.setValueForKey("me", "name");
    pal.setValueForKey("pal", "name");
    node.setValueForKey(pal.variant(), "friend");
    Recorder recorder;
    node.addObserver(&recorder, "label", KeyValueObservable::New | KeyValueObservable::Old);
    node.setValueForKey("I", "name");
    pal.setValueForKey("buddy", "name");
    node.setValueForKey(QVariant(), "friend");
    // Clearing friend makes friend.name null, so label becomes "I+".
    EXPECT_EQ(recorder.newValues(), QStringList({"I+pal", "I+buddy", "I+"}));
    EXPECT_EQ(recorder.seen[1].change.oldValue.toString(), "I+pal");
    node.removeObserver(&recorder, "label");
    EXPECT_FALSE(node.hasObservers());
    // Removing label also removes the registration it made on pal.
    EXPECT_FALSE(pal.hasObservers());
}

TEST(KeyValueObserving, ObserverGoneFirst_LeavesNoRegistration)
{
    Node node;
    Node pal;
    node.setValueForKey(pal.variant(), "friend");
    {
        Recorder recorder;
        node.addObserver(&recorder, "friend.name");
        node.addObserver(&recorder, "label");
    }
    // The recorder was destroyed at the end of the block.
    EXPECT_FALSE(node.hasObservers());
    EXPECT_FALSE(pal.hasObservers());
    pal.setValueForKey("nobody listens", "name"); // must not reach the destroyed recorder
}

TEST(KeyValueObserving, ObservedObjectGoneFirst_IsForgottenByTheObserver)
{
    Recorder recorder;
    Node node;
    {
        auto pal = std::make_unique<Node>();
        node.setValueForKey(pal->variant(), "friend");
        auto other = std::make_unique<Node>();
        other->addObserver(&recorder, "name");
        node.addObserver(&recorder, "friend.name");
        // friend is cleared before pal is destroyed, while other is destroyed with an observer
        // still registered.
        node.setValueForKey(QVariant(), "friend");
    }
    node.setValueForKey("still fine", "name");
    node.removeObserver(&recorder, "friend.name");
    node.removeObserver(&recorder, "never added"); // does nothing
}

TEST(KeyValueObserving, ObserverRemovingItselfWhileNotified_IsSafe)
{
    Node node;
    Recorder first;
    Recorder second;
    // During its notification, the first observer removes both itself and the second.
    first.onChange = [&] { node.removeObserver(&first, "name"); node.removeObserver(&second, "name"); };
    node.addObserver(&first, "name");
    node.addObserver(&second, "name");
    node.setValueForKey("x", "name");
    EXPECT_EQ(first.seen.size(), 1u);
    EXPECT_EQ(second.seen.size(), 0u); // removed before its turn
    node.setValueForKey("y", "name");
    EXPECT_EQ(first.seen.size(), 1u);
}
