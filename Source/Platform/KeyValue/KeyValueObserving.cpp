#include "Platform/KeyValue/KeyValueObserving.h"

#include <QHash>

#include <algorithm>

// How a registration for a path is kept up:
// - A registration for "client.name" on an entry is notified directly when the entry's "client" changes;
//   its PathForwarder observes "name" on the current client (on each element when the value is a list)
//   and relays those changes as changes of the whole path. When "client" changes, the forwarder moves to
//   the new value.
// - Dependent keys: while anyone observes "grossAsCurrency", one DependencyForwarder per affecting path
//   observes that path on the same object and turns each of its changes into a will/did pair of
//   "grossAsCurrency". They are counted per key and dropped with the last registration of the key.
// - Every callback runs over a snapshot of the registrations held by shared pointers, so observers may
//   add and remove registrations (also their own) while being notified.

struct KeyValueObservable::Registration
{
    KeyValueObserver *observer = nullptr;
    QString keyPath;
    QString key; // first component
    QString rest; // the remainder, empty for a plain key
    int options = 0;
    void *context = nullptr;
    std::unique_ptr<PathForwarder> forwarder;
    bool dependenciesAttached = false;
    bool removed = false;
};

struct KeyValueObservable::Dependency
{
    int count = 0;
    std::vector<std::shared_ptr<DependencyForwarder>> forwarders;
};

struct KeyValueObservable::Pending
{
    QString key;
    KeyValueChange::Kind kind = KeyValueChange::Setting;
    QVariantList objects;
    QVariantList replaced;
    std::vector<std::pair<std::shared_ptr<Registration>, QVariant>> olds;
};

struct KeyValueObservable::Info
{
    // By first key, each in the order of registration: a change looks only at its own key's list, so an
    // object watched by thousands of others on other keys changes as fast as one nobody watches.
    QHash<QString, std::vector<std::shared_ptr<Registration>>> registrations;
    QHash<QString, Dependency> dependencies;
    std::vector<Pending> pending;
    QSet<QString> attaching; // keys whose dependencies are being attached right now
};

namespace {

QString firstKey(const QString &keyPath)
{
    const qsizetype dot = keyPath.indexOf(QLatin1Char('.'));
    return dot < 0 ? keyPath : keyPath.left(dot);
}

void forEachObservable(const QVariant &value, const std::function<void(KeyValueObservable *)> &visit)
{
    if (KeyValueCoding *object = KeyValue::object(value)) {
        if (auto *observable = dynamic_cast<KeyValueObservable *>(object))
            visit(observable);
    } else if (value.metaType() == QMetaType::fromType<QVariantList>()) {
        for (const QVariant &element : value.toList())
            forEachObservable(element, visit);
    }
}

void removeOne(std::vector<KeyValueObservable *> *list, KeyValueObservable *object)
{
    if (!list)
        return;
    const auto found = std::find(list->begin(), list->end(), object);
    if (found != list->end())
        list->erase(found);
}

} // namespace

class KeyValueObservable::PathForwarder : public KeyValueObserver
{
public:
    PathForwarder(KeyValueObservable *owner, std::weak_ptr<Registration> registration, QString rest)
        : m_owner(owner)
        , m_registration(std::move(registration))
        , m_rest(std::move(rest))
    { }

    void attach(const QVariant &value)
    {
        forEachObservable(value, [this](KeyValueObservable *target) { target->addObserver(this, m_rest, Prior); });
    }

    void detach()
    {
        if (!m_observed)
            return;
        const std::vector<KeyValueObservable *> targets = *m_observed;
        for (KeyValueObservable *target : targets)
            target->removeObserver(this, m_rest);
    }

