// The line attributes of a serial port as the devices write them:
// "Attribute": [baud rate, data bits, parity name, stop bits name]. One set
// of tables serves every configuration that carries a serial line (PTZ
// decoders, serial ports, analog matrices).
#pragma once
#ifndef TALVO_INSIDE_configsdk
#error "configsdk keeps this header to itself: include configsdk/qxconfigsdk.h"
#endif

#include "netsdk/include/qxconfigsdk_ptz.h"
#include "netsdk/transport/platform/JsonValue.h"

namespace ConfigSdk {

extern const int g_nCommBaudRate[10];   // 300 .. 115200
extern const int g_nCommDataBit[4];     // 5 .. 8
extern const char* const g_szCommParity[5];   // "None" "Odd" "Even" "Mark" "Space"
extern const char* const g_szCommStopBit[3];  // "1" "1.5" "2"

// Resets the four indices, then reads an array of at least 4 elements; false
// (indices 0) for anything else. Values in no table leave their index 0;
// names compare with letter case significant.
bool ParseCommAttr(const NetSDK::Json::Value& value, tagCFG_COMM_PROP& prop);
// The same tables without the size rule and without the reset: any non-null
// array, missing elements matching nothing.
void ParseCommAttrLoose(const NetSDK::Json::Value& value, tagCFG_COMM_PROP& prop);
// Writes the elements whose index lies in its table; a skipped element that
// precedes a written one stays null.
bool PacketCommAttr(const tagCFG_COMM_PROP& prop, NetSDK::Json::Value& value);

}  // namespace ConfigSdk
