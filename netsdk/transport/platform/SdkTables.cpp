/*
 * Translates between the keywords devices send and the numbers of the SDK's interface by linear
 * search in constant tables. Names go to codes through codeOf and codes to names through nameOf,
 * and each public function picks its table and its own answer for a miss: 0, -1, "All", or a
 * buffer left empty or unchanged. Rule and event lookups by name try a second table of names that
 * are accepted on input only for the numbers listed there. Text leaves through boundedCopy where
 * the caller gives a size. Apart from the constant tables nothing is shared, so calls may come in
 * any order and from any thread.
 */
#include "netsdk/transport/platform/SdkTables.h"

#include "netsdk/transport/platform/SdkBase.h"

#include <cstring>
#include <string>

namespace {

// One row of a two-way table. The first matching row wins in both directions, so a second row with
// the same code would be readable by name but would not be written by nameOf.
struct CodeName {
    unsigned code;
    const char* name;
};

// Links a binary-protocol alarm type to an event code. The event codes are numbers of the same
// range as those in kEventCodes, but not every event listed here has a name there.
struct AlarmMap {
    int type;
    int event;
};

// Protocol keywords, written exactly as devices send them (spelling included).
const CodeName kRuleTypes[] = {
    {2, "CrossLineDetection"},
    {3, "CrossRegionDetection"},
    {4, "PasteDetection"},
    {5, "LeftDetection"},
    {6, "StayDetection"},
    {7, "WanderDetection"},
    {8, "Preservation"},
    {9, "MoveDetection"},
    {10, "TailDetection"},
    {11, "RioterDetection"},
    {12, "FireDetection"},
    {13, "SmokeDetection"},
    {14, "FightDetection"},
    {15, "FlowStat"},
    {16, "NumberStat"},
    {17, "CameraCoverdDetection"},
    {18, "CameraMovedDetection"},
    {19, "VideoAbnormalDetection"},
    {20, "VideoBadDetection"},
    {21, "TrafficControl"},
    {22, "TrafficAccident"},
    {23, "TrafficJunction"},
    {24, "TrafficGate"},
    {25, "TrafficSnapshot"},
    {26, "FaceDetection"},
    {27, "TrafficJam"},
    {256, "TrafficRunRedLight"},
    {257, "TrafficOverLine"},
    {258, "TrafficRetrograde"},
    {259, "TrafficTurnLeft"},
    {260, "TrafficTurnRight"},
    {261, "TrafficU-Turn"},
    {262, "TrafficOverSpeed"},
    {263, "TrafficUnderSpeed"},
    {264, "TrafficParking"},
    {265, "TrafficWrongRoute"},
    {266, "TrafficCrossLane"},
    {267, "TrafficOverYellowLine"},
    {268, "TrafficDrivingOnShoulder"},
    {271, "TrafficPedestrainPriority"},
    {272, "ElectroSparkDetection"},
    {273, "TrafficNoPassing"},
    {274, "RunDetection"},
    {275, "RetrogradeDetection"},
    {276, "InRegionDetection"},
    {277, "TakenAwayDetection"},
    {278, "ParkingDetection"},
    {279, "FaceRecognition"},
    {280, "TrafficManualSnap"},
    {281, "TrafficFlowStat"},
    {282, "TrafficStay"},
    {283, "TrafficVehicleInRoute"},
    {284, "VideoMotion"},
    {285, "AlarmLocal"},
    {286, "PrisonerRiseDetection"},
    {287, "CrossFenceDetection"},
    {288, "TrafficTollGate"},
    {290, "VideoDiagnosieResult"},
    {291, "QueueDetection"},
    {292, "TrafficVehicleInBusRoute"},
    {293, "TrafficBacking"},
    {294, "AudioAbnormalDetection"},
    {295, "TrafficRunYellowLight"},
    {296, "ClimbDetection"},
    {297, "LeaveDetection"},
    {298, "TrafficParkingOnYellowBox"},
    {299, "TrafficParkingSpaceParking"},
    {300, "TrafficParkingSpaceNoParking"},
    {301, "TrafficPedestrain"},
    {302, "TrafficThrow"},
    {303, "TrafficIdle"},
    {304, "VehicleACC"},
    {305, "VehicleTurnover"},
    {306, "VehicleCollision"},
    {307, "VehicleLargeAngle"},
    {308, "TrafficParkingSpaceOverLine"},
    {310, "TrafficRestrictedPlate"},
    {311, "TrafficOverStopLine"},
    {312, "TrafficWithoutSafeBelt"},
    {313, "TrafficDriverSmoking"},
    {314, "TrafficDriverCalling"},
    {315, "TrafficPedestrianRunRedLight"},
    {321, "ObjectDetection"},
    {336, "AnalogAlarm"},
    {338, "Common"},
    {339, "VideoBlind"},
    {340, "VideoLoss"},
    {341, "GetOutBedDetection"},
    {342, "PatrolDetection"},
    {343, "OnDutyDetection"},
    {344, "NoAnswerCall"},
    {345, "StorageNotExist"},
    {346, "StorageLowSpace"},
    {347, "StorageFailure"},
    {348, "ProfileAlarmTransmit"},
    {351, "HeatMap"},
    {353, "PicInfo"},
    {354, "NetPlayCheck"},
    {512, "VideoAnalyse"},
    {513, "LinkSD"},
};
// Event numbers are a separate space from the rule numbers above, although many keywords appear in
// both: "CrossLineDetection" is rule 2 but event 8584, and "StorageLowSpace" is rule 346 but event
// 8517. A keyword must therefore be looked up in the table that fits the message it came from.
const CodeName kEventCodes[] = {
    {8473, "CoilFault"},
    {8480, "OverspeedEvent"},
    {8481, "DriverCheckEvent"},
    {8486, "EnclosureEvent"},
    {8500, "BatteryLowPower"},
    {8501, "TemperatureAlarm"},
    {8513, "CQDTInfo"},
    {8514, "CQDTAlarm"},
    {8515, "GPS"},
    {8517, "StorageLowSpace"},
    {8546, "FanSpeedAlarm"},
    {8547, "StorageFailure"},
    {8548, "RecordFailure"},
    {8549, "StorageBreakdown"},
    {8550, "VideoInInvalid"},
    {8551, "VehicleTurnover"},
    {8552, "VehicleCollision"},
    {8553, "VehicleConfirmInfo"},
    {8560, "VehicleLargeAngle"},
    {8561, "Invite"},
    {8565, "AlarmLocal"},
    {8566, "VideoTiming"},
    {8567, "UPSInfoReport"},
    {8568, "AudioAnomaly"},
    {8569, "AudioMutation"},
    {8576, "TyreInfoEvent"},
    {8578, "RegisterOff"},
    {8580, "AlarmFalling"},
    {8584, "CrossLineDetection"},
    {8585, "CrossRegionDetection"},
    {8586, "LeftDetection"},
    {8587, "FaceDetection"},
    {8588, "AlarmIPC"},
    {8589, "TakenAwayDetection"},
    {8590, "VideoAbnormalDetection"},
    {8591, "VideoMotion"},
    {8593, "HotPlug"},
    {12297, "TrafficFlowInfo"},
    {12658, "PowerFault"},
    {12659, "ChassisIntruded"},
    {12660, "AlarmExtended"},
    {12661, "ArmModeChange"},
    {12662, "BypassModeChange"},
    {12663, "DoorNotClosed"},
    {12664, "BreakIn"},
    {12665, "RepeatEnter"},
    {12672, "Duress"},
    {12673, "AccessControl"},
    {12674, "Emergency"},
    {12675, "AlarmInputSourceSignal"},
    {12676, "AnalogAlarm"},
    {12677, "DoorStatus"},
    {12678, "AccessSnap"},
    {12680, "CIDEvent"},
    {12681, "Hangup"},
    {12682, "BankCardInsert"},
    {12683, "RCEmergencyCall"},
    {12684, "OpenDoorGroup"},
    {12685, "Fingerprint"},
    {12687, "SubSystemStatusChange"},
    {12688, "BatteryPower"},
    {12689, "BellStatus"},
    {12690, "DefenceStatusChange"},
    {12691, "TicketStatistic"},
    {12692, "LoginFailure"},
    {12693, "ModuleLost"},
    {12694, "PSTNBreakLine"},
    {12695, "AnalogPulse"},
    {12696, "MissionConfirm"},
    {12697, "DeviceMsgNotify"},
    {12698, "VehicleStandingOverTime"},
    {12699, "EnclosureAlarm"},
    {12700, "GuardDetect"},
    {12701, "GuardInfoUpdate"},
    {12702, "NodeActive"},
    {12703, "VideoStatic"},
    {12704, "RegisterReOnline"},
    {12705, "ISCSIStatus"},
    {12706, "SCADADevAlarm"},
    {12707, "AuxiliaryDevState"},
    {12708, "ParkingCard"},
    {12709, "ProfileAlarmTransmit"},
    {12710, "VehicleACC"},
    {12711, "TrafficSuspiciousCar"},
    {12712, "LockStatus"},
    {12713, "FinaceScheme"},
    {12714, "HeatImagingTemper"},
    {12715, "IgnoreInvite"},
    {12716, "BusSharpTurn"},
    {12717, "BusScram"},
    {12718, "BusSharpAccelerate"},
    {12719, "BusSharpDecelerate"},
    {12720, "AccessControlCardOperate"},
    {12721, "PoliceCheck"},
    {12723, "NewFile"},
    {12724, "AlarmClear"},
    {12725, "FireWarning"},
    {12726, "RecordLoss"},
    {12727, "VideoFrameLoss"},
    {12728, "RecordVolumeFailure"},
    {12729, "SnapUpload"},
    {12730, "AudioDetect"},
    {12731, "UploadPic"},
    {12732, "POSManage"},
};
// Number 0 is a real sensor here, "DoorMagnetism", which is why StrToSenseType reports a miss as
// -1 and not as 0.
const CodeName kSensorTypes[] = {
    {0, "DoorMagnetism"},
    {1, "PassiveInfrared"},
    {2, "GasSensor"},
    {3, "SmokingSensor"},
    {4, "WaterSensor"},
    {5, "ActiveInfrared"},
    {6, "GlassSensor"},
    {7, "EmergencySwitch"},
    {8, "ShockSensor"},
    {9, "DoubleMethod"},
    {10, "ThreeMethod"},
    {11, "TempSensor"},
    {12, "HumiditySensor"},
    {13, "WindSensor"},
    {14, "CallButton"},
    {15, "GasPressure"},
    {16, "GasConcentration"},
    {17, "GasFlow"},
    {18, "OtherSensor"},
    {19, "Oil"},
    {20, "MileageSensor"},
    {21, "UrgencyButton"},
    {22, "Steal"},
    {23, "Perimeter"},
    {24, "PreventRemove"},
    {25, "DoorBell"},
    {26, "AlterVolt"},
    {27, "DirectVolt"},
    {28, "AlterCur"},
    {29, "DirectCur"},
    {30, "RSUGeneral"},
    {31, "RSUDoor"},
    {32, "RSUPowerOff"},
    {33, "Temp1500"},
    {34, "TempDS18B20"},
    {35, "Humidity1500"},
};
// The numbers must stay within 0 to 255, because TranslateIPCType returns them as one byte. The
// names must stay within 9 characters, because TranslateIPCTypeTostr copies them without a bound
// into buffers promised to need 10 bytes. Gaps such as 55 or 67 to 78 are numbers without a name.
const CodeName kIpcTypes[] = {
    {0, "Private"},
    {1, "AEBell"},
    {2, "Panasonic"},
    {3, "Sony"},
    {4, "Dynacolor"},
    {5, "TCWS"},
    {6, "Samsung"},
    {7, "YOKO"},
    {8, "AXIS"},
    {9, "SANYO"},
    {10, "Bosch"},
    {11, "Pelco"},
    {12, "Provideo"},
    {13, "ACTi"},
    {14, "Vivotek"},
    {15, "Arecont"},
    {16, "PrivateEH"},
    {17, "IMatek"},
    {18, "Shany"},
    {19, "VideoTrec"},
    {20, "Ura"},
    {21, "Bticino"},
    {22, "Onvif"},
    {23, "Shepherd"},
    {24, "Yaan"},
    {25, "Airpop"},
    {26, "TYCO"},
    {27, "Xunmei"},
    {28, "HIKVISION"},
    {29, "LG"},
    {30, "Aoqiman"},
    {31, "BaoKang"},
    {32, "Watchnet"},
    {33, "Xvision"},
    {34, "Fusitsu"},
    {35, "Canon"},
    {36, "GE"},
    {37, "Basler"},
    {38, "Patro"},
    {39, "CPKNC"},
    {40, "CPRNC"},
    {41, "CPUNC"},
    {42, "CPPLUS"},
    {43, "XunmeiS"},
    {44, "GDDW"},
    {45, "PSIA"},
    {46, "GB2818"},
    {47, "GDYX"},
    {48, "General"},
    {49, "CPUNR"},
    {50, "CPUAR"},
    {51, "AIRLIVE"},
    {52, "NPE"},
    {53, "AXVIEW"},
    {54, "DFWL"},
    {56, "HYUNDAI"},
    {57, "Aphd"},
    {58, "WELLTRANS"},
    {59, "KZPL"},
    {60, "JVC"},
    {61, "INFINOVA"},
    {62, "ADT"},
    {63, "SIVIDI"},
    {64, "CPUNP"},
    {65, "HX"},
    {66, "TJGS"},
    {79, "Multicast"},
    {84, "RVi"},
};
// The offset between the two columns is not constant, so the pairs can't be computed: type 1 gives
// 8449, type 13 gives 8463, and types 19 and 20 give 8472 and 8471 in swapped order.
const AlarmMap kAlarmTypes[] = {
    {1, 8449},
    {2, 8450},
    {3, 8451},
    {4, 8452},
    {5, 8453},
    {6, 8454},
    {7, 8455},
    {10, 8458},
    {11, 8459},
    {12, 8460},
    {13, 8463},
    {14, 8464},
    {15, 8465},
    {16, 8466},
    {17, 8468},
    {18, 8470},
    {19, 8472},
    {20, 8471},
    {22, 8482},
    {23, 8483},
    {25, 8473},
    {26, 8474},
    {27, 8475},
    {28, 8476},
    {30, 8478},
    {32, 8479},
    {33, 8480},
    {34, 8481},
    {35, 8484},
    {36, 8485},
    {156, 8462},
    {161, 8467},
    {162, 8469},
    {164, 8477},
    {165, 8486},
    {166, 8487},
    {167, 8488},
    {168, 8490},
    {169, 8491},
    {170, 8489},
    {194, 8581},
    {202, 8583},
};

// Names that read as a rule code but are never written.
const CodeName kRuleReadOnly[] = {
    {1, "All"},
    {270, "TrafficYellowPlateInLane"},
    {270, "TrafficYellowInRoute"},
    {309, "MultiSceneSwitch"},
    {349, "VideoStatic"},
    {350, "VideoTiming"},
    {352, "CitizenIDCard"},
};

// A second spelling accepted for event 8568, which EventCodeToStr writes as "AudioAnomaly". Kept
// apart from kEventCodes so that each code there has a single name to write.
const CodeName kEventReadOnly[] = {
    {8568, "AudioAbnormalDetection"},
};

// A storage point keyword that is matched either whole or by its beginning, for names that carry a
// suffix after a fixed part.
struct PrefixName {
    const char* name;
    // Must equal the number of characters in name when it isn't 0: a larger value would compare
    // past the prefix and refuse names with a suffix.
    int length;  // characters compared; 0 for the whole name
    int code;
};

// "NASFTP-" with length 7 accepts "NASFTP-1" and "NASFTP-backup" alike, while "ReadOnly" with
// length 0 refuses "ReadOnly1". No prefix here is the start of another row's name, so the order of
// the rows doesn't decide a match.
const PrefixName kStoragePoints[] = {
    {"ReadWrite", 9, 0x1001}, {"ReadOnly", 0, 0x1002},  {"Redundant", 0, 0x1003}, {"Backup", 0, 0x1004},
    {"DrawFrame", 0, 0x1005}, {"NASFTP-", 7, 0x1006},   {"NASNFS-", 7, 0x1007},   {"NASSMB-", 7, 0x1008},
    {"NASISCSI-", 9, 0x1009}, {"NASCloud-", 9, 0x100A},
};

// The position in the array is the number ParseStreamType returns, so entries may only be
// appended. Slot 0 just keeps the numbering, since 0 stands for an unknown name.
const char* const kStreamTypes[] = {"", "Main", "Extra1", "Extra2", "Extra3", "Snapshot", "Object", "Auto", "Preview", "None"};

// Takes the array by reference, so the length is deduced at compile time. A plain pointer doesn't
// compile, which keeps a table from being searched with a wrong length.
template <typename T, std::size_t N>
constexpr std::size_t countOf(const T (&)[N])
{
    return N;
}

// Returns a pointer to constant text that lives as long as the program, or null when the code has
// no row. Callers must test for null before they copy.
const char* nameOf(const CodeName* table, std::size_t n, unsigned code)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (table[i].code == code) {
            return table[i].name;
        }
    }
    return nullptr;
}

