/*
 * Turns members of the event JSON into the SDK's plain field types: path lookup, index, text and
 * time conversions, and an in-place update of a traffic list record that leaves texts and times
 * alone when their members are absent or null.
 */
#include "netsdk/requests/EventJsonReaders.h"

#include <cstring>

namespace NetSdkEvents {

// Walks one key per dot: for "Count.Normal" it steps into "Count" and returns the "Normal" member
// found there. The result is a reference, not a copy, so v must stay alive while it is used.
const Json::Value& member(const Json::Value& v, const char* path)
{
    const Json::Value* cur = &v;
    const char* p = path;
    std::string key;
    while (true) {
        const char* dot = std::strchr(p, '.');
        if (dot == nullptr) {
            return (*cur)[p];
        }
        key.assign(p, dot);
        cur = &(*cur)[key];
        p = dot + 1;
    }
}

int32_t readIndex(const Json::Value& v)
{
    if (v.isUInt()) {
        // An unsigned value above 0x7FFFFFFF comes out negative: 4294967295 gives -1.
        return static_cast<int32_t>(v.asUInt());
    }
    if (v.isInt()) {
        return v.asInt();
    }
    return 0;
}

std::string textOf(const Json::Value& v)
{
    return isTextValue(v) ? v.asString() : std::string();
}

NET_TIME_EX timeFromUtcSeconds(int64_t seconds)
{
    return GetNetTimeByUTCTime(static_cast<long>(seconds));
}

NET_TIME netTimeOf(const NET_TIME_EX& t)
{
    return NET_TIME{t.dwYear, t.dwMonth, t.dwDay, t.dwHour, t.dwMinute, t.dwSecond};
}

void readTrafficListRecord(const Json::Value& record, tagNET_TRAFFIC_LIST_RECORD& out)
{
    if (present(record["RecNo"])) {
        out.nRecNo = record["RecNo"].asInt();
    }
    // A missing or null text keeps what the record held.
    if (present(record["MasterOfCar"])) CopyJsonText(record["MasterOfCar"], out.szMasterOfCar, sizeof out.szMasterOfCar);
    if (present(record["PlateNumber"])) CopyJsonText(record["PlateNumber"], out.szPlateNumber, sizeof out.szPlateNumber);
    if (present(record["BeginTime"])) {
        GetJsonTime(record["BeginTime"], out.stuBeginTime);
    }
    if (present(record["CancelTime"])) {
        GetJsonTime(record["CancelTime"], out.stuCancelTime);
    }
    // n starts as the record's current value, so when the helper does not store into n the field
    // stays as it was.
    int n = out.emPlateColor;
    GetJsonPlateColorType(record["PlateColor"], n);
    out.emPlateColor = n;
    n = out.emPlateType;
    GetJsonPlateType(record["PlateType"], n);
    out.emPlateType = n;
    n = out.emVehicleType;
    GetJsonVehicleType(record["VehicleType"], n);
    out.emVehicleType = n;
    n = out.emVehicleColor;
    GetJsonVehicleColorType(record["VehicleColor"], n);
    out.emVehicleColor = n;
}

}  // namespace NetSdkEvents
