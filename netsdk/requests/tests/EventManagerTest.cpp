// The event manager requests: request texts against golden strings, the
// password digest of the alarm confirmation, the size-versioned copies and
// the reply rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "netsdk/requests/EventManagerRequests.h"
#include "netsdk/requests/ListenRequests.h"
#include "netsdk/transport/platform/LogManager.h"
#include "netsdk/transport/platform/SdkDigest.h"
#include "netsdk/requests/tests/JsonTestUtil.h"
#include "tools/testsupport/TestSupport.h"

namespace {

// The order is session, request id, object, as the texts below show: 7 becomes "session", 299 "id"
// and 55 "object".
const tagReqPublicParam kHeader{7, 299, 55};

// Turns a request that refuses to write itself into "(null)", so tests can compare both outcomes
// as strings. The length must then be 0, and the mark differs from the JSON text "null".
std::string serialize(IPDU& request)
{
    int length = -1;
    char* text = request.Serialize(length);
    std::optional<std::string> out = reqtest::ownedText(text, length);
    if (!out) {
        EXPECT_EQ(length, 0);
        return "(null)";
    }
    return *out;
}

int reply(IPDU& request, const char* text)
{
    return request.Deserialize(text, text != nullptr ? static_cast<int>(std::strlen(text)) : 0);
}

// The size is set to the whole structure so that every field counts as present. The event flag
// stays 0, which leaves the alarm kind to choose the name, and the password is kept as a bare
// pointer, so its string must outlive the record.
tagNET_CTRL_CLEAR_ALARM clearAlarm(int channel, int kind, const char* password = nullptr)
{
    tagNET_CTRL_CLEAR_ALARM c{};
    c.dwSize = sizeof c;
    c.nChannelID = channel;
    c.emAlarmType = kind;
    c.szDevPwd = password;
    return c;
}

}  // namespace

TEST(EventManagerTest, InstanceDestroyAndReceiptTexts)
{
    CReqEventManagerInstance instance;
    // The factory call is what yields the object id, so the header has 0 there and the text has no
    // "object" key.
    instance.SetRequestInfo(tagReqPublicParam{7, 299, 0});
    EXPECT_EQ(serialize(instance),
              "{ \"id\" : 299, \"method\" : \"eventManager.factory.instance\", \"params\" : null, \"session\" : 7 }\n");

    CReqEventManagerDestroy destroy;
    destroy.SetRequestInfo(kHeader);
    EXPECT_EQ(serialize(destroy),
              "{ \"id\" : 299, \"method\" : \"eventManager.destroy\", \"object\" : 55, \"params\" : null, "
              "\"session\" : 7 }\n");

    CReqEventManagerReceipt receipt;
    receipt.SetRequestInfo(kHeader, nullptr);
    EXPECT_EQ(serialize(receipt), "(null)");  // no acknowledgement: no request
    tagNET_CTRL_ALARM_ACK ack{sizeof(tagNET_CTRL_ALARM_ACK), 123};
    receipt.SetRequestInfo(kHeader, &ack);
    EXPECT_EQ(serialize(receipt),
              "{ \"id\" : 299, \"method\" : \"eventManager.receipt\", \"object\" : 55, "
              "\"params\" : { \"eventID\" : 123 }, \"session\" : 7 }\n");
}

// The result of this reply is a number, the id that later requests send as "object". Zero is not a
// usable id and is refused with the same code as a missing result, while a device error is
// translated into an SDK code.
TEST(EventManagerTest, InstanceReplyKeepsTheObjectId)
{
    CReqEventManagerInstance instance;
    EXPECT_EQ(reply(instance, R"({"id":299,"result":4096,"session":7})"), 0);
    EXPECT_EQ(instance.m_object, 4096u);
    // The error codes have the top bit set and are negative as int, so they are cast to unsigned
    // to compare with the hexadecimal form.
    EXPECT_EQ(static_cast<uint32_t>(reply(instance, R"({"id":299,"result":0})")), 0x80000015u);
    EXPECT_EQ(static_cast<uint32_t>(reply(instance, R"({"id":299})")), 0x80000015u);
    EXPECT_EQ(static_cast<uint32_t>(reply(instance, R"({"result":false,"error":{"code":286195713}})")), 0x8000019bu);
}

