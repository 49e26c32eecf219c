// Monitor walls (blocks of screens fed by decoder outputs, with a weekly power
// schedule) and composite screens. A full wall is some 2.4 MB: the working
// copy is one heap record per call, reused for every wall of the call.
#include <memory>
#include <new>

#include "configsdk/Contract.h"
#include "configsdk/DisplayFamily.h"
#include "configsdk/FieldKit.h"
#include "configsdk/JsonHelpers.h"
#include "configsdk/ParamCopy.h"

namespace ConfigSdk {

namespace {

using namespace detail;

// Counts taken from JSON or from a caller's record are capped to these two before they index
// stuBlocks or stuTVs.
constexpr int kBlocks = 128;
constexpr int kTVs = 128;
constexpr int kDays = 7;
constexpr int kDaySections = 6;
constexpr int kSections = kDays * kDaySections;
// readBlock and writeBlock copy the schedule as raw bytes to and from a flat array of 7 * 6 = 42
// sections, so a differing size would overrun one side or leave part of it unset.
static_assert(sizeof(AV_CFG_MonitorWallBlock::stuTimeSection) == kSections * sizeof(tagCFG_TIME_SECTION),
              "the power schedule holds 7 days of 6 sections");

// Gives null instead of throwing when the memory cannot be had, so the result has to be tested.
// The new wall's plain members hold no defined values until resetWall has run on it.
std::unique_ptr<AV_CFG_MonitorWall> newWall()
{
    return std::unique_ptr<AV_CFG_MonitorWall>(new (std::nothrow) AV_CFG_MonitorWall);
}

// A cleared full-layout wall whose own, block, rectangle and output size
// words are set.
void resetWall(AV_CFG_MonitorWall& wall)
{
    // The clearing comes first because it would wipe the size words that Prepare sets. It also
    // removes what the previous wall of the same call left in the shared record.
    std::memset(&wall, 0, sizeof wall);
    ParamCopy::Prepare(ParamCopy::kMonitorWall, &wall);
}

// Expects a block already cleared by resetWall: entries past nTVCount, and the schedule when the
// JSON has none, keep the zeros from there.
void readBlock(const Json::Value& v, AV_CFG_MonitorWallBlock& b)
{
    b.nStructSize = sizeof b;
    b.nLine = v["Line"].asInt();
    b.nColumn = v["Column"].asInt();
    GetJsonRect(v["Rect"], b.stuRect);
    ReadText(v["Name"], b.szName, sizeof b.szName);
    ReadText(v["CompositeID"], b.szCompositeID, sizeof b.szCompositeID);
    const Json::Value& outputs = v["VideoOutputs"];
    // A "VideoOutputs" that is not an array counts as no outputs. Of 200 listed outputs the first
    // 128 are kept.
    b.nTVCount = Capped(outputs.type() == Json::arrayValue ? outputs.size() : 0, kTVs);
    for (int32_t j = 0; j < b.nTVCount; ++j) {
        const Json::Value& o = outputs[static_cast<Json::ArrayIndex>(j)];
        AV_CFG_MonitorWallTVOut& tv = b.stuTVs[j];
        tv.nStructSize = sizeof tv;
        tv.nVideoChannel = o["Channel"].asInt();
        ReadText(o["Name"], tv.szName, sizeof tv.szName);
        ReadText(o["Device"], tv.szDeviceID, sizeof tv.szDeviceID);
    }
    // The type is tested first because isMember applies to objects. Without "PowerSchedule" the
    // block's sections stay as they were; with it all 42 are replaced.
    if (v.type() == Json::objectValue && v.isMember("PowerSchedule")) {
        // Starts zeroed so that a day or section that is missing or not a text ends up as an empty
        // section.
        tagCFG_TIME_SECTION sections[kSections] = {};
        const Json::Value& schedule = v["PowerSchedule"];
        for (int d = 0; d < kDays; ++d) {
            for (int s = 0; s < kDaySections; ++s) {
                const Json::Value& text = schedule[d][s];
                // getTimeScheduleFromStr runs only when ReadUsualSection turns the text down, and
                // both fill the same slot. The flat index is day * 6 + section: day 2, section 3
                // is slot 15.
                if (text.isString() && !ReadUsualSection(text.asCString(), sections[d * kDaySections + s])) {
                    getTimeScheduleFromStr(sections[d * kDaySections + s], text.asCString());
                }
            }
        }
        std::memcpy(b.stuTimeSection, sections, sizeof sections);
    }
}

// Mirrors readBlock member by member, so a name changed here must change there too. A missing
// "VideoOutputs" is read back as a count of 0.
void writeBlock(const AV_CFG_MonitorWallBlock& b, Json::Value& v)
{
    v["Line"] = b.nLine;
    v["Column"] = b.nColumn;
    v["Name"] = TextOf(b.szName, sizeof b.szName);
    SetJsonRect(v["Rect"], b.stuRect);
    v["CompositeID"] = TextOf(b.szCompositeID, sizeof b.szCompositeID);
    // (a block without outputs has no "VideoOutputs")
    for (int32_t j = 0; j < Capped(b.nTVCount, kTVs); ++j) {
        Json::Value& o = v["VideoOutputs"][static_cast<Json::ArrayIndex>(j)];
        o["Device"] = TextOf(b.stuTVs[j].szDeviceID, sizeof b.stuTVs[j].szDeviceID);
        o["Name"] = TextOf(b.stuTVs[j].szName, sizeof b.stuTVs[j].szName);
        o["Channel"] = b.stuTVs[j].nVideoChannel;
    }
    // Left uninitialised because the copy on the next line fills all 42 sections. The flat copy
    // lets the same day * 6 + section index serve as in readBlock.
    tagCFG_TIME_SECTION sections[kSections];
    std::memcpy(sections, b.stuTimeSection, sizeof sections);
    Json::Value& schedule = v["PowerSchedule"];
    for (int d = 0; d < kDays; ++d) {
        for (int s = 0; s < kDaySections; ++s) {
            Json::Value& text = schedule[d][s];
            // All 42 sections get a text, used or not. SetTimeSection writes the ones that
            // WriteUsualSection declines.
            if (!WriteUsualSection(sections[d * kDaySections + s], text)) {
                SetTimeSection(text, sections[d * kDaySections + s]);
            }
        }
    }
}

// Leaves the record's size word alone; the caller has cleared and prepared the record beforehand.
void readComposite(const Json::Value& v, AV_CFG_SpliceScreen& s)
{
    s.nBlockID = v["BlockIndex"].asInt();
    ReadText(v["Name"], s.szName, sizeof s.szName);
    ReadText(v["MonitorWallName"], s.szWallName, sizeof s.szWallName);
    GetJsonRect(v["Rect"], s.stuRect);
}

// PacketWith receives this as a callback, hence the untyped record. The cast relies on the
// descriptor in Media_VideoOutputComposite_Packet naming the same type for size and layout.
bool writeComposite(const void* record, Json::Value& v)
{
    const auto& s = *static_cast<const AV_CFG_SpliceScreen*>(record);
    v["BlockIndex"] = s.nBlockID;
    v["Name"] = TextOf(s.szName, sizeof s.szName);
    v["MonitorWallName"] = TextOf(s.szWallName, sizeof s.szWallName);
    SetJsonRect(v["Rect"], s.stuRect);
    return true;
}

}  // namespace

// Clears the wall itself, so one record can serve many calls. False means "Blocks" is no array;
// the wall then holds only its head members and should not be passed on. An empty array is a valid
// wall without blocks and gives true.
bool ParseMonitorWall(const Json::Value& in, AV_CFG_MonitorWall& wall)
{
    resetWall(wall);
    ReadText(in["Name"], wall.szName, sizeof wall.szName);
    wall.nLine = in["GridLine"].asInt();
    wall.nColumn = in["GridColumn"].asInt();
    // The device keeps the opposite sense: "Enable" true becomes bDisable 0. A missing "Enable"
    // reads as false, so the wall comes out disabled.
    wall.bDisable = !in["Enable"].asBool();
    ReadText(in["Desc"], wall.szDesc, sizeof wall.szDesc);
    const Json::Value& blocks = in["Blocks"];
    // Tested before size(), which for an object would count its members and pass for a number of
    // blocks.
    if (blocks.type() != Json::arrayValue) {
        return false;
    }
    wall.nBlockCount = Capped(blocks.size(), kBlocks);
    for (int32_t i = 0; i < wall.nBlockCount; ++i) {
        readBlock(blocks[static_cast<Json::ArrayIndex>(i)], wall.stuBlocks[i]);
    }
    return true;
}

void PacketMonitorWall(const AV_CFG_MonitorWall& wall, Json::Value& v)
{
    v["Name"] = TextOf(wall.szName, sizeof wall.szName);
    v["GridLine"] = wall.nLine;
    v["GridColumn"] = wall.nColumn;
    v["Enable"] = wall.bDisable == 0;
    v["Desc"] = TextOf(wall.szDesc, sizeof wall.szDesc);
    // "Blocks" is written also when the wall has no blocks: a wall without
    // it is skipped when read back, so its name, grid, state and description
    // would be lost on the way through the device.
    Json::Value& blocks = v["Blocks"];
    // A member that is only touched stays null, and ParseMonitorWall accepts nothing but an array
    // here.
    blocks = Json::Value(Json::arrayValue);
    const int32_t n = Capped(wall.nBlockCount, kBlocks);
    for (int32_t i = 0; i < n; ++i) {
        writeBlock(wall.stuBlocks[i], blocks[static_cast<Json::ArrayIndex>(i)]);
    }
}

// The caller's buffer is a row of records spaced by the stride that CallerSize yields, which may
// differ from the size of the working wall. Each wall is parsed in full layout and then copied
// into its slot within that stride.
int Media_MonitorWall_Parse(const char* text, void* outPtr, unsigned int outLength, unsigned int* returnedLength)
{
    auto* out = static_cast<uint8_t*>(outPtr);
    uint32_t stride = 0;
    if (text == nullptr || *text == '\0' || !ParamCopy::CallerSize(out, outLength, stride)) {
        return 0;
    }
    Json::Value root;
    if (!ReadAnswer(text, root) || !ResultTrue(root)) {
        return 0;
    }
    const Json::Value& table = AnswerTable(root);
    // An answer without a table is a success of length 0, and the caller's buffer is left
    // untouched.
    if (table.isNull()) {
        SetReturned(returnedLength, 0);
        return 1;
    }
    const bool array = table.type() == Json::arrayValue;
    // The table may be a list of walls or one bare wall. For a list, only whole slots count:
    // 5,000,000 bytes at a stride of 2,400,000 hold 2 walls, and a third in the table is dropped.
    const std::size_t count = array ? std::min<std::size_t>(table.size(), outLength / stride) : 1;
    // An empty table needs no working wall. One record is enough for the loop because
    // ParseMonitorWall clears it on each turn.
    std::unique_ptr<AV_CFG_MonitorWall> work = count > 0 ? newWall() : nullptr;
    for (std::size_t i = 0; work && i < count; ++i) {
        if (!ParseMonitorWall(array ? table[static_cast<Json::ArrayIndex>(i)] : table, *work)) {
            continue;  // no "Blocks": the caller's wall stays as it was
        }
        // Slots go by table index, so a skipped wall leaves its slot in place and later walls do
        // not move up. The product is taken in 64 bits to keep it from wrapping.
        const uint64_t at = i * static_cast<uint64_t>(stride);
        ParamCopy::Copy(ParamCopy::kMonitorWall, work.get(), sizeof(AV_CFG_MonitorWall), out + at,
                        std::min<uint64_t>(stride, outLength - at));
    }
    SetReturned(returnedLength, count * static_cast<uint64_t>(stride));
    return 1;
}

int Media_MonitorWall_Packet(const void* inPtr, unsigned int inLength, char* out, unsigned int outLength)
{
    const auto* in = static_cast<const uint8_t*>(inPtr);
    uint32_t stride = 0;
    // Without a record whose size word counts there is no wall to write: the
    // packet fails instead of reporting success with the text "null", which,
    // written to the device, would clear every wall it keeps.
    if (out == nullptr || outLength == 0 || !ParamCopy::CallerSize(in, inLength, stride)) {
        return 0;
    }
    std::unique_ptr<AV_CFG_MonitorWall> work = newWall();
    if (!work) {
        return 0;  // no room for the working wall: an array of nulls reported as success would clear every wall
    }
    Json::Value doc(Json::arrayValue);
    // Bytes left over after the last whole stride are ignored.
    const std::size_t count = inLength / stride;
    for (std::size_t i = 0; i < count; ++i) {
        // A record shorter than the full layout fills only the members it covers; without the
        // reset the others would carry the previous wall's values into this one's JSON.
        resetWall(*work);
        ParamCopy::Copy(ParamCopy::kMonitorWall, in + i * stride, stride, work.get(), sizeof(AV_CFG_MonitorWall));
        PacketMonitorWall(*work, doc[static_cast<Json::ArrayIndex>(i)]);
    }
    return WriteText(doc, out, outLength, Output::Kept);
}

int Media_VideoOutputComposite_Parse(const char* text, void* outPtr, unsigned int outLength,
                                     unsigned int* returnedLength)
{
    auto* out = static_cast<uint8_t*>(outPtr);
    uint32_t stride = 0;
    if (text == nullptr || *text == '\0' || !ParamCopy::CallerSize(out, outLength, stride)) {
        return 0;
    }
    Json::Value root;
    if (!ReadAnswer(text, root) || !ResultTrue(root)) {
        return 0;
    }
    const Json::Value& table = AnswerTable(root);
    if (table.isNull()) {
        SetReturned(returnedLength, 0);
        return 1;
    }
    // Unlike the walls, a single bare object is refused here.
    if (table.type() != Json::arrayValue) {
        return 0;
    }
    const std::size_t count = std::min<std::size_t>(table.size(), outLength / stride);
    for (std::size_t i = 0; i < count; ++i) {
        // A new zeroed record on each turn keeps one screen's values out of the next.
        AV_CFG_SpliceScreen work{};
        ParamCopy::Prepare(ParamCopy::kSpliceScreen, &work);
        readComposite(table[static_cast<Json::ArrayIndex>(i)], work);
        const uint64_t at = i * static_cast<uint64_t>(stride);
        ParamCopy::Copy(ParamCopy::kSpliceScreen, &work, sizeof work, out + at,
                        std::min<uint64_t>(stride, outLength - at));
    }
    SetReturned(returnedLength, count * static_cast<uint64_t>(stride));
    return 1;
}

int Media_VideoOutputComposite_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    // Built once, on the first call, and shared by later ones.
    static const Descriptor d = [] {
        Descriptor v;
        v.form = Form::VersionedTable;
        v.size = sizeof(AV_CFG_SpliceScreen);
        v.layout = &ParamCopy::kSpliceScreen;
        // Even a single screen is written inside an array, the one form
        // Media_VideoOutputComposite_Parse takes.
        v.shape = PacketShape::AlwaysArray;
        // Only the text and its zero are written; a record whose size word
        // does not count fails as for the walls.
        v.packetOutput = Output::Kept;
        return v;
    }();
    return PacketWith(d, writeComposite, in, inLength, out, outLength);
}

}  // namespace ConfigSdk
