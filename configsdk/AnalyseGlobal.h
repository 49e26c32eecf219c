// The analysis-global configuration ("VideoAnalyseGlobal"): the traffic
// scene detail in its two records, the numbered scenes, the global table
// itself and the video-input analysis rules that reuse it.
#pragma once
#ifndef TALVO_INSIDE_configsdk
#error "configsdk keeps this header to itself: include configsdk/qxconfigsdk.h"
#endif

#include "netsdk/include/qxconfigsdk_analyse_global.h"
#include "netsdk/transport/platform/JsonValue.h"

namespace ConfigSdk::detail {

namespace Json = NetSDK::Json;

// The traffic detail of a scene ("Detail" of a "Traffic" scene), read in
// place into a record the caller cleared, and written; the camera height
// and distance belong to the caller. Both return true for any input.
bool deserialize(const Json::Value& detail, tagCFG_TRAFFIC_SCENE_INFO& scene);
bool serialize(const tagCFG_TRAFFIC_SCENE_INFO& scene, Json::Value& detail);
bool deserialize(const Json::Value& detail, tagCFG_ANALYSEGLOBAL_INFO& info);
bool serialize(const tagCFG_ANALYSEGLOBAL_INFO& info, Json::Value& detail);

// One numbered scene: 1 when the object has a "Detail" (else nothing is
// written).
int VideoAnalyse_Global_Scene_Parse(const Json::Value& scene, tagCFG_ANALYSEGLOBAL_SCENE& out);
void VideoAnalyse_Global_Scene_Packet(Json::Value& scene, const tagCFG_ANALYSEGLOBAL_SCENE& in);

// The global table into a record the caller prepared (its arrays and their
// capacities included), and back.
int ParseAnalyseGlobal(const Json::Value& table, tagCFG_ANALYSEGLOBAL_INFO& info);
int PacketAnalyseGlobal(Json::Value& table, const tagCFG_ANALYSEGLOBAL_INFO& info);

// The video-input analysis rules: one analyser ("Global", "Module",
// "Rules"), the rule kinds of one analyser, and the reset that keeps the
// caller's buffers and their sizes.
int ParseVideoInAnalyser(const Json::Value& v, tagCFG_VIDEO_IN_ANALYSER_INFO& analyser);
int PacketVideoInAnalyser(Json::Value& v, const tagCFG_VIDEO_IN_ANALYSER_INFO& analyser);
int ParseAnalyseRules(const Json::Value& rules, tagCFG_VIDEO_IN_ANALYSER_INFO& analyser);
int PacketAnalyseRules(Json::Value& rules, const tagCFG_VIDEO_IN_ANALYSER_INFO& analyser);
void InitVideoInAnalyseRule(tagCFG_VIDEO_IN_ANALYSE_RULE_INFO& info);

}  // namespace ConfigSdk::detail

namespace ConfigSdk {
int VideoAnalyse_Global_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int VideoAnalyse_Global_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int VideoInAnalyseRule_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int VideoInAnalyseRule_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
}  // namespace ConfigSdk
