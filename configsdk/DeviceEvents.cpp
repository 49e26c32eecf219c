// Events and how they reach people and equipment: events of remote devices
// ("RemoteEvent"), the alarm bell, telephone notification, the event
// manager's capabilities and the alarm collection interfaces
// ("CommSubscribe", "NetCollection", "AlarmSlotBond").
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "configsdk/AlarmLinkage.h"
#include "configsdk/Contract.h"
#include "configsdk/DeviceFamily.h"
#include "configsdk/ParamCopy.h"
#include "configsdk/SingleRecord.h"
#include "netsdk/include/qxconfigsdk_device.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

// What an alarm slot is bound to: its "Type" is the index here plus 1 (0: none).
const char* const szInterfaceType[] = {"Comm", "NetCollection"};

// Zeroed output, then the text without its line feed when that is what fits:
// a text of at most outLength characters is cut to outLength - 1.
int writeCut(const Json::Value& doc, char* out, unsigned int outLength)
{
    Json::FastWriter writer;
    const std::string text = writer.write(doc);
    // The size includes the line feed that FastWriter adds. {"Port":1} has 10 characters, so
    // text.size() is 11. An outLength of 11 copies 10 and loses just the line feed, 10 fails here,
    // and 20 copies all 11 with the line feed kept.
    if (text.size() > outLength) {
        return 0;
    }
    const std::size_t n = std::min<std::size_t>(text.size(), outLength - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return 1;
}

// The frame of the collection tables: a null table fails with nothing
// returned, an array fills as many records as it has and fit, an object one.
template <typename Record, typename ReadFn>
int parseCollection(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength, ReadFn read)
{
    Json::Value root;
    if (text == nullptr || out == nullptr || outLength < sizeof(Record) || !ReadAnswer(text, root) ||
        !detail::ResultTrue(root)) {
        return 0;
    }
    const Json::Value& t = AnswerTable(root);
    auto* records = static_cast<Record*>(out);
    std::size_t count = 0;
    if (t.isNull()) {
        detail::SetReturned(returnedLength, 0);
        return 0;
    }
    if (t.type() == Json::arrayValue) {
        // Five entries and room for three records give three. An empty array succeeds with a
        // returned length of 0, whereas a null table fails.
        count = std::min<std::size_t>(t.size(), outLength / sizeof(Record));
        for (std::size_t i = 0; i < count; ++i) {
            // The records are not cleared beforehand. The readers passed in below replace a field
            // when its member is present, so a missing member leaves the caller's earlier value.
            read(t[static_cast<Json::ArrayIndex>(i)], records[i]);
        }
    } else if (t.type() == Json::objectValue) {
        read(t, records[0]);
        count = 1;
    } else {
        // A table that is a text, a number or a boolean fails without touching returnedLength,
        // unlike the null table above.
        return 0;
    }
    detail::SetReturned(returnedLength, count * sizeof(Record));
    return 1;
}

// The writing side of parseCollection. Input of exactly one record becomes an object; a longer
// input becomes an array of its whole records, so 2.5 records give two elements and 1.5 records
// give an array of one. The caller's inLength therefore chooses the form of the document.
template <typename Record, typename WriteFn>
int packetCollection(const void* in, unsigned int inLength, char* out, unsigned int outLength, WriteFn write)
{
    if (in == nullptr || out == nullptr || inLength < sizeof(Record) || outLength == 0) {
        return 0;
    }
    std::memset(out, 0, outLength);
    const auto* records = static_cast<const Record*>(in);
    Json::Value doc;
    if (inLength == sizeof(Record)) {
        write(records[0], doc);
    } else {
        doc = Json::Value(Json::arrayValue);
        for (std::size_t i = 0; i < inLength / sizeof(Record); ++i) {
            // The new element is null until write assigns its first named member, which turns it
            // into an object.
            write(records[i], doc[static_cast<Json::ArrayIndex>(i)]);
        }
    }
    return writeCut(doc, out, outLength);
}

void readAlarmBell(const Json::Value& t, tagCFG_ALARMBELL_INFO& bell)
{
    if (detail::Present(t["Delay"])) {
        bell.nDelay = t["Delay"].asInt();
    }
}

void readPhoneEventNotify(const Json::Value& t, tagCFG_PHONE_EVENT_NOTIFY_INFO& n)
{
    if (detail::Present(t["Enable"])) {
        n.bEnable = t["Enable"].asBool() ? 1 : 0;
    }
    const Json::Value& contacts = t["Contacts"];
    if (contacts.type() == Json::arrayValue) {
        n.nContactNum = std::min<int>(static_cast<int>(contacts.size()), 100);
        for (int i = 0; i < n.nContactNum; ++i) {
            // A contact that is not a text is stored as an empty one and still counted, so slot i
            // keeps matching element i.
            detail::Text(contacts[i], n.szContacts[i]);
        }
    }
}

void readCommSubscribe(const Json::Value& t, tagCFG_COMM_SUBSCRIBE_INFO& s)
{
    if (t.type() == Json::arrayValue) {
        // Element i of the table belongs to nReadCycle[i]. An entry without ReadCycle is still
        // counted and its slot keeps the value it had; entries past the sixteenth are dropped.
        s.nReadCycleNum = std::min<int>(static_cast<int>(t.size()), 16);
        for (int i = 0; i < s.nReadCycleNum; ++i) {
            if (detail::Present(t[i]["ReadCycle"])) {
                s.nReadCycle[i] = t[i]["ReadCycle"].asInt();
            }
        }
    }
}

void readEventManagerCaps(const Json::Value& caps, tagCFG_EVENTMANAGER_CAPS& record)
{
    // The order of these names is tied to the record's layout: name i sets byte i, so
    // "SupportAlarmBell", at index 11, sets the twelfth byte. Inserting or moving a name shifts
    // the flags after it, and the record must begin with 16 one-byte flags in this order.
    static const char* const kNames[16] = {
        "TimeSectionEnable",
        "RecordEnable",
        "AlarmOutEnable",
        "PtzLinkEnable",
        "SnapshotEnable",
        "MailEnable",
        "BeepEnable",
        "DejitterEnable",
        "TipEnable",
        "MonitorTourEnable",
        "MMSEnable",
        "SupportAlarmBell",
        "SupportAccessControl",
        "SupportAlarmServer",
        "SupportPtzLinkDelay",
        "SupportPSTNAlarmServer",
    };
    // The flags are gathered in a zeroed local record that then replaces the caller's in full, so
    // nothing of the old content remains. A capability missing from the answer reads as 0.
    tagCFG_EVENTMANAGER_CAPS c{};
    auto* flags = reinterpret_cast<uint8_t*>(&c);
    for (int i = 0; i < 16; ++i) {
        flags[i] = caps[kNames[i]].asBool() ? 1 : 0;
    }
    std::memcpy(&record, &c, sizeof c);
}

void writePhoneEventNotify(const tagCFG_PHONE_EVENT_NOTIFY_INFO& n, Json::Value& doc)
{
    doc["Enable"] = n.bEnable != 0;
    Json::Value& contacts = doc["Contacts"];
    // Made an array before the loop, so a record without contacts writes an empty list and not a
    // null member.
    contacts = Json::Value(Json::arrayValue);
    for (int i = 0; i < detail::Capped(n.nContactNum, 100); ++i) {
        contacts.append(detail::Str(n.szContacts[i]));
    }
}

void writeCommSubscribe(const tagCFG_COMM_SUBSCRIBE_INFO& s, Json::Value& doc)
{
    for (int i = 0; i < detail::Capped(s.nReadCycleNum, 16); ++i) {
        doc[i]["ReadCycle"] = s.nReadCycle[i];
    }
}

}  // namespace

