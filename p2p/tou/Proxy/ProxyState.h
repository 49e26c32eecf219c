// The states that the P2P proxy library reports, and their display names
// (used in log lines and event texts).
#pragma once

#include <string>

namespace Talvo {
namespace Tou {

// Held in an int: values from callers and peers are checked, whatever they are.
enum ProxyState : int {
    ProxyStateUnauthorized = 0,
    ProxyStateForbidden = 1,
    ProxyStateOffline = 2,
    ProxyStateOnline = 3,
};

enum P2PChannelState {
    P2PChannelStateInit = 0,
    P2PChannelStateActive = 1,
    P2PChannelStateNonExist = 2,
};

// The direct (P2P) channel.
enum ChannelState {
    ChannelStateInit = 0,
    ChannelStateWaitStun = 1,
    ChannelStateStunStart = 2,
    ChannelStateStunSuccess = 3,
    ChannelStateStunFail = 4,
    ChannelStateWaitIce = 5,
    ChannelStateIceStart = 6,
    ChannelStateIceSuccess = 7,
    ChannelStateIceFail = 8,
    ChannelStateConnStart = 9,
    ChannelStateConnSuccess = 10,
    ChannelStateConnFail = 11,
    ChannelStateDisconnect = 12,
};

// The P2P server client wrapper.
enum P2PState {
    P2PStateInit = 0,
    P2PStateConfig = 1,
    P2PStateOffLine = 2,
    P2PStateLogin = 3,
    P2PStateUnauthorized = 4,
    P2PStateForbidden = 5,
    P2PStateOnline = 6,
};

// A session of the proxy channel. Value 5 has no name.
enum SessionState {
    SessionStateInit = 0,
    SessionStateConn = 1,
    SessionStateConnRepeatId = 2,
    SessionStateConnFail = 3,
    SessionStateConnTimeout = 4,
    SessionStateConnSuccess = 6,
    SessionStateDisConnect = 7,
};

// The relay channel. Values 13 to 15 have no name.
enum RelayChannelState {
    RelayChannelStateInit = 0,
    RelayChannelStateGetRelayStart = 1,
    RelayChannelStateGetRelaySuccess = 2,
    RelayChannelStateGetRelayFail = 3,
    RelayChannelStateAgentStart = 4,
    RelayChannelStateAgentSuccess = 5,
    RelayChannelStateAgentFail = 6,
    RelayChannelStateStunStart = 7,
    RelayChannelStateStunSuccess = 8,
    RelayChannelStateStunFail = 9,
    RelayChannelStateBindTokenStart = 10,
    RelayChannelStateBindTokenSuccess = 11,
    RelayChannelStateBindTokenFail = 12,
    RelayChannelStateIceWaitConfig = 16,
    RelayChannelStateIceStart = 17,
    RelayChannelStateIceSuccess = 18,
    RelayChannelStateIceFail = 19,
    RelayChannelStateConnectStart = 20,
    RelayChannelStateConnectSuccess = 21,
    RelayChannelStateConnectFail = 22,
    RelayChannelStateDisconnect = 23,
};

// The process-wide name tables, made on first use.
class CStateHelp {
public:
    static CStateHelp* instance();

    // Copies the state's name into out (cut to size - 1 characters and always
    // terminated) and returns true; false, out unchanged, when the state has
    // no name or out is null or size is 0.
    bool state2String(ChannelState state, char* out, unsigned size) const;
    bool state2String(SessionState state, char* out, unsigned size) const;
    bool state2String(RelayChannelState state, char* out, unsigned size) const;

    // The name of a state of the tables without a look-up function, null when
    // it has none.
    static const char* name(ProxyState state);
    static const char* name(P2PChannelState state);
    static const char* name(P2PState state);

private:
    CStateHelp() = default;
};

bool state2String(ChannelState state, char* out, unsigned size);
bool state2String(SessionState state, char* out, unsigned size);
bool state2String(RelayChannelState state, char* out, unsigned size);

constexpr unsigned kStateTextSize = 256;
extern const char* const kUnknownStateText;  // "unkown state"

// The state's name, or "unkown state".
template <typename State>
std::string state2String(State state)
{
    char text[kStateTextSize];
    return state2String(state, text, sizeof text) ? std::string(text) : std::string(kUnknownStateText);
}

}  // namespace Tou
}  // namespace Talvo
