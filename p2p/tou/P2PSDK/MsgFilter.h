// The repeat cache of the device role: the responses it sent and the
// requests it saw, by CSeq, each kept 20 s after its last store.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "base/Infra3/Mutex.h"
#include "base/Memory/SharedPtr.h"
#include "p2p/nattraver/Net/Socket.h"

namespace Talvo {
namespace Tou {

enum MsgFilterKind {
    MsgFilterRequests = 0,
    MsgFilterResponses = 1,
};

// A cached response and the socket it was sent from (empty: the endpoint's own).
struct CachedResponse {
    std::string text;
    Memory::TSharedPtr<NATTraver::Socket> via;
};

class CMsgFilter {
public:
    static constexpr uint64_t kLifetimeMs = 20000;

    void CacheReqMsg(int cseq);
    // True when the request was cached in the last 20 s.
    bool GetReqMsg(int cseq);
    void CacheRspMsg(int cseq, const std::string& text,
                     const Memory::TSharedPtr<NATTraver::Socket>& via = Memory::TSharedPtr<NATTraver::Socket>());
    // The response cached in the last 20 s, if any.
    std::optional<CachedResponse> GetRspMsg(int cseq);
    // Drops the expired entries of one map (MsgFilterKind).
    void Check(unsigned type);

private:
    void expireLocked(unsigned type, uint64_t now);

    Infra::CMutex m_mutex;
    std::map<int, std::pair<CachedResponse, uint64_t>> m_responses;
    std::map<int, uint64_t> m_requests;
};

}  // namespace Tou
}  // namespace Talvo
