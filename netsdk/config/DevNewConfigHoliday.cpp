// The holiday row of the "Record" schedule for devices of the older
// generation, which keep it apart in "HolidaySchedule".
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

#include "netsdk/config/NewConfigUtil.h"

using namespace newconfig;
using NetSDK::Json::Value;

namespace {

// The heap buffer for one schedule answer is 256 KB, too large to put on the caller's stack.
constexpr uint32_t kScheduleBuffer = 0x40000;
constexpr uint32_t kWriteReply = 1024;
constexpr int kHolidayRow = 7;
constexpr int kSections = 6;
constexpr const char* kSectionFormat = "%d %02d:%02d:%02d-%02d:%02d:%02d";

// Record-type mask bits: the older generation's bit i is the newer one's
// kNewerBit[i].
constexpr int kNewerBit[] = {1, 2, 0, 4};

// Moves each of the four known bits to its place in the other numbering and drops bits the table
// does not name. Older mask 5 has bits 0 and 2, which go to bits 1 and 0, giving 3; mapping 3 back
// gives 5 again.
int mapMask(int mask, bool olderToNewer)
{
    int out = 0;
    for (int i = 0; i < static_cast<int>(std::size(kNewerBit)); ++i) {
        const int from = olderToNewer ? i : kNewerBit[i];
        const int to = olderToNewer ? kNewerBit[i] : i;
        if ((mask >> from) & 1) out |= 1 << to;
    }
    return out;
}

// The device's "HolidaySchedule" list, and the entry of one channel in it.
bool readSchedule(CDevNewConfig& module, afk_device_s* device, int channel, int waitMs, Value& answer)
{
    // An allocation failure is reported like a failed read, so the callers need just one test.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kScheduleBuffer]);
    if (buffer == nullptr) return false;
    // The older protocol counts channels from 1, so channel 0 is asked for as 1.
    const std::string text = F5RequestText(channel + 1, "HolidaySchedule", "GetConfig");
    int length = 0, status = 0, restart = 0;
    if (module.SysConfigInfo_New(device, 0, text.c_str(), buffer.get(), kScheduleBuffer, &length, &status, &restart,
                                 waitMs) < 0 ||
        length == 0)
        return false;
    return ParseJson(buffer.get(), answer);
}

// Returns a pointer into `answer`, so changes made through it land in the list that is later
// written back. It stays valid only as long as `answer` lives and the list is not rebuilt.
Value* entryOf(Value& answer, int channel)
{
    Value& list = answer["HolidaySchedule"];
    for (unsigned i = 0; list.isArray() && i < list.size(); ++i) {
        Value& e = list[i];
        if (e["Chn"].isIntegral() && e["Chn"].asInt() == channel + 1) return &e;
    }
    return nullptr;
}

// Bit 0 of the ability word decides; without it both holiday methods return false before asking
// for the schedule.
bool holidayAbility(INewConfigHost* host, afk_device_s* device)
{
    return (host->AbilityWord(device, kWordHoliday, false, 0) & 1u) != 0;
}

}  // namespace

bool CDevNewConfig::HolidayEnTrans(const Value* source, Value* destination, bool f5ToF6)
{
    // On false the destination keeps its old value. The loops below ignore the result and rely on
    // that: a section that does not parse leaves its counterpart as it was.
    if (source == nullptr || destination == nullptr || !source->isString()) return false;
    int mask = 0, h1 = 0, m1 = 0, s1 = 0, h2 = 0, m2 = 0, s2 = 0;
    // All seven numbers must be read. "1 08:00:00-18:00:00" from the older side becomes "2
    // 08:00:00-18:00:00", as only the mask differs between the generations.
    if (std::sscanf(source->asCString(), kSectionFormat, &mask, &h1, &m1, &s1, &h2, &m2, &s2) != 7) return false;
    char text[128];
    std::snprintf(text, sizeof text, kSectionFormat, mapMask(mask, f5ToF6), h1, m1, s1, h2, m2, s2);
    *destination = text;
    return true;
}

