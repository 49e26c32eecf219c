// The PTZ, serial-port, lens, infrared-board and CAN-filter configurations of
// the converter: their Parse and Packet entries.
#pragma once
#ifndef TALVO_INSIDE_configsdk
#error "configsdk keeps this header to itself: include configsdk/qxconfigsdk.h"
#endif

namespace ConfigSdk {

// Declares the converter's entries for this family through two macros, so that the parse entries
// share one signature and the packet entries another. A parse entry takes JSON text and fills a
// caller's structure; a packet entry takes such a structure and writes its JSON text. Structures
// travel as untyped pointers with a byte length, so the entry's name alone tells which type the
// caller must pass.
#define TALVO_PTZ_PAIR(parse, packet)                                                             \
    int parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength); \
    int packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
// For configurations declared with a parse entry and no packet entry.
#define TALVO_PTZ_READER(parse) \
    int parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);

// The macro bodies end in a semicolon, so these lines carry none.
TALVO_PTZ_PAIR(Comm_PTZ_Parse, Comm_PTZ_Packet)
TALVO_PTZ_PAIR(Comm_Comm_Parse, Comm_Comm_Packet)
TALVO_PTZ_READER(PTZ_Enable_Parse)
TALVO_PTZ_READER(PtzCapsParse)
TALVO_PTZ_READER(MasterSlaver_GetCollect_Parse)
TALVO_PTZ_READER(MasterSlaver_Caps_Parse)
TALVO_PTZ_PAIR(MasterSlaver_GLOBAL_Parse, MasterSlaver_GLOBAL_Packet)
TALVO_PTZ_PAIR(MasterSlaver_CalibrateMatrix_Parse, MasterSlaver_CalibrateMatrix_Packet)
TALVO_PTZ_PAIR(Comm_SplitTour_Parse, Comm_SplitTour_Packet)
TALVO_PTZ_PAIR(Comm_SpotMatrix_Parse, Comm_SpotMatrix_Packet)
TALVO_PTZ_PAIR(PtzPresetParse, PtzPresetPacket)
TALVO_PTZ_PAIR(PtzTourParse, PtzTourPacket)
TALVO_PTZ_PAIR(PTZ_AUTO_MOVE_Parse, PTZ_AUTO_MOVE_Packet)
TALVO_PTZ_PAIR(IdleMotionParse, IdleMotionPacket)
TALVO_PTZ_PAIR(StandingTimeParse, StandingTimePacket)
TALVO_PTZ_PAIR(EnclosureTimeScheduleParse, EnclosureTimeSchedulePacket)
TALVO_PTZ_PAIR(VideoInZoomParse, VideoInZoomPacket)
TALVO_PTZ_PAIR(VideoInFocusParse, VideoInFocusPacket)
TALVO_PTZ_PAIR(InfraredBoardTemplateParse, InfraredBoardTemplatePacket)
TALVO_PTZ_PAIR(InfraredBoardParse, InfraredBoardPacket)
TALVO_PTZ_PAIR(CAN_Filter_Parse, CAN_Filter_Packet)
const char* ConvertInfraredCategory(unsigned int category);

#undef TALVO_PTZ_PAIR
#undef TALVO_PTZ_READER

}  // namespace ConfigSdk
