/*
 * Builds the instance and attach requests for a device's events and positions, and turns the JSON
 * texts that come back into queued __EVENT_DATA records. The request kind steers both directions:
 * Serialize picks the message by it, and readReply decides by it how a text is read. Under the
 * attach kind a notification passes from readReply through the listener's lambda to appendRecords,
 * which queues the entries its parser accepts. TakeEvents empties that queue under the same mutex
 * that append takes.
 */
#include "netsdk/requests/ListenRequests.h"

#include <cstring>
#include <new>

#include "netsdk/requests/EventDecoder.h"
#include "netsdk/requests/EventJsonReaders.h"
#include "netsdk/transport/platform/LogManager.h"

using NetSDK::Json::Value;

namespace {

class MutexHold {
public:
    explicit MutexHold(QXMutex& m) : m_mutex(m) { m_mutex.Lock(); }
    ~MutexHold() { m_mutex.UnLock(); }
    MutexHold(const MutexHold&) = delete;
    MutexHold& operator=(const MutexHold&) = delete;

private:
    QXMutex& m_mutex;
};

// Parses a NUL-terminated answer or notification; false for a text that is
// not JSON.
bool parseText(const char* text, Value& root)
{
    NetSDK::Json::Reader reader;
    // Both Deserialize methods ignore their length argument, so strlen finds the end and the text
    // must carry its NUL.
    return text != nullptr && reader.parse(text, text + std::strlen(text), root, false);
}

}  // namespace

CListenRequestBase::~CListenRequestBase()
{
    // Deletes the records without their payloads, because the derived DelEventData can no longer
    // be reached here. The concrete destructors have run releaseAll by then, which leaves this
    // list empty.
    for (__EVENT_DATA* record : m_events) {
        delete record;
    }
}

void CListenRequestBase::releaseAll()
{
    // Records nobody took out are released with their payloads: freeing the
    // list nodes alone leaked every payload a caller did not take.
    MutexHold hold(m_mutex);
    for (__EVENT_DATA* record : m_events) {
        DelEventData(record);
        delete record;
    }
    m_events.clear();
}

char* CListenRequestBase::Serialize(int& length)
{
    Value root;
    // A kind the class does not accept becomes 0, which matches no case, so root stays null. An
    // event listener set to a position kind takes this path.
    switch (AcceptsKind(m_requestKind) ? m_requestKind : 0) {
    case LISTEN_KIND_EVENT_INSTANCE:
        root["method"] = "eventManager.factory.instance";
        root["params"] = Value();
        root["id"] = m_requestIdBase;
        root["session"] = m_sessionId;
        break;
    case LISTEN_KIND_EVENT_ATTACH:
        root["method"] = "eventManager.attach";
        root["params"]["codes"][0] = "All";
        // Deserialize stores the id of an instance answer in m_value2, not in m_objectId, so
        // m_objectId has to be set before an attach is written.
        root["object"] = m_objectId;
        root["id"] = m_requestIdBase;
        root["session"] = m_sessionId;
        break;
    case LISTEN_KIND_POSITION_INSTANCE:
        root["method"] = "PositionManager.factory.instance";
        root["params"] = Value();
        root["id"] = m_requestIdBase;
        root["session"] = m_sessionId;
        break;
    case LISTEN_KIND_POSITION_ATTACH:
        root["method"] = "PositionManager.attachUniformInfo";
        root["object"] = m_objectId;
        root["params"]["object"] = m_objectId;
        root["params"]["proc"] = m_sessionId;
        root["id"] = m_requestIdBase;
        root["session"] = m_sessionId;
        break;
    default:
        break;
    }
    m_text = root.toFastString();
    length = static_cast<int>(m_text.size());
    return m_text.data();
}

std::list<__EVENT_DATA*> CListenRequestBase::TakeEvents()
{
    MutexHold hold(m_mutex);
    std::list<__EVENT_DATA*> out;
    // The swap leaves m_events empty, so releaseAll cannot free records the caller now owns.
    out.swap(m_events);
    return out;
}

void CListenRequestBase::append(__EVENT_DATA* record)
{
    MutexHold hold(m_mutex);
    m_events.push_back(record);
}

int CListenRequestBase::deserializeInstance(const Value& reply)
{
    const Value& result = reply["result"];
    // Without "result" the method still returns 1 and m_value2 keeps its earlier value.
    if (!result.isNull()) {
        m_value2 = static_cast<int>(result.asUInt());
    }
    return 1;
}

