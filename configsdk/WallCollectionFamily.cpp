// Monitor wall collections (saved scenes of a whole wall: its layout and, per
// block, the composite scene with its windows and their sources) and the
// tours that step through them. The lists at every level belong to the
// caller, who sets their address and capacity; nothing is ever written
// through a null list, and a filled count is how many entries the text
// offered within the capacity (also where no list was given to read them
// into, or where a block's scene is null and the block is left as it was).
#include <memory>

#include "configsdk/Contract.h"
#include "configsdk/DeviceFamily.h"
#include "configsdk/DisplayFamily.h"
#include "configsdk/FieldKit.h"
#include "configsdk/JsonHelpers.h"

namespace ConfigSdk {

namespace {

using namespace detail;

constexpr int kTourCollections = 64;

int32_t streamType(const Json::Value& v, int32_t old)
{
    int type = old;
    if (v.isString()) {
        ConvertStreamTypeToInt(v.asCString(), type);
    }
    return type;
}

std::string streamName(int32_t type)
{
    std::string text;
    ConvertStreamTypeToString(type, text);
    return text;
}

void readSource(const Json::Value& v, tagCFG_DISPLAY_SOURCE& s)
{
    s.bEnable = v["Enable"].asInt() != 0;
    ReadText(v["Device"], s.szDeviceID, sizeof s.szDeviceID);
    ReadText(v["ControlID"], s.szControlID, sizeof s.szControlID);
    s.nVideoChannel = v["VideoChannel"].asInt();
    s.nVideoStream = streamType(v["VideoStream"], s.nVideoStream);
    s.nAudioChannel = v["AudioChannel"].asInt();
    s.nAudioStream = streamType(v["AudioStream"], s.nAudioStream);
    s.bDeviceInfoValid = v.type() == Json::objectValue && v.isMember("DeviceInfo");
    if (s.bDeviceInfoValid) {
        ParseRemoteDevice(v["DeviceInfo"], s.stuDeviceInfo);
    }
}

void writeSource(const tagCFG_DISPLAY_SOURCE& s, Json::Value& v)
{
    v["Enable"] = s.bEnable != 0;
    v["Device"] = TextOf(s.szDeviceID, sizeof s.szDeviceID);
    v["ControlID"] = TextOf(s.szControlID, sizeof s.szControlID);
    v["VideoChannel"] = s.nVideoChannel;
    v["VideoStream"] = streamName(s.nVideoStream);
    v["AudioChannel"] = s.nAudioChannel;
    v["AudioStream"] = streamName(s.nAudioStream);
    if (s.bDeviceInfoValid) {
        Json::Value& info = v["DeviceInfo"];
        info = Json::Value(Json::objectValue);
        PacketRemoteDevice(s.stuDeviceInfo, info);
    }
}

void readScene(const Json::Value& v, tagCFG_BLOCK_COLLECTION& b)
{
    ReadText(v["ControlID"], b.szControlID, sizeof b.szControlID);
    ConvertSplitModeToInt(v["Mode"].isString() ? v["Mode"].asCString() : "", b.emSplitMode);
    const Json::Value& windows = v["Windows"];
    const int32_t n = Capped(windows.type() == Json::arrayValue ? windows.size() : 0, b.nMaxWndsCount);
    b.nRetWndsCount = n;
    if (b.pstuWnds == nullptr) {
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        const Json::Value& w = windows[static_cast<Json::ArrayIndex>(i)];
        tagCFG_BLOCK_WINDOW_ITEM& item = b.pstuWnds[i];
        item.bEnable = w["Enable"].asInt() != 0;
        item.nWindowID = w["WindowID"].asInt();
        ReadText(w["ControlID"], item.szControlID, sizeof item.szControlID);
        const Json::Value& position = w["FreePosition"];
        item.bDirectable = position["Directable"].asInt() != 0;
        item.nZorder = position["Zorder"].asInt();
        item.stuRect = tagCFG_RECT{};
        GetJsonRect(position["Rect"], item.stuRect);
        readSource(w["Source"], item.stuSource);
    }
}

void writeScene(const tagCFG_BLOCK_COLLECTION& b, Json::Value& v)
{
    v["ControlID"] = TextOf(b.szControlID, sizeof b.szControlID);
    std::string mode;
    ConvertSplitModeToString(b.emSplitMode, mode);
    v["Mode"] = mode;
    if (b.pstuWnds == nullptr) {
        return;
    }
    for (int32_t i = 0; i < std::max(b.nMaxWndsCount, 0); ++i) {
        const tagCFG_BLOCK_WINDOW_ITEM& item = b.pstuWnds[i];
        Json::Value& w = v["Windows"][static_cast<Json::ArrayIndex>(i)];
        w["Enable"] = item.bEnable != 0;
        w["WindowID"] = item.nWindowID;
        w["ControlID"] = TextOf(item.szControlID, sizeof item.szControlID);
        Json::Value& position = w["FreePosition"];
        position["Directable"] = item.bDirectable != 0;
        position["Zorder"] = item.nZorder;
        SetJsonRect(position["Rect"], item.stuRect);
        if (item.bEnable) {
            writeSource(item.stuSource, w["Source"]);
        }
    }
}

void readCollection(const std::string& name, const Json::Value& v, tagCFG_MONITORWALL_COLLECTION_ITEM& c)
{
    CopyName(name, c.szName, sizeof c.szName);
    ReadText(v["ControlID"], c.szControlID, sizeof c.szControlID);
    const Json::Value& blocks = v["Blocks"];
    const Json::Value::Members names =
        blocks.type() == Json::objectValue ? blocks.getMemberNames() : Json::Value::Members();
    const int32_t n = Capped(static_cast<int64_t>(names.size()), c.nMaxBlockCollectionsCount);
    c.nRetBlockCollectionsCount = n;
    for (int32_t j = 0; j < n && c.pstuBlockCollections != nullptr; ++j) {
        const Json::Value& scene = blocks[names[j]]["CompositeScene"];
        if (scene.isNull()) {
            continue;  // the block keeps what it held
        }
        tagCFG_BLOCK_COLLECTION& b = c.pstuBlockCollections[j];
        CopyName(names[j], b.szName, sizeof b.szName);
        readScene(scene, b);
    }
    ParseMonitorWall(v["MonitorWall"], c.stuMonitorWall);
}

void readList(const Json::Value& entry, tagCFG_MONITORWALL_COLLECTION_LIST& list)
{
    if (list.pstuCollections == nullptr || list.nMaxCollectionsCount <= 0) {
        return;
    }
    const Json::Value::Members names =
        entry.type() == Json::objectValue ? entry.getMemberNames() : Json::Value::Members();
    list.nRetCollectionsCount = Capped(static_cast<int64_t>(names.size()), list.nMaxCollectionsCount);
    for (int32_t k = 0; k < list.nRetCollectionsCount; ++k) {
        readCollection(names[k], entry[names[k]], list.pstuCollections[k]);
    }
}

void writeList(const tagCFG_MONITORWALL_COLLECTION_LIST& list, Json::Value& entry)
{
    if (list.pstuCollections == nullptr || list.nMaxCollectionsCount < 1) {
        return;
    }
    for (int32_t k = 0; k < list.nMaxCollectionsCount; ++k) {
        const tagCFG_MONITORWALL_COLLECTION_ITEM& c = list.pstuCollections[k];
        Json::Value& node = entry[TextOf(c.szName, sizeof c.szName)];
        node["ControlID"] = TextOf(c.szControlID, sizeof c.szControlID);
        PacketMonitorWall(c.stuMonitorWall, node["MonitorWall"]);
        for (int32_t j = 0; c.pstuBlockCollections != nullptr && j < c.nMaxBlockCollectionsCount; ++j) {
            const tagCFG_BLOCK_COLLECTION& b = c.pstuBlockCollections[j];
            writeScene(b, node["Blocks"][TextOf(b.szName, sizeof b.szName)]["CompositeScene"]);
        }
    }
}

bool readTour(const Json::Value& v, void* record)
{
    auto& t = *static_cast<tagCFG_MONITORWALL_COLLECTION_TOUR_INFO*>(record);
    t.nInterval = v["Interval"].asInt();
    const Json::Value& group = v["Group"];
    t.nCollectionCount = Capped(group.type() == Json::arrayValue ? group.size() : 0, kTourCollections);
    for (int32_t i = 0; i < t.nCollectionCount; ++i) {
        ReadText(group[static_cast<Json::ArrayIndex>(i)], t.szCollectionGroup[i], sizeof t.szCollectionGroup[i]);
    }
    return true;
}

bool writeTour(const void* record, Json::Value& v)
{
    const auto& t = *static_cast<const tagCFG_MONITORWALL_COLLECTION_TOUR_INFO*>(record);
    v["Interval"] = t.nInterval;
    // (a tour without collections has no "Group")
    for (int32_t i = 0; i < Capped(t.nCollectionCount, kTourCollections); ++i) {
        v["Group"][static_cast<Json::ArrayIndex>(i)] = TextOf(t.szCollectionGroup[i], sizeof t.szCollectionGroup[i]);
    }
    return true;
}

Descriptor tourDescriptor()
{
    Descriptor d;
    d.form = Form::FixedTable;
    d.size = sizeof(tagCFG_MONITORWALL_COLLECTION_TOUR_INFO);
    d.nullTableFails = true;
    return d;
}

}  // namespace

int MonitorWallCollectionParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || *text == '\0' || out == nullptr || outLength < sizeof(tagCFG_MONITORWALL_COLLECTION_LIST)) {
        return 0;
    }
    SetReturned(returnedLength, 0);
    Json::Value root;
    if (!ReadAnswer(text, root) || !ResultTrue(root)) {
        return 0;
    }
    const Json::Value& table = AnswerTable(root);
    if (table.type() != Json::arrayValue) {
        return 1;
    }
    auto* lists = static_cast<tagCFG_MONITORWALL_COLLECTION_LIST*>(out);
    const std::size_t count = std::min<std::size_t>(table.size(), outLength / sizeof(tagCFG_MONITORWALL_COLLECTION_LIST));
    for (std::size_t i = 0; i < count; ++i) {
        readList(table[static_cast<Json::ArrayIndex>(i)], lists[i]);
    }
    SetReturned(returnedLength, count * sizeof(tagCFG_MONITORWALL_COLLECTION_LIST));
    return 1;
}

int MonitorWallCollectionPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    // Without a whole list there is nothing to write: the packet fails
    // instead of reporting success with the text "null", which, written to
    // the device, would clear every collection it keeps.
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_MONITORWALL_COLLECTION_LIST)) {
        return 0;
    }
    const auto* lists = static_cast<const tagCFG_MONITORWALL_COLLECTION_LIST*>(in);
    Json::Value doc(Json::arrayValue);
    for (std::size_t i = 0; i < inLength / sizeof(tagCFG_MONITORWALL_COLLECTION_LIST); ++i) {
        writeList(lists[i], doc[static_cast<Json::ArrayIndex>(i)]);
    }
    return WriteText(doc, out, outLength, Output::Kept);
}

int MonitorWallCollectionTourParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    static const Descriptor d = tourDescriptor();
    Json::Value root;
    // Only an object or an array is a tour table.
    if (!ReadAnswer(text, root)) {
        return 0;
    }
    const Json::Value& table = AnswerTable(root);
    if (table.type() != Json::arrayValue && table.type() != Json::objectValue) {
        return 0;
    }
    return ParseWith(d, readTour, text, out, outLength, returnedLength);
}

int MonitorWallCollectionTourPacket(const void* inPtr, unsigned int inLength, char* out, unsigned int outLength)
{
    constexpr std::size_t kTour = sizeof(tagCFG_MONITORWALL_COLLECTION_TOUR_INFO);
    const auto* in = static_cast<const uint8_t*>(inPtr);
    // Less than one whole tour is nothing to write: the packet fails instead
    // of reporting success with an empty text that, written to the device,
    // would clear its tours.
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < kTour) {
        return 0;
    }
    // Exactly one tour is one object; any other length an array of the whole
    // tours it holds (one and a half tours: an array of one).
    Json::Value doc;
    if (inLength == kTour) {
        writeTour(in, doc);
    } else {
        doc = Json::Value(Json::arrayValue);
        for (std::size_t i = 0; i < inLength / kTour; ++i) {
            writeTour(in + i * kTour, doc[static_cast<Json::ArrayIndex>(i)]);
        }
    }
    return WriteText(doc, out, outLength, Output::Kept);
}

}  // namespace ConfigSdk