// Merges the device's separate holiday row into a "Record" answer already in `reply`. Each failure
// returns before the buffer is touched, so the caller still has the original answer.
bool CDevNewConfig::AppendOneHolidayCfg(afk_device_s* device, int channel, char* reply, uint32_t replySize, int waitMs)
{
    if (device == nullptr || reply == nullptr || replySize == 0 || !holidayAbility(m_host, device)) return false;
    Value root, answer;
    if (!ParseJson(reply, root) || !readSchedule(*this, device, channel, waitMs, answer)) return false;
    Value* entry = entryOf(answer, channel);
    if (entry == nullptr || (*entry)["TimeSectionGroup"].isNull()) return false;
    Value& table = root["params"]["table"];
    const Value& group = static_cast<const Value&>(*entry)["TimeSectionGroup"];
    if (table.isMember("TimeSection")) {
        Value& rows = table["TimeSection"];
        // Row 7 is the eighth, so a table of seven rows or fewer gets no sections, though
        // "HolidayEnable" is still added below.
        if (rows.type() == NetSDK::Json::arrayValue && rows.size() > kHolidayRow &&
            rows[kHolidayRow].type() == NetSDK::Json::arrayValue) {
            Value& holiday = rows[kHolidayRow];
            for (int j = 0; j < kSections && j < static_cast<int>(holiday.size()) && j < static_cast<int>(group.size());
                 ++j)
                HolidayEnTrans(&group[j], &holiday[j], true);
        }
    }
    const Value& enable = (*entry)["En"];
    // "En" comes as a bool or a number depending on the device; both become a bool here, and a
    // missing one becomes false.
    table["HolidayEnable"] = enable.isBool() ? enable.asBool() : (enable.isIntegral() && enable.asInt() != 0);
    const std::string text = WriteJson(root);
    // Equal size is refused too, because the terminating zero needs a byte.
    if (text.size() >= replySize) return false;
    std::memset(reply, 0, replySize);
    return CopyText(text, reply, replySize);
}

// Reads the device's schedule, changes one channel's entry in it and writes it back, so members
// the request does not mention keep the device's values.
bool CDevNewConfig::SetOneHolidayCfg(afk_device_s* device, int channel, const char* request, int waitMs)
{
    if (device == nullptr || request == nullptr || !holidayAbility(m_host, device)) return false;
    Value root, answer;
    if (!ParseJson(request, root)) return false;
    const Value& table = root["params"]["table"];
    const Value& rows = table["TimeSection"];
    // A request without the holiday row has nothing to carry over, and the device is not asked.
    if (rows.type() != NetSDK::Json::arrayValue || rows.size() <= kHolidayRow) return false;
    // The read and the write share the caller's wait.
    const newconfig::CallDeadline deadline(waitMs);
    if (!readSchedule(*this, device, channel, deadline.remainingMs(), answer) || deadline.over()) return false;
    Value* entry = entryOf(answer, channel);
    if (entry == nullptr || (*entry)["TimeSectionGroup"].isNull()) return false;
    Value& group = (*entry)["TimeSectionGroup"];
    const Value& holiday = rows[kHolidayRow];
    for (int j = 0; j < kSections; ++j) {
        // Only sections present on both sides are copied; the device's list is not made longer.
        if (j >= static_cast<int>(holiday.size()) || j >= static_cast<int>(group.size())) break;
        HolidayEnTrans(&holiday[j], &group[j], false);
    }
    if (table.isMember("HolidayEnable")) {
        const bool on = table["HolidayEnable"].asBool();
        // The switch goes back in the type the device itself used, number or bool.
        if ((*entry)["En"].isIntegral()) (*entry)["En"] = on ? 1u : 0u;
        else (*entry)["En"] = on;
    }
    Value members;
    // `entry` points into `answer`, so this copy holds the edited entry along with the entries of
    // other channels as they were read.
    members["HolidaySchedule"] = answer["HolidaySchedule"];
    const std::string text = F5RequestText(channel + 1, "HolidaySchedule", "SetConfig", &members);
    char reply[kWriteReply];
    int length = 0, status = 0, restart = 0;
    SysConfigInfo_New(device, 0, text.c_str(), reply, sizeof reply, &length, &status, &restart,
                      deadline.remainingMs());
    return true;
}