// Leaves code untouched on a miss. The callers rely on this when they chain two tables with ||:
// the second search starts with the variable as it was.
bool codeOf(const CodeName* table, std::size_t n, const char* name, unsigned& code)
{
    for (std::size_t i = 0; i < n; ++i) {
        // The whole name must match apart from case: "flowstat" finds 15, "FlowStat1" finds
        // nothing.
        if (_stricmp(table[i].name, name) == 0) {
            code = table[i].code;
            return true;
        }
    }
    return false;
}

// Copies text into out bounded by size (always terminated when size > 0).
void boundedCopy(char* out, int size, const char* text)
{
    if (size <= 0) {
        return;
    }
    std::size_t n = std::strlen(text);
    // One byte is kept for the zero. With size 5, "FlowStat" (8 characters) is cut to 4 and out
    // receives "Flow" and the terminator.
    if (n > static_cast<std::size_t>(size - 1)) {
        n = static_cast<std::size_t>(size - 1);
    }
    std::memcpy(out, text, n);
    out[n] = '\0';
}

}  // namespace

// Codes 270 and 511 are decided before the table is searched, since neither has a row in
// kRuleTypes. The chosen name then goes through a single bounded copy.
void AlarmTypeToString(unsigned code, char* out, int size, int variant)
{
    if (out == nullptr || size <= 0) {
        return;
    }
    const char* name;
    if (code == 270) {
        if (variant == 0) {
            name = "TrafficYellowPlateInLane";
        } else if (variant == 1) {
            name = "TrafficYellowInRoute";
        } else {
            // Leaves without touching out, so a caller that passes another variant keeps whatever
            // the buffer held before.
            return;
        }
    } else if (code == 511) {
        // This name goes one way only: AlarmTypeToInt finds it in neither of its tables and
        // returns 0 for it.
        name = "Traffic*";
    } else {
        name = nameOf(kRuleTypes, countOf(kRuleTypes), code);
        if (name == nullptr) {
            // The fallback doesn't survive a round trip. Code 349 has no row here and is written
            // as "All", and AlarmTypeToInt reads "All" back as 1, although it reads "VideoStatic"
            // as 349.
            name = "All";
        }
    }
    boundedCopy(out, size, name);
}

