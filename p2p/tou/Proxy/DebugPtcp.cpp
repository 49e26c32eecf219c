/*
 * Stamps a new statistics record with the current millisecond clock and sets its figures and
 * reserved bytes to zero.
 */
#include "p2p/tou/Proxy/DebugPtcp.h"

#include <cstring>

#include "base/Infra3/Time.h"

namespace Talvo {
namespace Tou {

CDebugPtcp::CDebugPtcp() : createTime(Infra::CTime::getCurrentMilliSecond())
{
    bytesQueued = 0;
    bytesReceived = 0;
    sendBufferFree = recvBufferFree = sndWnd = srtt = rxRto = inFlight = 0;
    std::memset(reserved, 0, sizeof reserved);
}

}  // namespace Tou
}  // namespace Talvo