TEST(EventManagerTest, ConfirmationTexts)
{
    struct Row {
        tagNET_CTRL_CLEAR_ALARM input;
        std::string text;
    };
    tagNET_CTRL_CLEAR_ALARM byCode = clearAlarm(1, 0);
    // With the flag set, the name comes from the event code and not from the alarm kind: 8591
    // gives "VideoMotion", although kind 0 alone would give "AlarmLocal".
    byCode.bEventType = 1;
    byCode.nEventType = 8591;
    const Row rows[] = {
        {clearAlarm(2, 3),
         "{ \"id\" : 299, \"method\" : \"eventManager.confirmEvent\", \"object\" : 55, "
         "\"params\" : { \"code\" : \"Emergency\", \"index\" : 2, \"name\" : null }, \"session\" : 7 }\n"},
        {clearAlarm(0, 0),
         "{ \"id\" : 299, \"method\" : \"eventManager.confirmEvent\", \"object\" : 55, "
         "\"params\" : { \"code\" : \"AlarmLocal\", \"index\" : 0, \"name\" : null }, \"session\" : 7 }\n"},
        {clearAlarm(-1, 4),
         "{ \"id\" : 299, \"method\" : \"eventManager.confirmEvent\", \"object\" : 55, "
         "\"params\" : { \"code\" : \"RCEmergencyCall\", \"index\" : -1, \"name\" : null }, \"session\" : 7 }\n"},
        {clearAlarm(2, 7),
         "{ \"id\" : 299, \"method\" : \"eventManager.confirmEvent\", \"object\" : 55, "
         "\"params\" : { \"index\" : 2, \"name\" : null }, \"session\" : 7 }\n"},
        {byCode,
         "{ \"id\" : 299, \"method\" : \"eventManager.confirmEvent\", \"object\" : 55, "
         "\"params\" : { \"code\" : \"VideoMotion\", \"index\" : 1, \"name\" : null }, \"session\" : 7 }\n"},
    };
    // Kind 7 has no name, so its row expects the "code" key to be left out altogether, not written
    // as null. Channel -1 passes through unchanged as the index.
    for (const Row& row : rows) {
        CReqEventConfirmEvent confirm;
        confirm.SetRequestInfo(kHeader, row.input);
        EXPECT_EQ(serialize(confirm), row.text);
    }
    EXPECT_EQ(ClearAlarmTypeName(1), std::string("AlarmExtended"));
    EXPECT_EQ(ClearAlarmTypeName(2), std::string("TemperatureAlarm"));
    EXPECT_EQ(ClearAlarmTypeName(5), nullptr);
}

TEST(EventManagerTest, ConfirmationWithPasswordSendsOnlyTheDigest)
{
    const char* password = "Secret/123";
    CReqEventConfirmEvent confirm;
    // A password that is not null switches the method to confirmEventByPassword; without one the
    // same request is a plain confirmEvent.
    confirm.SetRequestInfo(kHeader, clearAlarm(1, 1, password));
    std::string text = serialize(confirm);
    EXPECT_EQ(text.find("Secret"), std::string::npos);
    EXPECT_NE(text.find("\"method\" : \"eventManager.confirmEventByPassword\""), std::string::npos);

    // The digest as the device computes it: MD5, in upper-case hex, of the
    // 8-character password digest text (checked with python3's hashlib).
    signed char digest[16] = {};
    QX_Superencipherment(digest, reinterpret_cast<const unsigned char*>(password));
    // The buffer has 16 bytes and starts zeroed, so the eight characters written to it are
    // followed by a zero and can be read as a C string.
    std::string digestText(reinterpret_cast<const char*>(digest));
    ASSERT_EQ(digestText.size(), 8u);
    std::size_t at = text.find("\"password\" : \"");
    ASSERT_NE(at, std::string::npos);
    // The searched key, with its quotes, spaces and the opening quote of the value, is 14
    // characters long, so the digest starts there. MD5 gives 16 bytes, hence 32 hex digits.
    std::string sent = text.substr(at + 14, 32);
    for (char c : sent) {
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << sent;
    }
    auto md5 = talvo::test::runCommand(talvo::test::python3() + " -c \"import hashlib,sys; "
                                       "print(hashlib.md5(sys.argv[1].encode()).hexdigest().upper())\" '" +
                                       digestText + "'");
    ASSERT_EQ(md5.status, 0) << "python3 judges the digest";
    // Python's print ends its output with a newline, which is added to the sent digest before
    // comparing.
    EXPECT_EQ(md5.output, sent + "\n");
    // Deterministic: the same password gives the same text.
    CReqEventConfirmEvent again;
    again.SetRequestInfo(kHeader, clearAlarm(1, 1, password));
    EXPECT_EQ(serialize(again), text);
}

