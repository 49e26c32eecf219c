// The traffic scene, violation, parking-space, in-vehicle and pedestrian
// rule kinds, and the behaviour, audio and heat-map kinds: their own
// "Config" members as rows.
#include "configsdk/AnalyseRuleRows.h"

namespace ConfigSdk::detail {

namespace {

using enum RowFlag;

// Codes follow position: Odd is 0, Even 1 and Both 2. They fill the "PlateNumber" member of the
// traffic control rule, which is therefore a choice among these names and not the text of a plate.
const char* const kPlateNumberNames[] = {"Odd", "Even", "Both"};
// The null first entry keeps slot 0 without a name, so MainSeat is 1 and SlaveSeat 2. Dropping it
// would shift both codes in stored records.
const char* const kSeatNames[] = {nullptr, "MainSeat", "SlaveSeat"};
const char* const kLeaveModeNames[] = {"", "ByPatrol", "BySentry"};
// Slot 0 has no name here either, which gives NoPerson 1, Leave 2 and Static 3. It is null and not
// an empty string as in kLeaveModeNames, and the two tables are passed to names() with different
// limits.
const char* const kLeaveTriggerNames[] = {nullptr, "NoPerson", "Leave", "Static"};

const Names kPlateNumbers = names(kPlateNumberNames);
const Names kSeats = names(kSeatNames);
// The empty name reads as 0 and a name outside the table as 255; only 1 and 2
// are written.
const Names kLeaveModes = names(kLeaveModeNames, 1, 255);
// The only table in this file that gives names() a fourth argument, a text of its own that isn't
// among the entries of the array.
const Names kLeaveTriggers = names(kLeaveTriggerNames, 0, -1, "Unknown");

// "TimeSchedule" goes through RULE_NUM although it is a structure; the Schedule kind is what
// selects its handling, so the kind must not be changed to a numeric one. Vehicle sizes and plate
// types stay as text lists with their own counts.
#define T tagCFG_TRAFFICCONTROL_INFO
const Row kTrafficControlRows[] = {
    RULE_POINTS(T, nDetectLinePoint, stuDetectLine, "DetectLine", NonEmpty),
    RULE_NUM(T, stuTimeSchedule, "TimeSchedule", Schedule, Always),
    RULE_TEXTS(T, nVehicleSizeNum, szVehicleSizeList, "VehicleSizes", NonEmpty),
    RULE_TEXTS(T, nPlateTypeNum, szPlateTypesList, "PlateTypes", NonEmpty),
    RULE_ENUM(T, nPlateNumber, "PlateNumber", kPlateNumbers),
};
#undef T
#define T tagCFG_TRAACCIDENT_INFO
const Row kTrafficAccidentRows[] = {
    RULE_POINTS(T, nDetectRegionPoint, stuDetectRegion, "DetectRegion", Always),
};
#undef T
// The three stop lines are separate point lists with a count each. RULE_SPEED takes two members
// and no key, with the lower limit first and the upper second; swapping them would exchange the
// two bounds.
#define T tagCFG_TRAJUNCTION_INFO
const Row kTrafficJunctionRows[] = {
    RULE_NUM(T, nLane, "Lane", Int, 0),
    RULE_NUM(T, nDirection, "Direction", Int, 0),
    RULE_POINTS(T, nPreLinePoint, stuPreLine, "PreLine", Always),
    RULE_POINTS(T, nMiddleLinePoint, stuMiddleLine, "MiddleLine", Always),
    RULE_POINTS(T, nPostLinePoint, stuPostLine, "PostLine", Always),
    RULE_NUM(T, nFlowLimit, "FlowLimit", Int, 0),
    RULE_SPEED(T, nSpeedDownLimit, nSpeedUpLimit, 0),
    RULE_TEXTS(T, nTriggerModeNum, szTriggerMode, "TriggerMode", 0),
};
#undef T
// Here nLane maps to "Lane", as in the junction table, while later tables map a member of the same
// name to "LaneNumber". MetricDistance is the only Real in this file; an Int kind would not suit
// its fractions.
#define T tagCFG_TRAFFICGATE_INFO
const Row kTrafficGateRows[] = {
    RULE_NUM(T, nLane, "Lane", Int, 0),
    RULE_POINTS(T, nDetectLinePoint1, stuDetectLine1, "DetectLine1", Always),
    RULE_POINTS(T, nDetectLinePoint2, stuDetectLine2, "DetectLine2", Always),
    RULE_POINTS(T, nLeftLinePoint, stuLeftLine, "LeftLine", Always),
    RULE_POINTS(T, nRightLinePoint, stuRightLine, "RightLine", Always),
    RULE_NUM(T, nSpeedWeight, "SpeedWeight", Int, 0),
    RULE_NUM(T, MetricDistance, "MetricDistance", Real, 0),
    RULE_SPEED(T, nSpeedLowerLimit, nSpeedUpperLimit, 0),
    RULE_NUM(T, nDirection, "Direction", Int, 0),
    RULE_TEXTS(T, nTriggerModeNum, szTriggerMode, "TriggerMode", 0),
};
#undef T
// Several keys differ from their members: nLane is "LaneNumber" and nIntervalTime is "Interval".
// Rename a member freely, but the quoted key is what stored configurations contain. bJamLineMargin
// is an Int, not a flag.
#define T tagCFG_TRAFFICJAM_INFO
const Row kTrafficJamRows[] = {
    RULE_NUM(T, bJamLineMargin, "JamLineMargin", Int, 0),
    RULE_NUM(T, nLane, "LaneNumber", Int, 0),
    RULE_NUM(T, nDelay, "Delay", Int, 0),
    RULE_NUM(T, nIntervalTime, "Interval", Int, 0),
    RULE_NUM(T, nReportTimes, "ReportTimes", Int, 0),
    RULE_POINTS(T, nDetectRegionPoint, stuDetectRegion, "DetectRegion", Always | SharedReader | SharedWriter),
};
#undef T
// Reads the lane as UInt with Signed, unlike the Int rows for the same key in most tables here.
// Its line has SharedReader without SharedWriter, so the reading and writing sides are chosen
// separately.
#define T tagCFG_TRAFFICTOLLGATE_INFO
const Row kTollGateRows[] = {
    RULE_NUM(T, nLane, "LaneNumber", UInt, Signed),
    RULE_POINTS(T, nDetectLinePoint, stuDetectLine, "DetectLine", SharedReader),
};
#undef T
// "TrackEnable" is a row of its own here, as this codec is built without an explicit Common. In
// the line and region rules the same key sits at rule level and comes from the track offset
// instead.
#define T tagCFG_TRAFFIC_PARKING_INFO
const Row kParkingRows[] = {
    RULE_NUM(T, bTrackEnable, "TrackEnable", Bool, Always),
    RULE_NUM(T, bSensitivity, "Sensitivity", Int, Always),
    RULE_NUM(T, nLane, "LaneNumber", Int, 0),
    RULE_NUM(T, nDelay, "Delay", Int, 0),
    RULE_NUM(T, nParkingAllowedTime, "ParkingAllowedTime", Int, 0),
    RULE_NUM(T, nReportTimes, "ReportTimes", Int, 0),
    RULE_POINTS(T, nDetectRegionPoint, stuDetectRegion, "DetectRegion", SharedReader | SharedWriter),
};
#undef T
// Uses the same three line keys as the junction rule but with SharedReader and SharedWriter in
// place of Always. Rows with equal keys are not interchangeable between the two tables.
#define T tagCFG_TRAFFIC_RUNREDLIGHT_INFO
const Row kRunRedLightRows[] = {
    RULE_NUM(T, nLaneNumber, "LaneNumber", Int, 0),
    RULE_NUM(T, nDirection, "Direction", Int, 0),
    RULE_POINTS(T, nPreLinePoint, stuPreLine, "PreLine", SharedReader | SharedWriter),
    RULE_POINTS(T, nMiddleLinePoint, stuMiddleLine, "MiddleLine", SharedReader | SharedWriter),
    RULE_POINTS(T, nPostLinePoint, stuPostLine, "PostLine", SharedReader | SharedWriter),
};
#undef T
// "Direction" is a counted point list here, filled from stuDirectionLine, whereas the junction,
// gate and red light rules keep a plain number under that key.
#define T tagCFG_TRAFFIC_WRONGROUTE_INFO
const Row kWrongRouteRows[] = {
    RULE_NUM(T, bSensitivity, "Sensitivity", Int, 0),
    RULE_NUM(T, bTrackEnable, "TrackEnable", Bool, Always),
    RULE_NUM(T, nLaneNumber, "LaneNumber", Int, 0),
    RULE_POINTS(T, nDetectRegionPoint, stuDetectRegion, "DetectRegion", SharedReader | SharedWriter),
    RULE_POINTS(T, nDirectionLinPoint, stuDirectionLine, "Direction", SharedReader | SharedWriter),
};
#undef T
// bCarType and bEnclosure are numbers of kind Int, and only bTrackEnable is a Bool. The prefix
// doesn't tell them apart, so go by the kind in the row.
#define T tagCFG_TRAFFIC_VEHICLEINBUSROUTE_INFO
const Row kBusRouteRows[] = {
    RULE_NUM(T, bCarType, "CarTypeInBusLane", Int, 0),
    RULE_NUM(T, bSensitivity, "Sensitivity", Int, 0),
    RULE_NUM(T, bEnclosure, "Enclosure", Int, 0),
    RULE_NUM(T, bTrackEnable, "TrackEnable", Bool, Always),
    RULE_NUM(T, nLaneNumber, "LaneNumber", Int, 0),
    RULE_POINTS(T, nDetectRegionPoint, stuDetectRegion, "DetectRegion", SharedReader | SharedWriter),
};
#undef T
#define T tagCFG_TRAFFIC_OVERYELLOWLINE_INFO
const Row kOverYellowLineRows[] = {
    RULE_NUM(T, nLaneNumber, "LaneNumber", Int, 0),
    RULE_POINTS(T, nDetectRegionPoint, stuDetectRegion, "DetectRegion", SharedReader | SharedWriter),
};
#undef T
// The region has Always with SharedWriter but no SharedReader, the reverse of the toll gate line.
// The filter row has FilterAlways where most filter rows in this file pass 0.
#define T tagCFG_TRAFFIC_UTURN_INFO
const Row kUTurnRows[] = {
    RULE_NUM(T, bTrackEnable, "TrackEnable", Bool, Always),
    RULE_NUM(T, nLaneNumber, "LaneNumber", Int, 0),
    RULE_POINTS(T, nDetectRegionPoint, stuDetectRegion, "DetectRegion", Always | SharedWriter),
    RULE_NUM(T, nTriggerAngle, "TriggerAngle", Int, 0),
    RULE_FILTER(T, FilterAlways),
};
#undef T
// The speed pair is marked UnsignedRead, which the junction and gate rows are not. As there, the
// lower limit comes before the upper.
#define T tagCFG_TRAFFIC_OVERSPEED_INFO
const Row kOverSpeedRows[] = {
    RULE_NUM(T, nLaneNumber, "LaneNumber", Int, 0),
    RULE_SPEED(T, nSpeedLowerLimit, nSpeedUpperLimit, UnsignedRead),
    RULE_NUM(T, nMinDuration, "MinDuration", Int, 0),
};
#undef T
// Has its own record and table, distinct from the retrograde detection rule in the other codec
// file. This one adds a lane and bLegal, and has neither a trigger position nor a filter.
#define T tagCFG_TRAFFIC_RETROGRADE_INFO
const Row kTrafficRetrogradeRows[] = {
    RULE_NUM(T, bTrackEnable, "TrackEnable", Bool, Always),
    RULE_NUM(T, nLaneNumber, "LaneNumber", UInt, Signed),
    RULE_NUM(T, bLegal, "Legal", Bool, 0),
    RULE_POINTS(T, nDetectRegionPoint, stuDetectRegion, "DetectRegion", SharedReader | SharedWriter),
    RULE_POINTS(T, nDirectionLinPoint, stuDirectionLine, "Direction", SharedReader | SharedWriter),
    RULE_NUM(T, nMinDuration, "MinDuration", Int, 0),
};
#undef T
// A single row still has to be an array, because the codec is built from a row table. A member
// added to this rule later needs only another row.
#define T tagCFG_TRAFFIC_PEDESTRAINPRIORITY_INFO
const Row kPedestrainPriorityRows[] = {
    RULE_NUM(T, nLaneNumber, "LaneNumber", Int, 0),
};
#undef T
#define T tagCFG_TRAFFIC_PARKINGONYELLOWBOX_INFO
const Row kParkingOnYellowBoxRows[] = {
    RULE_NUM(T, nLane, "LaneNumber", Int, 0),
    RULE_NUM(T, nInterval1, "Interval1", Int, 0),
    RULE_NUM(T, nInterval2, "Interval2", Int, 0),
    RULE_NUM(T, nFollowTime, "FollowTime", Int, 0),
};
#undef T
// The row list equals that of the no-parking rule below, but each takes its offsets from its own
// record. A key added to one isn't added to the other by itself.
#define T tagCFG_TRAFFIC_PARKINGSPACEPARKING_INFO
const Row kParkingSpaceParkingRows[] = {
    RULE_NUM(T, nLane, "LaneNumber", Int, 0),
    RULE_NUM(T, nDelay, "Delay", Int, 0),
    RULE_POINTS(T, nDetectRegionPoint, stuDetectRegion, "DetectRegion", SharedReader | SharedWriter),
};
#undef T
#define T tagCFG_TRAFFIC_PARKINGSPACENOPARKING_INFO
const Row kParkingSpaceNoParkingRows[] = {
    RULE_NUM(T, nLane, "LaneNumber", Int, 0),
    RULE_NUM(T, nDelay, "Delay", Int, 0),
    RULE_POINTS(T, nDetectRegionPoint, stuDetectRegion, "DetectRegion", SharedReader | SharedWriter),
};
#undef T
#define T tagCFG_TRAFFIC_PARKINGSPACEOVERLINE_INFO
const Row kParkingSpaceOverLineRows[] = {
    RULE_NUM(T, bAllowParkingSpaceParkingSnap, "AllowParkingSpaceParkingSnap", Bool, 0),
    RULE_NUM(T, nLane, "LaneNumber", Int, 0),
};
#undef T
// "Seats" is a list whose length is held in nSeatsNum. With the null slot in kSeatNames, a list of
// both seats is stored as 1 and 2 with a count of 2.
#define T tagCFG_TRAFFIC_WITHOUT_SAFEBELT
const Row kWithoutSafeBeltRows[] = {
    RULE_NUM(T, nLaneNumber, "LaneNumber", Int, 0),
    RULE_WORDS(T, nSeatsNum, emSeats, "Seats", kSeats, 0),
};
#undef T
// The one lane row in this file marked IfInteger; the other lane rows pass 0 or Signed.
#define T tagCFG_TRAFFIC_DRIVER_SMOKING
const Row kDriverSmokingRows[] = {
    RULE_NUM(T, nLaneNumber, "LaneNumber", Int, IfInteger),
};
#undef T
#define T tagCFG_TRAFFIC_PEDESTRAIN_INFO
const Row kPedestrainRows[] = {
    RULE_NUM(T, nLane, "LaneNumber", Int, 0),
    RULE_POINTS(T, nDetectRegionPoint, stuDetectRegion, "DetectRegion", Always),
    RULE_NUM(T, nMinDuration, "MinDuration", Int, 0),
};
#undef T
// "Direction" and "BedMiddleLine" are pairs without a count member, unlike the region, which needs
// nDetectRegionPoint to tell how much of its array is in use.
#define T tagCFG_PRISONRISEDETECTION_INFO
const Row kPrisonerRiseRows[] = {
    RULE_POINTS(T, nDetectRegionPoint, stuDetectRegion, "DetectRegion", NonEmpty),
    RULE_PAIR(T, stuDirection, "Direction", 0),
    RULE_PAIR(T, stuBedMiddleLine, "BedMiddleLine", 0),
    RULE_NUM(T, nBedSide, "BedSide", Int, 0),
    RULE_NUM(T, nMinDuration, "MinDuration", Int, 0),
    RULE_NUM(T, nReportInterval, "ReportInterval", Int, 0),
    RULE_FILTER(T, FilterAlways),
};
#undef T
// "DetectLine" is a RULE_PAIR with ExactTwo and so has no count, while the climb and toll gate
// rules use the same key for a counted point list.
#define T tagCFG_IVS_QUEUEDETECTION_INFO
const Row kQueueRows[] = {
    RULE_PAIR(T, stuDetectLine, "DetectLine", ExactTwo),
    RULE_NUM(T, nOccupyLineMargin, "OccupyLineMargin", Int, 0),
    RULE_NUM(T, nTriggerTime, "TriggerTime", Int, 0),
};
#undef T
#define T tagCFG_IVS_AUDIO_ABNORMALDETECTION_INFO
const Row kAudioAbnormalRows[] = {
    RULE_NUM(T, nDecibel, "Decibel", Int, 0),
    RULE_NUM(T, nFrequency, "Frequency", Int, 0),
    RULE_NUM(T, nMinDuration, "MinDuration", Int, 0),
};
// Written out by hand and passed to the codec explicitly. The values go in by position, so they
// must follow the member order of Common. It stands before the #undef because its offsets still
// need T to be the audio record.
constexpr Common kAudioCommon{static_cast<uint32_t>(offsetof(T, szRuleName)),
                              static_cast<uint32_t>(offsetof(T, bRuleEnable)),
                              -1,
                              0,
                              0,
                              static_cast<uint32_t>(offsetof(T, stuEventHandler)),
                              static_cast<uint32_t>(offsetof(T, stuTimeSection))};
#undef T
#define T tagCFG_IVS_CLIMBDETECTION_INFO
const Row kClimbRows[] = {
    RULE_POINTS(T, nDetectLinePoint, stuDetectLine, "DetectLine", SharedReader | SharedWriter),
    RULE_FILTER(T, 0),
};
#undef T
// nTriggerModeCount holds the length of the trigger list, and emMode is a single code; ByPatrol is
// stored as 1 and BySentry as 2.
#define T tagCFG_IVS_LEAVEDETECTION_INFO
const Row kLeaveRows[] = {
    // Set to 0 before the name is read: an absent name reads as the empty one.
    RULE_ENUM_F(T, emMode, "Mode", kLeaveModes, Always),
    RULE_NUM(T, nMinDuration, "MinDuration", UInt, 0),
    RULE_NUM(T, nReportInterval, "ReportInterval", UInt, 0),
    RULE_FILTER(T, 0),
    RULE_POINTS(T, nDetectRegionPoint, stuDetectRegion, "DetectRegion", SharedReader | SharedWriter),
    RULE_WORDS(T, nTriggerModeCount, emTriggerMode, "TriggerMode", kLeaveTriggers, Always),
};
#undef T
// Both intervals are UInt with IfInteger, while the leave rule above has the same two keys with no
// flag. The assist line is a second point list with its own count.
#define T tagCFG_IVS_GETOUTBEDDETECTION_INFO
const Row kGetOutBedRows[] = {
    RULE_POINTS(T, nDetectRegionPoint, stuDetectRegion, "DetectRegion", SharedReader | SharedWriter),
    RULE_NUM(T, nMinDuration, "MinDuration", UInt, IfInteger),
    RULE_NUM(T, nReportInterval, "ReportInterval", UInt, IfInteger),
    RULE_POINTS(T, nAssisDectLinePointNum, stuAssisDectLine, "AssisDectLine", SharedReader | SharedWriter),
};
#undef T
#define T tagCFG_IVS_PATROLDETECTION_INFO
const Row kPatrolRows[] = {
    RULE_POINTS(T, nDetectRegionPoint, stuDetectRegion, "DetectRegion", SharedReader | SharedWriter),
    RULE_NUM(T, nMinDuration, "MinDuration", UInt, IfInteger),
    RULE_NUM(T, nReportInterval, "ReportInterval", UInt, IfInteger),
    RULE_NUM(T, nPatrolTime, "PatrolTime", UInt, IfInteger),
    RULE_FILTER(T, 0),
};
#undef T
// The last row is the only one in this file written without a RULE_ macro, so its values are
// matched to the members of Row by position alone. A change to Row's member order must be carried
// over here by hand; the last value is the offset of the pair count.
#define T tagCFG_IVS_ONDUTYDETECTION_INFO
const Row kOnDutyRows[] = {
    RULE_POINTS(T, nDetectRegionPoint, stuDetectRegion, "DetectRegion", SharedReader | SharedWriter),
    RULE_NUM(T, nMinDuration, "MinDuration", UInt, IfInteger),
    RULE_NUM(T, nReportInterval, "ReportInterval", UInt, IfInteger),
    Row{"TemplateRegion", RULE_OFF(T, stuTemplateRegion), Kind::Pairs, 4, 0, 32, RULE_OFF(T, nTemplateRegionPointPairNum)},
};
#undef T
#define T tagCFG_IVS_HEATMAP_INFO
const Row kHeatMapRows[] = {
    RULE_POINTS(T, nDetectRegionPoint, stuDetectRegion, "DetectRegion", SharedReader | SharedWriter),
    RULE_FILTER(T, 0),
};
#undef T

}  // namespace

// Each codec joins one record type with one row table, and both must be changed together. The
// compiler can't detect a mismatch, as the tables have the same element type whatever record their
// offsets came from.
const RuleCodec kTrafficControl = Codec<tagCFG_TRAFFICCONTROL_INFO>(kTrafficControlRows);
const RuleCodec kTrafficAccident = Codec<tagCFG_TRAACCIDENT_INFO>(kTrafficAccidentRows);
const RuleCodec kTrafficJunction = Codec<tagCFG_TRAJUNCTION_INFO>(kTrafficJunctionRows);
const RuleCodec kTrafficGate = Codec<tagCFG_TRAFFICGATE_INFO>(kTrafficGateRows);
const RuleCodec kTrafficJam = Codec<tagCFG_TRAFFICJAM_INFO>(kTrafficJamRows);
const RuleCodec kTollGate = Codec<tagCFG_TRAFFICTOLLGATE_INFO>(kTollGateRows);
const RuleCodec kParking = Codec<tagCFG_TRAFFIC_PARKING_INFO>(kParkingRows);
const RuleCodec kRunRedLight = Codec<tagCFG_TRAFFIC_RUNREDLIGHT_INFO>(kRunRedLightRows);
const RuleCodec kWrongRoute = Codec<tagCFG_TRAFFIC_WRONGROUTE_INFO>(kWrongRouteRows);
const RuleCodec kBusRoute = Codec<tagCFG_TRAFFIC_VEHICLEINBUSROUTE_INFO>(kBusRouteRows);
const RuleCodec kOverYellowLine = Codec<tagCFG_TRAFFIC_OVERYELLOWLINE_INFO>(kOverYellowLineRows);
const RuleCodec kUTurn = Codec<tagCFG_TRAFFIC_UTURN_INFO>(kUTurnRows);
const RuleCodec kOverSpeed = Codec<tagCFG_TRAFFIC_OVERSPEED_INFO>(kOverSpeedRows);
const RuleCodec kTrafficRetrograde = Codec<tagCFG_TRAFFIC_RETROGRADE_INFO>(kTrafficRetrogradeRows);
const RuleCodec kPedestrainPriority = Codec<tagCFG_TRAFFIC_PEDESTRAINPRIORITY_INFO>(kPedestrainPriorityRows);
const RuleCodec kParkingOnYellowBox = Codec<tagCFG_TRAFFIC_PARKINGONYELLOWBOX_INFO>(kParkingOnYellowBoxRows);
const RuleCodec kParkingSpaceParking = Codec<tagCFG_TRAFFIC_PARKINGSPACEPARKING_INFO>(kParkingSpaceParkingRows);
const RuleCodec kParkingSpaceNoParking =
    Codec<tagCFG_TRAFFIC_PARKINGSPACENOPARKING_INFO>(kParkingSpaceNoParkingRows);
const RuleCodec kParkingSpaceOverLine = Codec<tagCFG_TRAFFIC_PARKINGSPACEOVERLINE_INFO>(kParkingSpaceOverLineRows);
const RuleCodec kWithoutSafeBelt = Codec<tagCFG_TRAFFIC_WITHOUT_SAFEBELT>(kWithoutSafeBeltRows);
const RuleCodec kDriverSmoking = Codec<tagCFG_TRAFFIC_DRIVER_SMOKING>(kDriverSmokingRows);
const RuleCodec kPedestrain = Codec<tagCFG_TRAFFIC_PEDESTRAIN_INFO>(kPedestrainRows);
const RuleCodec kPrisonerRise = Codec<tagCFG_PRISONRISEDETECTION_INFO>(kPrisonerRiseRows);
const RuleCodec kQueue = Codec<tagCFG_IVS_QUEUEDETECTION_INFO>(kQueueRows);
// The only codec in this file that is given its Common explicitly. Without the second argument,
// the hand-written offsets in kAudioCommon would not be used.
const RuleCodec kAudioAbnormal = Codec<tagCFG_IVS_AUDIO_ABNORMALDETECTION_INFO>(kAudioAbnormalRows, kAudioCommon);
const RuleCodec kClimb = Codec<tagCFG_IVS_CLIMBDETECTION_INFO>(kClimbRows);
const RuleCodec kLeave = Codec<tagCFG_IVS_LEAVEDETECTION_INFO>(kLeaveRows);
const RuleCodec kGetOutBed = Codec<tagCFG_IVS_GETOUTBEDDETECTION_INFO>(kGetOutBedRows);
const RuleCodec kPatrol = Codec<tagCFG_IVS_PATROLDETECTION_INFO>(kPatrolRows);
const RuleCodec kOnDuty = Codec<tagCFG_IVS_ONDUTYDETECTION_INFO>(kOnDutyRows);
const RuleCodec kHeatMap = Codec<tagCFG_IVS_HEATMAP_INFO>(kHeatMapRows);

}  // namespace ConfigSdk::detail