int CListenRequestBase::readReply(const char* text, int instanceKind, int attachKind,
                                  const char* notifyMethod, const std::function<int(const Value& params)>& readNotification)
{
    Value reply;
    if (!parseText(text, reply)) {
        return 0;
    }
    if (m_requestKind == instanceKind) {
        return deserializeInstance(reply);
    }
    if (m_requestKind != attachKind) {
        return 0;
    }
    // Tested before "method", since a notification has no true "result". A refusal such as
    // {"result":false} falls through, sets m_respondTypeEx to 1 and returns 0 for want of a
    // method.
    if (reply["result"].asBool()) {
        m_respondTypeEx = 0;
        // Overwrites an object id kept here from an instance answer.
        m_value2 = 1;
        return 1;
    }
    m_respondTypeEx = 1;
    const Value& method = reply["method"];
    if (method.isNull() || _stricmp(NetSdkEvents::textOf(method).c_str(), notifyMethod) != 0) {
        return 0;
    }
    return readNotification(reply["params"]);
}

int CListenRequestBase::appendRecords(const Value& list,
                                      const std::function<int(const Value& entry, __EVENT_DATA& record)>& parse)
{
    if (!NetSdkEvents::isArrayValue(list)) {
        return 0;
    }
    int appended = 0;
    for (unsigned i = 0; i < list.size(); ++i) {
        auto* record = new (std::nothrow) __EVENT_DATA();
        if (record == nullptr) {
            continue;
        }
        // A rejected record is deleted without DelEventData, so parse must leave no payload in it
        // when it returns 0. With three entries of which one is rejected, two are queued and the
        // result is 1.
        if (parse(list[i], *record) != 0) {
            // The mutex is held for each append and not while parsing, so TakeEvents may collect
            // part of a notification.
            append(record);
            ++appended;
        } else {
            delete record;
        }
    }
    return appended > 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------

CReqListenEvent::~CReqListenEvent()
{
    // Has to run in this destructor, while the virtual DelEventData still resolves to this class.
    releaseAll();
}

int CReqListenEvent::ParseEventInfo(const Value& entry, __EVENT_DATA& record) const
{
    return NetSdkEvents::ParseEventInfo(entry, record, m_value1);
}

int CReqListenEvent::Deserialize(const char* text, int /*length*/)
{
    return readReply(text, LISTEN_KIND_EVENT_INSTANCE, LISTEN_KIND_EVENT_ATTACH,
                     "client.notifyEventStream", [this](const Value& params) {
                         return appendRecords(params["eventList"], [this](const Value& entry, __EVENT_DATA& record) {
                             return ParseEventInfo(entry, record);
                         });
                     });
}

void CReqListenEvent::DelEventData(__EVENT_DATA* data)
{
    if (data == nullptr) {
        return;
    }
    // nCode tells which kind of record pData holds, so it must be unchanged since decoding.
    NetSdkEvents::EventRecordFree(data->nCode, data->pData);
    data->pData = nullptr;
    data->nDataLen = 0;
}

// ---------------------------------------------------------------------------

CReqListenPosition::~CReqListenPosition()
{
    releaseAll();
}

void CReqListenPosition::TransTimeStr(NET_TIME_EX* time, _QXDEVTIME* out)
{
    NetSdkEvents::TransTimeStr(time, out);
}

int CReqListenPosition::Deserialize(const char* text, int /*length*/)
{
    return readReply(text, LISTEN_KIND_POSITION_INSTANCE, LISTEN_KIND_POSITION_ATTACH,
                     "client.notifyPostionUniformInfo", [this](const Value& params) {
                         // The id stands beside the list, not in its entries, so it is read once
                         // and passed to each entry's parser.
                         const auto infoListId = static_cast<uint32_t>(NetSdkEvents::readIndex(params["infoListID"]));
                         return appendRecords(params["infoList"], [infoListId](const Value& entry, __EVENT_DATA& record) {
                             return NetSdkEvents::ParsePositionInfo(entry, infoListId, record);
                         });
                     });
}

void CReqListenPosition::DelEventData(__EVENT_DATA* data)
{
    if (data == nullptr) {
        return;
    }
    NetSdkEvents::PositionRecordFree(data->nCode, data->pData);
    data->pData = nullptr;
    data->nDataLen = 0;
}
