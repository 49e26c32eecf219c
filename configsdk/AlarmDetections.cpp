// "NetAlarm", "LossDetect", "BlindDetect" and "MotionDetect": per-channel
// alarms whose linkage comes with its weekly sections. All read in place: the
// linkage is never copied through a working record on the stack.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>

#include "configsdk/AlarmFamily.h"
#include "configsdk/AlarmLinkage.h"
#include "configsdk/AnalyseRuleRows.h"
#include "configsdk/ConfigTable.h"
#include "configsdk/Contract.h"
#include "configsdk/SingleRecord.h"
#include "netsdk/requests/ConfigFixWalker.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

// Any name but "NC" reads as "NO"; any code but 0 writes "NO".
const char* const kNetSensorTypes[2] = {"NC", "NO"};
const detail::Names kNetSensorTypeMap = detail::wordMap(kNetSensorTypes, 1, 0, "NO");

constexpr detail::Row kNetRows[] = {
    RULE_NUM(tagCFG_NETALARM_INPUT_INFO, bEnable, "Enable", Bool, 0),
    RULE_ENUM(tagCFG_NETALARM_INPUT_INFO, nSensorType, "SensorType", kNetSensorTypeMap),
    RULE_TEXT(tagCFG_NETALARM_INPUT_INFO, szName, "Name"),
    RULE_LINKAGE(tagCFG_NETALARM_INPUT_INFO, stuEventHandler, stuTimeSection),
};
constexpr detail::Row kLossRows[] = {
    RULE_NUM(tagCFG_VIDEO_LOSS_INFO, bEnable, "Enable", Bool, 0),
    RULE_LINKAGE(tagCFG_VIDEO_LOSS_INFO, stuEventHandler, stuTimeSection),
};
constexpr detail::Row kBlindRows[] = {
    RULE_NUM(tagCFG_SHELTER_INFO, bEnable, "Enable", Bool, 0),
    RULE_NUM(tagCFG_SHELTER_INFO, nLevel, "Level", Int, 0),
    RULE_LINKAGE(tagCFG_SHELTER_INFO, stuEventHandler, stuTimeSection),
};

// --- motion detection

constexpr int kGrid = 32;
constexpr int kWindowColumns = 22;  // the cells of a row of a window read from the device
constexpr int kWindows = 10;

int clampGrid(int32_t n)
{
    return std::clamp<int32_t>(n, 0, kGrid);
}

// A row of cells as a number: cell k is bit k (lowFirst) or bit (columns - 1 - k).
Json::UInt rowValue(const uint8_t* cells, int columns, bool lowFirst)
{
    uint32_t v = 0;
    for (int k = 0; k < columns; ++k) {
        if (cells[k] == 1) {
            v |= 1u << (lowFirst ? k : columns - 1 - k);
        }
    }
    return v;
}

void readRow(const Json::Value& row, uint8_t* cells, int columns, bool lowFirst)
{
    const uint64_t v = row.asUInt64();
    for (int k = 0; k < columns; ++k) {
        cells[k] = static_cast<uint8_t>((v >> (lowFirst ? k : columns - 1 - k)) & 1u);
    }
}

