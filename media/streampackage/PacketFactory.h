// Builds the packer of a packet type and routes the RTP parameters.
#pragma once
#ifndef TALVO_INSIDE_media_streampackage
#error "media_streampackage keeps this header to itself: include a door of media/streampackage"
#endif

#include "media/streampackage/Package.h"

namespace Talvo {
namespace StreamPackage {

// The packer of `type`, null for an unknown type or when memory runs out.
CPackage* CreatePacker(int type, const SGCreateParam* param);
int SetPackerParam(CPackage* packer, int key, const void* param, unsigned size);
int GetPackerParam(CPackage* packer, int key, void* param, unsigned* size);

}  // namespace StreamPackage
}  // namespace Talvo
