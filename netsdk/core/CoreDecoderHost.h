// The decoder functions the configuration library reaches through
// IDecoderHost (netsdk/config/DecoderList.h): a decoder channel's source
// encoder read and written over the text protocol. The split-screen objects
// are not served by this core yet: those calls answer as a device without
// them (NET_UNSUPPORTED).
#pragma once
#ifndef TALVO_INSIDE_netsdk_core
#error "netsdk_core keeps this header to itself: include netsdk/include/qxnetsdk_api.h"
#endif

#include <memory>

#include "netsdk/config/DecoderList.h"

class CManager;

std::unique_ptr<IDecoderHost> MakeCoreDecoderHost(CManager* manager);
