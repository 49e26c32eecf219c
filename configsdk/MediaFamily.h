// Per-channel picture settings in versioned records: the channel's title
// ("ChannelTitle"), its colour sections ("VideoColor") and its on-screen
// overlays ("VideoWidget").
#pragma once
#ifndef TALVO_INSIDE_configsdk
#error "configsdk keeps this header to itself: include configsdk/qxconfigsdk.h"
#endif

#include "configsdk/Contract.h"
#include "configsdk/ParamCopy.h"
#include "netsdk/include/qxconfigsdk_versioned.h"
#include "netsdk/transport/platform/JsonValue.h"

// Text alignment of a custom title; 0: not set.
enum tagEM_TITLE_TEXT_ALIGN : int32_t {
    EM_TEXT_ALIGN_INVALID = 0,
};

namespace ConfigSdk {

bool ParseVideoColor(const NetSDK::Json::Value& in, AV_CFG_ChannelVideoColor& color);
void PacketVideoColor(const AV_CFG_ChannelVideoColor& color, NetSDK::Json::Value& out);
void ParseVideoWidget(const NetSDK::Json::Value& in, AV_CFG_VideoWidget& widget);
void PacketVideoWidget(const AV_CFG_VideoWidget& widget, NetSDK::Json::Value& out);
void InitCfgVideoWidget(AV_CFG_VideoWidget& widget);
void GetTitleAlign(const NetSDK::Json::Value& title, tagEM_TITLE_TEXT_ALIGN& align);
void SetTitleAlign(NetSDK::Json::Value& title, tagEM_TITLE_TEXT_ALIGN align);

// Versioned records at the caller's stride (its first size word) written by
// `write`: exactly one record is one document, any other length an array of
// the whole records it holds. 0 and no text without a whole record.
int PacketVersionedRecords(const ParamCopy::Layout& layout, RecordWriter write, const void* in,
                           unsigned int inLength, char* out, unsigned int outLength);

int Media_ChannelTitle_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Media_ChannelTitle_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int Media_VideoColor_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Media_VideoColor_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int Media_VideoWidget_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Media_VideoWidget_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);

}  // namespace ConfigSdk