int Device_RemoteEvent_Parse(const char* text, void* outPtr, unsigned int outLength, unsigned int* returnedLength)
{
    auto* out = static_cast<uint8_t*>(outPtr);
    uint32_t stride = 0;
    // The stride comes from the size word in the caller's first record, so the caller must set it
    // even though this is an output buffer. A size below 1 or beyond outLength fails the call.
    if (text == nullptr || *text == '\0' || !detail::CallerStride(out, outLength, stride)) {
        return 0;
    }
    Json::Value root;
    if (!ReadAnswer(text, root) || !detail::ResultTrue(root)) {
        return 0;
    }
    const Json::Value& t = AnswerTable(root);
    if (t.type() != Json::arrayValue) {
        detail::SetReturned(returnedLength, 0);
        return 0;
    }
    // With a stride of 1000, a buffer of 2500 bytes and five events in the table, two events are
    // read: the division drops the partial third slot.
    const std::size_t count = std::min<std::size_t>(outLength / stride, t.size());
    std::vector<uint8_t> work(sizeof(AV_CFG_RemoteEvent));
    for (std::size_t i = 0; i < count; ++i) {
        // The working record is reused for each event, so it is cleared to keep the previous
        // event's values out. The clearing has to come before Prepare and InitEventHandler, or it
        // would wipe what they set.
        std::fill(work.begin(), work.end(), 0);
        auto& e = *reinterpret_cast<AV_CFG_RemoteEvent*>(work.data());
        ParamCopy::Prepare(ParamCopy::kRemoteEvent, &e);
        InitEventHandler(&e.stEventHandler);
        const Json::Value& in = t[static_cast<Json::ArrayIndex>(i)];
        if (detail::Present(in["Enable"])) {
            e.bEnable = in["Enable"].asInt();
        }
        detail::Text(in["Device"], e.szDeviceID);
        detail::Text(in["Code"], e.szCode);
        if (detail::Present(in["Index"])) {
            e.nIndex = in["Index"].asInt();
        }
        if (detail::Present(in["SensorType"])) {
            // bSensorType records that the member was there, which lets Device_RemoteEvent_Packet
            // leave it out again when it was not. A present text other than "NO" is stored as 0.
            e.bSensorType = 1;
            const std::string type = in["SensorType"].asString();
            e.nSensorType = type == "NO" ? 1 : 0;
        }
        ParseEventHandler(in["EventHandler"], e.stEventHandler);
        // Each element's own size word limits what is written to it, not just the first one's.
        // With a stride of 1000, an element that declares 800 has a reach of 800, and one whose
        // size was left at 0 has a reach of 0. The caller must therefore set the size in every
        // element it wants filled.
        ParamCopy::Copy(ParamCopy::kRemoteEvent, &e, sizeof e, out + i * stride,
                        detail::ElementReach(out, outLength, stride, i));
    }
    // Counted in the caller's stride and not in sizeof(AV_CFG_RemoteEvent), so that the caller can
    // divide by its own record size.
    detail::SetReturned(returnedLength, count * stride);
    return 1;
}

