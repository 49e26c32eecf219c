// The generic conversion path: one parse and one packet function that handle
// the answer's envelope, single object or array, buffer sizes and the text,
// over an element codec per record type; and the thin per-name operations of
// the names that use it.
#pragma once
#ifndef TALVO_INSIDE_configsdk
#error "configsdk keeps this header to itself: include configsdk/qxconfigsdk.h"
#endif

#include <cstddef>

#include "netsdk/include/qxconfigsdk_cfg.h"
#include "netsdk/transport/platform/JsonValue.h"

namespace ConfigSdk {

using ElementParser = bool (*)(const NetSDK::Json::Value& in, void* record);
using ElementWriter = bool (*)(const void* record, NetSDK::Json::Value& out);

// Returns 1 on success and 0 on refusal. returnedLength may be null; otherwise the converted bytes
// are added to the value already there, so the caller must set it beforehand: starting from 0, two
// records of 300 bytes give 600. A refused call leaves it unchanged. structureSize must be the
// size of the record that the parser writes.
int CommonCfgParse_imp(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength,
                       ElementParser parse, std::size_t structureSize, int depth, bool array, bool clear);
// inLength must cover at least one record of structureSize bytes, and out is zeroed once the
// arguments pass. The result is that of writing the text into out.
int CommonCfgPacket_imp(const void* in, unsigned int inLength, char* out, unsigned int outLength, ElementWriter write,
                        std::size_t structureSize, int depth, bool array);

// Element codecs of this path's own records.
bool deserialize(const NetSDK::Json::Value& in, tagCFG_VTO_BASIC_INFO& info);
bool serialize(const tagCFG_VTO_BASIC_INFO& info, NetSDK::Json::Value& out);
// Expects the whole list of entries, not one entry, and replaces nGps. Entries past the new count
// are not touched.
bool deserialize(const NetSDK::Json::Value& in, tagCFG_GPS_INFO_ALL& info);
// Reads nGps and the inner counts as unsigned before capping them, so -1 acts as a very large
// number and gives the full capacity of 16, 5 or 3.
bool serialize(const tagCFG_GPS_INFO_ALL& info, NetSDK::Json::Value& out);

// For this name and the next two, the caller may pass a buffer for several records; returnedLength
// then tells how many bytes were converted, a multiple of the record size.
int ThermographyOptions_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
// A buffer sized for several records is packed in full, so inLength should cover just the records
// meant to be written.
int ThermographyOptions_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int ThermometryRule_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int ThermometryRule_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int TemperatureStatistics_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int TemperatureStatistics_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
// From here to VTHNumberInfo, one record is converted per call. Parsing still zeroes a larger
// buffer to its end, and packing ignores input after the first record.
int HeatImagingThermometry_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int HeatImagingThermometry_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int TSPoint_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int TSPoint_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int VTHNumberInfo_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int VTHNumberInfo_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int TrafficSnapMosaic_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int TrafficSnapMosaic_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int SceneSnapShotWithRule_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int SceneSnapShotWithRule_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int GPS_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int GPS_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
// A DeviceType or Type outside the known range does not fail the call; it is stored as 0.
int VTOBasicInfo_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int VTOBasicInfo_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int GPSLocationVersion_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int GPSLocationVersion_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);

}  // namespace ConfigSdk
