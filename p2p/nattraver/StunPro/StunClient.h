// The STUN client component ("StunClient"): asks a STUN server for the public
// (mapped) address of a given UDP socket.
//
// A binding sends a Binding Request (SOFTWARE "talvostunclient", 40 bytes)
// every time-out / 10 ms until an answer or the time-out. An answer counts
// only when it comes from the configured server, carries the magic cookie and
// the transaction id of one of this binding's requests, and holds
// MAPPED-ADDRESS. The handler is called exactly once per binding.
#pragma once

#include <cstdint>
#include <vector>

#include "base/Component/ComPtr.h"
#include "base/Component/Component.h"
#include "base/Infra3/Function.h"
#include "base/Infra3/Mutex.h"
#include "base/Memory/SharedPtr.h"
#include "p2p/nattraver/Net/Address.h"
#include "p2p/nattraver/Net/NATEventDriver.h"
#include "p2p/nattraver/Net/Socket.h"
#include "p2p/nattraver/StunPro/SCLink.h"

namespace Talvo {
namespace NATTraver {

using StunResultHandler = Infra::TFunction3<void, bool, const NATInfo&, void*>;

struct StunConfigInfo {
    uint32_t fd = 0;            // the socket to bind
    char srvAddr[128] = {};     // dotted IPv4 text
    uint32_t srvPort = 3478;
    bool async = false;
    uint32_t timeout = 10000;   // ms, at most 10000
    StunResultHandler handler;
    void* userData = nullptr;
};

enum StunBindingState {
    StunStateIdle = 0,
    StunStateConfigured = 1,
    StunStateBinding = 2,
    StunStateSendFailed = 3,
    StunStateTimedOut = 4,
    StunStateAnswered = 5,
};

class IStunClient : public Component::IUnknown {
public:
    static const char* iid() { return "StunClient"; }

    // 1 accepted, 0 refused (a binding runs, or the descriptor is 0).
    virtual int setConfig(const StunConfigInfo& config) = 0;
    // Starts a binding: asynchronous → 1 at once; synchronous → runs it on the
    // caller's thread and returns 1 when the answer came. 0 when refused.
    virtual int sendBindingRequest() = 0;

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IStunClient* create(const Infra::flex_string& name1, const Infra::flex_string& name2) = 0;
    };
};

class CStunClient : public IStunClient {
public:
    static constexpr uint32_t kMaxTimeoutMs = 10000;
    static constexpr const char* kSoftware = "talvostunclient";

    CStunClient();
    ~CStunClient() override;

    void destroy() override;
    Infra::CVersion getVersion() override;
    int setConfig(const StunConfigInfo& config) override;
    int sendBindingRequest() override;

    // One step of the binding (driver thread, or the caller's thread when
    // synchronous); false detaches it.
    bool heartbeat(unsigned long long now);

    int state();

    class CFactory : public IStunClient::IFactory {
    public:
        const char* clsid() override { return Component::ClassID::local.name(); }
        IStunClient* create(const Infra::flex_string& name1, const Infra::flex_string& name2) override;
    };

private:
    void setState(int s);
    int sendRequest();
    void readAnswers();
    bool leave();

    Memory::TSharedPtr<Socket> m_socket;
    char m_srvAddr[128] = {};
    uint32_t m_srvPort = 0;
    Address m_server;
    bool m_async = false;
    uint32_t m_timeout = kMaxTimeoutMs;
    StunResultHandler m_handler;
    void* m_userData = nullptr;
    NATInfo m_result{};
    CSCLink m_link;
    Infra::CMutex m_mutex;
    int m_state = StunStateIdle;
    unsigned long long m_lastSend = 0;
    unsigned long long m_start = 0;
    bool m_answered = false;
    std::vector<CSCLink::TransactionId> m_sentIds;  // this binding's requests
    CNATEventDriver m_driver;
};

// Registers the "StunClient" factory the first time it is called; it is
// unregistered at process exit.
void initStunClientComponentLibrary();

}  // namespace NATTraver
}  // namespace Talvo