TEST(EventManagerTest, ConfirmationFromAnOlderCallerLosesThePassword)
{
    tagNET_CTRL_CLEAR_ALARM caller = clearAlarm(2, 3, "pw");
    // The pointer occupies bytes 16 to 23, so a record of 19 bytes cuts through it. The copy must
    // then leave the destination's null in place and not take part of an address.
    caller.dwSize = 19;
    tagNET_CTRL_CLEAR_ALARM own{};
    own.dwSize = sizeof own;
    CReqEventConfirmEvent::InterfaceParamConvert(&caller, &own);
    // The destination keeps its own size, 32; the caller's 19 is not copied over it.
    EXPECT_EQ(own.dwSize, 32u);
    EXPECT_EQ(own.nChannelID, 2);
    EXPECT_EQ(own.emAlarmType, 3);
    EXPECT_EQ(own.szDevPwd, nullptr);
    CReqEventConfirmEvent confirm;
    // With the pointer lost, the request falls back to the method without a password, so an older
    // caller's confirmation is still sent.
    confirm.SetRequestInfo(kHeader, own);
    EXPECT_NE(serialize(confirm).find("\"method\" : \"eventManager.confirmEvent\""), std::string::npos);

    // The password pointer is copied only when the caller's record holds all
    // of it (offset 16, 8 bytes): nothing is read past the caller's size.
    caller.dwSize = 20;
    CReqEventConfirmEvent::InterfaceParamConvert(&caller, &own);
    EXPECT_EQ(own.szDevPwd, nullptr);
    caller.dwSize = 28;  // reaches the flag, not the code
    caller.bEventType = 1;
    caller.nEventType = 99;
    CReqEventConfirmEvent::InterfaceParamConvert(&caller, &own);
    EXPECT_NE(own.szDevPwd, nullptr);
    EXPECT_EQ(own.bEventType, 1);
    // The flag ends at byte 28 and is copied, but the code fills bytes 28 to 31 and stays at its
    // old value of 0. Only the full size of 32 brings the 99 across.
    EXPECT_EQ(own.nEventType, 0u);
    caller.dwSize = 32;
    CReqEventConfirmEvent::InterfaceParamConvert(&caller, &own);
    EXPECT_EQ(own.nEventType, 99u);

    // The destination size limits the copy too, so a caller has to set it before converting; a
    // zeroed record receives nothing.
    tagNET_CTRL_CLEAR_ALARM zero{};
    CReqEventConfirmEvent::InterfaceParamConvert(&caller, &zero);  // destination size 0: nothing
    EXPECT_EQ(zero.nChannelID, 0);
    CReqEventConfirmEvent::InterfaceParamConvert(nullptr, &own);

    tagNET_CTRL_ALARM_ACK ackFrom{8, 5};
    // The event id lies in bytes 4 to 7, so a destination of 4 bytes has no room for it and one of
    // 8 is just enough.
    tagNET_CTRL_ALARM_ACK ackTo{4, 0};
    CReqEventManagerReceipt::InterfaceParamConvert(&ackFrom, &ackTo);
    EXPECT_EQ(ackTo.nEventID, 0);  // destination too small
    ackTo.dwSize = 8;
    CReqEventManagerReceipt::InterfaceParamConvert(&ackFrom, &ackTo);
    EXPECT_EQ(ackTo.nEventID, 5);
}

// Unlike the instance reply, success here is a plain true. A null result, a missing one and a
// reply without text all give the same code, and a device error gets its own translated one.
TEST(EventManagerTest, ConfirmationReplies)
{
    CReqEventConfirmEvent confirm;
    EXPECT_EQ(reply(confirm, R"({"id":299,"result":true})"), 0);
    EXPECT_EQ(static_cast<uint32_t>(reply(confirm, R"({"id":299})")), 0x80000015u);
    EXPECT_EQ(static_cast<uint32_t>(reply(confirm, R"({"id":299,"result":null})")), 0x80000015u);
    EXPECT_EQ(static_cast<uint32_t>(reply(confirm, R"({"result":false,"error":{"code":285409281}})")), 0x80000007u);
    EXPECT_EQ(static_cast<uint32_t>(reply(confirm, nullptr)), 0x80000015u);
}

