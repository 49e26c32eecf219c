/*
 * Keeps a mutex-guarded list of shared registrations and delivers notifications from a copy of it.
 * Both addObserver forms end in add, which appends to the list. post picks the matching entries
 * under the lock, releases it and then calls their handlers in turn. Removal takes entries out of
 * the list and also sets their removed flag, which is how a delivery already working on its copy
 * learns to skip them.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <atomic>

namespace talvo::platform::foundation {

struct NotificationCenter::Entry {
    const void* owner = nullptr;  // the owner, or the entry itself for token observers
    bool owned = false;
    std::weak_ptr<const void> weak;
    std::string name;
    Value object;
    Handler handler;
    // Set under the mutex but read by post without it, hence atomic.
    std::atomic<bool> removed{false};
};

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Allocated once and not deleted, so the centre stays usable while other static objects are
    // destroyed at exit.
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

NotificationCenter::Token NotificationCenter::add(const void* owner, std::weak_ptr<const void> weak, std::string name,
                                                  Value object, Handler handler)
{
    auto e = std::make_shared<Entry>();
    // Without an owner, the entry's own address serves as the token; it is unique while the entry
    // lives.
    e->owner = owner ? owner : e.get();
    e->owned = owner != nullptr;
    e->weak = std::move(weak);
    e->name = std::move(name);
    e->object = std::move(object);
    e->handler = std::move(handler);
    std::lock_guard lk(m_mutex);
    m_entries.push_back(e);
    return e->owner;
}

NotificationCenter::Token NotificationCenter::addObserver(std::string name, Value object, Handler handler)
{
    return add(nullptr, {}, std::move(name), std::move(object), std::move(handler));
}

void NotificationCenter::removeObserver(const void* ownerOrToken)
{
    // Declared before the lock so that it is destroyed after the unlock. Destroying a handler can
    // run destructors of what it captured, and one that called back into the centre would deadlock
    // on the mutex.
    std::vector<std::shared_ptr<Entry>> dropped;
    std::lock_guard lk(m_mutex);
    auto it = std::stable_partition(m_entries.begin(), m_entries.end(),
                                    [&](const auto& e) { return e->owner != ownerOrToken; });
    for (auto d = it; d != m_entries.end(); ++d) (*d)->removed = true;
    dropped.assign(std::make_move_iterator(it), std::make_move_iterator(m_entries.end()));
    m_entries.erase(it, m_entries.end());
}

void NotificationCenter::removeObserver(const void* owner, const std::string& name, const Value& object)
{
    std::vector<std::shared_ptr<Entry>> dropped;
    std::lock_guard lk(m_mutex);
    auto it = std::stable_partition(m_entries.begin(), m_entries.end(), [&](const auto& e) {
        return !(e->owner == owner && e->name == name && (object.isNil() || e->object == object));
    });
    for (auto d = it; d != m_entries.end(); ++d) (*d)->removed = true;
    dropped.assign(std::make_move_iterator(it), std::make_move_iterator(m_entries.end()));
    m_entries.erase(it, m_entries.end());
}

void NotificationCenter::post(const Notification& n)
{
    std::vector<std::shared_ptr<Entry>> targets, gone;
    {
        std::lock_guard lk(m_mutex);
        // Owners that are gone leave for good.
        auto it = std::stable_partition(m_entries.begin(), m_entries.end(),
                                        [](const auto& e) { return !(e->owned && e->weak.expired()); });
        // Moved out under the lock, destroyed only when post returns.
        gone.assign(std::make_move_iterator(it), std::make_move_iterator(m_entries.end()));
        m_entries.erase(it, m_entries.end());
        for (const auto& e : m_entries)
            if ((e->name.empty() || e->name == n.name) && (e->object.isNil() || e->object == n.object))
                targets.push_back(e);
    }
    // The shared pointers keep an entry and its handler alive even when the handler removes its
    // own registration.
    for (const auto& e : targets)
        if (!e->removed) e->handler(n);
}

void NotificationCenter::post(std::string name, Value object, Value userInfo)
{
    post(Notification{std::move(name), std::move(object), std::move(userInfo)});
}

size_t NotificationCenter::observerCount() const
{
    std::lock_guard lk(m_mutex);
    return m_entries.size();
}

void NotificationCenter::reset()
{
    std::vector<std::shared_ptr<Entry>> dropped;
    std::lock_guard lk(m_mutex);
    for (auto& e : m_entries) e->removed = true;
    dropped.swap(m_entries);
}

}  // namespace talvo::platform::foundation
