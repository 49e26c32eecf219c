// The alarm configurations of the converter: their Parse and Packet entries
// and the name tables the alarm families share.
#pragma once
#ifndef TALVO_INSIDE_configsdk
#error "configsdk keeps this header to itself: include configsdk/qxconfigsdk.h"
#endif

namespace ConfigSdk {

// Declares the conversions between a device's JSON configuration text and fixed C records for the
// alarm families, with name tables they share. They come mostly in pairs of one shape: the reading
// half takes text and fills the caller's buffer, the writing half takes a record and fills a text
// buffer. Buffers are untyped, so the compiler can't catch a wrong record type; both halves of a
// pair must be given the same one. The header compiles only where TALVO_INSIDE_configsdk is
// defined.
extern const char* const g_szSenseTypes[21];
// A const array at namespace scope is private to its source file by default. The extern seen here
// first is what lets other files link to the definition.
extern const char* const g_szEnableControlTypes[4];

// The index of name in the sense methods (without regard to case, first
// match); -1 for a null name or no match.
int SenseMethodStrToEm(const char* name);
// The index of name in the enable-control modes (without regard to case); 0
// for a null name or no match.
int EnableControlStr2Em(const char* name);

// Takes a tagCFG_ALARMIN_INFO. A null table fails and leaves returnedLength as it was.
int Alarm_Input_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Alarm_Input_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);

}  // namespace ConfigSdk

namespace ConfigSdk {

// Takes a tagCFG_NETALARM_INPUT_INFO. A sensor type other than "NC" is stored as 1.
int Alarm_Net_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
// A sensor code of 5 goes out as "NO" and would be read back as 1, so odd codes don't survive a
// round trip.
int Alarm_Net_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
// Takes a tagCFG_VIDEO_LOSS_INFO, which has just the switch and the linkage with its weekly
// sections.
int Alarm_Lost_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Alarm_Lost_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
// Takes a tagCFG_SHELTER_INFO, which adds a level to the switch and linkage.
int Alarm_Blind_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Alarm_Blind_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
// At most 10 windows are read. Bit order differs by grid: a row value of 5 sets cells 19 and 21 of
// a 22-column window, but cells 0 and 2 of the older grid. nRow and nCol may come back above 32
// when the device says so, so clamp them before indexing the cells.
int Alarm_Motion_Ex_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
// With bRegionWindowValid set the text says "V3.0" and the older grid is left out; otherwise it
// says "V1.0" and carries that grid. Sizes are clamped, so nRow 40 writes 32 rows, and a cell
// counts as set only when it is exactly 1.
int Alarm_Motion_Ex_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);

}  // namespace ConfigSdk

namespace ConfigSdk {

// This pair and the next three share tagCFG_LINKED_ALARM_INFO and one row table, so a change to
// those rows reaches all four alarms.
int Alarm_IPConflict_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Alarm_IPConflict_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int Alarm_NetAbort_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Alarm_NetAbort_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int Alarm_NoDisk_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Alarm_NoDisk_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int Alarm_StorageError_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Alarm_StorageError_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
// Takes a tagCFG_STORAGE_LOW_SPACE_INFO, not the record of the four alarms above, because it also
// carries a lower limit.
int Alarm_NoDiskSpace_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Alarm_NoDiskSpace_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
// Accepts a full answer or the bare table. A table without the limit gives 0, so 0 does not prove
// that the device sent one.
int Alarm_ATMMotion_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Alarm_ATMMotion_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
// A table that is present but not a list returns 0 before out is touched, so the caller's records
// keep their contents. Entries are laid out at the caller's stride, to allow for differing record
// versions.
int AlarmTemperatureParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
// Writes an array even for one sensor, matching the list that the reading side insists on.
int AlarmTemperaturePacket(const void* in, unsigned int inLength, char* out, unsigned int outLength);
// Follows the temperature path, but its normal range holds unsigned integers where temperature has
// real numbers.
int AlarmFanSpeedParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int AlarmFanSpeedPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength);

}  // namespace ConfigSdk

namespace ConfigSdk {

int Alarm_BurnFull_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Alarm_BurnFull_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int AlarmDiskFluxParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int AlarmDiskFluxPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int AlarmNetFluxParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int AlarmNetFluxPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength);

}  // namespace ConfigSdk

namespace ConfigSdk {

// The bounds are part of the type, so adding a word means changing the number here and at the
// definition together.
extern const char* const g_arrRCEmergencyCall_Mode[3];
extern const char* const g_arrRCEmergencyCall_AlarmType[5];

int AlarmDevice_PowerFault_Prase(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int AlarmDevice_PowerFault_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int AlarmDevice_ChassisIntrusion_Prase(const char* text, void* out, unsigned int outLength,
                                       unsigned int* returnedLength);
int AlarmDevice_ChassisIntrusion_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int AlarmDevice_Urgency_Prase(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int AlarmDevice_Urgency_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int BatteryLowPower_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int BatteryLowPower_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int Alarm_MacConflict_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Alarm_MacConflict_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int Alarm_PSTNBreakLine_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Alarm_PSTNBreakLine_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int Parking_Card_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Parking_Card_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int Alarm_RCEmergencyCall_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Alarm_RCEmergencyCall_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int SCADADevParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int SCADADevPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength);

}  // namespace ConfigSdk

namespace ConfigSdk {

// Has no writing counterpart here, unlike the flash light and goods weight entries that follow.
int Alarm_Caps_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Alarm_FlashLight_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Alarm_FlashLight_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int AlarmGoodsWeightParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int AlarmGoodsWeightPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength);

}  // namespace ConfigSdk