TEST(EventManagerTest, NotificationTexts)
{
    tagALARM_NET_INFO net{sizeof(tagALARM_NET_INFO), 0, 3};
    CReqEventNotifyEvent notify;
    notify.SetRequestInfo(kHeader, NET_EVENT_TYPE_NET_ALARM, &net);
    EXPECT_EQ(serialize(notify),
              "{ \"id\" : 299, \"method\" : \"eventManager.notify\", \"object\" : 55, \"params\" : "
              "{ \"action\" : \"Start\", \"code\" : \"AlarmNet\", \"data\" : null, \"index\" : 3 }, \"session\" : 7 }\n");
    // The request is not given the record again, yet the next text reflects this change: it keeps
    // the pointer and reads the record in Serialize, so the record must live until then. Action 5
    // is neither start (0) nor stop (1), so the key is left out.
    net.nAction = 5;
    EXPECT_EQ(serialize(notify),
              "{ \"id\" : 299, \"method\" : \"eventManager.notify\", \"object\" : 55, \"params\" : "
              "{ \"code\" : \"AlarmNet\", \"data\" : null, \"index\" : 3 }, \"session\" : 7 }\n");

    auto card = std::make_unique<tagALARM_CARD_RECORD_INFO>();
    card->dwSize = sizeof(tagALARM_CARD_RECORD_INFO);
    card->nAction = 1;
    card->nIndex = 2;
    card->nFieldCount = 2;
    std::strcpy(card->szFields[0], "6222 0001");
    // Serialize has to stop at the slot's 256 bytes by itself, since no zero ends the text; a
    // plain string read would run on into the next slot.
    std::memset(card->szFields[1], 'z', 256);  // a full slot without its zero
    card->emSaveFlag = 2;
    notify.SetRequestInfo(kHeader, NET_EVENT_TYPE_CARD_RECORD, card.get());
    EXPECT_EQ(serialize(notify),
              "{ \"id\" : 299, \"method\" : \"eventManager.notify\", \"object\" : 55, \"params\" : "
              "{ \"action\" : \"Stop\", \"code\" : \"CardRecord\", \"data\" : { \"Field\" : [ \"6222 0001\", \"" +
                  std::string(256, 'z') + "\" ], \"SaveFlag\" : \"save\" }, \"index\" : 2 }, \"session\" : 7 }\n");

    // The count exceeds the sixteen slots and has to be limited to them. Slots not filled above
    // are written as empty texts, and since no text contains a comma, fifteen commas mean sixteen
    // entries.
    card->nFieldCount = 20;
    card->emSaveFlag = 1;
    std::string text = serialize(notify);
    std::size_t commas = 0;
    std::size_t fieldStart = text.find("\"Field\" : [");
    std::size_t fieldEnd = text.find(" ]", fieldStart);
    for (std::size_t i = fieldStart; i < fieldEnd; ++i) {
        commas += text[i] == ',' ? 1 : 0;
    }
    EXPECT_EQ(commas, 15u);  // 16 texts
    EXPECT_NE(text.find("\"SaveFlag\" : \"mark\""), std::string::npos);
    // A negative count must not drop the key or run the loop wild; the check covers just the
    // presence of "Field".
    card->nFieldCount = -1;
    EXPECT_NE(serialize(notify).find("\"Field\""), std::string::npos);

    // With no fields and no save flag there is nothing to put in "data", so it becomes null and
    // not an empty object.
    card->nFieldCount = 0;
    card->emSaveFlag = 0;
    EXPECT_EQ(serialize(notify),
              "{ \"id\" : 299, \"method\" : \"eventManager.notify\", \"object\" : 55, \"params\" : "
              "{ \"action\" : \"Stop\", \"code\" : \"CardRecord\", \"data\" : null, \"index\" : 2 }, \"session\" : 7 }\n");

    // An unknown event type still produces a request, with null "params", whereas a missing record
    // below produces none at all.
    notify.SetRequestInfo(kHeader, 4242, card.get());
    EXPECT_EQ(serialize(notify),
              "{ \"id\" : 299, \"method\" : \"eventManager.notify\", \"object\" : 55, \"params\" : null, "
              "\"session\" : 7 }\n");
    notify.SetRequestInfo(kHeader, NET_EVENT_TYPE_NET_ALARM, nullptr);
    EXPECT_EQ(serialize(notify), "(null)");

    EXPECT_EQ(reply(notify, R"({"result":true})"), 0);
    EXPECT_EQ(static_cast<uint32_t>(reply(notify, R"({"params":{}})")), 0x80000015u);
}

