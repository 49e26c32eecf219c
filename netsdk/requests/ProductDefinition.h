// The readers of a device's product definition ("magicBox.getProductDefinition"):
// the whole definition (asked with the empty name) and the channels that can be
// shown as picture-in-picture (asked with the name "PicInPicCom"). Both read the
// reply's "params"."definition".
#pragma once

#include <cstdint>

#include "netsdk/include/qxnetsdk_matrix.h"
#include "netsdk/transport/platform/JsonValue.h"

// The picture-in-picture channels: at most 255 entries are counted.
struct PICINPIC_CHANNEL {
    uint8_t byChannelNum;
    uint16_t nChannels[256];
};

// The structure is zeroed, dwSize set and every member read by its row (a
// missing member stays 0, false or empty). Returns true.
bool deserialize(const NetSDK::Json::Value& params, tagQX_PRODUCTION_DEFNITION& out);
// byChannelNum = the number of entries, at most 255; entry i = its "Channel". Returns true.
bool deserialize(const NetSDK::Json::Value& params, PICINPIC_CHANNEL& out);
