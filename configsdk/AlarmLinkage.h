// The alarm linkage ("EventHandler") in its three forms: the full form with a
// valid flag per member, the classic form on the same record, and the
// versioned form of tagAV_CFG_EventHandler; and the wrapper that reads the
// weekly sections beside the full form. Pure conversions: no state.
#pragma once
#ifndef TALVO_INSIDE_configsdk
#error "configsdk keeps this header to itself: include configsdk/qxconfigsdk.h"
#endif

#include <string>

#include "netsdk/include/qxconfigsdk_alarm.h"
#include "netsdk/include/qxconfigsdk_versioned.h"
#include "netsdk/transport/platform/JsonValue.h"

namespace ConfigSdk {

// Full form. Parse does not clear out: absent members keep their values;
// 0 only for a null out. Build writes the members whose valid flags are set.
int ParseF6StrtoEventHandle(const NetSDK::Json::Value& json, tagCFG_ALARM_MSG_HANDLE* out);
int BuildEventHandletoF6Str(const tagCFG_ALARM_MSG_HANDLE* in, NetSDK::Json::Value& json);

// The linkage and its 7 x 6 sections, read in place (no working copy): clears
// handler and sections, reads "TimeSection", then the full form.
int ParseEventHandler(const NetSDK::Json::Value& json, tagCFG_ALARM_MSG_HANDLE& handler,
                      tagCFG_TIME_SECTION (&sections)[7][6]);
// The same on a handler and sections the caller has cleared.
int ParseClearedEventHandler(const NetSDK::Json::Value& json, tagCFG_ALARM_MSG_HANDLE& handler,
                             tagCFG_TIME_SECTION (&sections)[7][6]);
int PacketEventHandler(const tagCFG_ALARM_MSG_HANDLE& handler, const tagCFG_TIME_SECTION (&sections)[7][6],
                       NetSDK::Json::Value& json);
int ParseEventHandler(const NetSDK::Json::Value& json, __CFG_UNION_EVENT_HANDLE* out);
int PacketEventHandler(const __CFG_UNION_EVENT_HANDLE* in, NetSDK::Json::Value& json);

// Classic form: parse clears out first and answers 0 (1, and nothing done,
// for a null out); build writes the classic members and answers 0.
int ParseStrtoEventHandle(const NetSDK::Json::Value& json, tagCFG_ALARM_MSG_HANDLE* out);
int BuildEventHandletoStr(const tagCFG_ALARM_MSG_HANDLE* in, NetSDK::Json::Value& json);

// Versioned form, on a record of the full declaration.
tagAV_CFG_EventHandler* InitEventHandler(tagAV_CFG_EventHandler* h);
int ParseEventHandler(const NetSDK::Json::Value& json, tagAV_CFG_EventHandler& out);
// The same on a record already cleared and prepared (by InitEventHandler, or
// by the layout of a working record that holds it).
int ParseClearedEventHandler(const NetSDK::Json::Value& json, tagAV_CFG_EventHandler& out);
int PacketEventHandler(const tagAV_CFG_EventHandler& in, NetSDK::Json::Value& json);

// The text the fast writer gives the value the packet functions build,
// appended to out without a tree: the full form as BuildEventHandletoF6Str
// writes it, after the 7 x 6 sections as PacketEventHandler writes them when
// sections is given; the versioned form as PacketEventHandler writes it.
// False (out untouched) where a value cannot be written this way.
bool AppendEventHandlerText(const tagCFG_ALARM_MSG_HANDLE& handler, const tagCFG_TIME_SECTION (*sections)[6],
                            std::string& out);
bool AppendEventHandlerText(const tagAV_CFG_EventHandler& handler, std::string& out);

}  // namespace ConfigSdk
