/*
 * Turns state numbers into display text. Constant tables pair values with names; lookUp scans one
 * of them and gives null for a number it does not list, and copyName moves a found name into a
 * caller's buffer. Three state types go through state2String, whose free functions forward to the
 * single CStateHelp object; the other three are served by the static name functions, which return
 * the table's own pointer. The tables are constant, so the only shared state that changes is the
 * pointer to that object, which instance() sets under a lock.
 */
#include "p2p/tou/Proxy/ProxyState.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace Talvo {
namespace Tou {

namespace {

// One table row. name points to a string literal, which lasts as long as the program, so a pointer
// returned by lookUp is never freed and does not expire.
struct StateName {
    int value;
    const char* name;
};

constexpr StateName kProxyStates[] = {
    {ProxyStateUnauthorized, "Proxy Unauthorized"},
    {ProxyStateForbidden, "Proxy Forbidden"},
    {ProxyStateOffline, "Proxy Offline"},
    {ProxyStateOnline, "Proxy Online"},
};

constexpr StateName kP2PChannelStates[] = {
    {P2PChannelStateInit, "p2p channel Init"},
    {P2PChannelStateActive, "p2p channel Active"},
    {P2PChannelStateNonExist, "p2p channel NonExist"},
};

constexpr StateName kChannelStates[] = {
    {ChannelStateInit, "direct channel Init"},
    {ChannelStateWaitStun, "direct channel Wait Stun"},
    {ChannelStateStunStart, "direct channel Stun Start"},
    {ChannelStateStunSuccess, "direct channel Stun Sucess"},
    {ChannelStateStunFail, "direct channel Stun Fail"},
    {ChannelStateWaitIce, "direct channel Wait Ice"},
    {ChannelStateIceStart, "direct channel Ice Start"},
    {ChannelStateIceSuccess, "direct channel Ice Sucess"},
    {ChannelStateIceFail, "direct channel Ice Fail"},
    {ChannelStateConnStart, "direct channel Conn Start"},
    {ChannelStateConnSuccess, "direct channel Conn Sucess"},
    {ChannelStateConnFail, "direct channel Conn Fail"},
    {ChannelStateDisconnect, "direct channel Disconnect"},
};

constexpr StateName kP2PStates[] = {
    {P2PStateInit, "p2p client Init"},
    {P2PStateConfig, "p2p client Config"},
    {P2PStateOffLine, "p2p client OffLine"},
    {P2PStateLogin, "p2p client Login"},
    {P2PStateUnauthorized, "p2p client Unauthorized"},
    {P2PStateForbidden, "p2p client Forbidden"},
    {P2PStateOnline, "p2p client Online"},
};

// The values jump from 4 to 6, so a row's index is not its state: SessionStateConnSuccess is 6 but
// sits at index 5. Looking up 5 finds no row and gives null.
constexpr StateName kSessionStates[] = {
    {SessionStateInit, "Session Init"},
    {SessionStateConn, "Session Conn"},
    {SessionStateConnRepeatId, "Session Conn RepeatId"},
    {SessionStateConnFail, "Session Conn Fail"},
    {SessionStateConnTimeout, "Session Conn Timeout"},
    {SessionStateConnSuccess, "Session Conn Sucess"},
    {SessionStateDisConnect, "Session DisConnect"},
};

// CRelayChannel also passes through states 13 and 14, which have no row here, so a channel logged
// in one of them shows as "unkown state".
constexpr StateName kRelayChannelStates[] = {
    {RelayChannelStateInit, "relay channel Init"},
    {RelayChannelStateGetRelayStart, "relay channel GetRelayStart"},
    {RelayChannelStateGetRelaySuccess, "relay channel GetRelaySuccess"},
    {RelayChannelStateGetRelayFail, "relay channel GetRelayFail"},
    {RelayChannelStateAgentStart, "relay channel AgentStart"},
    {RelayChannelStateAgentSuccess, "relay channel AgentSuccess"},
    {RelayChannelStateAgentFail, "relay channel AgentFail"},
    {RelayChannelStateStunStart, "relay channel StunStart"},
    {RelayChannelStateStunSuccess, "relay channel StunSuccess"},
    {RelayChannelStateStunFail, "relay channel StunFail"},
    {RelayChannelStateBindTokenStart, "relay channel BindTokenStart"},
    {RelayChannelStateBindTokenSuccess, "relay channel BindTokenSuccess"},
    {RelayChannelStateBindTokenFail, "relay channel BindTokenFail"},
    {RelayChannelStateIceWaitConfig, "relay channel IceWaitConfig"},
    {RelayChannelStateIceStart, "relay channel IceStart"},
    {RelayChannelStateIceSuccess, "relay channel IceSucess"},
    {RelayChannelStateIceFail, "relay channel IceFail"},
    {RelayChannelStateConnectStart, "relay channel ConnectStart"},
    {RelayChannelStateConnectSuccess, "relay channel ConnectSucess"},
    {RelayChannelStateConnectFail, "relay channel ConnectFail"},
    {RelayChannelStateDisconnect, "relay channel Disconnect"},
};

// Taking the array by reference lets N come from the table, so a new row needs no count updated.
// The first match wins if a value is listed twice.
template <size_t N>
const char* lookUp(const StateName (&table)[N], int value)
{
    for (const StateName& s : table) {
        if (s.value == value) return s.name;
    }
    return nullptr;
}

// A name is cut to the caller's size and always terminated: cut without its
// terminator, the caller's next use of it as a text read past its buffer.
// A size of 0 writes nothing.
bool copyName(const char* name, char* out, unsigned size)
{
    // Tested before the size, so a state without a name gives false even when size is 0.
    if (name == nullptr) return false;
    // Must come before size - 1 below: in unsigned arithmetic 0 - 1 wraps to the largest value and
    // would no longer limit the copy. out may be null here, as it is not touched.
    if (size == 0) return true;
    if (out == nullptr) return false;
    // With "direct channel Stun Fail" (24 characters) and size 7, len is min(24, 6) = 6: "direct"
    // is copied and one zero follows. As len is at most size - 1, the clearing below writes at
    // least that terminator.
    const size_t len = std::min<size_t>(std::strlen(name), size - 1);
    // The rest of the buffer is cleared, as a bounded string copy does.
    std::memcpy(out, name, len);
    std::memset(out + len, 0, size - len);
    return true;
}

// Null until the first instance() call; stored under g_instanceLock but read without it on the
// fast path, hence atomic.
std::atomic<CStateHelp*> g_instance{nullptr};
std::mutex g_instanceLock;

}  // namespace

const char* const kUnknownStateText = "unkown state";

CStateHelp* CStateHelp::instance()
{
    // Pairs with the release store below: a thread that sees the pointer also sees the finished
    // object, and skips the lock.
    CStateHelp* p = g_instance.load(std::memory_order_acquire);
    if (p != nullptr) return p;
    std::lock_guard<std::mutex> lock(g_instanceLock);
    // Checked again because another thread may have stored the pointer while this one waited for
    // the lock. Relaxed is enough here, since the mutex already orders the two threads.
    p = g_instance.load(std::memory_order_relaxed);
    if (p == nullptr) {
        static CStateHelp object;
        p = &object;
        g_instance.store(p, std::memory_order_release);
    }
    return p;
}

bool CStateHelp::state2String(ChannelState state, char* out, unsigned size) const
{
    return copyName(lookUp(kChannelStates, state), out, size);
}

bool CStateHelp::state2String(SessionState state, char* out, unsigned size) const
{
    return copyName(lookUp(kSessionStates, state), out, size);
}

bool CStateHelp::state2String(RelayChannelState state, char* out, unsigned size) const
{
    return copyName(lookUp(kRelayChannelStates, state), out, size);
}

// These hand out the literal itself, or null for an unlisted value, so the result must be tested
// before it is used as text.
const char* CStateHelp::name(ProxyState state) { return lookUp(kProxyStates, state); }
const char* CStateHelp::name(P2PChannelState state) { return lookUp(kP2PChannelStates, state); }
const char* CStateHelp::name(P2PState state) { return lookUp(kP2PStates, state); }

// The header's one-argument template calls these free overloads, so it compiles only for the state
// types that have one.
bool state2String(ChannelState state, char* out, unsigned size)
{
    return CStateHelp::instance()->state2String(state, out, size);
}

bool state2String(SessionState state, char* out, unsigned size)
{
    return CStateHelp::instance()->state2String(state, out, size);
}

bool state2String(RelayChannelState state, char* out, unsigned size)
{
    return CStateHelp::instance()->state2String(state, out, size);
}

}  // namespace Tou
}  // namespace Talvo
