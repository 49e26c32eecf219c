/*
 * Maps a packet type to a newly allocated packer that the caller owns, and passes RTP settings in
 * and out of an existing one. The parameter functions find out by dynamic_cast whether the packer
 * is the RTP one, and treat any other packer or key as a success with nothing done.
 */
#include "media/streampackage/PacketFactory.h"

#include <new>

#include "media/streampackage/AsfPacket.h"
#include "media/streampackage/AviPacket.h"
#include "media/streampackage/DavPacket.h"
#include "media/streampackage/FlvPacket.h"
#include "media/streampackage/Mp4Packet.h"
#include "media/streampackage/RtpPacket.h"

namespace Talvo {
namespace StreamPackage {

CPackage* CreatePacker(int type, const SGCreateParam* param)
{
    switch (type) {
    case SG_PACKET_AVI: return new (std::nothrow) CAviPacket(param);
    case SG_PACKET_DAV: return new (std::nothrow) CDavPacket(param);
    case SG_PACKET_MP4:
    // Both MP4 types share one class, which gets the type so that it can tell them apart; FLV and
    // ASF work likewise.
    case SG_PACKET_MP4_FRAGMENT: return new (std::nothrow) CMp4Packet(static_cast<uint32_t>(type), param);
    case SG_PACKET_FLV:
    case SG_PACKET_FLV_STREAM: return new (std::nothrow) CFlvPacket(static_cast<uint32_t>(type), param);
    case SG_PACKET_ASF:
    case SG_PACKET_ASF_STREAM: return new (std::nothrow) CAsfPacket(static_cast<uint32_t>(type), param);
    case SG_PACKET_RTP: return new (std::nothrow) CRtpPacket(param);
    default: return nullptr;
    }
}

int SetPackerParam(CPackage* packer, int key, const void* param, unsigned size)
{
    auto* rtp = dynamic_cast<CRtpPacket*>(packer);
    if (rtp == nullptr || key != 0) return SG_OK;
    // Checked before the cast, because the whole structure is read from the caller's memory.
    if (size < sizeof(SGRtpPackageParam)) return SG_ERR_PARAM;
    return rtp->SetPackageParam(*static_cast<const SGRtpPackageParam*>(param));
}

int GetPackerParam(CPackage* packer, int key, void* param, unsigned* size)
{
    auto* rtp = dynamic_cast<CRtpPacket*>(packer);
    if (rtp == nullptr || key != 0) {
        *size = 0;
        return SG_OK;
    }
    // On entry *size is the room the caller has, on success the bytes filled in; it is left as it
    // was when the room is too small.
    if (*size < sizeof(SGRtpPackageParam)) return SG_ERR_PARAM;
    rtp->GetPackageParam(*static_cast<SGRtpPackageParam*>(param));
    *size = sizeof(SGRtpPackageParam);
    return SG_OK;
}

}  // namespace StreamPackage
}  // namespace Talvo
