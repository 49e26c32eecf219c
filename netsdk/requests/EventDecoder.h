// Decoding of the device's event and position notifications into event
// records. One entry of "client.notifyEventStream" "params"."eventList"
// becomes one __EVENT_DATA with a newly allocated per-event record whose type
// is fixed by the event code; one entry of "client.notifyPostionUniformInfo"
// "params"."infoList" becomes one __EVENT_DATA with a position record.
//
// Records are allocated with the no-throw operator new and zero-filled; an
// event record is released with EventRecordFree (which also releases the
// arrays some records own), a position record with PositionRecordFree.
// Nothing here keeps state or takes a lock; any thread may decode.
#pragma once

#include <cstdint>

#include "netsdk/include/qxnetsdk_events.h"
#include "netsdk/requests/JsonParser.h"
#include "netsdk/transport/platform/JsonValue.h"

namespace NetSdkEvents {

// Event record length of an event code, 0 for a code that is not decoded.
uint32_t EventRecordLength(int code);

// Decodes one entry of "eventList" into record (zero-filled by the caller).
// Returns non-zero when a per-event record was stored. channel is the listen
// request's own channel value, copied into the general information.
int ParseEventInfo(const NetSDK::Json::Value& entry, __EVENT_DATA& record, int channel = -1);

// Fills info from an event's "Data" (info is zero-filled first).
int ParseGeneralInfo(const NetSDK::Json::Value& data, EVENT_GENERAL_INFO& info, int channel = -1);

// Releases a per-event record of code together with what it owns. Null does
// nothing.
void EventRecordFree(int code, void* record);

// Decodes one entry of "infoList" (codes 8480, 8481, 8486, 8515) into record
// (zero-filled by the caller); infoListId becomes the event id. Returns
// non-zero when a position record was stored.
int ParsePositionInfo(const NetSDK::Json::Value& entry, uint32_t infoListId, __EVENT_DATA& record);

// Releases a position record of code (8480, 8481, 8486, 8515); other codes and
// null do nothing.
void PositionRecordFree(int code, void* record);

// Packs a time into a device time word.
void TransTimeStr(const NET_TIME_EX* time, _QXDEVTIME* out);

// Readers of single members shared by several records (exposed for tests).
int ParseTriggerMode(const NetSDK::Json::Value& data);
int ParseAnalogAlarmEventInfo(const NetSDK::Json::Value& data, tagALARM_ANALOGALARM_EVENT_INFO* info);
int ParseAnalogPulseEventInfo(const NetSDK::Json::Value& data, tagALARM_ANALOGPULSE_INFO* info);
int ParseSubSystemStateChangeInfo(const NetSDK::Json::Value& data, tagALARM_SUBSYSTEM_STATE_CHANGE_INFO* info);
int ParseCommPortInfo(const NetSDK::Json::Value& commPortInfo, tagALARM_COMM_PORT_EVENT_INFO* info);
void ParseWindingInfo(const NetSDK::Json::Value& data, __ALARM_WINGDING_INFO* info);
int ParseTyreInfoEventInfo(const NetSDK::Json::Value& tyreInfo, tagEVENT_TYRE_INFO* info);
int ParseBusAlarmType(const NetSDK::Json::Value& value);
int ParseBusAlarmDetail(const NetSDK::Json::Value& value);
int ParseBusState(const NetSDK::Json::Value& value);
int ParseCarDetectorState(const char* text);
int ParseAuxiliaryState(const char* text);
int ParseICCardStatus(const char* text);
int ParseAuxiliaryWorkMode(const char* text);
bool ParseCommInfo(const NetSDK::Json::Value& commInfo, tagEVENT_COMM_INFO& info);
void DelCommInfo(tagEVENT_COMM_INFO& info);
void DelObjectInfo(QX_MSG_OBJECT& object);

// The PTS, UTC (with "UTCMS" as its millisecond) and event id of an
// intelligent-video record's header from "Data", each only when present.
template <typename Record>
bool ParseCommonEventInfo(const NetSDK::Json::Value& data, Record* info)
{
    if (info == nullptr) {
        return false;
    }
    if (!data["PTS"].isNull()) {
        info->PTS = data["PTS"].asDouble();
    }
    if (!data["UTC"].isNull()) {
        info->UTC = GetNetTimeByUTCTime(static_cast<long>(data["UTC"].asUInt()));
    }
    if (!data["UTCMS"].isNull()) {
        info->UTC.dwMillisecond = data["UTCMS"].asUInt();
    }
    if (!data["EventID"].isNull()) {
        info->nEventID = data["EventID"].asInt();
    }
    return true;
}

// Record readers of the intelligent-video family shared with the
// configuration side.
bool DeserializeHeatImgTemper(const NetSDK::Json::Value& data, tagALARM_HEATIMG_TEMPER_INFO& info);
bool DeserializeFireWarning(const NetSDK::Json::Value& data, tagALARM_FIREWARNING_INFO& info);

// The number of event codes the decoder knows, and the i-th code (tests walk
// the tables through these).
int DecodedEventCount();
int DecodedEventCode(int i);
// Bytes the field table of code describes (equal to the record length for a
// sound table); 0 for an unknown code.
uint32_t EventTableSpan(int code);

}  // namespace NetSdkEvents
