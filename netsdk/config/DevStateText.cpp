// The state replies that carry "Key:value\r\n" text: each decoder looks its
// keys up (alone, or in a chain where each key is searched after the
// previous key's value) into bounded values and fills its record.
#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "netsdk/config/DevState.h"
#include "netsdk/include/qxnetsdk_requests.h"
#include "netsdk/include/qxnetsdk_state.h"

namespace devstate {
namespace {

using devconfig::putU32;

// The size is compared as a signed number, so a zero or negative out.size fails here as well as
// one that is merely too small.
template <typename T>
bool fits(const Out& out)
{
    return out.size >= static_cast<int32_t>(sizeof(T));
}

// Copies byte by byte because out.buffer belongs to the caller and need not be aligned for T. It
// checks no size itself: a decoder calls fits for the same T first.
template <typename T>
void put(Out& out, const T& record)
{
    std::memcpy(out.buffer, &record, sizeof record);
    *out.returned = sizeof record;
}

// A text body of the state-answer form: present, and without a zero byte.
bool textBody(const Reply& r, uint8_t kind)
{
    if (!r.packet(0xB1, kind)) return false;
    const std::string_view b = r.body();
    // A body with a zero byte anywhere is refused whole; it is not cut at that byte.
    return !b.empty() && b.find('\0') == std::string_view::npos;
}

constexpr std::size_t kValue8 = 8;
constexpr std::size_t kValue32 = 32;
constexpr std::size_t kValue64 = 64;
constexpr std::size_t kValue128 = 128;
constexpr std::size_t kValue256 = 256;
// Both the size the one-byte state decoders ask for and the length they report. They write byte 0
// alone, so the other 31 bytes keep what the caller had in them.
constexpr int32_t kStateBlock = 32;

}  // namespace

Decoded decodeSwitchState(const Reply& r, Out& out)
{
    // A nonzero value completes the request with the buffer and *out.returned untouched; the state
    // text is not looked at.
    if (r.value != 0) return Decoded::Complete;
    if (out.size < kStateBlock) return Decoded::Drop;
    // The bound of 8 leaves room for "ForceON", at 7 characters the longest of the three words
    // accepted below. A word outside those three drops the reply, so it cannot be mistaken for
    // OFF, which is 0.
    const auto v = Keys(r.body()).any("State:", kValue8);
    if (!v) return Decoded::Drop;
    uint8_t state = 0;
    if (sameText(*v, "ON")) state = 1;
    else if (sameText(*v, "OFF")) state = 0;
    else if (sameText(*v, "ForceON")) state = 2;
    else return Decoded::Drop;
    out.bytes()[0] = state;
    *out.returned = kStateBlock;
    return Decoded::Complete;
}

Decoded decodeNumberState(const Reply& r, Out& out)
{
    if (r.value != 0) return Decoded::Complete;
    if (out.size < kStateBlock) return Decoded::Drop;
    // A missing "State:" reads as 0 and still completes, where decodeSwitchState drops the reply.
    // The record has one byte for the number, so only its low 8 bits are kept.
    out.bytes()[0] = static_cast<uint8_t>(number(Keys(r.body()).any("State:", kValue8)));
    *out.returned = kStateBlock;
    return Decoded::Complete;
}

// Unlike the switch and number states, a nonzero value drops the reply here. The three keys are
// looked up independently, so their order in the text does not matter, but all three must be
// present before anything is written.
Decoded decodeDriver(const Reply& r, Out& out)
{
    if (r.value != 0 || !fits<QXDEV_STATE_DRIVER>(out)) return Decoded::Drop;
    const Keys k(r.body());
    const auto a = k.any("InfoType:", kValue32), b = k.any("CheckInfo:", kValue32), c = k.any("DiverNO:", kValue32);
    if (!a || !b || !c) return Decoded::Drop;
    QXDEV_STATE_DRIVER d{};
    copyInto(d.szInfoType, *a);
    copyInto(d.szCheckInfo, *b);
    copyInto(d.szDiverNO, *c);
    put(out, d);
    return Decoded::Complete;
}

Decoded decodeSpeed(const Reply& r, Out& out)
{
    if (r.value != 0 || !fits<QXDEV_STATE_SPEED>(out)) return Decoded::Drop;
    // The lookups form a chain, so the keys must come in the order alarm, limit, speed, crossing.
    // A reply with them in another order lacks a later key and is dropped with the buffer
    // untouched.
    Keys k(r.body());
    const auto alarm = k.next("SpeedAlarm:", kValue32);
    const auto limit = k.next("SpeedLimit:", kValue8);
    const auto speed = k.next("Speed:", kValue8);
    const auto crossing = k.next("CrossingID:", kValue32);
    if (!alarm || !limit || !speed || !crossing) return Decoded::Drop;
    QXDEV_STATE_SPEED s{};
    copyInto(s.szSpeedAlarm, *alarm);
    s.nSpeedLimit = number(limit);
    s.nSpeed = number(speed);
    copyInto(s.szCrossingID, *crossing);
    put(out, s);
    return Decoded::Complete;
}

Decoded decodeMobileSignal(const Reply& r, Out& out)
{
    constexpr uint8_t kKind = 13;
    if (!textBody(r, kKind) || !fits<QXDEV_STATE_MOBILE_SIGNAL>(out)) return Decoded::Drop;
    std::memset(out.buffer, 0, sizeof(QXDEV_STATE_MOBILE_SIGNAL));  // also when a key then drops the reply
    const Keys k(r.body());
    // The order is shared by three things: the members array below, the optional last entry at
    // index 5, and nNetType, which is the index plus one. A new name has to be placed with all
    // three in mind.
    static constexpr const char* kNets[] = {"TD-SCDMA", "WCDMA", "CDMA1x", "EDGE", "EVDO", "TD-LTE"};
    QXDEV_STATE_MOBILE_SIGNAL s{};
    int32_t* members[] = {&s.nTDSCDMA, &s.nWCDMA, &s.nCDMA1x, &s.nEDGE, &s.nEVDO, &s.nTDLTE};
    for (int i = 0; i < 6; ++i) {
        const auto v = k.any(std::string(kNets[i]) + ":", kValue64);
        if (!v && i < 5) return Decoded::Drop;  // TD-LTE is optional
        *members[i] = number(v);
    }
    // "NetType:EDGE" matches index 3 and gives nNetType 4. A missing key or a name outside the
    // table leaves 0, which is why the numbering starts at 1.
    if (const auto t = k.any("NetType:", kValue64))
        for (int i = 0; i < 6; ++i)
            if (sameText(*t, kNets[i])) s.nNetType = i + 1;
    s.dwSize = sizeof s;
    put(out, s);
    return Decoded::Complete;
}

// Entries are separated by "::", and within an entry "&&" parts the number from the text.
// "3&&abc::7&&def" gives nCount 2 with 3 and "abc", then 7 and "def".
Decoded decodeTextList(const Reply& r, Out& out)
{
    constexpr uint8_t kKind = 15;
    constexpr std::size_t kNumberWithin = 63;
    constexpr std::size_t kTextCut = 128;
    if (!textBody(r, kKind) || !fits<QXDEV_STATE_TEXT_LIST>(out)) return Decoded::Drop;
    QXDEV_STATE_TEXT_LIST l{};
    std::string_view rest = r.body();
    // The record takes ten entries, and text after the tenth is not read. A separator at the very
    // end leaves rest empty, so "3&&abc::" counts one entry, not two.
    for (int i = 0; i < 10 && !rest.empty(); ++i) {
        const std::size_t sep = rest.find("::");
        const std::string_view entry = rest.substr(0, sep);
        QXDEV_STATE_TEXT_ENTRY& e = l.stEntries[i];
        // Counted before the entry is parsed, so one without a usable "&&" still takes its place,
        // zeroed, and the entries after it keep their positions.
        ++l.nCount;
        const std::size_t amp = entry.find("&&");
        // An entry without "&&" within reach has no number and no text.
        if (amp != std::string_view::npos && amp <= kNumberWithin) {
            // atoi needs a terminated string, which a view into the body is not, hence the copy.
            e.nNumber = std::atoi(std::string(entry.substr(0, amp)).c_str());
            copyInto(e.szText, std::string(entry.substr(amp + 2, kTextCut)));
        }
        if (sep == std::string_view::npos) break;
        rest.remove_prefix(sep + 2);
    }
    put(out, l);
    return Decoded::Complete;
}

Decoded decodeIscsiPaths(const Reply& r, Out& out)
{
    constexpr uint8_t kKind = 17;
    if (!textBody(r, kKind) || !fits<QXDEV_STATE_ISCSI_PATHS>(out)) return Decoded::Drop;
    // make_unique zeroes the record, so nCount starts at 0 and unused paths are empty. The heap
    // keeps room for 64 paths off the stack.
    auto p = std::make_unique<QXDEV_STATE_ISCSI_PATHS>();
    Keys k(r.body());
    // Repeating the same key in the chain steps from one path to the next, until none is left or
    // the 64 places are full. A body without the key completes with a count of 0.
    while (p->nCount < 64) {
        const auto v = k.next("ISCSIPath:", kValue256);
        if (!v) break;
        copyInto(p->szPaths[p->nCount++], *v);
    }
    put(out, *p);
    return Decoded::Complete;
}

Decoded decodePtzLocation(const Reply& r, Out& out)
{
    if (r.value != 0) return Decoded::Complete;
    if (out.size < QX_PTZ_LOCATION_BUFFER) return Decoded::Drop;
    QX_PTZ_LOCATION_INFO loc{};
    // Starts from what the caller's buffer holds, so a member whose key is missing is written back
    // with its old value, not zero.
    std::memcpy(&loc, out.buffer, sizeof loc);
    Keys k(r.body());
    // Each key optional; a missing one leaves its member and ends the chain.
    if (const auto v = k.next("Channel:", kValue64)) loc.nChannelID = number(v);
    if (const auto v = k.next("PTZPan:", kValue64)) loc.nPTZPan = number(v);
    if (const auto v = k.next("PTZTilt:", kValue64)) loc.nPTZTilt = number(v);
    if (const auto v = k.next("PTZZoom:", kValue64)) loc.nPTZZoom = number(v);
    // A word other than these three leaves bState as the caller had it, and the chain goes on with
    // the next key.
    if (const auto v = k.next("PTZState:", kValue64)) {
        if (sameText(*v, "Unknown")) loc.bState = 0;
        else if (sameText(*v, "Moving")) loc.bState = 1;
        else if (sameText(*v, "Idle")) loc.bState = 2;
    }
    if (const auto v = k.next("PTZAction:", kValue64)) loc.bAction = static_cast<uint8_t>(number(v));
    if (const auto v = k.next("PTZActionID:", kValue64)) loc.nPtzActionID = number(v);
    if (const auto v = k.next("IsEffectiveInTimeSection:", kValue64))
        loc.bEffectiveInTimeSection = static_cast<uint8_t>(number(v));
    std::memcpy(out.buffer, &loc, sizeof loc);
    *out.returned = QX_PTZ_LOCATION_BUFFER;
    return Decoded::Complete;
}

Decoded decodePresetObjects(const Reply& r, Out& out)
{
    constexpr uint8_t kKind = 16;
    // Cleared before the reply is looked at (a buffer too short for it is
    // not written).
    if (fits<QXDEV_STATE_PRESET_OBJECTS>(out)) std::memset(out.buffer, 0, sizeof(QXDEV_STATE_PRESET_OBJECTS));
    if (!textBody(r, kKind) || !fits<QXDEV_STATE_PRESET_OBJECTS>(out)) return Decoded::Drop;
    QXDEV_STATE_PRESET_OBJECTS s{};
    Keys k(r.body());
    for (;;) {
        const auto ch = k.next("Channel:", kValue64);
        if (!ch) break;
        const auto preset = k.next("PresetObjectNum:", kValue64);
        const auto actual = k.next("ActualObjectNum:", kValue64);
        // A channel line without both of its numbers drops the whole reply, including channels
        // already read. The caller is left with the cleared buffer.
        if (!preset || !actual) return Decoded::Drop;
        const int channel = number(ch);
        // A channel the record has no entry for is not counted.
        if (channel < 0 || channel >= 64) continue;
        // Entries are placed by channel number, so nCount is not the end of the used range:
        // channels 0 and 5 give nCount 2 with entries at 0 and 5. A channel named twice counts
        // twice and keeps the later numbers.
        ++s.nCount;
        s.stChannels[channel].nPresetObjectNum = number(preset);
        s.stChannels[channel].nActualObjectNum = number(actual);
    }
    put(out, s);
    return Decoded::Complete;
}

Decoded decodeDiskGroups(const Reply& r, Out& out)
{
    if (r.value != 0) return Decoded::Complete;
    if (!fits<QXDEV_STATE_DISK_GROUPS>(out)) return Decoded::Drop;
    QXDEV_STATE_DISK_GROUPS s{};
    Keys k(r.body());
    // The record holds 16 groups: those after them are not read.
    while (s.nCount < 16) {
        const auto name = k.next("Name:", kValue64);
        const auto type = k.next("Type:", kValue64);
        const auto status = k.next("Status:", kValue64);
        const auto members = k.next("Member:", kValue256);
        const auto cap = k.next("Capacity:", kValue64);
        const auto remain = k.next("RemainSpace:", kValue64);
        const auto tank = k.next("Tank:", kValue64);
        // Testing the last key is enough: a missing key ends the chain, so a found "Tank:" means
        // the six before it were found too. The dereferences of name and members below rest on
        // this. A group cut short ends the list, and the groups before it are kept.
        if (!tank) break;
        QXDEV_STATE_DISK_GROUP& g = s.stGroups[s.nCount++];
        // The record was zeroed, so a shorter name ends in zeros; one that fills szName has no
        // terminator, and a reader should bound it by the field size.
        std::memcpy(g.szName, name->data(), std::min<std::size_t>(name->size(), sizeof g.szName));
        g.byType = static_cast<uint8_t>(number(type));
        g.byStatus = static_cast<uint8_t>(number(status));
        // The limit passed to numberList is the length of nMembers, which keeps nMemberCount++
        // within the array.
        for (int m : numberList(*members, ",", std::size(g.nMembers))) g.nMembers[g.nMemberCount++] = m;
        g.nCapacity = number(cap);
        g.nRemainSpace = number(remain);
        g.nTank = number(tank);
    }
    put(out, s);
    return Decoded::Complete;
}

Decoded decodeChannelList(const Reply& r, Out& out)
{
    if (r.value != 0) return Decoded::Complete;
    if (!fits<QXDEV_STATE_CHANNEL_LIST>(out)) return Decoded::Drop;
    QXDEV_STATE_CHANNEL_LIST s{};
    // Without a "Channel:" key the list stays empty, and the reply still completes with nCount 0.
    if (const auto v = Keys(r.body()).any("Channel:", kValue128))
        for (int ch : numberList(*v, ",", std::size(s.byChannels))) s.byChannels[s.nCount++] = static_cast<uint8_t>(ch);
    put(out, s);
    return Decoded::Complete;
}

Decoded decodeChannelAlarm(const Reply& r, Out& out)
{
    constexpr int kGroupWidth = 32;
    // How many of the channels fall in this group. With 40 channels, group 0 has 32 and group 1
    // has 8; group 2 would come to -24, which is clamped to 0.
    const int k = std::clamp(r.channels - r.group * kGroupWidth, 0, kGroupWidth);
    // Byte offset of the group's records: 0 for group 0, 32 records for group 1. The size check
    // that follows covers this group's end, not the groups after it.
    const int32_t first = r.group * kGroupWidth * static_cast<int32_t>(sizeof(QXDEV_STATE_CHANNEL_ALARM));
    if (out.size < first + k * static_cast<int32_t>(sizeof(QXDEV_STATE_CHANNEL_ALARM))) return Decoded::Drop;
    // A zero word at bytes 4-7 of the answer (or an answer too short to hold
    // one) is not an answer.
    if (r.u32(4) == 0) return Decoded::Drop;
    // One record per "Channel:" line; its "Alarm:" and "Level:" are looked
    // up before the next channel's line (absent: 0).
    constexpr std::string_view kChannel = "Channel:";
    const std::string_view text = r.body();
    auto* recs = reinterpret_cast<QXDEV_STATE_CHANNEL_ALARM*>(out.buffer + first);
    // The first group's answer clears the whole buffer. A later group's
    // answer takes its own records after the groups before it: written over
    // the buffer's start, as one buffer for every group would have it, it
    // would lose the answers of the groups before it.
    if (r.group == 0) std::memset(out.buffer, 0, static_cast<std::size_t>(out.size));
    else std::memset(recs, 0, static_cast<std::size_t>(k) * sizeof(QXDEV_STATE_CHANNEL_ALARM));
    int records = 0;
    // Stops at k records even if the text has more lines, since the size check covered only k.
    // When the last line is done, at becomes npos and the loop ends.
    for (std::size_t at = text.find(kChannel); at != std::string_view::npos && records < k; ++records) {
        const std::size_t next = text.find(kChannel, at + kChannel.size());
        // Cutting the text at the next "Channel:" keeps a line without "Alarm:" or "Level:" from
        // picking up the values of the channel after it.
        const Keys keys(text.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
        const auto ch = keys.any(kChannel, kValue128);
        if (!ch) break;
        QXDEV_STATE_CHANNEL_ALARM a{};
        a.dwSize = sizeof a;
        a.nChannel = number(ch);
        a.bAlarm = number(keys.any("Alarm:", kValue128)) == 1 ? 1 : 0;
        a.nLevel = number(keys.any("Level:", kValue128));
        std::memcpy(&recs[records], &a, sizeof a);
        at = next;
    }
    // The records were cleared before this point, so a reply dropped here leaves zeros behind but
    // *out.returned unchanged.
    if (records == 0) return Decoded::Drop;
    // Each group's answer takes its own place after the groups before it.
    *out.returned = first + records * static_cast<int32_t>(sizeof(QXDEV_STATE_CHANNEL_ALARM));
    return Decoded::Complete;
}

Decoded decodeDoor(const Reply& r, Out& out)
{
    if (r.value != 0) return Decoded::Complete;
    if (!fits<QXDEV_STATE_DOOR>(out)) return Decoded::Drop;
    const Keys k(r.body());
    QXDEV_STATE_DOOR d{};
    // These words are compared exactly. An absent or different word leaves nState at 0, apart from
    // the named states 1 to 3.
    if (const auto v = k.any("State:", kValue64)) {
        if (*v == "Normal") d.nState = 1;
        else if (*v == "Timeout") d.nState = 2;
        else if (*v == "Emergencycall") d.nState = 3;
    }
    d.nLock = number(k.any("Lock:", kValue64));
    d.nInfrared = number(k.any("Infrared:", kValue64));
    put(out, d);
    return Decoded::Complete;
}

Decoded decodeActionEvent(const Reply& r, Out& out)
{
    constexpr std::size_t kAddress = 260;
    if (r.value != 0) return Decoded::Complete;
    if (!fits<QXDEV_STATE_ACTION_EVENT>(out)) return Decoded::Drop;
    QXDEV_STATE_ACTION_EVENT e{};
    // The caller's record is the starting point, so a key that is missing leaves its member as the
    // caller set it.
    std::memcpy(&e, out.buffer, sizeof e);
    Keys k(r.body());
    if (const auto v = k.next("Action:", kValue64))
        e.nAction = sameText(*v, "Start") ? 0 : sameText(*v, "Stop") ? 1 : -1;
    // sscanf stores the fields as far as the text matches: a time that stops after the minutes
    // sets five of them and leaves nSecond alone.
    if (const auto v = k.next("Time:", kValue64))
        std::sscanf(v->c_str(), "%d-%d-%d %d:%d:%d", &e.nYear, &e.nMonth, &e.nDay, &e.nHour, &e.nMinute,
                    &e.nSecond);
    if (const auto v = k.next("Channel:", kValue64)) e.nChannel = number(v);
    if (const auto v = k.next("IPAddress:", kAddress)) copyInto(e.szIPAddress, *v);
    put(out, e);
    return Decoded::Complete;
}

// Writes a 32-bit count followed by 4-byte addresses, taken from words parted by "&&" whose second
// ":" part is the address.
Decoded decodeAddresses(const Reply& r, Out& out)
{
    constexpr uint8_t kKind = 11;
    // This answer has the 0xB5 form, which textBody does not accept, so the empty and zero-byte
    // checks are made here as well.
    if (!r.packet(0xB5, kKind)) return Decoded::Drop;
    const std::string_view body = r.body();
    if (body.empty() || body.find('\0') != std::string_view::npos || out.size < 4) return Decoded::Drop;
    std::memset(out.buffer, 0, static_cast<std::size_t>(out.size));
    // Addresses that fit after the count: a 12-byte buffer has room for 2, a 4-byte one for the
    // count alone.
    const int room = out.size / 4 - 1;
    *out.returned = out.size / 4 * 4;
    uint32_t count = 0;
    std::vector<std::string> words;
    deviceWords(body, "&&", words);
    for (const std::string& word : words) {
        if (word.empty()) break;
        std::vector<std::string> parts;
        // A word that does not split into exactly two parts is skipped and not counted; an empty
        // word, above, ends the list.
        if (deviceWords(word, ":", parts) && parts.size() == 2) {
            if (static_cast<int>(count) < room) {
                // inet_addr gives the address in network byte order, and it is stored that way.
                const in_addr_t a = inet_addr(parts[1].c_str());
                std::memcpy(out.bytes() + 4 + 4 * count, &a, 4);
            }
            // Counts addresses beyond the room too, so the caller can see that the buffer was too
            // small.
            ++count;
        }
    }
    putU32(out.bytes(), count);
    // With 12 bytes, one address returns 8. Three addresses give a count of 3 with two stored, and
    // the length stays at the 12 set above.
    if (static_cast<int>(count) <= room) *out.returned = static_cast<int32_t>(4 + 4 * count);
    return Decoded::Complete;
}

}  // namespace devstate
