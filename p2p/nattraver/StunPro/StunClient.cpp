/*
 * Asks a STUN server for the public address of a caller's UDP socket and reports it through a
 * handler. setConfig stores the settings, sendBindingRequest starts a round, and heartbeat moves
 * it on: it resends requests, reads answers and then reports success or failure. The beats come
 * from m_driver in asynchronous mode and from a loop on the caller's thread otherwise. m_mutex
 * guards m_state, which decides what each beat does and refuses a second round while one is
 * running.
 */
#include "p2p/nattraver/StunPro/StunClient.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/Infra3/PrintLog.h"
#include "base/Infra3/Thread.h"
#include "base/Infra3/Time.h"
#include "p2p/nattraver/Net/NatLog.h"

namespace Talvo {
namespace NATTraver {

namespace {

constexpr int kSyncStepMs = 10;
constexpr unsigned kResendDivisor = 10;  // a request every time-out / 10

}  // namespace

CStunClient::CStunClient() = default;

// Waits for a running round to reach Idle before stopping the driver, since the beats use this
// object's members.
CStunClient::~CStunClient()
{
    while (state() >= StunStateBinding) Infra::CThread::sleep(kSyncStepMs);
    m_driver.stop();
    NAT_LOG(ProxyLogLevelInfo, "CStunClient::~CStunClient()[%p] !!!", static_cast<void*>(this));
}

// The object must come from new, as CFactory::create makes it, and must not be touched after this
// call.
void CStunClient::destroy() { delete this; }

Infra::CVersion CStunClient::getVersion() { return Infra::CVersion("StunClient", 1, 1, 1, "$Rev: 0 $", "Mar 16 2015"); }

int CStunClient::state()
{
    Infra::CGuard guard(m_mutex);
    return m_state;
}

// Takes m_mutex itself; setConfig and sendBindingRequest already hold it and so write m_state
// directly.
void CStunClient::setState(int s)
{
    Infra::CGuard guard(m_mutex);
    m_state = s;
}

// Returns 1 when the settings are taken and 0 when refused, in which case the old ones stay.
// Descriptor 0 counts as not set.
int CStunClient::setConfig(const StunConfigInfo& config)
{
    Infra::CGuard guard(m_mutex);
    if (m_state > StunStateConfigured) {
        Infra::logLibName(2, kNatLibName, "StunClient is on binding!\n");
        return 0;
    }
    if (config.fd == 0) {
        Infra::logLibName(2, kNatLibName, "CStunClient::setConfig fd is error!\n");
        return 0;
    }
    // Both this wrapper and the link's are non-owning, so the caller must keep the descriptor open
    // for the whole round and close it afterwards.
    m_socket.reset(new Socket(static_cast<int>(config.fd), false));
    m_socket->setSockType(SOCKET_TYPE_DGRAM);
    m_link.setSocketFd(static_cast<int>(config.fd));
    std::memcpy(m_srvAddr, config.srvAddr, sizeof m_srvAddr);
    m_srvAddr[sizeof m_srvAddr - 1] = '\0';
    m_srvPort = config.srvPort;
    m_server = Address(m_srvAddr, static_cast<uint16_t>(m_srvPort));
    m_async = config.async;
    m_timeout = config.timeout > kMaxTimeoutMs ? kMaxTimeoutMs : config.timeout;
    m_handler = config.handler;
    m_userData = config.userData;
    m_state = StunStateConfigured;
    return 1;
}

int CStunClient::sendBindingRequest()
{
    {
        Infra::CGuard guard(m_mutex);
        if (m_state >= StunStateBinding) {
            Infra::logLibName(3, kNatLibName, "StunClient is on binding!\n");
            return 0;
        }
        if (m_handler.empty()) {
            Infra::logLibName(2, kNatLibName, "CStunClient::sendBindingRequest NOT set Handler!\n");
            return 0;
        }
        // The state is claimed under the same lock as the check, so of two concurrent calls only
        // one starts a round.
        m_state = StunStateBinding;
        // 0 makes the first beat send at once: with a time-out of 3000, any clock value above 300
        // is past the resend interval.
        m_lastSend = 0;
        m_start = Infra::CTime::getCurrentMilliSecond();
        m_answered = false;
        m_sentIds.clear();
    }
    if (m_async) {
        // Here 1 means only that the round was started; the outcome comes through the handler.
        m_driver.attach(NATEventProc(&CStunClient::heartbeat, this));
        m_driver.start();
        return 1;
    }
    while (heartbeat(Infra::CTime::getCurrentMilliSecond())) Infra::CThread::sleep(kSyncStepMs);
    // The state is Idle again by now, so m_answered carries the outcome. The handler has already
    // run on this thread.
    return m_answered ? 1 : 0;
}

int CStunClient::sendRequest()
{
    CStunMSG msg;
    if (msg.createBindingRequest() != 0 || msg.addSoftware(kSoftware, std::strlen(kSoftware)) != 0) return -1;
    CSCLink::TransactionId id;
    msg.getMessageId(id.data());
    // Every request gets its own id and all ids of the round are kept, so a late answer to an
    // earlier request still counts.
    m_sentIds.push_back(id);
    const iovec* parts = nullptr;
    int count = 0;
    msg.toIOVec(parts, count);
    return m_link.sendToSrv(parts, count, m_server, m_socket) > 0 ? 0 : -1;
}

void CStunClient::readAnswers()
{
    uint8_t buffer[kStunDatagramSize];
    for (;;) {
        Address from;
        // With ms 0 this doesn't wait: the loop takes what has arrived and returns when nothing is
        // left. Unsuitable datagrams are skipped, so they can't end the round.
        const int n = m_socket->recvFrom(buffer, sizeof buffer, from, 0);
        if (n <= 0) return;
        // Only the server asked answers, and only with the id of a request
        // sent: any host that reached the port could otherwise hand the
        // channel a public address of its choosing.
        if (from != m_server) continue;
        CStunMSG msg;
        if (msg.parseMessage(buffer, static_cast<size_t>(n)) != 0) continue;
        if (msg.getRawType() != StunBindingResponse || msg.getMessage().mapped_addr == nullptr) continue;
        uint8_t id[kStunTransactionIdSize];
        msg.getMessageId(id);
        bool ours = false;
        for (const auto& sent : m_sentIds) ours = ours || std::memcmp(sent.data(), id, sizeof id) == 0;
        if (!ours) continue;
        NATInfo info{};
        if (CSCLink::dealMappedAddress(msg.getMessage(), info, *m_socket) != 0) continue;
        m_result = info;
        // Set after m_result, because the next beat hands that result to the handler.
        setState(StunStateAnswered);
        return;
    }
}

bool CStunClient::leave()
{
    NAT_LOG(ProxyLogLevelInfo, "CStunClient::~leave()[%p] !!!", static_cast<void*>(this));
    return false;
}

bool CStunClient::heartbeat(unsigned long long now)
{
    const int s = state();
    switch (s) {
        case StunStateBinding: {
            // Checked before reading, so an answer first seen after the limit is ignored. With a
            // time-out of 3000, a beat at 3000 ms still works and one at 3001 ms ends the round.
            if (now - m_start > m_timeout) {
                setState(StunStateTimedOut);
                return true;
            }
            if (now - m_lastSend > m_timeout / kResendDivisor) {
                m_lastSend = now;
                if (sendRequest() != 0) {
                    NAT_LOG(ProxyLogLevelError, "CStunClient::sendBindingRequest: send error!");
                    // A failed send isn't retried; the next beat reports the failure.
                    setState(StunStateSendFailed);
                    return true;
                }
            }
            readAnswers();
            return true;
        }
        case StunStateSendFailed:
        case StunStateTimedOut: {
            NATInfo failed{};
            std::strcpy(failed.mapAddr, "0.0.0.0");
            failed.fd = static_cast<uint32_t>(m_socket ? m_socket->getHandle() : 0);
            m_result = failed;
            m_handler(false, m_result, m_userData);
            setState(StunStateIdle);
            return leave();
        }
        case StunStateAnswered:
            m_answered = true;
            m_handler(true, m_result, m_userData);
            // Idle is set only after the handler returns, so during the call the state is still
            // Answered. The false from leave ends the loop in sendBindingRequest.
            setState(StunStateIdle);
            return leave();
        default:
            // A beat outside a round, such as in Idle, ends without calling the handler.
            setState(StunStateIdle);
            return leave();
    }
}

IStunClient* CStunClient::CFactory::create(const Infra::flex_string&, const Infra::flex_string&)
{
    return new CStunClient();
}

void initStunClientComponentLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        static CStunClient::CFactory factory;
        factory.registerFactory(IStunClient::iid());
        // Registered after factory is constructed, so at exit it runs before factory is destroyed
        // and the registry never holds a dead factory.
        std::atexit([] { factory.unregisterFactory(IStunClient::iid()); });
    });
}

}  // namespace NATTraver
}  // namespace Talvo
