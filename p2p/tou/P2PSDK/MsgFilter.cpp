/*
 * Remembers requests and responses by CSeq so that a repeat can be recognised and its earlier
 * response fetched. One mutex guards both maps. Each lookup first drops the expired entries of its
 * own map, while storing drops nothing, so a map shrinks only on a lookup or a Check.
 */
#include "p2p/tou/P2PSDK/MsgFilter.h"

#include "p2p/tou/P2PSDK/P2PProtocol.h"
#include "p2p/tou/Proxy/ProxyLog.h"

namespace Talvo {
namespace Tou {

// The caller must already hold m_mutex.
void CMsgFilter::expireLocked(unsigned type, uint64_t now)
{
    if (type == MsgFilterRequests) {
        for (auto it = m_requests.begin(); it != m_requests.end();) {
            // An entry stored at 1000 ms survives at 20999 and goes at 21000. erase returns the
            // next iterator, which keeps the loop valid.
            it = now - it->second >= kLifetimeMs ? m_requests.erase(it) : std::next(it);
        }
    } else if (type == MsgFilterResponses) {
        for (auto it = m_responses.begin(); it != m_responses.end();) {
            it = now - it->second.second >= kLifetimeMs ? m_responses.erase(it) : std::next(it);
        }
    } else {
        TOU_LOG(ProxyLogLevelError, "msg type[%u] is error type.\r\n", type);
    }
}

void CMsgFilter::Check(unsigned type)
{
    Infra::CGuard guard(m_mutex);
    expireLocked(type, p2pNowMs());
}

void CMsgFilter::CacheReqMsg(int cseq)
{
    Infra::CGuard guard(m_mutex);
    m_requests[cseq] = p2pNowMs();
}

bool CMsgFilter::GetReqMsg(int cseq)
{
    Infra::CGuard guard(m_mutex);
    expireLocked(MsgFilterRequests, p2pNowMs());
    return m_requests.count(cseq) > 0;
}

void CMsgFilter::CacheRspMsg(int cseq, const std::string& text, const Memory::TSharedPtr<NATTraver::Socket>& via)
{
    Infra::CGuard guard(m_mutex);
    m_responses[cseq] = {CachedResponse{text, via}, p2pNowMs()};
}

std::optional<CachedResponse> CMsgFilter::GetRspMsg(int cseq)
{
    Infra::CGuard guard(m_mutex);
    expireLocked(MsgFilterResponses, p2pNowMs());
    auto it = m_responses.find(cseq);
    if (it == m_responses.end()) return std::nullopt;
    // The entry is copied out while the lock is still held.
    return it->second.first;
}

}  // namespace Tou
}  // namespace Talvo
