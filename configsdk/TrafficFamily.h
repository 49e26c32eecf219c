// The traffic and parking configurations of the converter: their Parse and
// Packet entries.
#pragma once
#ifndef TALVO_INSIDE_configsdk
#error "configsdk keeps this header to itself: include configsdk/qxconfigsdk.h"
#endif

namespace ConfigSdk {

// Declares the parse and packet functions of the traffic configurations through two macros, which
// gives them uniform parameter lists. A parse reads JSON text into the record at out, with
// outLength as the buffer's size; a packet reads the record at in and writes text to out. The
// macros are undefined after the list, so their names don't reach the files that include this
// header.
#define TALVO_TRAFFIC_PAIR(parse, packet)                                                         \
    int parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength); \
    int packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
// For configurations that are declared for reading alone: no packet function comes with them.
#define TALVO_TRAFFIC_READER(parse) \
    int parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);

// Each macro supplies its own semicolons, so these lines end without one. The names are pasted
// unchanged, so a definition has to repeat both name and parameter list: with other parameters C++
// treats it as a separate overload, and callers of the function declared here fail to link.
TALVO_TRAFFIC_PAIR(Traffic_WorkState_Parse, Traffic_WorkState_Packet)
TALVO_TRAFFIC_PAIR(Traffic_ParkingspaceScreen_Parse, Traffic_ParkingspaceScreen_Packet)
TALVO_TRAFFIC_PAIR(Traffic_ParkingspaceStatus_Parse, Traffic_ParkingspaceStatus_Packet)
TALVO_TRAFFIC_PAIR(LaneStateReportParse, LaneStateReportPacket)
TALVO_TRAFFIC_PAIR(TrafficSnap_RainBrushMode_Parse, TrafficSnap_RainBrushMode_Packet)
TALVO_TRAFFIC_PAIR(Vehicle_AutoStartupDelay_Parse, Vehicle_AutoStartupDelay_Packet)
TALVO_TRAFFIC_PAIR(TrafficStrobeParse, TrafficStrobePacket)
TALVO_TRAFFIC_PAIR(TrafficVoiceParse, TrafficVoicePacket)
TALVO_TRAFFIC_PAIR(ECK_Config_Parse, ECK_Config_Packet)
TALVO_TRAFFIC_PAIR(Guide_Screen_Config_Parse, Guide_Screen_Config_Packet)
TALVO_TRAFFIC_PAIR(VideoAnalyze_IntellectiveDevGeneral_Parse, VideoAnalyze_IntellectiveDevGeneral_Packet)
TALVO_TRAFFIC_PAIR(ParkingSpaceLightState_Parse, ParkingSpaceLightState_Packet)
TALVO_TRAFFIC_PAIR(Intelligent_SceneTrack_Parse, Intelligent_SceneTrack_Packet)
TALVO_TRAFFIC_PAIR(VideoAnalyze_IntellectiveTrafficSnapShot_Parse, VideoAnalyze_IntellectiveTrafficSnapShot_Packet)
TALVO_TRAFFIC_PAIR(VideoAnalyze_TrafficSnapShot_Parse, VideoAnalyze_TrafficSnapShot_Packet)
TALVO_TRAFFIC_PAIR(VideoAnalyze_IntellectiveTrafficGlobal_Parse, VideoAnalyze_IntellectiveTrafficGlobal_Packet)
TALVO_TRAFFIC_PAIR(VideoAnalyse_TrafficFlowstat_Parse, VideoAnalyse_TrafficFlowstat_Packet)
TALVO_TRAFFIC_PAIR(VideoAnalyse_Whole_Parse, VideoAnalyse_Whole_Packet)
TALVO_TRAFFIC_PAIR(TrafficTransferOffline_Parse, TrafficTransferOffline_Packet)
TALVO_TRAFFIC_READER(Dev_Service_List_Parse)
TALVO_TRAFFIC_READER(EventHandler_Caps_Parse)
TALVO_TRAFFIC_READER(AudioAnalyse_Caps_Parse)
TALVO_TRAFFIC_READER(Analyse_Mode_Parse)
TALVO_TRAFFIC_PAIR(VideoAnalyse_Source_Parse, VideoAnalyse_Source_Packet)
TALVO_TRAFFIC_PAIR(VideoAnalyse_RainBrush_Parse, VideoAnalyse_RainBrush_Packet)
TALVO_TRAFFIC_PAIR(VideoAnalyse_SnapSource_Parse, VideoAnalyse_SnapSource_Packet)
TALVO_TRAFFIC_READER(VideoAnalyse_Device_Caps_Parse)
TALVO_TRAFFIC_READER(VideoAnalyse_RemoteDeviceStatus_Parse)

#undef TALVO_TRAFFIC_PAIR
#undef TALVO_TRAFFIC_READER

}  // namespace ConfigSdk
