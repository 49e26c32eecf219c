// Small components, factories and a client kind shared by the component tests.
#pragma once

#include <atomic>
#include <string>

#include "base/Component/ComPtr.h"
#include "base/Component/Component.h"
#include "base/Infra3/Version.h"
#include "base/Infra3/flex_string.h"

namespace componenttest {

using Talvo::Component::IClient;
using Talvo::Component::IFactoryUnknown;
using Talvo::Component::IUnknown;
using Talvo::Component::ServerInfo;
using Talvo::Infra::CVersion;
using Talvo::Infra::flex_string;

// A component interface in the form createComponentObject expects.
class IThing : public IUnknown {
public:
    // The key under which factories of this interface are registered and looked up. It has to be
    // the same string on both sides.
    static const char* iid() { return "TestThing"; }
    virtual std::string names() const = 0;

    class IFactory : public IFactoryUnknown {
    public:
        // Returns a new object with its initial reference, or null when nothing could be made.
        virtual IThing* create(const flex_string& name1, const flex_string& name2) = 0;
    };
};

// Keeps its two names joined by a bar, so that "a" and an empty name read back as "a|". It deletes
// itself and therefore has to be created with new. The counter behind the pointer must outlive the
// object; null turns the counting off.
class CThing : public IThing {
public:
    CThing(const flex_string& a, const flex_string& b, std::atomic<int>* destroyed)
        : m_names(a + "|" + b), m_destroyed(destroyed) {}
    void destroy() override {
        // Counted before the delete, because the pointer to the counter is a member and is gone
        // afterwards.
        if (m_destroyed != nullptr) ++*m_destroyed;
        delete this;
    }
    CVersion getVersion() override { return CVersion("Thing", 1, 2, 3, "$Rev: 7 $", "Mar  6 2015"); }
    std::string names() const override { return m_names; }

private:
    std::string m_names;
    std::atomic<int>* m_destroyed;
};

// Factory of CThing with a configurable class name; makes nothing while
// `fail` is set. Counts destroyed things.
class CThingFactory : public IThing::IFactory {
public:
    explicit CThingFactory(const char* cls) : m_cls(cls) {}
    // The pointer stays valid only as long as the factory, which owns the string.
    const char* clsid() override { return m_cls.c_str(); }
    IThing* create(const flex_string& a, const flex_string& b) override {
        // Counts attempts, so a call that returns null because of fail is included.
        ++created;
        // The new object keeps the address of this factory's counter, so the factory has to
        // outlive every object it makes.
        return fail ? nullptr : new CThing(a, b, &destroyed);
    }
    std::atomic<bool> fail{false};
    std::atomic<int> created{0};
    std::atomic<int> destroyed{0};

private:
    std::string m_cls;
};

// Counters and switches of the test client kind.
struct ClientKnobs {
    std::atomic<bool> loginOk{true};
    std::atomic<bool> needLogin{false};
    std::atomic<bool> createNull{false};
    std::atomic<int> userId{77};
    std::atomic<int> created{0};
    std::atomic<int> logins{0};
    std::atomic<int> beforeDestroy{0};
    std::atomic<int> destroyed{0};
    // Starts at a value that is no real reference count, which shows whether beforeDestroy ran at
    // all.
    std::atomic<long> countAtBeforeDestroy{-100};

    // Puts back the same values as the initialisers above; the two lists have to be kept in step.
    // Tests need it because the knobs live as long as the process.
    void reset() {
        loginOk = true;
        needLogin = false;
        createNull = false;
        userId = 77;
        created = logins = beforeDestroy = destroyed = 0;
        countAtBeforeDestroy = -100;
    }
};
ClientKnobs& knobs();

class CTestClient : public IClient {
public:
    explicit CTestClient(const ServerInfo& s) : port(s.port) {}
    void destroy() override {
        ++knobs().destroyed;
        delete this;
    }
    CVersion getVersion() override { return CVersion("TestClient", 1, 0, 0, "$Rev: 1 $", "Mar  6 2015"); }
    bool needLogin() override { return knobs().needLogin; }
    bool login() override {
        ++knobs().logins;
        return knobs().loginOk;
    }
    void beforeDestroy() override {
        ++knobs().beforeDestroy;
        // Records the count the client has at this moment, so that a test can check when in the
        // release the call is made.
        knobs().countAtBeforeDestroy = Talvo::Component::getRefCount(this);
    }
    void getUserID(int& id) override { id = userId; }
    void report(void* user, int status, int value) { notifyStatus(user, status, value); }

    int port;
    // Copied from the knobs when the client is built. Changing the knob later affects new clients
    // only.
    int userId = knobs().userId;
};

class CTestClientFactory : public IClient::IFactory {
public:
    const char* clsid() override { return "TestSrv"; }
    IClient* create(const ServerInfo& server) override {
        // Counted before the createNull check, so refused attempts are included too.
        ++knobs().created;
        return knobs().createNull ? nullptr : new CTestClient(server);
    }
};

}  // namespace componenttest
