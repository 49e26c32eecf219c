// The encode configurations: "Encode" (the main, extra and snapshot streams of
// each channel) and the name conversions the encode names share.
#pragma once
#ifndef TALVO_INSIDE_configsdk
#error "configsdk keeps this header to itself: include configsdk/qxconfigsdk.h"
#endif

#include "netsdk/include/qxconfigsdk_encode.h"
#include "netsdk/transport/platform/JsonValue.h"

namespace ConfigSdk {

// Name conversions. A reader answers false (value untouched) for a word its
// table lacks; a writer answers nullptr for a value its table lacks, so the
// member is left out and the device keeps its own.
bool VideoCompressionStrToInt(const char* text, int32_t& value);
const char* VideoCompressionIntToStr(int64_t value);
bool AudioCompressionStrToInt(const char* text, int32_t& value);
const char* AudioCompressionIntToStr(int64_t value);
bool ProfileStrToInt(const char* text, int32_t& value);
const char* ProfileIntToStr(int64_t value);
// "CBR" 0, "VBR" 1, letter case ignored.
bool BitRateControlStrtoInt(const char* text, int32_t& value);
const char* BitRateControlIntToStr(int64_t value);
// Picture size names, letter case ignored; IMAGE_SIZE_NR for an unknown or
// missing text; "" for a value outside 0 .. 32.
tagCFG_CAPTURE_SIZE ParseResolution(const char* text);
const char* ParseResolution(tagCFG_CAPTURE_SIZE value);

int ParseEncodeFormat(const NetSDK::Json::Value& stream, tagCFG_VIDEOENC_OPT& opt);
int ParseEncode(const NetSDK::Json::Value& channel, tagCFG_ENCODE_INFO& info);
int PacketEncodeFormat(const tagCFG_VIDEOENC_OPT& opt, NetSDK::Json::Value& stream);
int PacketEncode(const tagCFG_ENCODE_INFO& info, NetSDK::Json::Value& channel);

int Encode_Common_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Encode_Common_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);

}  // namespace ConfigSdk

namespace ConfigSdk {

// Encode capabilities and watermark. 0 for an unknown preview mode.
int PreviewModeStrToEm(const char* text);
int EncodeCaps_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Comm_HdvrDsp_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Comm_HdvrDsp_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int Encode_SnapCap_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Encode_SnapCap_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int Encode_WaterMark_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Encode_WaterMark_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);

}  // namespace ConfigSdk

namespace ConfigSdk {

// Regions of interest, encode plan, encode adaptation, compressed play.
int Encode_VideoEncodeROI_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Encode_VideoEncodeROI_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int Encode_Plan_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Encode_Plan_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int Encode_Adapt_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Encode_Adapt_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int CompressPlay_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int CompressPlay_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);

}  // namespace ConfigSdk