// Inverse of AlarmTypeToString for the codes in kRuleTypes. No rule has the number 0, so 0 can
// stand for both a null and an unknown name.
unsigned AlarmTypeToInt(const char* name)
{
    if (name == nullptr) {
        return 0;
    }
    unsigned code = 0;
    // The names of the two tables don't overlap, so the order only saves work. The second search
    // runs only when the first finds nothing.
    if (codeOf(kRuleTypes, countOf(kRuleTypes), name, code) ||
        codeOf(kRuleReadOnly, countOf(kRuleReadOnly), name, code)) {
        return code;
    }
    return 0;
}

unsigned EventStrToCode(const char* name)
{
    if (name == nullptr) {
        return 0;
    }
    unsigned code = 0;
    // "AudioAnomaly" matches in the first table and "AudioAbnormalDetection" only in the second;
    // both give 8568. The rule lookup gives 294 for the latter name.
    if (codeOf(kEventCodes, countOf(kEventCodes), name, code) ||
        codeOf(kEventReadOnly, countOf(kEventReadOnly), name, code)) {
        return code;
    }
    return 0;
}

void EventCodeToStr(unsigned code, char* out, int size)
{
    if (out == nullptr || size <= 0) {
        return;
    }
    // Cleared ahead of the lookup so that an unknown code gives an empty text, and so that no
    // earlier content stays behind a short name, which boundedCopy doesn't pad.
    std::memset(out, 0, static_cast<std::size_t>(size));
    const char* name = nameOf(kEventCodes, countOf(kEventCodes), code);
    if (name != nullptr) {
        boundedCopy(out, size, name);
    }
}

