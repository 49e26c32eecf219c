// The storage configurations: storage points, RAID arrays, storage groups,
// storage device groups, record-to-group, network storage; the storage device
// lists; the storage services and their capabilities; burning.
#pragma once
#ifndef TALVO_INSIDE_configsdk
#error "configsdk keeps this header to itself: include configsdk/qxconfigsdk.h"
#endif

#include <string>

#include "netsdk/include/qxconfigsdk_storage.h"

namespace ConfigSdk {

EM_STORAGEPOINT_TYPE ConvertStorageType(const std::string& text);
bool ConvertStorageType2Str(EM_STORAGEPOINT_TYPE type, std::string& text);
// The size-versioned copy of the storage points; src holds srcLength bytes
// (entries past them are not read). 0 for a null pointer.
int ConvertParamStorage(const tagCFG_RECORDTOSTORAGEPOINT_INFO* src, uint64_t srcLength,
                        tagCFG_RECORDTOSTORAGEPOINT_INFO* dst);

#define CV_PARSE(name) int name(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
#define CV_PACKET(name) int name(const void* in, unsigned int inLength, char* out, unsigned int outLength)

CV_PARSE(Storage_Point_Parse);
CV_PACKET(Storage_Point_Packet);
CV_PARSE(Storage_Raid_Parse);
CV_PACKET(Storage_Raid_Packet);
CV_PARSE(Storage_Group_Parse);
CV_PACKET(Storage_Group_Packet);
CV_PARSE(StorageDevGroup_Parse);
CV_PACKET(StorageDevGroup_Packet);
CV_PARSE(RecordToGroup_Parse);
CV_PACKET(RecordToGroup_Packet);
CV_PARSE(Storage_NAS_Parse);
CV_PACKET(Storage_NAS_Packet);

CV_PARSE(Comm_IpsServer_Parse);
CV_PARSE(Comm_HardDiskTank_Parse);
CV_PACKET(Comm_HardDiskTank_Packet);
CV_PARSE(Comm_Raid_Parse);
CV_PACKET(Comm_Raid_Packet);
CV_PARSE(Comm_StoragePool_Parse);
CV_PARSE(Comm_StoragePosition_Parse);

CV_PARSE(MetaData_Server_Parse);
CV_PACKET(MetaData_Server_Packet);
CV_PARSE(Storage_RemoteLimit_Parse);
CV_PACKET(Storage_RemoteLimit_Packet);
CV_PARSE(SpecialDirectoryDefineParse);
CV_PACKET(SpecialDirectoryDefinePacket);
CV_PARSE(FileManager_Parse);
CV_PARSE(LogService_Parse);

CV_PARSE(Burn_RecordFormat_Parse);
CV_PACKET(Burn_RecordFormat_Packet);
CV_PARSE(Burn_Multi_Parse);
CV_PACKET(Burn_Multi_Packet);
CV_PARSE(Burn_ManagerCap_Parse);
CV_PARSE(BurnPlan_Parse);
CV_PACKET(BurnPlan_Packet);

#undef CV_PARSE
#undef CV_PACKET

}  // namespace ConfigSdk
