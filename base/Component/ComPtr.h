// TComPtr, the smart pointer of components, and createComponentObject, which
// looks a component up in the registry and creates it.
//
// An interface I that is made with createComponentObject provides:
//   static const char* iid();          // the interface name it is registered under
//   class IFactory : public IFactoryUnknown {
//   public:
//       virtual I* create(const Talvo::Infra::flex_string& name1,
//                         const Talvo::Infra::flex_string& name2) = 0;
//   };
// (create may also return an IUnknown*; the result is then checked to be an I.)
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "base/Component/Component.h"
#include "base/Infra3/Error.h"
#include "base/Infra3/flex_string.h"

namespace Talvo {
namespace Component {

// Holds one reference of an interface pointer and, for components reached
// through a server, one reference of the client serving it.
template <class I>
class TComPtr {
public:
    TComPtr() = default;
    // Adopts one reference of ptr and of client (no reference is added).
    explicit TComPtr(I* ptr, IClient* client = nullptr) : m_ptr(ptr), m_client(client) {}

    TComPtr(const TComPtr& other) : m_ptr(other.m_ptr), m_client(other.m_client) {
        CComponentHelper::addRef(m_ptr);
        CComponentHelper::addRef(m_client);
    }
    TComPtr(TComPtr&& other) noexcept
        : m_ptr(std::exchange(other.m_ptr, nullptr)), m_client(std::exchange(other.m_client, nullptr)) {}

    TComPtr& operator=(const TComPtr& other) {
        if (this != &other) {
            // References of the new pair first, so that assigning a pointer
            // that shares the object never lets it reach 0 in between.
            CComponentHelper::addRef(other.m_ptr);
            CComponentHelper::addRef(other.m_client);
            I* oldPtr = m_ptr;
            IClient* oldClient = m_client;
            m_ptr = other.m_ptr;
            m_client = other.m_client;
            releasePair(oldPtr, oldClient);
        }
        return *this;
    }
    TComPtr& operator=(TComPtr&& other) noexcept {
        if (this != &other) {
            I* oldPtr = m_ptr;
            IClient* oldClient = m_client;
            m_ptr = std::exchange(other.m_ptr, nullptr);
            m_client = std::exchange(other.m_client, nullptr);
            releasePair(oldPtr, oldClient);
        }
        return *this;
    }

    ~TComPtr() { reset(); }

    // Releases the object, then its client.
    void reset() {
        I* ptr = std::exchange(m_ptr, nullptr);
        IClient* client = std::exchange(m_client, nullptr);
        releasePair(ptr, client);
    }

    // Makes the client the calling thread's current user; the pointer must
    // not be empty.
    I* operator->() const {
        CComponentHelper::setAsCurrentUser(m_client);
        INFRA_ASSERT(m_ptr != NULL);
        return m_ptr;
    }
    I& operator*() const { return *operator->(); }

    I* get() const { return m_ptr; }
    IClient* getClient() const { return m_client; }
    explicit operator bool() const { return m_ptr != nullptr; }
    bool operator!() const { return m_ptr == nullptr; }

    friend bool operator==(const TComPtr& a, const TComPtr& b) { return a.m_ptr == b.m_ptr; }

private:
    static void releasePair(I* ptr, IClient* client) {
        CComponentHelper::release(ptr);
        CComponentHelper::release(client);
    }

    I* m_ptr = nullptr;
    IClient* m_client = nullptr;
};

// Looks up I's factory for (clsid, server), creates an object with the two
// class-creation names and returns it; empty when there is no factory, no
// object or (for a server) no client. The reason is in the last error.
template <class I>
TComPtr<I> createComponentObject(const Infra::flex_string& name1, const Infra::flex_string& name2,
                                 const ClassID& clsid = ClassID::local,
                                 const ServerInfo& server = ServerInfo::none) {
    IClient* client = nullptr;
    IFactoryUnknown* found = CComponentHelper::getComponentFactory(I::iid(), clsid, server, client);
    auto* factory = dynamic_cast<typename I::IFactory*>(found);
    if (factory == nullptr) {
        if (found != nullptr) {
            Infra::setLastError(errorCreateObjectFailed);  // a factory of another interface
        }
        CComponentHelper::release(client);
        return TComPtr<I>();
    }
    auto* created = factory->create(name1, name2);
    I* object = nullptr;
    if constexpr (std::is_convertible_v<decltype(created), I*>) {
        object = created;
    } else {
        object = dynamic_cast<I*>(static_cast<IUnknown*>(created));
        if (object == nullptr && created != nullptr) {
            CComponentHelper::release(created);
        }
    }
    if (CComponentHelper::makeComponentObject(object) == nullptr) {
        CComponentHelper::release(client);
        return TComPtr<I>();
    }
    return TComPtr<I>(object, client);
}

// The same with empty class-creation names.
template <class I>
TComPtr<I> createComponentObject(const ClassID& clsid = ClassID::local, const ServerInfo& server = ServerInfo::none) {
    return createComponentObject<I>(Infra::flex_string(), Infra::flex_string(), clsid, server);
}

}  // namespace Component
}  // namespace Talvo