// The result can be passed on to EventCodeToStr: type 25 gives 8473, which is named "CoilFault".
// Type 1 gives 8449, which has no name and yields an empty text. Type 8 has no row and gives -1.
int TranslateAlarmType(int type)
{
    for (const AlarmMap& row : kAlarmTypes) {
        if (row.type == type) {
            return row.event;
        }
    }
    return -1;
}

int StrToSenseType(const char* name, int& type)
{
    unsigned code = 0;
    if (name != nullptr && codeOf(kSensorTypes, countOf(kSensorTypes), name, code)) {
        type = static_cast<int>(code);
        return 0;
    }
    // type is overwritten on a miss too, so a default set by the caller doesn't survive.
    type = -1;
    return -1;
}

// Equality within the first n characters is the result callers here use. The -1 for bad arguments
// can't be told from "a sorts before b", but it is safely distinct from 0, which means equal.
int strsizecmp(const char* a, const char* b, int n)
{
    if (a == nullptr || b == nullptr || n < 0) {
        return -1;
    }
    // Both texts are cut to n before the comparison, so neither needs a terminator within its
    // first n characters. With n 0 both become empty and compare equal.
    std::string x(a, strnlen(a, static_cast<std::size_t>(n)));
    std::string y(b, strnlen(b, static_cast<std::size_t>(n)));
    return _stricmp(x.c_str(), y.c_str());
}