    void observeValueForKeyPath(const QString &, KeyValueObservable *, const KeyValueChange &change, void *) override
    {
        const std::shared_ptr<Registration> registration = m_registration.lock();
        if (!registration || registration->removed)
            return;
        KeyValueChange relayed;
        if (change.isPrior) {
            m_olds.push_back(registration->options & Old ? m_owner->valueForKeyPath(registration->keyPath)
                                                         : QVariant());
            if (!(registration->options & Prior))
                return;
            relayed.isPrior = true;
            relayed.oldValue = m_olds.back();
        } else {
            if (!m_olds.empty()) {
                relayed.oldValue = m_olds.back();
                m_olds.pop_back();
            }
            if (registration->options & New)
                relayed.newValue = m_owner->valueForKeyPath(registration->keyPath);
        }
        registration->observer->observeValueForKeyPath(registration->keyPath, m_owner, relayed, registration->context);
    }

private:
    KeyValueObservable *m_owner;
    std::weak_ptr<Registration> m_registration;
    QString m_rest;
    std::vector<QVariant> m_olds;
};

class KeyValueObservable::DependencyForwarder : public KeyValueObserver,
                                                public std::enable_shared_from_this<DependencyForwarder>
{
public:
    DependencyForwarder(KeyValueObservable *owner, QString dependentKey)
        : m_owner(owner)
        , m_dependentKey(std::move(dependentKey))
    { }

    void observeValueForKeyPath(const QString &, KeyValueObservable *, const KeyValueChange &change, void *) override
    {
        const std::shared_ptr<DependencyForwarder> keep = shared_from_this();
        if (change.isPrior) {
            // A key already being announced (keys that depend on each other in a circle, or two inputs
            // changing within one change) is announced once.
            const bool forward = !m_owner->isChanging(m_dependentKey);
            m_forwarded.push_back(forward);
            if (forward)
                m_owner->willChangeValueForKey(m_dependentKey);
        } else if (!m_forwarded.empty()) {
            const bool forwarded = m_forwarded.back();
            m_forwarded.pop_back();
            if (forwarded)
                m_owner->didChangeValueForKey(m_dependentKey);
        }
    }

private:
    KeyValueObservable *m_owner;
    QString m_dependentKey;
    std::vector<bool> m_forwarded;
};

KeyValueObserver::~KeyValueObserver()
{
    if (!m_observed)
        return;
    while (!m_observed->empty()) {
        KeyValueObservable *observable = m_observed->back();
        const std::size_t before = m_observed->size();
        observable->forgetObserver(this);
        if (m_observed->size() == before)
            m_observed->pop_back();
    }
}

KeyValueObservable::KeyValueObservable() = default;

KeyValueObservable::~KeyValueObservable()
{
    if (!m_info)
        return;
    std::unique_ptr<Info> info = std::move(m_info);
    for (const auto &registrationsOfKey : std::as_const(info->registrations)) {
        for (const std::shared_ptr<Registration> &registration : registrationsOfKey) {
            registration->removed = true;
            removeOne(registration->observer->m_observed.get(), this);
        }
    }
    // Forwarders observing other objects leave them as the registrations and dependencies go.
    info->registrations.clear();
    info->dependencies.clear();
}

KeyValueObservable::Info &KeyValueObservable::info()
{
    if (!m_info)
        m_info = std::make_unique<Info>();
    return *m_info;
}

void KeyValueObservable::addObserver(KeyValueObserver *observer, const QString &keyPath, int options, void *context)
{
    if (!observer || keyPath.isEmpty())
        return;
    auto registration = std::make_shared<Registration>();
    registration->observer = observer;
    registration->keyPath = keyPath;
    registration->options = options;
    registration->context = context;
    const qsizetype dot = keyPath.indexOf(QLatin1Char('.'));
    registration->key = firstKey(keyPath);
    registration->rest = dot < 0 ? QString() : keyPath.mid(dot + 1);
    if (!registration->rest.isEmpty()) {
        registration->forwarder = std::make_unique<PathForwarder>(this, registration, registration->rest);
        registration->forwarder->attach(valueForKey(registration->key));
    }
    info().registrations[registration->key].push_back(registration);
    if (!observer->m_observed)
        observer->m_observed = std::make_unique<std::vector<KeyValueObservable *>>();
    observer->m_observed->push_back(this);
    // A key reached again while its own dependencies are being attached closes a circle: it is observed,
    // but its dependencies are not attached a second time, so the circle cannot keep itself alive.
    registration->dependenciesAttached = !m_info->attaching.contains(registration->key);
    if (registration->dependenciesAttached)
        attachDependencies(registration->key);

    if (options & Initial) {
        KeyValueChange change;
        if (options & New)
            change.newValue = valueForKeyPath(keyPath);
        observer->observeValueForKeyPath(keyPath, this, change, context);
    }
}