// The motion grids, the irregular part: the windows (each a region grid whose
// cells are read from the highest bit down, and a rectangle) and the single
// grid of the older detection (cells from the lowest bit up, with its size
// and level written only when no region windows are in use).
bool readMotionGrids(const Json::Value& t, void* record)
{
    auto& m = *static_cast<tagCFG_MOTION_INFO*>(record);
    const Json::Value& windows = t["MotionDetectWindow"];
    if (windows.type() == Json::arrayValue) {
        const int n = static_cast<int>(std::min<Json::ArrayIndex>(windows.size(), kWindows));
        for (int i = 0; i < n; ++i) {
            const Json::Value& w = windows[static_cast<Json::ArrayIndex>(i)];
            const Json::Value& region = w["Region"];
            if (region.type() == Json::arrayValue) {
                m.bRegionWindowValid = 1;
                m.nRegionWindowNum = n;
                tagCFG_MOTION_REGION_WINDOW& g = m.stuRegionWindow[i];
                g.nID = w["Id"].asInt();
                cfgfix::parseText(w["Name"], g.szName, sizeof g.szName);
                g.nThreshold = w["Threshold"].asInt();
                g.nSensitive = w["Sensitive"].asInt();
                g.nRow = static_cast<int32_t>(std::min<Json::ArrayIndex>(region.size(), kGrid));
                g.nCol = kWindowColumns;
                for (int j = 0; j < g.nRow; ++j) {
                    readRow(region[static_cast<Json::ArrayIndex>(j)], g.byRegion[j], g.nCol, false);
                }
            }
            if (!w["Window"].isNull()) {
                m.bRectWindowValid = 1;
                m.nRectWindowNum = n;
                tagCFG_MOTION_RECT_WINDOW& r = m.stuRectWindow[i];
                r.nThreshold = w["Threshold"].asInt();
                r.nSensitive = w["Sensitive"].asInt();
                const Json::Value& rect = w["Window"];
                r.stuWindow = {rect[0].asInt(), rect[1].asInt(), rect[2].asInt(), rect[3].asInt()};
            }
        }
    }
    const Json::Value& region = t["Region"];
    if (region.type() == Json::arrayValue) {
        m.nRow = static_cast<int32_t>(std::min<Json::ArrayIndex>(region.size(), kGrid));
        m.nCol = kWindowColumns;
        for (int i = 0; i < m.nRow; ++i) {
            readRow(region[static_cast<Json::ArrayIndex>(i)], m.byRegion[i], kGrid, true);
        }
    }
    // The sizes as the device gives them; the packet uses them up to 32.
    if (!t["Row"].isNull()) {
        m.nRow = t["Row"].asInt();
    }
    if (!t["Col"].isNull()) {
        m.nCol = t["Col"].asInt();
    }
    return true;
}

bool writeMotionGrids(const void* record, Json::Value& t)
{
    const auto& m = *static_cast<const tagCFG_MOTION_INFO*>(record);
    Json::Value& windows = t["MotionDetectWindow"];
    if (m.bRectWindowValid) {
        if (m.nRectWindowNum == 0 && m.nRegionWindowNum == 0) {
            windows = Json::Value(Json::arrayValue);
        }
        for (int i = 0; i < m.nRectWindowNum && i < kWindows; ++i) {
            const tagCFG_MOTION_RECT_WINDOW& r = m.stuRectWindow[i];
            Json::Value& w = windows[static_cast<Json::ArrayIndex>(i)];
            w["Threshold"] = r.nThreshold;
            w["Sensitive"] = r.nSensitive;
            Json::Value& rect = w["Window"];
            rect[0] = r.stuWindow.left;
            rect[1] = r.stuWindow.top;
            rect[2] = r.stuWindow.right;
            rect[3] = r.stuWindow.bottom;
        }
    }
    if (m.bRegionWindowValid) {
        t["DetectVersion"] = "V3.0";
        for (int i = 0; i < m.nRegionWindowNum && i < kWindows; ++i) {
            const tagCFG_MOTION_REGION_WINDOW& g = m.stuRegionWindow[i];
            Json::Value& w = windows[static_cast<Json::ArrayIndex>(i)];
            w["Id"] = g.nID;
            cfgfix::packText(w["Name"], g.szName, sizeof g.szName);
            w["Threshold"] = g.nThreshold;
            w["Sensitive"] = g.nSensitive;
            Json::Value& region = w["Region"];
            region = Json::Value(Json::arrayValue);
            const int columns = clampGrid(g.nCol);
            for (int j = 0; j < clampGrid(g.nRow); ++j) {
                region.append(rowValue(g.byRegion[j], columns, false));
            }
        }
    } else {
        t["DetectVersion"] = "V1.0";
        if (m.bLevelValid) {
            t["Level"] = m.nLevel;
        }
        const int rows = clampGrid(m.nRow);
        const int columns = clampGrid(m.nCol);
        Json::Value& region = t["Region"];
        region = Json::Value(Json::arrayValue);
        for (int i = 0; i < rows; ++i) {
            region.append(rowValue(m.byRegion[i], columns, true));
        }
        t["Row"] = static_cast<Json::UInt>(rows);
        t["Col"] = static_cast<Json::UInt>(columns);
    }
    if (windows.isNull()) {
        t.removeMember("MotionDetectWindow");
    }
    return true;
}

