/*
 * Converts a serial line's attributes between a four-element JSON array and the table indices kept
 * in a record, so that 9600 baud is stored as index 5 and written back as 9600. ParseCommAttr
 * resets the record, insists on four elements and hands the lookup to ParseCommAttrLoose, which
 * also takes shorter arrays. PacketCommAttr goes back through the same tables, so their order
 * fixes the meaning of each stored index.
 */
#include "configsdk/SerialAttribute.h"

#include <cstring>

namespace ConfigSdk {

namespace Json = NetSDK::Json;

const int g_nCommBaudRate[10] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
const int g_nCommDataBit[4] = {5, 6, 7, 8};
const char* const g_szCommParity[5] = {"None", "Odd", "Even", "Mark", "Space"};
const char* const g_szCommStopBit[3] = {"1", "1.5", "2"};

namespace {

template <std::size_t N>
uint8_t serialNumberIndex(const Json::Value& v, const int (&table)[N])
{
    const int n = v.asInt();
    for (std::size_t i = 0; i < N; ++i) {
        if (table[i] == n) {
            return static_cast<uint8_t>(i);
        }
    }
    // No match gives the first entry's index: a rate of 14400 is stored like 300.
    return 0;
}

template <std::size_t N>
uint8_t serialNameIndex(const Json::Value& v, const char* const (&table)[N])
{
    const char* s = v.asCString();
    for (std::size_t i = 0; i < N; ++i) {
        if (std::strcmp(table[i], s) == 0) {
            return static_cast<uint8_t>(i);
        }
    }
    return 0;
}

}  // namespace

void ParseCommAttrLoose(const Json::Value& value, tagCFG_COMM_PROP& prop)
{
    if (value.type() != Json::arrayValue) {
        return;
    }
    prop.byBaudRate = serialNumberIndex(value[0], g_nCommBaudRate);
    prop.byDataBit = serialNumberIndex(value[1], g_nCommDataBit);
    prop.byParity = serialNameIndex(value[2], g_szCommParity);
    prop.byStopBit = serialNameIndex(value[3], g_szCommStopBit);
}

bool ParseCommAttr(const Json::Value& value, tagCFG_COMM_PROP& prop)
{
    prop = tagCFG_COMM_PROP{};
    if (value.type() != Json::arrayValue || value.size() < 4) {
        return false;
    }
    ParseCommAttrLoose(value, prop);
    return true;
}

bool PacketCommAttr(const tagCFG_COMM_PROP& prop, Json::Value& value)
{
    // Each test keeps the lookup inside its table; the limit is the table's last index.
    if (prop.byBaudRate <= 9) {
        value[0] = g_nCommBaudRate[prop.byBaudRate];
    }
    if (prop.byDataBit <= 3) {
        value[1] = g_nCommDataBit[prop.byDataBit];
    }
    if (prop.byParity <= 4) {
        value[2] = g_szCommParity[prop.byParity];
    }
    if (prop.byStopBit <= 2) {
        value[3] = g_szCommStopBit[prop.byStopBit];
    }
    return true;
}

}  // namespace ConfigSdk