void KeyValueObservable::removeObserver(KeyValueObserver *observer, const QString &keyPath, void *context)
{
    if (!m_info)
        return;
    const auto found = m_info->registrations.constFind(firstKey(keyPath));
    if (found == m_info->registrations.cend())
        return;
    for (auto it = found->rbegin(); it != found->rend(); ++it) {
        if ((*it)->observer == observer && (*it)->keyPath == keyPath && (*it)->context == context) {
            const std::shared_ptr<Registration> registration = *it;
            unregister(registration);
            return;
        }
    }
}

void KeyValueObservable::removeObserver(KeyValueObserver *observer, const QString &keyPath)
{
    if (!m_info)
        return;
    const auto found = m_info->registrations.constFind(firstKey(keyPath));
    if (found == m_info->registrations.cend())
        return;
    for (auto it = found->rbegin(); it != found->rend(); ++it) {
        if ((*it)->observer == observer && (*it)->keyPath == keyPath) {
            const std::shared_ptr<Registration> registration = *it;
            unregister(registration);
            return;
        }
    }
}

bool KeyValueObservable::hasObservers() const
{
    return m_info && !m_info->registrations.empty();
}

void KeyValueObservable::unregister(const std::shared_ptr<Registration> &registration)
{
    if (!m_info || registration->removed)
        return;
    registration->removed = true;
    const auto found = m_info->registrations.find(registration->key);
    std::erase(*found, registration);
    if (found->empty())
        m_info->registrations.erase(found);
    removeOne(registration->observer->m_observed.get(), this);
    if (registration->forwarder)
        registration->forwarder->detach();
    if (registration->dependenciesAttached)
        detachDependencies(registration->key);
}

void KeyValueObservable::forgetObserver(KeyValueObserver *observer)
{
    if (!m_info)
        return;
    std::vector<std::shared_ptr<Registration>> snapshot;
    for (const auto &registrationsOfKey : std::as_const(m_info->registrations)) {
        for (const std::shared_ptr<Registration> &registration : registrationsOfKey) {
            if (registration->observer == observer)
                snapshot.push_back(registration);
        }
    }
    for (const std::shared_ptr<Registration> &registration : snapshot)
        unregister(registration);
}

void KeyValueObservable::attachDependencies(const QString &key)
{
    Dependency &dependency = info().dependencies[key];
    if (dependency.count++ > 0)
        return;
    const QSet<QString> paths = keyPathsForValuesAffectingValueForKey(key);
    std::vector<std::shared_ptr<DependencyForwarder>> forwarders;
    m_info->attaching.insert(key);
    for (const QString &path : paths) {
        if (path == key || path.isEmpty())
            continue;
        auto forwarder = std::make_shared<DependencyForwarder>(this, key);
        forwarders.push_back(forwarder);
        addObserver(forwarder.get(), path, Prior);
    }
    m_info->attaching.remove(key);
    // addObserver may have rehashed the table, so look the entry up again.
    if (m_info && m_info->dependencies.contains(key))
        m_info->dependencies[key].forwarders = std::move(forwarders);
}

void KeyValueObservable::detachDependencies(const QString &key)
{
    if (!m_info)
        return;
    auto found = m_info->dependencies.find(key);
    if (found == m_info->dependencies.end() || --found->count > 0)
        return;
    std::vector<std::shared_ptr<DependencyForwarder>> forwarders = std::move(found->forwarders);
    m_info->dependencies.erase(found);
    forwarders.clear(); // each forwarder's destructor removes its registrations here
}

