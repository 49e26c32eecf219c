// The PTZ link arrays of the alarm linkage over its three forms: a small
// table of where each form keeps them and how it reads and writes them.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "configsdk/AlarmLinkageTable.h"
#include "configsdk/ConfigTable.h"
#include "netsdk/include/qxconfigsdk_alarm.h"
#include "netsdk/include/qxconfigsdk_versioned.h"

namespace ConfigSdk::detail {

namespace Json = NetSDK::Json;

namespace {

using H = tagCFG_ALARM_MSG_HANDLE;
using V = tagAV_CFG_EventHandler;

enum PtzShape : uint8_t {
    ExactShape = 1,   // an entry is read only as an array of exactly 1 + values elements
    ArrayOnly = 2,    // read only an array (else: the count is set to 0)
    ListAlways = 4,   // with the flag set, "PtzLink" is written as an array even when empty
                      // (an emptied list written as nothing leaves the device's old links)
    NoneWritten = 8,  // type 0 is written as "None" (else nothing at its index)
};

struct PtzPlace {
    int32_t count;
    int32_t flag;  // < 0: none
    int32_t items;
    uint16_t stride;
    uint16_t type;   // offset of the type in an entry; the values follow it
    uint8_t values;  // integers after the type
    uint16_t cap;
    uint8_t shape;
};

#define PTZ_OFF(T, m) static_cast<int32_t>(offsetof(T, m))
const PtzPlace kPtzFull{PTZ_OFF(H, nPtzLinkExNum),
                        PTZ_OFF(H, bPtzLinkExValid),
                        PTZ_OFF(H, stuPtzLinkEx),
                        sizeof(tagCFG_LINK_PTZ_EX_ITEM),
                        static_cast<uint16_t>(offsetof(tagCFG_LINK_PTZ_EX_ITEM, nType)),
                        4,
                        256,
                        ExactShape | ArrayOnly | ListAlways | NoneWritten};
const PtzPlace kPtzClassic{PTZ_OFF(H, nChannelCount),
                           -1,
                           PTZ_OFF(H, stuPtzLink),
                           sizeof(tagCFG_LINK_PTZ_ITEM),
                           static_cast<uint16_t>(offsetof(tagCFG_LINK_PTZ_ITEM, nType)),
                           1,
                           256,
                           NoneWritten};
const PtzPlace kPtzVersioned{PTZ_OFF(V, nPtzLinkNum),
                             -1,
                             PTZ_OFF(V, stuPtzLink),
                             sizeof(tagAV_CFG_PtzLink),
                             static_cast<uint16_t>(offsetof(tagAV_CFG_PtzLink, nType)),
                             4,
                             1024,
                             ExactShape | ArrayOnly};
#undef PTZ_OFF

const PtzPlace& ptzOf(Dialect d)
{
    switch (d) {
    case Dialect::Classic: return kPtzClassic;
    case Dialect::Versioned: return kPtzVersioned;
    case Dialect::Full: break;
    }
    return kPtzFull;
}

const char* const kPtzTypes[] = {"None", "Preset", "Tour", "Pattern"};

int32_t ptzTypeOf(const Json::Value& v)
{
    const std::string name = v.asString();
    for (int t = 1; t < 4; ++t) {
        if (EqualNoCase(name.c_str(), kPtzTypes[t])) {
            return t;
        }
    }
    return 0;
}

void storeInt(uint8_t* at, int32_t v)
{
    std::memcpy(at, &v, sizeof v);
}
int32_t loadInt(const uint8_t* at)
{
    int32_t v = 0;
    std::memcpy(&v, at, sizeof v);
    return v;
}

}  // namespace

void ReadPtzLinks(Dialect d, const Json::Value& json, uint8_t* record)
{
    ReadPtzList(d, json["PtzLink"], record);
}

void ReadPtzList(Dialect d, const Json::Value& list, uint8_t* record)
{
    const PtzPlace& p = ptzOf(d);
    if (list.type() != Json::arrayValue) {
        if (!(p.shape & ArrayOnly)) {
            storeInt(record + p.count, 0);
        }
        return;
    }
    if (p.flag >= 0) {
        record[p.flag] = 1;
    }
    const int32_t n = static_cast<int32_t>(std::min<Json::ArrayIndex>(list.size(), p.cap));
    storeInt(record + p.count, n);
    for (int32_t i = 0; i < n; ++i) {
        const Json::Value& e = list[static_cast<Json::ArrayIndex>(i)];
        if (p.shape & ExactShape) {
            if (e.type() != Json::arrayValue || e.size() != 1u + p.values) {
                continue;  // counted, left as it was
            }
        } else if (e[0].isNull()) {
            continue;
        }
        uint8_t* item = record + p.items + static_cast<std::size_t>(p.stride) * i + p.type;
        if (p.shape & ExactShape) {
            // Walked in order: an entry of as many elements as its size has
            // them at their indexes (one built by hand with gaps is looked up).
            int32_t values[1 + 4];  // the type and at most four integers
            int k = 0;
            const auto end = e.end();
            for (auto it = e.begin(); it != end && k <= p.values; ++it, ++k) {
                values[k] = k == 0 ? ptzTypeOf(*it) : it->asInt();
            }
            if (k == 1 + p.values) {
                for (k = 0; k <= p.values; ++k) {
                    storeInt(item + 4 * k, values[k]);
                }
                continue;
            }
        }
        storeInt(item, ptzTypeOf(e[0]));
        for (int k = 1; k <= p.values; ++k) {
            storeInt(item + 4 * k, e[static_cast<Json::ArrayIndex>(k)].asInt());
        }
    }
}

void WritePtzLinks(Dialect d, const uint8_t* record, Json::Value& json)
{
    const PtzPlace& p = ptzOf(d);
    if (p.flag >= 0 && record[p.flag] == 0) {
        return;
    }
    if (p.shape & ListAlways) {
        json["PtzLink"] = Json::Value(Json::arrayValue);
    }
    const int32_t n = std::clamp<int32_t>(loadInt(record + p.count), 0, p.cap);
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* item = record + p.items + static_cast<std::size_t>(p.stride) * i + p.type;
        const int32_t t = loadInt(item);
        if (t < 0 || t > 3 || (t == 0 && !(p.shape & NoneWritten))) {
            continue;
        }
        Json::Value& e = json["PtzLink"][static_cast<Json::ArrayIndex>(i)];
        e[0] = kPtzTypes[t];
        for (int k = 1; k <= p.values; ++k) {
            e[static_cast<Json::ArrayIndex>(k)] = loadInt(item + 4 * k);
        }
    }
}