int StoragePointTypeToInt(const char* name)
{
    if (name == nullptr) {
        return 0;
    }
    for (const PrefixName& row : kStoragePoints) {
        // A name shorter than the prefix doesn't match, because the comparison then meets texts of
        // different length: "NASFTP" against "NASFTP-" is unequal.
        bool match = row.length > 0 ? strsizecmp(name, row.name, row.length) == 0 : _stricmp(name, row.name) == 0;
        if (match) {
            return row.code;
        }
    }
    return 0;
}

// A result of 0 is ambiguous: it is the number of "Private" and also the answer for a null or
// unknown name. A caller that must tell them apart has to check the name itself.
unsigned char TranslateIPCType(const char* name)
{
    unsigned code = 0;
    if (name != nullptr && codeOf(kIpcTypes, countOf(kIpcTypes), name, code)) {
        return static_cast<unsigned char>(code);
    }
    return 0;
}

void TranslateIPCTypeTostr(unsigned char type, char* out)
{
    if (out == nullptr) {
        return;
    }
    const char* name = nameOf(kIpcTypes, countOf(kIpcTypes), type);
    // Without a name out isn't even emptied, so the caller must initialise it if the type may be
    // unknown.
    if (name != nullptr) {
        std::strcpy(out, name);
    }
}

int ParseStreamType(const char* name)
{
    if (name == nullptr) {
        return 0;
    }
    // Starts at 1 because slot 0 has no stream kind of its own; the index found is returned as the
    // number.
    for (std::size_t i = 1; i < countOf(kStreamTypes); ++i) {
        if (_stricmp(kStreamTypes[i], name) == 0) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

// The position is the language number, from "English" at 0 to "Bosnian" at 37. Reordering or
// inserting an entry would change the meaning of every number behind it.
const char* const g_pszLanguage[38] = {
    "English",   "SimpChinese", "TradChinese", "Italian",  "Spanish",   "Japanese",   "Russian",    "French",
    "German",    "Portugal",    "Turkey",      "Poland",   "Romanian",  "Hungarian",  "Finnish",    "Estonian",
    "Korean",    "Farsi",       "Dansk",       "Czechish", "Bulgaria",  "Slovakian",  "Slovenia",   "Croatian",
    "Dutch",     "Greek",       "Ukrainian",   "Swedish",  "Serbian",   "Vietnamese", "Lithuanian", "Filipino",
    "Arabic",    "Catalan",     "Latvian",     "Thai",     "Hebrew",    "Bosnian",
};