void KeyValueObservable::willChangeValueForKey(const QString &key)
{
    beginChange(KeyValueChange::Setting, key, {}, {});
}

void KeyValueObservable::didChangeValueForKey(const QString &key)
{
    endChange(key);
}

void KeyValueObservable::willChange(KeyValueChange::Kind kind, const QString &key, const QVariantList &objects,
                                    const QVariantList &replaced)
{
    beginChange(kind, key, objects, replaced);
}

void KeyValueObservable::didChange(KeyValueChange::Kind, const QString &key, const QVariantList &, const QVariantList &)
{
    endChange(key);
}

void KeyValueObservable::beginChange(KeyValueChange::Kind kind, const QString &key, const QVariantList &objects,
                                     const QVariantList &replaced)
{
    if (!m_info)
        return;
    Pending pending;
    pending.key = key;
    pending.kind = kind;
    pending.objects = objects;
    pending.replaced = replaced;
    const auto found = m_info->registrations.constFind(key);
    if (found == m_info->registrations.cend())
        return;
    const std::vector<std::shared_ptr<Registration>> snapshot = *found;
    for (const std::shared_ptr<Registration> &registration : snapshot) {
        if (registration->removed)
            continue;
        QVariant old;
        const bool direct = registration->rest.isEmpty();
        if (registration->options & Old) {
            if (!direct || kind == KeyValueChange::Setting)
                old = valueForKeyPath(registration->keyPath);
            else if (kind == KeyValueChange::Removal)
                old = objects;
            else if (kind == KeyValueChange::Replacement)
                old = replaced;
        }
        pending.olds.emplace_back(registration, old);
    }
    if (pending.olds.empty())
        return;
    // Prior notifications go out after every old value is taken, so an observer that changes things
    // in its prior callback cannot spoil the old values of the others.
    const std::vector<std::pair<std::shared_ptr<Registration>, QVariant>> olds = pending.olds;
    m_info->pending.push_back(std::move(pending));
    for (const auto &[registration, old] : olds) {
        if (!(registration->options & Prior) || registration->removed)
            continue;
        KeyValueChange change;
        change.kind = registration->rest.isEmpty() ? kind : KeyValueChange::Setting;
        change.oldValue = old;
        change.isPrior = true;
        registration->observer->observeValueForKeyPath(registration->keyPath, this, change, registration->context);
    }
}

void KeyValueObservable::endChange(const QString &key)
{
    if (!m_info)
        return;
    auto &stack = m_info->pending;
    auto found = std::find_if(stack.rbegin(), stack.rend(), [&](const Pending &p) { return p.key == key; });
    if (found == stack.rend())
        return;
    Pending pending = std::move(*found);
    stack.erase(std::next(found).base());

    for (const auto &[registration, old] : pending.olds) {
        if (registration->removed)
            continue;
        if (registration->forwarder) {
            registration->forwarder->detach();
            registration->forwarder->attach(valueForKey(registration->key));
        }
    }
    for (const auto &[registration, old] : pending.olds) {
        if (registration->removed)
            continue;
        KeyValueChange change;
        const bool direct = registration->rest.isEmpty();
        change.kind = direct ? pending.kind : KeyValueChange::Setting;
        change.oldValue = old;
        if (registration->options & New) {
            if (!direct || pending.kind == KeyValueChange::Setting)
                change.newValue = valueForKeyPath(registration->keyPath);
            else if (pending.kind != KeyValueChange::Removal)
                change.newValue = pending.objects;
        }
        registration->observer->observeValueForKeyPath(registration->keyPath, this, change, registration->context);
    }
}

bool KeyValueObservable::isChanging(const QString &key) const
{
    return m_info && std::any_of(m_info->pending.begin(), m_info->pending.end(), [&](const Pending &pending) {
               return pending.key == key;
           });
}

QSet<QString> KeyValueObservable::keyPathsForValuesAffectingValueForKey(const QString &) const
{
    return {};
}