bool AppendPtzLinkText(Dialect d, const uint8_t* record, std::string& out)
{
    // As WritePtzLinks builds it: entries at their index, the ones left out
    // before the last written are null; no entry and no empty list: no value.
    const PtzPlace& p = ptzOf(d);
    if (p.flag >= 0 && record[p.flag] == 0) {
        return false;
    }
    const int32_t n = std::clamp<int32_t>(loadInt(record + p.count), 0, p.cap);
    const std::size_t start = out.size();
    int32_t next = 0;
    char digits[16];
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* item = record + p.items + static_cast<std::size_t>(p.stride) * i + p.type;
        const int32_t t = loadInt(item);
        if (t < 0 || t > 3 || (t == 0 && !(p.shape & NoneWritten))) {
            continue;
        }
        out.append(next == 0 ? "[ " : ", ");
        for (; next < i; ++next) {
            out.append("null, ");
        }
        out.append("[ \"");
        out.append(kPtzTypes[t]);
        out.push_back('"');
        for (int k = 1; k <= p.values; ++k) {
            const auto r = std::to_chars(digits, digits + sizeof digits, loadInt(item + 4 * k));
            out.append(", ");
            out.append(digits, r.ptr);
        }
        out.append(" ]");
        next = i + 1;
    }
    if (next > 0) {
        out.append(" ]");
        return true;
    }
    if (p.shape & ListAlways) {
        out.append("[  ]");  // the fast writer's empty array
        return true;
    }
    out.resize(start);
    return false;
}

}  // namespace ConfigSdk::detail