int Device_RemoteEvent_Packet(const void* inPtr, unsigned int inLength, char* out, unsigned int outLength)
{
    const auto* in = static_cast<const uint8_t*>(inPtr);
    uint32_t stride = 0;
    if (out == nullptr || outLength == 0 || !detail::CallerStride(in, inLength, stride)) {
        return 0;
    }
    // An array from the start, so a single event is written as a list of one, the form
    // Device_RemoteEvent_Parse requires.
    Json::Value doc(Json::arrayValue);
    std::vector<uint8_t> work(sizeof(AV_CFG_RemoteEvent));
    // CallerStride has ensured that stride is between 1 and inLength, so the division is valid and
    // the loop runs at least once. Bytes after the last whole stride are ignored.
    for (std::size_t i = 0; i < inLength / stride; ++i) {
        std::fill(work.begin(), work.end(), 0);
        auto& e = *reinterpret_cast<AV_CFG_RemoteEvent*>(work.data());
        ParamCopy::Prepare(ParamCopy::kRemoteEvent, &e);
        InitEventHandler(&e.stEventHandler);
        ParamCopy::Copy(ParamCopy::kRemoteEvent, in + i * stride, detail::ElementReach(in, inLength, stride, i), &e,
                        sizeof e);
        Json::Value& v = doc[static_cast<Json::ArrayIndex>(i)];
        v["Enable"] = e.bEnable == 1;
        v["Device"] = detail::Str(e.szDeviceID);
        v["Code"] = detail::Str(e.szCode);
        v["Index"] = e.nIndex;
        // The member is written when it is flagged as present and holds 0 or 1: 1 gives "NO" and 0
        // gives "NC". With another value it is left out and no name is made up for it.
        if (e.bSensorType != 0 && (e.nSensorType == 0 || e.nSensorType == 1)) {
            v["SensorType"] = e.nSensorType == 1 ? "NO" : "NC";
        }
        PacketEventHandler(e.stEventHandler, v["EventHandler"]);
    }
    return WriteText(doc, out, outLength, Output::Kept);
}

