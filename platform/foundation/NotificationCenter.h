// The notification centre: observers by name (and optionally by object),
// delivery synchronous on the posting thread in registration order. No lock
// is held while observers run, so an observer may add or remove observers
// (a removed observer that has not run yet is skipped; one added during a
// delivery hears the next post). Observers with an owner are held weakly:
// once the owner is gone they are skipped and dropped.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace talvo::platform::foundation {

struct Notification {
    std::string name;
    Value object;    // nil for none
    Value userInfo;  // nil or a dictionary
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;
    // What an observer registration is known by; removing it (or dropping
    // the owner) ends the registration.
    using Token = const void*;

    static NotificationCenter& defaultCenter();

    // An observer owned by `owner` (held weakly). An empty name hears every
    // notification; a non-nil object only notifications posted with an equal
    // object (objects by identity, texts and numbers by value).
    template <class T>
    Token addObserver(const std::shared_ptr<T>& owner, std::string name, Value object,
                      std::function<void(T&, const Notification&)> handler)
    {
        std::weak_ptr<T> weak = owner;
        return add(owner.get(), std::weak_ptr<const void>(owner), std::move(name), std::move(object),
                   [weak, handler = std::move(handler)](const Notification& n) {
                       if (auto strong = weak.lock()) handler(*strong, n);
                   });
    }
    // An observer without an owner, held until removed by its token.
    Token addObserver(std::string name, Value object, Handler handler);

    // Every registration of the owner (or the one token).
    void removeObserver(const void* ownerOrToken);
    // The owner's registrations for that name (and object, when not nil).
    void removeObserver(const void* owner, const std::string& name, const Value& object = Value());

    void post(const Notification& n);
    void post(std::string name, Value object = Value(), Value userInfo = Value());

    size_t observerCount() const;
    // Drops every observer (the platform's start does this).
    void reset();

    struct Entry;

private:
    Token add(const void* owner, std::weak_ptr<const void> weak, std::string name, Value object, Handler handler);

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<Entry>> m_entries;
};

}  // namespace talvo::platform::foundation
