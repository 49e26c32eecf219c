// The record configurations: the record plan ("Record"), the lists of
// recording devices ("VideoInDevGroup", "DevRecordGroup"), holiday schedules
// and the record capabilities.
#pragma once
#ifndef TALVO_INSIDE_configsdk
#error "configsdk keeps this header to itself: include configsdk/qxconfigsdk.h"
#endif

#include "netsdk/include/qxconfigsdk_record.h"
#include "netsdk/transport/platform/JsonValue.h"

namespace ConfigSdk {

// Declares the conversions between JSON and the C structures of the record configurations. The
// functions taking a Json::Value handle a single record, and the text functions call them for each
// record in the buffer: Record_Common_Parse clears the buffer and then runs ParseRecord on every
// plan. Text goes in as a terminated string, and buffer lengths are in bytes.
int ParseRecord(const NetSDK::Json::Value& in, tagCFG_RECORD_INFO& info);
int PacketRecord(const tagCFG_RECORD_INFO& info, NetSDK::Json::Value& out);
// Fills only the members present, so the caller decides what the others hold beforehand.
int Holiday_Schedule_Parse_Single(const NetSDK::Json::Value& in, tagCFG_HOLIDAY_SCHEDULE& schedule);
int Holiday_Schedule_Packet_Single(NetSDK::Json::Value& out, const tagCFG_HOLIDAY_SCHEDULE& schedule);

int Record_Common_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Record_Common_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int Comm_VideoInDev_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Comm_DevRecordGroup_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Holiday_Schedule_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
// Takes the number of schedules from inLength, and refuses less than one whole schedule without
// touching out.
int Holiday_Schedule_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
// Here outLength must equal the size of tagCFG_RECORD_CAPS exactly.
int Record_Caps_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);

}  // namespace ConfigSdk

namespace ConfigSdk {

// Record mode, record source, snapshot schedule.
bool ParseRecordSource(const NetSDK::Json::Value& in, AV_CFG_RecordSource& source);
void PacketRecordSource(const AV_CFG_RecordSource& source, NetSDK::Json::Value& out);
int Media_RecordMode_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Media_RecordMode_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int Media_RecordSource_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Media_RecordSource_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int SnapParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int SnapPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength);
// Record backup to remote devices: the bit-rate limit and the devices, into
// the caller's remote-device array.
int Media_RecordBackup_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
// The devices are reached through the pointer inside the record, so that array must stay valid
// during the call. It walks nMaxDevice elements, not nRetDevice, and skips those with an empty
// identifier. The size stored in the first element is the stride for all of them.
int Media_RecordBackup_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);

}  // namespace ConfigSdk

namespace ConfigSdk {

// Judicial case information.
int JudicatureParse(const NetSDK::Json::Value& in, tagCFG_JUDICATURE_INFO& info);
int JudicaturePacket(NetSDK::Json::Value& out, const tagCFG_JUDICATURE_INFO& info);
int Record_Judicature_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Record_Judicature_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);

}  // namespace ConfigSdk
