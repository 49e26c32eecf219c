// Conversions between video-analysis configuration records and their JSON
// form: the light and colour adjustment of a traffic scene, the mosaic setting
// of traffic snapshots and the snapshot rules of scenes. They keep no state.
#pragma once

#include "netsdk/include/qxnetsdk_requests.h"
#include "netsdk/transport/platform/JsonValue.h"

namespace VideoAnalyse {
int serialize(const tagCFG_ADJUST_LIGHT_COLOR& info, NetSDK::Json::Value& out);
int deserialize(const NetSDK::Json::Value& in, tagCFG_ADJUST_LIGHT_COLOR& info);
}  // namespace VideoAnalyse

int serialize(const tagCFG_TRAFFIC_SNAP_MOSAIC_INFO& info, NetSDK::Json::Value& out);
int deserialize(const NetSDK::Json::Value& in, tagCFG_TRAFFIC_SNAP_MOSAIC_INFO& info);
int serialize(const tagCFG_SCENE_SNAPSHOT_RULE_INFO& info, NetSDK::Json::Value& out);
int deserialize(const NetSDK::Json::Value& in, tagCFG_SCENE_SNAPSHOT_RULE_INFO& info);
