// The decoder functions the configuration library reaches through
// IDecoderHost (netsdk/config/DecoderList.h): a decoder channel's source
// encoder read and written over the text protocol, and the split-screen
// objects of the matrix module (JSON-RPC "split").
#pragma once
#ifndef TALVO_INSIDE_netsdk_core
#error "netsdk_core keeps this header to itself: include netsdk/include/qxnetsdk_api.h"
#endif

#include <memory>

#include "netsdk/config/DecoderList.h"

class CManager;

std::unique_ptr<IDecoderHost> MakeCoreDecoderHost(CManager* manager);