CONFIGSDK_OBJECT_ANSWER(Device_AlarmBell_Parse, tagCFG_ALARMBELL_INFO, Fails, readAlarmBell)

int Device_AlarmBell_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    // Takes exactly one record: a longer input is refused, whereas packetCollection would write it
    // as an array.
    if (in == nullptr || inLength != sizeof(tagCFG_ALARMBELL_INFO) || out == nullptr || outLength == 0) {
        return 0;
    }
    Json::Value doc;
    doc["Delay"] = static_cast<const tagCFG_ALARMBELL_INFO*>(in)->nDelay;
    return WriteText(doc, out, outLength, Output::Kept);
}

CONFIGSDK_OBJECT_ANSWER(Device_PhoneEventNotify_Parse, tagCFG_PHONE_EVENT_NOTIFY_INFO, Fails, readPhoneEventNotify)

CONFIGSDK_OBJECT_PACKET(Device_PhoneEventNotify_Packet, tagCFG_PHONE_EVENT_NOTIFY_INFO, writePhoneEventNotify)

CONFIGSDK_OBJECT_ANSWER_RULE(Device_EventManager_Cap_Parse, tagCFG_EVENTMANAGER_CAPS,
                             (AnswerRule{.missing = Missing::Fails, .member = "caps"}), readEventManagerCaps)

CONFIGSDK_OBJECT_ANSWER(Device_CommSubscribe_Parse, tagCFG_COMM_SUBSCRIBE_INFO, Fails, readCommSubscribe)

CONFIGSDK_OBJECT_PACKET(Device_CommSubscribe_Packet, tagCFG_COMM_SUBSCRIBE_INFO, writeCommSubscribe)

int NetCollection_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return parseCollection<tagCFG_NET_COLLECTION_INFO>(text, out, outLength, returnedLength,
                                                       [](const Json::Value& v, tagCFG_NET_COLLECTION_INFO& c) {
                                                           detail::TextIfPresent(v["IP"], c.szIP);
                                                           if (detail::Present(v["Port"])) {
                                                               c.nPort = v["Port"].asInt();
                                                           }
                                                       });
}

int NetCollection_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return packetCollection<tagCFG_NET_COLLECTION_INFO>(in, inLength, out, outLength,
                                                        [](const tagCFG_NET_COLLECTION_INFO& c, Json::Value& v) {
                                                            v["IP"] = detail::Str(c.szIP);
                                                            v["Port"] = c.nPort;
                                                        });
}

int AlarmSlotBond_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return parseCollection<tagCFG_ALARM_SLOT_BOND_INFO>(
        text, out, outLength, returnedLength, [](const Json::Value& v, tagCFG_ALARM_SLOT_BOND_INFO& b) {
            if (detail::Present(v["Type"])) {
                // The text is cut to 63 characters for the comparison. A Type that is not a text
                // leaves this empty, which matches no name and ends as 0.
                char type[64] = {};
                detail::Text(v["Type"], type);
                // Reset before the search, so that a present but unknown name gives 0 and not the
                // old value. "netcollection" matches index 1 and gives nType 2.
                b.nType = 0;
                for (int k = 0; k < static_cast<int>(std::size(szInterfaceType)); ++k)
                    if (strcasecmp(type, szInterfaceType[k]) == 0) b.nType = k + 1;
            }
            if (detail::Present(v["Channel"])) {
                b.nChannel = v["Channel"].asInt();
            }
        });
}

int AlarmSlotBond_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return packetCollection<tagCFG_ALARM_SLOT_BOND_INFO>(
        in, inLength, out, outLength, [](const tagCFG_ALARM_SLOT_BOND_INFO& b, Json::Value& v) {
            // nType 1 gives "Comm" and 2 gives "NetCollection"; other values are written as null,
            // which AlarmSlotBond_Parse treats as a missing member. The limit follows the size of
            // szInterfaceType, so a name added at its end is covered here and in the reader.
            v["Type"] = b.nType >= 1 && b.nType <= static_cast<int>(std::size(szInterfaceType))
                            ? Json::Value(szInterfaceType[b.nType - 1])
                            : Json::Value();
            v["Channel"] = b.nChannel;
        });
}

}  // namespace ConfigSdk
