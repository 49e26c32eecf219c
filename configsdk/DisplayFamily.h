// The display side of decoders and recorders: video inputs and outputs,
// display sources and output titles; monitor walls, composite screens, tours,
// the collection tree and wall collections; picture in picture and stream
// encryption; matrices, audio routing, talk capabilities and door stations.
#pragma once
#ifndef TALVO_INSIDE_configsdk
#error "configsdk keeps this header to itself: include configsdk/qxconfigsdk.h"
#endif

#include "netsdk/include/qxconfigsdk_display.h"
#include "netsdk/transport/platform/JsonValue.h"

namespace ConfigSdk {

// One wall into a zeroed full-layout record (false: "Blocks" is not an array).
bool ParseMonitorWall(const NetSDK::Json::Value& in, AV_CFG_MonitorWall& wall);
void PacketMonitorWall(const AV_CFG_MonitorWall& wall, NetSDK::Json::Value& out);
// The node of a collection tree at a path of names joined by ".".
NetSDK::Json::Value& GetNodeByPath(NetSDK::Json::Value& root, const char* path);

#define CV_PARSE(name) int name(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
#define CV_PACKET(name) int name(const void* in, unsigned int inLength, char* out, unsigned int outLength)

CV_PARSE(Media_VideoIn_Parse);
CV_PACKET(Media_VideoIn_Packet);
CV_PARSE(VideoInBoundaryParse);
CV_PACKET(VideoInBoundaryPacket);
CV_PARSE(Media_VideoOut_Parse);
CV_PACKET(Media_VideoOut_Packet);
CV_PARSE(Media_DisplaySource_Parse);
CV_PACKET(Media_DisplaySource_Packet);
CV_PARSE(VideoOutTitleParse);
CV_PACKET(VideoOutTitlePacket);

CV_PARSE(Media_MonitorWall_Parse);
CV_PACKET(Media_MonitorWall_Packet);
CV_PARSE(Media_VideoOutputComposite_Parse);
CV_PACKET(Media_VideoOutputComposite_Packet);
CV_PARSE(Media_MonitorTour_Parse);
CV_PACKET(Media_MonitorTour_Packet);
CV_PARSE(Media_MonitorCollection_Parse);
CV_PACKET(Media_MonitorCollection_Packet);
CV_PARSE(MonitorWallCollectionParse);
CV_PACKET(MonitorWallCollectionPacket);
CV_PARSE(MonitorWallCollectionTourParse);
CV_PACKET(MonitorWallCollectionTourPacket);

CV_PARSE(Encode_PicInPic_Parse);
CV_PACKET(Encode_PicInPic_Packet);
CV_PARSE(Encode_Encrypt_Parse);
CV_PACKET(Encode_Encrypt_Packet);

CV_PARSE(AnalogMatrixParse);
CV_PACKET(AnalogMatrixPacket);
CV_PARSE(AnalogMatrixProtocolParse);
CV_PACKET(AnalogMatrixProtocolPacket);
CV_PARSE(LowerMatrixParse);
CV_PACKET(LowerMatrixPacket);
CV_PARSE(ComposeChannelParse);
CV_PACKET(ComposeChannelPacket);

CV_PARSE(AudioSpiritParse);
CV_PACKET(AudioSpiritPacket);
CV_PARSE(AudioMatrixParse);
CV_PACKET(AudioMatrixPacket);
CV_PARSE(AudioOutputVolumeParse);
CV_PACKET(AudioOutputVolumePacket);
CV_PARSE(AudioInputParse);
CV_PACKET(AudioInputPacket);
CV_PARSE(Speak_Parse);
CV_PARSE(VTOParse);
CV_PACKET(VTOPacket);

#undef CV_PARSE
#undef CV_PACKET

}  // namespace ConfigSdk
