// The configuration names the converter knows, in the order of their
// families, with the operations of each direction. A row whose operation is
// not built yet names the direction but answers 0, as a name without that
// direction does.
#include "configsdk/ConfigTable.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "configsdk/AlarmFamily.h"
#include "configsdk/AlarmHostFamily.h"
#include "configsdk/AnalyseGlobal.h"
#include "configsdk/AnalyseRules.h"
#include "configsdk/DeviceFamily.h"
#include "configsdk/DisplayFamily.h"
#include "configsdk/EncodeFamily.h"
#include "configsdk/GenericPath.h"
#include "configsdk/MediaFamily.h"
#include "configsdk/PtzFamily.h"
#include "configsdk/RecordFamily.h"
#include "configsdk/StorageFamily.h"
#include "configsdk/TrafficFamily.h"
#include "netsdk/include/qxconfigsdk_diagnosis.h"
#include "netsdk/include/qxconfigsdk_ptz.h"
#include "netsdk/include/qxconfigsdk_traffic.h"

namespace ConfigSdk {

namespace {

// Ties configuration names to the functions that turn text into a caller's record and a record
// back into text, and looks those names up without regard to ASCII case. The table is constant and
// holds its rows grouped by family, so Rows can hand it out as it stands. FindRow instead goes
// through a second list of pointers to the same rows, sorted by name on the first lookup that
// needs it and only read afterwards. Sort and search must use the same comparison, or the search
// by halves would miss rows that are present.
constexpr uint8_t kBoth = kHasParse | kHasPacket;
// The direction flags are separate bits, 1 for parse and 2 for packet, so kBoth is 3 and a caller
// can test one direction with a bitwise and. The flag and the function pointers of a row are
// written by hand and the compiler does not compare them, so change them together. A name does not
// settle its direction: "encode.getCaps" only parses, while "videoDiagnosisServer.getCaps" has
// both operations.
constexpr uint8_t kParse = kHasParse;
// Used by one row, VideoDiagnosisRealProject, whose parse pointer is null. Code that walks the
// table therefore cannot take for granted that a row has a parse function, just as the kParse rows
// have no packet function.
constexpr uint8_t kPacket = kHasPacket;

// clang-format off
const ConfigRow kRows[] = {
    // Generic path: one parse and one packet function over a per-name descriptor.
    {"ThermographyOptions", kBoth, ThermographyOptions_Parse, ThermographyOptions_Packet},
    {"ThermometryRule", kBoth, ThermometryRule_Parse, ThermometryRule_Packet},
    {"TemperatureStatistics", kBoth, TemperatureStatistics_Parse, TemperatureStatistics_Packet},
    {"HeatImagingThermometry", kBoth, HeatImagingThermometry_Parse, HeatImagingThermometry_Packet},
    {"TrafficSnapMosaic", kBoth, TrafficSnapMosaic_Parse, TrafficSnapMosaic_Packet},
    {"SceneSnapShotWithRule", kBoth, SceneSnapShotWithRule_Parse, SceneSnapShotWithRule_Packet},
    {"TSPoint", kBoth, TSPoint_Parse, TSPoint_Packet},
    {"VTHNumberInfo", kBoth, VTHNumberInfo_Parse, VTHNumberInfo_Packet},
    {"GPS", kBoth, GPS_Parse, GPS_Packet},
    {"VTOBasicInfo", kBoth, VTOBasicInfo_Parse, VTOBasicInfo_Packet},
    {"ShortcutCall", kBoth, ShortcutCall_Parse, ShortcutCall_Packet},
    {"GPSLocationVersion", kBoth, GPSLocationVersion_Parse, GPSLocationVersion_Packet},
    {"RTSP", kBoth, Net_RTSP_Parse, Net_RTSP_Packet},
    {"Multicast", kBoth, Net_Multicast_Parse, Net_Multicast_Packet},
    {"Network", kBoth, Net_Network_Parse, Net_Network_Packet},
    {"DVRIP", kBoth, Net_DVRIP_Parse, Net_DVRIP_Packet},
    {"Mobile", kBoth, Net_Mobile_Parse, Net_Mobile_Packet},
    {"STP", kBoth, STP_Parse, STP_Packet},
    {"Email", kBoth, Net_Email_Parse, Net_Email_Packet},
    {"LowRateWPAN.getCaps", kParse, LowRateWPAN_Caps_Parse, nullptr},
    {"Record", kBoth, Record_Common_Parse, Record_Common_Packet},
    {"VideoInDevGroup", kParse, Comm_VideoInDev_Parse, nullptr},
    {"DevRecordGroup", kParse, Comm_DevRecordGroup_Parse, nullptr},
    {"Judicature", kBoth, Record_Judicature_Parse, Record_Judicature_Packet},
    {"HolidaySchedule", kBoth, Holiday_Schedule_Parse, Holiday_Schedule_Packet},
    {"recordManager.getCaps", kParse, Record_Caps_Parse, nullptr},
    {"Raid", kBoth, Storage_Raid_Parse, Storage_Raid_Packet},
    {"StorageGroup", kBoth, Storage_Group_Parse, Storage_Group_Packet},
    {"StorageDevGroup", kBoth, StorageDevGroup_Parse, StorageDevGroup_Packet},
    {"RecordToGroup", kBoth, RecordToGroup_Parse, RecordToGroup_Packet},
    {"NAS", kBoth, Storage_NAS_Parse, Storage_NAS_Packet},
    {"RecordStoragePoint", kBoth, Storage_Point_Parse, Storage_Point_Packet},
    {"HardDiskTank", kBoth, Comm_HardDiskTank_Parse, Comm_HardDiskTank_Packet},
    {"RaidGroup", kBoth, Comm_Raid_Parse, Comm_Raid_Packet},
    {"StoragePoolGroup", kParse, Comm_StoragePool_Parse, nullptr},
    {"StoragePositionGroup", kParse, Comm_StoragePosition_Parse, nullptr},
    {"IpsServer", kParse, Comm_IpsServer_Parse, nullptr},
    {"RemoteStorageLimit", kBoth, Storage_RemoteLimit_Parse, Storage_RemoteLimit_Packet},
    {"MetaDataServer", kBoth, MetaData_Server_Parse, MetaData_Server_Packet},
    {"SpecialDirectoryDefine", kBoth, SpecialDirectoryDefineParse, SpecialDirectoryDefinePacket},
    {"FileManager.getCaps", kParse, FileManager_Parse, nullptr},
    {"log.getCaps", kParse, LogService_Parse, nullptr},
    {"BurnRecordFormat", kBoth, Burn_RecordFormat_Parse, Burn_RecordFormat_Packet},
    {"MultiBurn", kBoth, Burn_Multi_Parse, Burn_Multi_Packet},
    {"BurnManager.getCaps", kParse, Burn_ManagerCap_Parse, nullptr},
    {"BurnPlan", kBoth, BurnPlan_Parse, BurnPlan_Packet},
    {"Encode", kBoth, Encode_Common_Parse, Encode_Common_Packet},
    {"SnapInfo", kBoth, Encode_SnapCap_Parse, Encode_SnapCap_Packet},
    {"WaterMark", kBoth, Encode_WaterMark_Parse, Encode_WaterMark_Packet},
    {"DeviceStatus", kParse, Comm_DEVSTATUS_Parse, nullptr},
    {"DspEncodeCap", kBoth, Comm_HdvrDsp_Parse, Comm_HdvrDsp_Packet},
    {"VideoEncodeROI", kBoth, Encode_VideoEncodeROI_Parse, Encode_VideoEncodeROI_Packet},
    {"userManager.getActiveUserInfoAll", kParse, Comm_ActiveUserAllInfo_Parse, nullptr},
    {"videoStatServer.getSummary", kParse, Comm_VideoStatSummaryInfo_Parse, nullptr},
    {"ChannelTitle", kBoth, Media_ChannelTitle_Parse, Media_ChannelTitle_Packet},
    {"RecordMode", kBoth, Media_RecordMode_Parse, Media_RecordMode_Packet},
    {"VideoOut", kBoth, Media_VideoOut_Parse, Media_VideoOut_Packet},
    {"RemoteDevice", kBoth, Device_RemoteDevice_Parse, Device_RemoteDevice_Packet},
    {"RemoteChannel", kBoth, Device_RemoteChannel_Parse, Device_RemoteChannel_Packet},
    {"MonitorTour", kBoth, Media_MonitorTour_Parse, Media_MonitorTour_Packet},
    {"MonitorCollection", kBoth, Media_MonitorCollection_Parse, Media_MonitorCollection_Packet},
    {"DisplaySource", kBoth, Media_DisplaySource_Parse, Media_DisplaySource_Packet},
    {"RecordSource", kBoth, Media_RecordSource_Parse, Media_RecordSource_Packet},
    {"VideoColor", kBoth, Media_VideoColor_Parse, Media_VideoColor_Packet},
    {"VideoWidget", kBoth, Media_VideoWidget_Parse, Media_VideoWidget_Packet},
    {"Locales", kBoth, Device_Locales_Parse, Device_Locales_Packet},
    {"Language", kBoth, Device_Language_Parse, Device_Language_Packet},
    {"AccessFilter", kBoth, Device_AccesFilter_Parse, Device_AccesFilter_Packet},
    {"AutoMaintain", kBoth, Device_AutoMaintain_Parse, Device_AutoMaintain_Packet},
    {"RemoteEvent", kBoth, Device_RemoteEvent_Parse, Device_RemoteEvent_Packet},
    {"MonitorWall", kBoth, Media_MonitorWall_Parse, Media_MonitorWall_Packet},
    {"VideoOutputComposite", kBoth, Media_VideoOutputComposite_Parse, Media_VideoOutputComposite_Packet},
    {"RecordBackupRestore", kBoth, Media_RecordBackup_Parse, Media_RecordBackup_Packet},
    {"trafficSnap.getDeviceStatus", kParse, Device_Status_Parse, nullptr},
    {"VideoIn", kBoth, Media_VideoIn_Parse, Media_VideoIn_Packet},
    {"EncodePlan", kBoth, Encode_Plan_Parse, Encode_Plan_Packet},
    {"PicInPic", kBoth, Encode_PicInPic_Parse, Encode_PicInPic_Packet},
    {"AnalogMatrix", kBoth, AnalogMatrixParse, AnalogMatrixPacket},
    {"MonitorWallCollection", kBoth, MonitorWallCollectionParse, MonitorWallCollectionPacket},
    {"VideoInBoundary", kBoth, VideoInBoundaryParse, VideoInBoundaryPacket},
    {"AnalogMatrixProtocol", kBoth, AnalogMatrixProtocolParse, AnalogMatrixProtocolPacket},
    {"VideoOutputTitle", kBoth, VideoOutTitleParse, VideoOutTitlePacket},
    {"netApp.getCaps", kParse, Device_Net_Cap_Parse, nullptr},
    {"ClientCustomData", kBoth, Device_ClientCustomData_Parse, Device_ClientCustomData_Packet},
    {"EncodeEncrypt", kBoth, Encode_Encrypt_Parse, Encode_Encrypt_Packet},
    {"Snap", kBoth, SnapParse, SnapPacket},
    {"encode.getCaps", kParse, EncodeCaps_Parse, nullptr},
    {"EncodeAdapt", kBoth, Encode_Adapt_Parse, Encode_Adapt_Packet},
    {"AudioSpirit", kBoth, AudioSpiritParse, AudioSpiritPacket},
    {"AudioMatrixConfig", kBoth, AudioMatrixParse, AudioMatrixPacket},
    {"ComposeChannel", kBoth, ComposeChannelParse, ComposeChannelPacket},
    {"LowerMatrix", kBoth, LowerMatrixParse, LowerMatrixPacket},
    {"DeviceKeepAlive", kBoth, Device_KeepAlive_Parse, Device_KeepAlive_Packet},
    {"NTP", kBoth, Device_NTP_Parse, Device_NTP_Packet},
    {"AlarmBell", kBoth, Device_AlarmBell_Parse, Device_AlarmBell_Packet},
    {"PhoneEventNotify", kBoth, Device_PhoneEventNotify_Parse, Device_PhoneEventNotify_Packet},
    {"AudioOutputVolume", kBoth, AudioOutputVolumeParse, AudioOutputVolumePacket},
    {"eventManager.getCaps", kParse, Device_EventManager_Cap_Parse, nullptr},
    {"speak.getCaps", kParse, Speak_Parse, nullptr},
    {"AudioInput", kBoth, AudioInputParse, AudioInputPacket},
    {"CommSubscribe", kBoth, Device_CommSubscribe_Parse, Device_CommSubscribe_Packet},
    {"AirCondition", kBoth, Device_AirCondition_Parse, Device_AirCondition_Packet},
    {"CompressPlay", kBoth, CompressPlay_Parse, CompressPlay_Packet},
    {"OilMassInfo", kBoth, OilMassInfo_Parse, OilMassInfo_Packet},
    {"MonitorWallCollectionTour", kBoth, MonitorWallCollectionTourParse, MonitorWallCollectionTourPacket},
    {"NetCollection", kBoth, NetCollection_Parse, NetCollection_Packet},
    {"AlarmSlotBond", kBoth, AlarmSlotBond_Parse, AlarmSlotBond_Packet},
    {"VSP_GAYS", kBoth, VSPGAYS_Parse, VSPGAYS_Packet},
    {"AudioDetect", kBoth, AudioDetect_Parse, AudioDetect_Packet},
    {"Lighting", kBoth, LightInfo_Parse, LightInfo_Packet},
    {"EmergencyRecordForPull", kBoth, EmergencyRecordForPull_Parse, EmergencyRecordForPull_Packet},
    {"VTOInfo", kBoth, VTOParse, VTOPacket},
    {"Alarm", kBoth, Alarm_Input_Parse, Alarm_Input_Packet},
    {"NetAlarm", kBoth, Alarm_Net_Parse, Alarm_Net_Packet},
    {"MotionDetect", kBoth, Alarm_Motion_Ex_Parse, Alarm_Motion_Ex_Packet},
    {"LossDetect", kBoth, Alarm_Lost_Parse, Alarm_Lost_Packet},
    {"BlindDetect", kBoth, Alarm_Blind_Parse, Alarm_Blind_Packet},
    {"StorageNotExist", kBoth, Alarm_NoDisk_Parse, Alarm_NoDisk_Packet},
    {"StorageFailure", kBoth, Alarm_StorageError_Parse, Alarm_StorageError_Packet},
    {"StorageLowSpace", kBoth, Alarm_NoDiskSpace_Parse, Alarm_NoDiskSpace_Packet},
    {"NetAbort", kBoth, Alarm_NetAbort_Parse, Alarm_NetAbort_Packet},
    {"IPConflict", kBoth, Alarm_IPConflict_Parse, Alarm_IPConflict_Packet},
    {"Ptz", kBoth, Comm_PTZ_Parse, Comm_PTZ_Packet, sizeof(tagCFG_PTZ_DECODER_INFO)},
    {"PtzAutoMovement", kBoth, PTZ_AUTO_MOVE_Parse, PTZ_AUTO_MOVE_Packet},
    {"FetchMoneyOverTime", kBoth, Alarm_ATMMotion_Parse, Alarm_ATMMotion_Packet},
    {"SplitTour", kBoth, Comm_SplitTour_Parse, Comm_SplitTour_Packet, sizeof(tagCFG_MATRIX_TOUR_SET)},
    {"SpotMatrix", kBoth, Comm_SpotMatrix_Parse, Comm_SpotMatrix_Packet, sizeof(tagCFG_MATRIX_TOUR_SET)},
    {"VideoInMetering", kBoth, Camera_VideoInMetering_Parse, Camera_VideoInMetering_Packet},
    {"devVideoInput.getCaps", kParse, Camera_VideoInPut_Parse, nullptr},
    {"VideoInOptions", kBoth, Camera_VideoInOptions_Parse, Camera_VideoInOptions_Packet},
    {"TemperatureAlarm", kBoth, AlarmTemperatureParse, AlarmTemperaturePacket},
    {"FanSpeedAlarm", kBoth, AlarmFanSpeedParse, AlarmFanSpeedPacket},
    {"WorkState", kBoth, Traffic_WorkState_Parse, Traffic_WorkState_Packet, sizeof(tagCFG_WORKSTATE_INFO)},
    {"Comm", kBoth, Comm_Comm_Parse, Comm_Comm_Packet},
    {"alarm.getAlarmCaps", kParse, Alarm_Caps_Parse, nullptr},
    {"FlashLight", kBoth, Alarm_FlashLight_Parse, Alarm_FlashLight_Packet},
    {"CQDTSet", kBoth, AlarmGoodsWeightParse, AlarmGoodsWeightPacket},
    {"masterSlaveTracker.factory.getCollect", kParse, MasterSlaver_GetCollect_Parse, nullptr},
    {"MasterSlaveTrackerGlobal", kBoth, MasterSlaver_GLOBAL_Parse, MasterSlaver_GLOBAL_Packet},
    {"capsManager.get&MasterSlaveTracker", kParse, MasterSlaver_Caps_Parse, nullptr},
    {"BurnFull", kBoth, Alarm_BurnFull_Parse, Alarm_BurnFull_Packet},
    {"devVideoInput.getFocusStatus", kParse, Camera_FocusState_Parse, nullptr},
    {"ptz.factory.instance", kParse, PTZ_Enable_Parse, nullptr, sizeof(uint8_t)},
    {"DiskFluxAlarm", kBoth, AlarmDiskFluxParse, AlarmDiskFluxPacket},
    {"NetFluxAlarm", kBoth, AlarmNetFluxParse, AlarmNetFluxPacket},
    {"ParkingSpaceScreen", kBoth, Traffic_ParkingspaceScreen_Parse, Traffic_ParkingspaceScreen_Packet, sizeof(tagCFG_PARKINGSPACE_SCREEN_INFO)},
    {"ParkingSpaceCellStatus", kBoth, Traffic_ParkingspaceStatus_Parse, Traffic_ParkingspaceStatus_Packet, sizeof(tagCFG_PARKINGSPACE_STATUS_INFO)},
    {"VideoInZoom", kBoth, VideoInZoomParse, VideoInZoomPacket},
    {"ptz.getCurrentProtocolCaps", kParse, PtzCapsParse, nullptr},
    {"AutoStartupDelay", kBoth, Vehicle_AutoStartupDelay_Parse, Vehicle_AutoStartupDelay_Packet, sizeof(tagCFG_AUTO_STARTUP_DELAY_INFO)},
    {"devVideoInput.getCapsEx", kParse, Camera_VideoInPutEx_Parse, nullptr},
    {"CANFilter", kBoth, CAN_Filter_Parse, CAN_Filter_Packet},
    {"VideoInFocus", kBoth, VideoInFocusParse, VideoInFocusPacket},
    {"PtzPreset", kBoth, PtzPresetParse, PtzPresetPacket},
    {"TimeSpeedLimit", kBoth, TimeSpeedLimitParse, TimeSpeedLimitPacket},
    {"VoiceAlert", kBoth, VoiceAlertParse, VoiceAlertPacket},
    {"InfraredBoardTemplate", kBoth, InfraredBoardTemplateParse, InfraredBoardTemplatePacket},
    {"InfraredBoard", kBoth, InfraredBoardParse, InfraredBoardPacket},
    {"VideoInExposure", kBoth, Camera_VideoInExposure_Parse, Camera_VideoInExposure_Packet},
    {"AccessControlGeneral", kBoth, Access_General_Parse, Access_General_Packet},
    {"AccessControl", kBoth, Access_Event_Parse, Access_Event_Packet},
    {"Wireless", kBoth, Wireless_Parse, Wireless_Packet},
    {"AlarmServer", kBoth, AlarmDevice_AlarmServer_Parse, AlarmDevice_AlarmServer_Packet},
    {"CommGlobal", kBoth, CommGlobal_Parse, CommGlobal_Packet},
    {"AnalogAlarm", kBoth, AnalogAlarm_Parse, AnalogAlarm_Packet},
    {"AlarmOut", kBoth, AlarmOut_Parse, AlarmOut_Packet},
    {"PSTNAlarmServer", kBoth, AlarmDevice_PSTN_Alarm_Server_Prase, AlarmDevice_PSTN_Alarm_Server_Packet},
    {"AlarmKeyboard", kBoth, AlarmKeyboard_Parse, AlarmKeyboard_Packet},
    {"PowerFault", kBoth, AlarmDevice_PowerFault_Prase, AlarmDevice_PowerFault_Packet},
    {"ChassisIntrusion", kBoth, AlarmDevice_ChassisIntrusion_Prase, AlarmDevice_ChassisIntrusion_Packet},
    {"ExAlarmBox", kBoth, AlarmExAlarmBox_Parse, AlarmExAlarmBox_Packet},
    {"ExAlarmOut", kBoth, AlarmExAlarmOutput_Parse, AlarmExAlarmOutput_Packet},
    {"ExAlarm", kBoth, AlarmExAlarmInput_Parse, AlarmExAlarmInput_Packet},
    {"accessControlManager.getCaps", kParse, AccessControlManager_Parse, nullptr},
    {"alarm.getExAlarmBoxCaps", kParse, ExAlarmBox_Caps_Parse, nullptr},
    {"alarm.getExAlarmCaps", kParse, ExAlarm_Caps_Parse, nullptr},
    {"AccessTimeSchedule", kBoth, Access_Time_Schedule_Parse, Access_Time_Schedule_Packet},
    {"RecordFinder.getCaps", kParse, RecordFinderCap_Parse, nullptr},
    {"Emergency", kBoth, AlarmDevice_Urgency_Prase, AlarmDevice_Urgency_Packet},
    {"AnalogAlarm.getCaps", kParse, AnalogAlarm_Caps_Parse, nullptr},
    {"SensorSampling", kBoth, SensorSample_Parse, SensorSample_Packet},
    {"AlarmSubSystem", kBoth, AlarmSubSystem_Parse, AlarmSubSystem_Packet},
    {"BatteryLowPowerAlarm", kBoth, BatteryLowPower_Parse, BatteryLowPower_Packet},
    {"SnapLinkage", kBoth, SnapLinkage_Parse, SnapLinkage_Packet},
    {"Building", kBoth, Building_Parse, Building_Packet},
    {"BuildingExternal", kBoth, BuildingExternal_Parse, BuildingExternal_Packet},
    {"DialRule", kBoth, DialRule_Parse, DialRule_Packet},
    {"FishEye", kBoth, Camera_FishEye_Detail_Parse, Camera_FishEye_Detail_Packet},
    {"VTNoAnswerForward", kBoth, VTNoAnswerForward_Parse, VTNoAnswerForward_Packet},
    {"VTOCall", kBoth, VTOCall_Parse, VTOCall_Packet},
    {"MacConflict", kBoth, Alarm_MacConflict_Parse, Alarm_MacConflict_Packet},
    {"IdleMotion", kBoth, IdleMotionParse, IdleMotionPacket},
    {"PSTNBreakLine", kBoth, Alarm_PSTNBreakLine_Parse, Alarm_PSTNBreakLine_Packet},
    {"TrafficStrobe", kBoth, TrafficStrobeParse, TrafficStrobePacket},
    {"TrafficVoiceBroadcast", kBoth, TrafficVoiceParse, TrafficVoicePacket},
    {"StandingTime", kBoth, StandingTimeParse, StandingTimePacket},
    {"EnclosureTimeSchedule", kBoth, EnclosureTimeScheduleParse, EnclosureTimeSchedulePacket},
    {"ECKConfig", kBoth, ECK_Config_Parse, ECK_Config_Packet},
    {"ParkingCard", kBoth, Parking_Card_Parse, Parking_Card_Packet},
    {"RCEmergencyCall", kBoth, Alarm_RCEmergencyCall_Parse, Alarm_RCEmergencyCall_Packet},
    {"LanesStateReport", kBoth, LaneStateReportParse, LaneStateReportPacket},
    {"OpenDoorGroup", kBoth, Access_OpenDoorGroup_Parse, Access_OpenDoorGroup_Packet},
    {"OpenDoorRoute", kBoth, Access_OpenDoorRoute_Parse, Access_OpenDoorRoute_Packet},
    {"SCADADev", kBoth, SCADADevParse, SCADADevPacket},
    {"GuideScreen", kBoth, Guide_Screen_Config_Parse, Guide_Screen_Config_Packet},
    {"VTSCallInfo", kBoth, VTS_Call_Info_Parse, VTS_Call_Info_Packet},
    {"DevList", kBoth, Dev_List_Info_Parse, Dev_List_Info_Packet},
    {"CalibrateMatrix", kBoth, MasterSlaver_CalibrateMatrix_Parse, MasterSlaver_CalibrateMatrix_Packet},
    {"DefenceAreaDelay", kBoth, DefenceAreaDelay_Parse, DefenceAreaDelay_Packet},
    {"RainBrushMode", kBoth, TrafficSnap_RainBrushMode_Parse, TrafficSnap_RainBrushMode_Packet, sizeof(tagCFG_RAINBRUSHMODE_INFO)},
    {"AlarmShieldRule", kBoth, AlarmShieldRule_Parse, AlarmShieldRule_Packet},
    {"AccessWorkMode", kBoth, Access_Word_Mode_Parse, Access_Word_Mode_Packet},
    {"VideoTalkPhoneGeneral", kBoth, Video_Talk_Phone_General_Parse, Video_Talk_Phone_General_Packet},
    {"PtzTour", kBoth, PtzTourParse, PtzTourPacket},
    {"VideoAnalyseGlobal", kBoth, VideoAnalyse_Global_Parse, VideoAnalyse_Global_Packet},
    {"VideoAnalyseModule", kBoth, VideoAnalyse_Module_Parse, VideoAnalyse_Module_Packet},
    {"VideoAnalyseRule", kBoth, VideoAnalyse_Rule_Parse, VideoAnalyse_Rule_Packet},
    {"devVideoAnalyse.getCaps", kParse, VideoAnalyse_Caps_Parse, nullptr},
    {"VideoAnalyseSource", kBoth, VideoAnalyse_Source_Parse, VideoAnalyse_Source_Packet},
    {"RainBrush", kBoth, VideoAnalyse_RainBrush_Parse, VideoAnalyse_RainBrush_Packet, sizeof(tagCFG_RAINBRUSH_INFO)},
    {"TrafficSnapshot", kBoth, VideoAnalyze_IntellectiveTrafficSnapShot_Parse, VideoAnalyze_IntellectiveTrafficSnapShot_Packet, sizeof(tagCFG_TRAFFICSNAPSHOT_INFO)},
    {"TrafficGlobal", kBoth, VideoAnalyze_IntellectiveTrafficGlobal_Parse, VideoAnalyze_IntellectiveTrafficGlobal_Packet, sizeof(tagCFG_TRAFFICGLOBAL_INFO)},
    {"General", kBoth, VideoAnalyze_IntellectiveDevGeneral_Parse, VideoAnalyze_IntellectiveDevGeneral_Packet, sizeof(tagCFG_DEV_GENERAL_INFO)},
    {"SnapSource", kBoth, VideoAnalyse_SnapSource_Parse, VideoAnalyse_SnapSource_Packet, sizeof(tagCFG_SNAPSOURCE_INFO)},
    {"netApp.getRemoteDeviceStatus", kParse, VideoAnalyse_RemoteDeviceStatus_Parse, nullptr, sizeof(tagCFG_REMOTE_DEVICE_STATUS)},
    {"intelli.getVideoAnalyseDeviceChannels", kParse, VideoAnalyse_Device_Caps_Parse, nullptr, sizeof(int32_t)},
    {"devVideoAnalyse.factory.getCollect", kParse, VideoAnalyse_Device_Caps_Parse, nullptr, sizeof(int32_t)},
    {"TrafficFlowStat", kBoth, VideoAnalyse_TrafficFlowstat_Parse, VideoAnalyse_TrafficFlowstat_Packet},
    {"TrafficSnapshotNew", kBoth, VideoAnalyze_TrafficSnapShot_Parse, VideoAnalyze_TrafficSnapShot_Packet, sizeof(tagCFG_TRAFFICSNAPSHOT_NEW_INFO)},
    {"videoDiagnosisServer.getCaps", kBoth, VideoDiagnosis_Caps_Parse, VideoDiagnosis_Caps_Packet},
    {"VideoDiagnosisProfile", kBoth, VideoDiagnosis_Profile_Parse, VideoDiagnosis_Profile_Packet},
    {"VideoDiagnosisTask", kBoth, VideoDiagnosis_Task_Parse, VideoDiagnosis_Task_Packet},
    {"VideoDiagnosisTask.x", kBoth, VideoDiagnosis_TaskOne_Parse, VideoDiagnosis_TaskOne_Packet},
    {"VideoDiagnosisProject", kBoth, VideoDiagnosis_Project_Parse, VideoDiagnosis_Project_Packet},
    {"VideoDiagnosisGlobal", kBoth, VideoDiagnosis_Global_Parse, VideoDiagnosis_Global_Packet},
    {"videoDiagnosisServer.factory.getCollect", kParse, VideoDiagnosis_GetCollect_Parse, nullptr},
    {"videoDiagnosisServer.getState", kParse, VideoDiagnosis_GetState_Parse, nullptr},
    {"IVSFramRule", kParse, Fram_Rule_Parse, nullptr},
    {"IntelliTrackScene", kBoth, Intelligent_SceneTrack_Parse, Intelligent_SceneTrack_Packet},
    {"system.listService", kParse, Dev_Service_List_Parse, nullptr},
    {"capsManager.get&EventManagerEventHandler", kParse, EventHandler_Caps_Parse, nullptr},
    {"AudioAnalyseRule", kBoth, VideoAnalyse_Rule_Parse, VideoAnalyse_Rule_Packet},
    {"devAudioAnalyse.getCaps", kParse, AudioAnalyse_Caps_Parse, nullptr, sizeof(tagCFG_AUDIOANALYSE_CAPS)},
    {"VideoAnalyseWhole", kBoth, VideoAnalyse_Whole_Parse, VideoAnalyse_Whole_Packet, sizeof(tagCFG_VIDEOANALYSE_WHOLE)},
    {"intelli.getCaps.AnalyseMode", kParse, Analyse_Mode_Parse, nullptr, sizeof(tagCFG_ANALYSE_MODE_CAPS)},
    {"VideoAnalyseCalibrate", kBoth, VideoAnalyseCalibrate_Parse, VideoAnalyseCalibrate_Packet},
    {"TrafficTransferOffline", kBoth, TrafficTransferOffline_Parse, TrafficTransferOffline_Packet},
    {"ParkingSpaceLightState", kBoth, ParkingSpaceLightState_Parse, ParkingSpaceLightState_Packet},
    {"VideoInAnalyseRule", kBoth, VideoInAnalyseRule_Parse, VideoInAnalyseRule_Packet},
    {"VideoDiagnosisRealProject", kPacket, nullptr, VideoDiagnosis_RealProject_Packet},
};
// clang-format on

}  // namespace

// Gives the rows in table order, not in name order, for callers that walk them all. The pointer
// leads to the static table itself: it stays valid for the whole run, is the same on each call,
// and must not be freed. The caller's previous value in count is overwritten.
const ConfigRow* Rows(std::size_t& count)
{
    // The count follows the initializer, so a row added to the table needs no other change here.
    // With 8-byte pointers and the usual alignment a row takes 40 bytes, so three rows would give
    // 120 / 40 = 3. This works only because kRows is visible here as an array; the same division
    // on a ConfigRow pointer would give a wrong number.
    count = sizeof(kRows) / sizeof(kRows[0]);
    // The array becomes a plain pointer to its first row here and its length is lost, which is why
    // count has to travel beside it.
    return kRows;
}

namespace {

// Names compared without regard to case (ASCII letters), as EqualNoCase.
int compareNoCase(const char* a, const char* b)
{
    // Both pointers move together, one byte per round, and there is no length limit or null test.
    // Each argument must therefore be a non-null string with a terminating zero; FindRow turns a
    // null name away before it gets here.
    for (;; ++a, ++b) {
        // Plain char may be signed, so the bytes are compared as unsigned. A byte 0xE9 would
        // otherwise count as -23 and sort before the terminator; as 233 it sorts after all ASCII
        // characters, whichever way the platform treats char.
        unsigned char x = static_cast<unsigned char>(*a);
        unsigned char y = static_cast<unsigned char>(*b);
        // An explicit range test keeps the result independent of the C locale, which a library
        // call such as toupper would follow. Digits, the dots in names such as "encode.getCaps"
        // and bytes above 127 pass through unchanged.
        if (x >= 'a' && x <= 'z') {
            // The arithmetic is done in int and cast back: 'g' is 103, and 103 - 97 + 65 gives 71,
            // which is 'G'. Folding upwards also fixes where the underscore sorts: 95 lies above
            // 'Z' (90), so it comes after the letters.
            x = static_cast<unsigned char>(x - 'a' + 'A');
        }
        // The second byte needs the same folding as the first. If only one side were folded, the
        // order would depend on which argument a name came in as, and neither the sort nor the
        // search could rely on it.
        if (y >= 'a' && y <= 'z') {
            y = static_cast<unsigned char>(y - 'a' + 'A');
        }
        // Stops at the first difference or at a terminator both strings share. When one string
        // ends earlier, its zero differs from the other's byte, so the loop ends there too and
        // does not read past the shorter string.
        if (x != y || x == 0) {
            // The result is negative, zero or positive, as with strcmp, and zero arises only when
            // both strings ended together. A name that is the beginning of another sorts first:
            // "VideoDiagnosisTask" against "VideoDiagnosisTask.x" reaches index 18 with 0 against
            // '.', and gives -1.
            return x < y ? -1 : (x > y ? 1 : 0);
        }
    }
}

// The rows in the order of their names, rows of the same name in table order.
struct NameIndex {
    // Pointers into the static table, not copies of rows. The index owns no row, the pointers
    // cannot dangle while the program runs, and sorting moves only pointers while the table keeps
    // its family order for Rows.
    std::vector<const ConfigRow*> rows;
    // Collects the address of each row and then sorts the addresses by name. New table rows enter
    // the index by themselves, so they may be placed with their family without regard to the
    // alphabet.
    NameIndex()
    {
        // The loop variable has to be a reference. With a copy, the address taken below would be
        // that of a local variable which is gone after each round, and not that of the row in the
        // table.
        for (const ConfigRow& row : kRows) {
            rows.push_back(&row);
        }
        // The sort has to be stable because rows whose names differ at most in case compare as
        // equal. They then keep their table order, and since the search stops at the first of
        // equal entries, the row that stands earlier in the table wins. With std::sort the choice
        // between such rows would be left open.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const ConfigRow* a, const ConfigRow* b) { return compareNoCase(a->name, b->name) < 0; });
    }
};

}  // namespace

// Takes a number of comparisons that grows with the logarithm of the table size instead of walking
// the rows. A row found this way may still lack an operation: "IVSFramRule" has no packet function
// and "VideoDiagnosisRealProject" no parse function, so test the pointer before calling through
// it. The result points into the static table and is not the caller's to free.
const ConfigRow* FindRow(const char* name)
{
    // The first row of the table whose name matches, found by halves.
    if (name == nullptr) {
        // A null name counts as an unknown one. The test has to come before the search, because
        // the comparison reads through the pointer at once.
        return nullptr;
    }
    // Built on the first call that gets this far and kept for the rest of the run. The language
    // lets one thread construct a local static while others that arrive meanwhile wait for it, so
    // the index needs no lock of its own, and later calls only read it.
    static const NameIndex index;
    // Finds the first entry that does not sort before name. The comparison takes the row first and
    // the searched text second, the order in which lower_bound passes them, and it must be the one
    // the index was sorted with.
    const auto at = std::lower_bound(index.rows.begin(), index.rows.end(), name,
                                     [](const ConfigRow* row, const char* n) { return compareNoCase(row->name, n) < 0; });
    // The position found is only where the name would belong, so two checks follow. "Zoom" sorts
    // after every row and gives the end, which must be ruled out before the entry is read. "NA"
    // lands on "NAS", where the terminator meets 'S', so the names differ and the answer is null.
    // "rtsp" lands on "RTSP" and is returned.
    return at != index.rows.end() && compareNoCase((*at)->name, name) == 0 ? *at : nullptr;
}

// Tells only whether two strings match, with the same folding as compareNoCase, so the two agree
// on which names are equal; a change to one folding belongs in both. The reply check in
// Contract.cpp also uses it to compare a result's text with "true", so "TRUE" is accepted there
// while "true " with a trailing space is not.
bool EqualNoCase(const char* a, const char* b)
{
    // As in compareNoCase, both strings must be non-null and zero-terminated, since nothing else
    // bounds the loop.
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a);
        unsigned char y = static_cast<unsigned char>(*b);
        // Only real letters are folded. Clearing the case bit of every byte would be shorter but
        // would also make pairs such as '`' (96) and '@' (64) equal.
        if (x >= 'a' && x <= 'z') {
            x = static_cast<unsigned char>(x - 'a' + 'A');
        }
        if (y >= 'a' && y <= 'z') {
            y = static_cast<unsigned char>(y - 'a' + 'A');
        }
        // This test has to stand before the one for the end. For "RTSP" and "RTSPX" the fifth
        // round compares 0 with 'X' and returns false here; asking first whether x is zero would
        // report a match for a mere beginning.
        if (x != y) {
            return false;
        }
        // The bytes are known to be equal at this point, so a zero in x means that both strings
        // end here. Two empty strings reach this in the first round and count as equal.
        if (x == 0) {
            return true;
        }
    }
}

}  // namespace ConfigSdk
