// The versioned form of the alarm linkage: one switch per channel over 1024
// channels, most switches read and written whether present or not.
#include <algorithm>
#include <cstring>
#include <string>

#include "configsdk/AlarmLinkage.h"
#include "configsdk/AlarmLinkageTable.h"
#include "configsdk/ConfigTable.h"
#include "configsdk/JsonHelpers.h"
#include "netsdk/requests/ConfigFixWalker.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;
using V = tagAV_CFG_EventHandler;

namespace {

// Each nested structure carries its own size member, so setting the title's alone would leave the
// point, size and colours at 0 after a clear.
void prepareTitle(tagAV_CFG_EventTitle& t)
{
    t.nStructSize = sizeof t;
    t.stuPoint.nStructSize = sizeof t.stuPoint;
    t.stuSize.nStructSize = sizeof t.stuSize;
    t.stuFrontColor.nStructSize = sizeof t.stuFrontColor;
    t.stuBackColor.nStructSize = sizeof t.stuBackColor;
}

}  // namespace

// Fills in size members only and leaves all other members as they were, so it does not replace
// clearing the record; a null pointer is handed straight back.
V* InitEventHandler(V* h)
{
    if (h == nullptr) {
        return h;
    }
    h->nStructSize = sizeof(V);
    for (AV_CFG_TimeSection& s : h->stuTimeSection) {
        s.nStructSize = sizeof s;
    }
    for (tagAV_CFG_PtzLink& l : h->stuPtzLink) {
        l.nStructSize = sizeof l;
    }
    for (int i = 0; i < 32; ++i) {
        prepareTitle(h->stuSnapshotTitle[i]);
        prepareTitle(h->stuVideoTitle[i]);
    }
    for (tagAV_CFG_TourLink& t : h->stuTour) {
        t.nStructSize = sizeof t;
    }
    return h;
}

int ParseEventHandler(const Json::Value& json, V& h)
{
    // Clearing must come first, since it also wipes the size members that InitEventHandler then
    // sets.
    std::memset(&h, 0, sizeof h);
    InitEventHandler(&h);
    return ParseClearedEventHandler(json, h);
}

// Expects a record already zeroed and sized: members read only when present keep what they held if
// their key is absent.
int ParseClearedEventHandler(const Json::Value& json, V& h)
{
    auto* record = reinterpret_cast<uint8_t*>(&h);
    detail::ReadLinkage(detail::Dialect::Versioned, json, record);
    return 1;
}

int PacketEventHandler(const V& h, Json::Value& json)
{
    const auto* record = reinterpret_cast<const uint8_t*>(&h);
    // The rows do not cover "PtzLink", so it needs its own call.
    detail::WriteRows(detail::Dialect::Versioned, record, json);
    detail::WritePtzLinks(detail::Dialect::Versioned, record, json);
    return 1;
}

}  // namespace ConfigSdk