// Conversion copies a field when both size members cover it, so callers built with a shorter
// structure keep working.
TEST(EventManagerTest, NotificationRecordConversions)
{
    auto from = std::make_unique<tagALARM_CARD_RECORD_INFO>();
    auto to = std::make_unique<tagALARM_CARD_RECORD_INFO>();
    from->dwSize = sizeof(tagALARM_CARD_RECORD_INFO);
    to->dwSize = sizeof(tagALARM_CARD_RECORD_INFO);
    from->nAction = 1;
    from->nIndex = 4;
    from->nFieldCount = 3;
    std::memset(from->szFields[0], 'a', 256);
    std::strcpy(from->szFields[1], "b");
    from->emSaveFlag = 2;
    CReqEventNotifyEvent::InterfaceParamConvert(from.get(), to.get());
    EXPECT_EQ(to->nAction, 1);
    EXPECT_EQ(to->nIndex, 4);
    EXPECT_EQ(to->nFieldCount, 3);
    // The copy ends each slot with a zero, so a full slot of 256 characters loses its last one.
    // Serialize, given such a slot directly, writes all 256.
    EXPECT_EQ(std::string(to->szFields[0]), std::string(255, 'a'));
    EXPECT_STREQ(to->szFields[1], "b");
    EXPECT_EQ(to->emSaveFlag, 2);

    // Sixteen bytes cover the size, action, index and count. The count of 3 therefore arrives
    // without its texts, and the zeroed destination shows them as empty.
    from->dwSize = 16;  // fields and save flag not reached
    auto partial = std::make_unique<tagALARM_CARD_RECORD_INFO>();
    partial->dwSize = sizeof(tagALARM_CARD_RECORD_INFO);
    CReqEventNotifyEvent::InterfaceParamConvert(from.get(), partial.get());
    EXPECT_EQ(partial->nFieldCount, 3);
    EXPECT_STREQ(partial->szFields[1], "");
    EXPECT_EQ(partial->emSaveFlag, 0);

    tagNET_NOTIFY_EVENT_DATA a{16, 12722, from.get()};
    // Twelve bytes hold the type but cut the pointer at offset 8, so it stays null. With 16 the
    // pointer itself is copied, not the record behind it, so both structures then refer to the
    // same record.
    tagNET_NOTIFY_EVENT_DATA b{12, 0, nullptr};
    CReqEventNotifyEvent::InterfaceParamConvert(&a, &b);
    EXPECT_EQ(b.emEventType, 12722);
    EXPECT_EQ(b.pEventData, nullptr);
    b.dwSize = 16;
    CReqEventNotifyEvent::InterfaceParamConvert(&a, &b);
    EXPECT_EQ(b.pEventData, from.get());

    tagALARM_NET_INFO n1{12, 1, 9};
    // Here the destination is the short side: 8 bytes end after the action, so the index of 9 is
    // not taken over.
    tagALARM_NET_INFO n2{8, 0, 0};
    CReqEventNotifyEvent::InterfaceParamConvert(&n1, &n2);
    EXPECT_EQ(n2.nAction, 1);
    EXPECT_EQ(n2.nIndex, 0);
}

TEST(EventManagerTest, SkippedEventsAreNotLoggedAndPasswordsNeverAre)
{
    talvo::test::TempDir dir("eventlog");
    tagLogSetInfo info{};
    std::snprintf(info.szLogFilePath, sizeof info.szLogFilePath, "%s", dir.file("sdk.log").c_str());
    info.nPrintStrategy = 1;
    // Fatal on failure, because without an open log the searches at the end would find nothing and
    // pass for the wrong reason.
    ASSERT_EQ(Log_OpenFn(&info), 0);

    CReqListenEvent listen;
    listen.m_requestKind = LISTEN_KIND_EVENT_ATTACH;
    const char* notification =
        "{\"method\":\"client.notifyEventStream\",\"params\":{\"eventList\":[{\"Code\":\"Mystery\\nEvent\"}]}}";
    // The event has a code that is not decoded, so the notification yields no records and returns
    // 0; the escaped line break would also split a log line if the name were written out.
    EXPECT_EQ(listen.Deserialize(notification, 0), 0);
    EXPECT_EQ(listen.Deserialize("{\"method\":", 0), 0);

    const char* password = "TopSecret42";
    CReqEventConfirmEvent confirm;
    confirm.SetRequestInfo(kHeader, clearAlarm(1, 1, password));
    std::string text = serialize(confirm);
    std::size_t at = text.find("\"password\" : \"");
    ASSERT_NE(at, std::string::npos);
    // The digest is taken from the request text because it stands in for the password on the wire,
    // and so must stay out of the log as well.
    std::string digest = text.substr(at + 14, 32);
    // The log is closed before it is read back, so that everything written is in the file.
    LogOne_CloseH();

    std::string log = talvo::test::readFile(dir.file("sdk.log"));
    // An undecoded event and a text that is not JSON are refused without a
    // log line.
    EXPECT_EQ(log.find("Mystery"), std::string::npos) << log;
    EXPECT_EQ(log.find("{\"method\":"), std::string::npos) << log;
    EXPECT_EQ(log.find(password), std::string::npos);
    EXPECT_EQ(log.find(digest), std::string::npos);
}
