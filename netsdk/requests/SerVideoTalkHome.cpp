// "TSPoint" and "VTHNumberInfo" (see SerVideoTalkHome.h): the numbers are one
// table of texts used both ways.
#include "netsdk/requests/SerVideoTalkHome.h"

#include <cstddef>
#include <cstring>

#include "netsdk/transport/platform/SdkText.h"

namespace {

using NetSDK::Json::Value;
using Vth = tagCFG_VTH_NUMBER_INFO;

// Reads three points from a flat list of six numbers: point k takes entries 2k and 2k + 1, so
// point 1 comes from entries 2 and 3. The pointer must lead to at least three points.
void GetTSPoint(const Value& v, tagCFG_TS_POINT* points)
{
    if (v.type() != NetSDK::Json::arrayValue || v.size() != 6) return;
    for (unsigned k = 0; k < 3; ++k) {
        points[k].nX = v[2 * k].asUInt();
        points[k].nY = v[2 * k + 1].asUInt();
    }
}

// Writes the same flat layout, always all six entries, so GetTSPoint accepts what it produces.
void SetTSPoint(Value& v, const tagCFG_TS_POINT* points)
{
    for (unsigned k = 0; k < 3; ++k) {
        v[2 * k] = points[k].nX;
        v[2 * k + 1] = points[k].nY;
    }
}

// Describes one text field of the record by key, offset and length. The lengths are typed in by
// hand and bound both reading and writing, so a change to a buffer in the record has to be
// repeated in the table.
struct VthText {
    const char* key;
    std::size_t offset;
    std::size_t size;
    bool subOnly;  // written only for a sub unit
};
constexpr VthText kVthTexts[] = {
    {"ShortNumber", offsetof(Vth, szShortNumber), 32, false},
    {"MiddleNumber", offsetof(Vth, szMiddleNumber), 32, false},
    {"VirtualNumber", offsetof(Vth, szVirtualNumber), 32, false},
    {"MainNumber", offsetof(Vth, szMainNumber), 32, true},
    {"SubNumber", offsetof(Vth, szSubNumber), 32, true},
    {"MainDeviceIP", offsetof(Vth, szMainDeviceIP), 64, true},
};
constexpr const char* kNumberTypes[] = {"", "Main", "Sub"};
constexpr const char* kAppTypes[] = {"", "Common", "Manager"};
// The position of "Sub" in kNumberTypes; the two must stay in step, since the writer compares the
// stored type with it.
constexpr int kSubUnit = 2;

// Position of an exact match, with 0 for the empty text, an unknown word or a value that is not a
// string.
int wordIndex(const Value& v, const char* const (&words)[3])
{
    if (!v.isString()) return 0;
    const std::string text = v.asString();
    for (int i = 0; i < 3; ++i)
        if (text == words[i]) return i;
    return 0;
}

const char* wordOf(int32_t v, const char* const (&words)[3]) { return v == 1 || v == 2 ? words[v] : ""; }

}  // namespace

bool deserialize(const Value& in, tagCFG_TSPOINT_INFO& out)
{
    GetTSPoint(in["Display"], out.stuDisplay);
    GetTSPoint(in["Screen"], out.stuScreen);
    return true;
}

bool serialize(const tagCFG_TSPOINT_INFO& in, Value& out)
{
    SetTSPoint(out["Display"], in.stuDisplay);
    SetTSPoint(out["Screen"], in.stuScreen);
    return true;
}

// Reads all six texts whatever the unit type is; subOnly has a say only in writing. A record read
// from a main unit can therefore hold texts that serialize leaves out.
bool deserialize(const Value& in, tagCFG_VTH_NUMBER_INFO& out)
{
    auto* bytes = reinterpret_cast<char*>(&out);
    for (const VthText& t : kVthTexts) GetJsonString(in[t.key], bytes + t.offset, static_cast<int>(t.size), true);
    out.emVthNumberType = wordIndex(in["Type"], kNumberTypes);
    out.emVthAppType = wordIndex(in["AppType"], kAppTypes);
    return true;
}

bool serialize(const tagCFG_VTH_NUMBER_INFO& in, Value& out)
{
    const auto* bytes = reinterpret_cast<const char*>(&in);
    for (const VthText& t : kVthTexts) {
        // The key is skipped, not cleared, so a value already in the output stays there. An unset
        // type of 0 is treated like a main unit here.
        if (t.subOnly && in.emVthNumberType != kSubUnit) continue;
        const char* text = bytes + t.offset;
        // A field filled to its last byte has no terminator, so the length is bounded by the
        // field's size and the copy provides one.
        const std::string bounded(text, ::strnlen(text, t.size));
        SetJsonString(out[t.key], bounded.c_str(), true);
    }
    out["Type"] = wordOf(in.emVthNumberType, kNumberTypes);
    out["AppType"] = wordOf(in.emVthAppType, kAppTypes);
    return true;
}