// The same without a tree where no window is in use: the older grid alone.
bool writeMotionGridText(const void* record, TextMembers& out)
{
    const auto& m = *static_cast<const tagCFG_MOTION_INFO*>(record);
    if (m.bRectWindowValid || m.bRegionWindowValid) {
        return false;
    }
    char digits[16];
    auto number = [&](std::string& text, auto v) {
        text.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
    };
    out.begin("DetectVersion").append("\"V1.0\"");
    out.end();
    if (m.bLevelValid) {
        number(out.begin("Level"), m.nLevel);
        out.end();
    }
    const int rows = clampGrid(m.nRow);
    const int columns = clampGrid(m.nCol);
    std::string& region = out.begin("Region");
    region.append("[ ");
    for (int i = 0; i < rows; ++i) {
        if (i != 0) {
            region.append(", ");
        }
        number(region, rowValue(m.byRegion[i], columns, true));
    }
    region.append(" ]");
    out.end();
    number(out.begin("Row"), static_cast<Json::UInt>(rows));
    out.end();
    number(out.begin("Col"), static_cast<Json::UInt>(columns));
    out.end();
    return true;
}

// The switch, the two ratios and the level (each with its valid flag; the
// level is written with the older grid) and the linkage when present.
using Motion = tagCFG_MOTION_INFO;
constexpr detail::Row kMotionRows[] = {
    RULE_NUM(Motion, bEnable, "Enable", Bool, 0),
    RULE_INT_VALID(Motion, nVolumeRatio, bVolumeRatioValid, "VolumeRatio", 0),
    RULE_INT_VALID(Motion, nSubRatio, bSubRatioValid, "SubRatio", 0),
    RULE_INT_VALID(Motion, nLevel, bLevelValid, "Level", detail::ReadOnly),
    detail::Row{"EventHandler", RULE_OFF(Motion, stuEventHandler), detail::Kind::Linkage, 4, detail::IfPresent, 0,
               RULE_OFF(Motion, stuTimeSection)},
};

// Output cleared and marked as read from text before the reply is tested;
// the reply must be a success. A null table fails: read as an empty record
// it reported success for a device that sent no motion detection, whose
// all-zero record, offered for editing and packed back, would switch the
// detection off at the device. The packet leaves the caller's text buffer
// as it was around the text (and on failure).
constexpr Descriptor kMotionEntry{.form = Form::Single,
                                  .size = sizeof(Motion),
                                  .missing = Missing::Fails,
                                  .clear = true,
                                  .packetOutput = Output::Kept,
                                  .shape = PacketShape::AlwaysObject,
                                  .rows = kMotionRows,
                                  .rowCount = std::size(kMotionRows),
                                  .opened =
                                      [](const Json::Value&, uint8_t* record) {
                                          const int32_t parsed = 1;
                                          std::memcpy(record + offsetof(Motion, bTextParsed), &parsed, sizeof parsed);
                                      },
                                  .readMore = readMotionGrids,
                                  .writeMore = writeMotionGrids,
                                  .writeMoreText = writeMotionGridText};

}  // namespace

int Alarm_Net_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return parseSingleRecord<tagCFG_NETALARM_INPUT_INFO, kNetRows, std::size(kNetRows)>(text, out, outLength,
                                                                                        returnedLength);
}
int Alarm_Net_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return packetSingleRecord<tagCFG_NETALARM_INPUT_INFO, kNetRows, std::size(kNetRows)>(in, inLength, out, outLength);
}
int Alarm_Lost_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return parseSingleRecord<tagCFG_VIDEO_LOSS_INFO, kLossRows, std::size(kLossRows)>(text, out, outLength,
                                                                                      returnedLength);
}
int Alarm_Lost_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return packetSingleRecord<tagCFG_VIDEO_LOSS_INFO, kLossRows, std::size(kLossRows)>(in, inLength, out, outLength);
}
int Alarm_Blind_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return parseSingleRecord<tagCFG_SHELTER_INFO, kBlindRows, std::size(kBlindRows)>(text, out, outLength,
                                                                                     returnedLength);
}
int Alarm_Blind_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return packetSingleRecord<tagCFG_SHELTER_INFO, kBlindRows, std::size(kBlindRows)>(in, inLength, out, outLength);
}

int Alarm_Motion_Ex_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return ParseRecords(kMotionEntry, text, out, outLength, returnedLength);
}

int Alarm_Motion_Ex_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return PacketRecords(kMotionEntry, in, inLength, out, outLength);
}

}  // namespace ConfigSdk
