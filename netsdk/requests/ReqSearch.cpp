/*
 * Writes the "mediaFileFind.findFile" requests of several kinds of media search and turns the
 * replies into arrays of fixed-size records. SetRequestInfo keeps the ids and a pointer to the
 * caller's condition; m_requestKind then selects the writer in Serialize and the reader in
 * Deserialize, so it has to agree with the condition that was set. A reader puts its records into
 * m_records, one zeroed block of bytes, fills them mostly through field tables, and reports
 * through m_recordCount, m_recordsLength and m_respondType. DeletFileInfo frees the block before a
 * new one is allocated and on destruction. The InterfaceParamConvert overloads copy conditions and
 * records member by member between callers' and internal layouts.
 */
#include "netsdk/requests/ReqSearch.h"

#include "netsdk/requests/JsonFields.h"
#include "netsdk/requests/JsonParser.h"
#include "netsdk/requests/ParamConvert.h"
#include "netsdk/transport/platform/LogManager.h"
#include "netsdk/transport/platform/SdkBase.h"
#include "netsdk/transport/platform/SdkConfigText.h"
#include "netsdk/transport/platform/SdkTables.h"
#include "netsdk/transport/platform/SdkText.h"

#include <cstring>
#include <new>
#include <string>

using NetSDK::Json::Value;

namespace {

// The position is the flag's number, and the table serves both directions: ConvertMediaFlag writes
// flag 3 as "Event", and Deserialize_File turns "Event" back into 3. The limits 14 and 15 used
// there must follow the length of this table.
const char* const kMediaFlags[] = {
    "Timing",   "Manual",      "Marked",         "Event",           "Mosaic",
    "Cutout",   "LeaveWord",   "TalkbackLocalSide", "TalkbackRemoteSide", "SynopsisVideo",
    "OriginalVideo", "PretreatmentedOriginalVideo", "BlackPlate", "OriginalPicture", "Card",
};

// The stream numbers in the records start at 1, so 1 is "Main" and 4 is "Extra3"; 0 stands for no
// stream named.
const char* const kStreams[] = {"Main", "Extra1", "Extra2", "Extra3"};

// A missing key reads as null, so this tells whether the reply gave the member at all. A value of
// 0, false or an empty text still counts as present.
bool present(const Value& v)
{
    return !v.isNull();
}

// Needed beside present() because size() also counts an object's members, which can't be read by
// number.
bool isArray(const Value& v)
{
    return v.type() == NetSDK::Json::arrayValue;
}

// The buffer starts zeroed, and the returned string ends at the first NUL in it.
std::string eventName(int code)
{
    char name[64] = {0};
    AlarmTypeToString(static_cast<unsigned>(code), name, sizeof(name), 0);
    return name;
}

// Splits dirs at every ';' into "Dirs" (pieces of at most 259 characters).
void writeDirs(Value& dirsValue, const char* dirs)
{
    // The text "/a;/b" gives the two entries "/a" and "/b". A text without ';' gives one entry,
    // and one that ends in ';' gives a last, empty entry.
    std::string all(dirs);
    size_t start = 0;
    unsigned index = 0;
    while (true) {
        const size_t semi = all.find(';', start);
        std::string piece = all.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        if (piece.size() > 259) {
            piece.resize(259);
        }
        // The piece is written before the end is tested, so the part after the last ';' isn't
        // lost.
        packetStrToJsonNode(dirsValue[index++], piece.c_str(), static_cast<int>(piece.size()));
        if (semi == std::string::npos) {
            break;
        }
        start = semi + 1;
    }
}

// "PictureType", or the first "Flags" name: "Mosaic" 1, "Cutout" 2.
uint8_t pictureTypeOf(const Value& entry)
{
    // An explicit "PictureType" wins, and the flags are looked at only without it.
    if (present(entry["PictureType"])) {
        return static_cast<uint8_t>(entry["PictureType"].asInt());
    }
    // Only the first flag counts. With no flags this reads a null value as an empty text, which
    // matches neither name and gives 0.
    const std::string first = entry["Flags"][0].asString();
    if (_stricmp(first.c_str(), "Mosaic") == 0) {
        return 1;
    }
    if (_stricmp(first.c_str(), "Cutout") == 0) {
        return 2;
    }
    return 0;
}

unsigned minCount(unsigned a, unsigned b)
{
    return a < b ? a : b;
}

// Copies at most maxChars characters of a text value into field (NUL-terminated,
// zero-filled).
void readText(const Value& v, char* field, int fieldSize)
{
    CopyJsonText(v, field, fieldSize);
}

// The trailing () zeroes the block, so fields the reply doesn't give read as 0, and some readers
// rely on that when they OR bits in. A failed allocation gives null instead of throwing, so
// callers must test for it. The extra byte keeps the request above zero when count is 0. The block
// has to be released as an array of uint8_t, as DeletFileInfo does.
uint8_t* allocRecords(unsigned count, size_t recordSize)
{
    return new (std::nothrow) uint8_t[count * recordSize + 1]();
}

void logAllocFailure()
{
    SetBasicInfo("ReqSearch.cpp", __LINE__, SDKLOG_ERROR);
    SDKLogTraceOut(static_cast<int>(0x90000002u), "NET_OUT_MEDIA_QUERY_FILE New Failed");
}

using jsonfields::Row;
using T_File = NET_OUT_MEDIA_QUERY_FILE;

// Tells the shared reader ReadFileRecord where this record keeps the fields that file records have
// in common. The repeat and workDir places are not assigned here and keep their defaults.
const jsonfields::FilePlaces kQueryFilePlaces = [] {
    jsonfields::FilePlaces p;
    p.channel = JSON_PLACE(T_File, nChannelID);
    p.start = JSON_PLACE(T_File, stuStartTime);
    p.end = JSON_PLACE(T_File, stuEndTime);
    p.type = JSON_PLACE(T_File, byFileType);
    p.length = JSON_PLACE(T_File, nFileSize);
    p.disk = JSON_PLACE(T_File, byDriveNo);
    p.cluster = JSON_PLACE(T_File, nCluster);
    p.path = JSON_PLACE(T_File, szFilePath);
    p.pathSize = sizeof(T_File::szFilePath);
    return p;
}();

// Holds what the common places don't cover. "Disk" goes into the 32-bit nDriveNo here, while the
// places above name the one-byte byDriveNo. A dotted name reaches into a nested object, as
// "Synopsis.MaxTime" does.
const Row kQueryFileRows[] = {
    JSON_FIELD(T_File, nDriveNo, "Disk", UInt32),
    JSON_FIELD(T_File, byPartition, "Partition", UByte),
    JSON_FIELD(T_File, nSynopsisMaxTime, "Synopsis.MaxTime", UInt32),
    JSON_FIELD(T_File, nSynopsisMinTime, "Synopsis.MinTime", UInt32),
    JSON_FIELD(T_File, szSynopsisPicPath, "Synopsis.SnapPicPath", Text),
};

using T_Car = MEDIAFILE_TRAFFICCAR_INFO;
using T_Face = __MEDIAFILE_FACE_DETECTION_INFO;

// The file records of the traffic-car and face-detection searches name their
// common fields alike.
template <typename T>
jsonfields::FilePlaces finderPlaces()
{
    // Works for any record type with these member names; one that lacks a name fails to compile
    // instead of being read at a wrong place.
    jsonfields::FilePlaces p;
    p.channel = JSON_PLACE(T, ch);
    p.start = JSON_PLACE(T, starttime);
    p.end = JSON_PLACE(T, endtime);
    p.type = JSON_PLACE(T, nFileType);
    p.length = JSON_PLACE(T, size);
    p.disk = JSON_PLACE(T, bDriveNo);
    p.cluster = JSON_PLACE(T, nCluster);
    p.path = JSON_PLACE(T, szFilePath);
    p.pathSize = sizeof(T::szFilePath);
    p.repeat = JSON_PLACE(T, bHint);
    p.workDir = JSON_PLACE(T, nWorkDirSN);
    return p;
}

// Built once, when the program's constants are initialized, and shared by all searches.
const jsonfields::FilePlaces kTrafficCarPlaces = finderPlaces<T_Car>();
const jsonfields::FilePlaces kFaceDetectionPlaces = finderPlaces<T_Face>();

// The members of "Summary"."TrafficCar".
const Row kTrafficCarRows[] = {
    JSON_FIELD(T_Car, szPlateNumber, "PlateNumber", Text),
    JSON_FIELD(T_Car, szPlateType, "PlateType", Text),
    JSON_FIELD(T_Car, szPlateColor, "PlateColor", Text),
    JSON_FIELD(T_Car, szVehicleColor, "VehicleColor", Text),
    JSON_FIELD(T_Car, nSpeed, "Speed", Int32),
    JSON_FIELD(T_Car, szVehicleSize, "VehicleSize", Text),
    JSON_FIELD(T_Car, szChannelName, "ChannelName", Text),
    JSON_FIELD(T_Car, szMachineName, "MachineName", Text),
    JSON_FIELD(T_Car, nSpeedUpperLimit, "UpperSpeedLimit", Int32),
    JSON_FIELD(T_Car, nSpeedLowerLimit, "LowerSpeedLimit", Int32),
    JSON_FIELD(T_Car, nGroupID, "GroupID", IdInt32),
    JSON_FIELD(T_Car, byCountInGroup, "CountInGroup", Byte),
    JSON_FIELD(T_Car, byIndexInGroup, "IndexInGroup", Byte),
    JSON_FIELD(T_Car, byLane, "Lane", Byte),
    JSON_FIELD(T_Car, stSnapTime, "UTC", UtcTime, Integral),
    JSON_FIELD(T_Car, nDirection, "Direction", Int32),
    JSON_FIELD(T_Car, szMachineAddress, "MachineAddress", Text),
};

using T_CarEx = tagMEDIAFILE_TRAFFICCAR_INFO_EX;

// The members of "Summary"."TrafficCar" that only the extended record keeps.
const Row kTrafficCarExRows[] = {
    JSON_FIELD(T_CarEx, szDeviceAddress, "DeviceAddress", Text, Always),
    JSON_FIELD(T_CarEx, szVehicleSign, "VehicleSign", Text, Always),
    JSON_FIELD(T_CarEx, szCustomParkNo, "CustomParkNo", Text, Always),
};

// This row is read from the entry itself, while the next table is read from the "Value" inside its
// summary, so the two need separate Read calls.
const Row kFaceDetectionRows[] = {
    JSON_FIELD(T_Face, nPicIndex, "PicIndex", Int32, Integral),
};

// The members of the summary's "Value".
const Row kFaceDetectionValueRows[] = {
    JSON_FIELD(T_Face, dwObjectId, "ObjectID", UInt32),
};

using T_Recognition = __MEDIAFILE_FACERECOGNITION_INFO;

// The entry's start time, read whatever kind of record the entry is.
const Row kFaceRecognitionTimeRows[] = {
    JSON_FIELD(T_Recognition, stTime, "StartTime", Time, Always),
};

// Used only for an entry that keyIs accepts, unlike the start time above.
const Row kFaceRecognitionRows[] = {
    JSON_FIELD(T_Recognition, nChannelId, "Channel", Int32),
};

// The members of the summary's "Value".
const Row kFaceRecognitionValueRows[] = {
    JSON_FIELD(T_Recognition, szAddress, "MachineAddress", Text, Always),
    JSON_FIELD(T_Recognition, bGlobalScenePic, "IsGlobalScene", Bool8),
};

using T_Synopsis = MEDIAFILE_SYNOPSIS_INFO;

// Assigns no place for a file type, which the other file record kinds here do.
const jsonfields::FilePlaces kSynopsisPlaces = [] {
    jsonfields::FilePlaces p;
    p.channel = JSON_PLACE(T_Synopsis, nChannel);
    p.start = JSON_PLACE(T_Synopsis, stuStartTime);
    p.end = JSON_PLACE(T_Synopsis, stuEndTime);
    p.length = JSON_PLACE(T_Synopsis, nFileLength);
    p.disk = JSON_PLACE(T_Synopsis, byDisk);
    p.cluster = JSON_PLACE(T_Synopsis, nCluster);
    p.path = JSON_PLACE(T_Synopsis, szFilePath);
    p.pathSize = sizeof(T_Synopsis::szFilePath);
    p.repeat = JSON_PLACE(T_Synopsis, bRepeat);
    p.workDir = JSON_PLACE(T_Synopsis, nWorkDirSN);
    return p;
}();

const Row kSynopsisRows[] = {
    JSON_FIELD(T_Synopsis, nMaxTime, "Synopsis.MaxTime", UInt32),
    JSON_FIELD(T_Synopsis, nMinTime, "Synopsis.MinTime", UInt32),
    JSON_FIELD(T_Synopsis, szSnapPicPath, "Synopsis.SnapPicPath", Text),
};

using T_Duration = MEDIAFILE_DURATION_INFO;

// A duration record has no start or end time, so it is read by this table alone, without
// ReadFileRecord.
const Row kDurationRows[] = {
    JSON_FIELD(T_Duration, szFilePath, "FilePath", Text),
    JSON_FIELD(T_Duration, nFileLength, "Length", UInt32),
    JSON_FIELD(T_Duration, nDuration, "Duration", UInt32),
};

using T_Pic = tagQX_PIC_INFO_EX;

// Shared by each kind of picture in a face recognition record: the scene, the object and the
// candidates' images.
const Row kPicRows[] = {
    JSON_FIELD(T_Pic, nFileLength, "Length", Int32),
    JSON_FIELD(T_Pic, szFilePath, "FilePath", Text),
};

}  // namespace

// --- finder instance

bool CReqMediaFileFindInstance::OnDeserialize(const Value& reply)
{
    // In this reply "result" is a number, the id of the finder object. A missing or zero id means
    // no finder was created.
    m_object = reply["result"].asUInt();
    return m_object != 0;
}

// --- CReqSearch

CReqSearch::CReqSearch()
{
    // Stands for no reply read so far; the readers set 1 for a reply with search results and 0 for
    // a plain one.
    m_respondType = -1;
}

CReqSearch::~CReqSearch()
{
    DeletFileInfo();
}

// May be called repeatedly, since delete[] accepts null. It leaves m_recordCount and
// m_recordsLength as they are, so these describe the block only after a reader has set them again.
void CReqSearch::DeletFileInfo()
{
    delete[] m_records;
    m_records = nullptr;
}

void CReqSearch::setIds(uint32_t session, uint32_t requestId, uint32_t objectId)
{
    m_session = session;
    m_requestId = requestId;
    m_objectId = objectId;
}

// The pointer is kept, not the condition, so the caller's structure must stay alive and unchanged
// until Serialize has run. The same holds for the overloads below. None of them sets
// m_requestKind, and each leaves the other conditions' pointers as they were.
void CReqSearch::SetRequestInfo(uint32_t session, uint32_t requestId, uint32_t objectId, MEDIA_QUERY_TRAFFICCAR_PARAM* c)
{
    setIds(session, requestId, objectId);
    m_trafficCarParam = c;
}

void CReqSearch::SetRequestInfo(uint32_t session, uint32_t requestId, uint32_t objectId, NET_IN_MEDIA_QUERY_FILE* c)
{
    setIds(session, requestId, objectId);
    m_mediaFileParam = c;
}

void CReqSearch::SetRequestInfo(uint32_t session, uint32_t requestId, uint32_t objectId,
                                tagMEDIA_QUERY_TRAFFICCAR_PARAM_EX* c)
{
    setIds(session, requestId, objectId);
    m_trafficCarParamEx = c;
}

void CReqSearch::SetRequestInfo(uint32_t session, uint32_t requestId, uint32_t objectId,
                                __MEDIAFILE_FACERECOGNITION_PARAM* c)
{
    setIds(session, requestId, objectId);
    m_faceRecognitionParam = c;
}

void CReqSearch::SetRequestInfo(uint32_t session, uint32_t requestId, uint32_t objectId,
                                __MEDIAFILE_FACE_DETECTION_PARAM* c)
{
    setIds(session, requestId, objectId);
    m_faceDetectionParam = c;
}

// A number outside the table is written as "Timing", the same name as flag 0, so the caller gets a
// usable text for any input.
const char* CReqSearch::ConvertMediaFlag(int flag)
{
    if (flag < 0 || flag > 14) {
        return "Timing";
    }
    return kMediaFlags[flag];
}

void CReqSearch::setEnvelope(Value& root) const
{
    root["id"] = m_requestId;
    root["method"] = "mediaFileFind.findFile";
    root["session"] = m_session;
    // Object id 0 means no finder object, and the member is then left out instead of being sent as
    // 0.
    if (m_objectId != 0) {
        root["object"] = m_objectId;
    }
}

// The length is zeroed first, so a null result comes with a length of 0.
char* CReqSearch::Serialize(int& length)
{
    length = 0;
    switch (m_requestKind) {
    case MEDIA_SEARCH_TRAFFICCAR:
        return Serialize_TrafficCar(length);
    case MEDIA_SEARCH_TRAFFICCAR_EX:
        return Serialize_TrafficCarEx(length);
    case MEDIA_SEARCH_FILE:
        return Serialize_File(length);
    case MEDIA_SEARCH_FACERECOGNITION:
        return Serialize_FaceRecognition(length);
    case MEDIA_SEARCH_FACEDETECTION:
        return Serialize_FaceDetection(length);
    // The synopsis and duration kinds have no writer here and end up in this branch; only their
    // replies are read by this class.
    default:
        return nullptr;
    }
}


char* CReqSearch::Serialize_File(int& length)
{
    const NET_IN_MEDIA_QUERY_FILE* p = m_mediaFileParam;
    // A missing condition, or one whose dwSize was never set, yields no request at all. The
    // traffic-car and face writers send a request even without a condition.
    if (p == nullptr || p->dwSize == 0) {
        return nullptr;
    }
    Value root;
    setEnvelope(root);
    Value& c = root["params"]["condition"];
    // Type 1 asks for pictures and 2 for recordings. Any other value leaves "Types" out and so
    // sets no limit on the kind of file.
    if (p->nMediaType == 1) {
        c["Types"][0] = "jpg";
    } else if (p->nMediaType == 2) {
        c["Types"][0] = "dav";
    }
    c["Channel"] = p->nChannelID;
    SetJsonTime(c["StartTime"], p->stuStartTime);
    SetJsonTime(c["EndTime"], p->stuEndTime);
    // Stream 1 becomes "Main" and 2 becomes "Extra1". With 0 or a number above 4 the member is
    // left out.
    if (p->byVideoStream >= 1 && p->byVideoStream <= 4) {
        c["VideoStream"] = kStreams[p->byVideoStream - 1];
    }
    bool card = false;
    // No flags given means any flag, which must be said with "*".
    if (p->nFalgCount < 1) {
        c["Flags"][0] = "*";
    } else {
        // The count comes from the caller, and the list holds 128 flags, so a larger count must
        // not lead the loop past its end.
        const int n = p->nFalgCount < 128 ? p->nFalgCount : 128;
        for (int i = 0; i < n; ++i) {
            c["Flags"][i] = ConvertMediaFlag(p->emFlagList[i]);
            // Remembers whether the card flag occurs anywhere among the flags sent; the card
            // details further down go out only then.
            card = card || p->emFlagList[i] == FLAG_TYPE_CARD;
        }
    }
    if (p->nEventCount > 0) {
        const int n = p->nEventCount < 256 ? p->nEventCount : 256;
        for (int i = 0; i < n; ++i) {
            // Event code 1 is the wildcard and is written as "*" without looking up a name. Just
            // the first 256 events are read, the size of the list.
            c["Events"][i] = p->nEventList[i] == 1 ? std::string("*") : eventName(p->nEventList[i]);
        }
    }
    if (p->szDirs != nullptr) {
        writeDirs(c["Dirs"], p->szDirs);
    }
    if (card) {
        const NET_RECORD_CARD_INFO& info = p->stuCardInfo;
        Value& v = c["Card"];
        // The card condition comes in two shapes: type 1 searches by the texts in szFields, type 0
        // by card number, trade, error and amount.
        if (info.emType == 1) {
            v["Type"] = "Field";
            const int n = info.nFieldCount < 16 ? info.nFieldCount : 16;
            // Made an array before the loop, so a count of 0 sends an empty list instead of
            // leaving "Field" out.
            v["Field"] = Value(NetSDK::Json::arrayValue);
            for (int i = 0; i < n; ++i) {
                SetJsonText(v["Field"][i], info.szFields[i], sizeof(info.szFields[i]));
            }
        } else if (info.emType == 0) {
            v["Type"] = "Card";
            SetJsonText(v["No"], info.szCardNo, sizeof(info.szCardNo));
            v["Trade"] = info.emTradeType;
            v["Error"] = info.nError;
            SetJsonText(v["Amount"], info.szAmount, sizeof(info.szAmount));
        } else {
            // Naming c["Card"] above has already created the member. For an unknown type it is set
            // back to null, so no half-filled card object goes out.
            v = Value();
        }
    }
    return CopyText(root.toFastString(), length);
}

// Adds the condition to a root that already has its envelope. For a null condition it returns 0
// and leaves the root untouched. Both traffic-car writers use it and send the root in either case.
int CReqSearch::SerializeTrafficCar(Value& root, const MEDIA_QUERY_TRAFFICCAR_PARAM* p)
{
    if (p == nullptr) {
        return 0;
    }
    Value& c = root["params"]["condition"];
    c["Channel"] = p->nChannelID;
    // The period is sent as a whole or not at all: both times must be valid and the end not before
    // the start. Equal times are accepted.
    if (IsTimeValid(p->StartTime, p->EndTime) && !(p->EndTime < p->StartTime)) {
        SetJsonTime(c["StartTime"], p->StartTime);
        SetJsonTime(c["EndTime"], p->EndTime);
    }
    if (p->nMediaType == 1) {
        c["Types"][0] = "jpg";
    } else if (p->nMediaType == 2) {
        c["Types"][0] = "dav";
    }
    if (p->szDirs != nullptr) {
        writeDirs(c["Dirs"], p->szDirs);
    }
    // The two tables are read differently. The first is indexed by a bit of nFileFlagEx and the
    // second by the value of byFileFlag, whose entry 0 is the wildcard. "Timing" is therefore bit
    // 0 in one and value 1 in the other.
    static const char* const kMaskFlags[] = {"Timing", "Manual", "Event", "Marked", "Mosaic", "BlackPlate"};
    static const char* const kIndexFlags[] = {"*", "Timing", "Manual", "Event", "Marked", "Mosaic"};
    // The value 255 hands the choice to the bit mask nFileFlagEx, where -1 stands for all flags.
    if (p->byFileFlag == 255) {
        if (p->nFileFlagEx == -1) {
            c["Flags"][0] = "*";
        } else {
            unsigned k = 0;
            for (int bit = 0; bit < 6; ++bit) {
                if ((p->nFileFlagEx >> bit) & 1) {
                    // k advances only for a set bit, so the list has no gaps: a mask of 5, bits 0
                    // and 2, gives "Timing" and "Event".
                    c["Flags"][k++] = kMaskFlags[bit];
                }
            }
        }
    } else if (p->byFileFlag <= 5) {
        c["Flags"][0] = kIndexFlags[p->byFileFlag];
    }
    Value& car = c["DB"]["TrafficCar"];
    const std::string first = eventName(p->nEventType);
    // "All" means no restriction by event, so no event filter is written for it.
    if (_stricmp(first.c_str(), "All") != 0) {
        c["Events"][0] = first;
        // The database filters start with an operator, "||" for any of the following, so names
        // begin at index 1 there. The plain "Events" list of the condition has no operator and
        // begins at 0. The filter is written under both "Events" and "Event".
        car["Events"][0] = "||";
        car["Events"][1] = first;
        car["Event"][0] = "||";
        car["Event"][1] = first;
    }
    if (p->pEventTypes != nullptr && p->nEventTypeNum >= 1) {
        unsigned k = 1;
        for (int i = 0; i < p->nEventTypeNum; ++i) {
            const std::string name = eventName(p->pEventTypes[i]);
            // A wildcard inside the list is passed over without advancing k, so it leaves no hole
            // between the names.
            if (_stricmp(name.c_str(), "All") == 0) {
                continue;
            }
            c["Events"][k] = name;
            car["Events"][0] = "||";
            car["Events"][k] = name;
            car["Event"][0] = "||";
            car["Event"][k] = name;
            ++k;
        }
    }
    if (p->dwBreakingRule != 0) {
        Value& breaking = car["Breaking"];
        breaking[0] = "||";
        static const char* const kJunction[] = {"RunRedLight", "WrongLane", "Retrograde", "U-Trun", "Overline"};
        static const char* const kGate[] = {"Retrograde", "Overline", "Overspeed", "Underpeed", "RunRedLight"};
        // The same bit means a different violation for each event: bit 0 is "RunRedLight" for
        // event 23 but "Retrograde" for event 24. The table must be chosen before the bits are
        // read.
        const char* const* names = p->nEventType == 23 ? kJunction : (p->nEventType == 24 ? kGate : nullptr);
        if (names != nullptr) {
            unsigned k = 1;
            for (int bit = 0; bit < 5; ++bit) {
                if ((p->dwBreakingRule >> bit) & 1u) {
                    // For event 23 a rule of 5, bits 0 and 2, gives the list "||", "RunRedLight",
                    // "Retrograde".
                    breaking[k++] = names[bit];
                }
            }
        }
    }
    // Writes a text filter as the pair "==" and the text. An empty field means the caller doesn't
    // filter by it and writes nothing. strnlen keeps a field without a terminating NUL from being
    // read past its end.
    auto textCompare = [&car](const char* member, const char* field, int size) {
        if (field[0] == '\0') {
            return;
        }
        Value& pair = car[member];
        pair[0] = "==";
        std::string text(field, strnlen(field, static_cast<size_t>(size)));
        packetStrToJsonNode(pair[1], text.c_str(), static_cast<int>(text.size()));
    };
    // Has no test for an unset value, because 0 is a valid number here; the callers test for that
    // first.
    auto numberCompare = [&car](const char* member, int value) {
        Value& pair = car[member];
        pair[0] = "==";
        pair[1] = value;
    };
    textCompare("PlateNumber", p->szPlateNumber, sizeof(p->szPlateNumber));
    // The speed filter needs its own switch because 0 is a valid limit. The operator takes two
    // operands, lower before upper: limits of 40 and 80 give "<>", 40, 80.
    if (p->bSpeedLimit != 0) {
        Value& speed = car["Speed"];
        speed[0] = "<>";
        speed[1] = p->nSpeedLowerLimit;
        speed[2] = p->nSpeedUpperLimit;
    }
    textCompare("PlateType", p->szPlateType, sizeof(p->szPlateType));
    textCompare("PlateColor", p->szPlateColor, sizeof(p->szPlateColor));
    textCompare("VehicleColor", p->szVehicleColor, sizeof(p->szVehicleColor));
    textCompare("VehicleSize", p->szVehicleSize, sizeof(p->szVehicleSize));
    // A negative number leaves the filter out, while 0 is sent as a real group, lane or direction.
    if (p->nGroupID >= 0) {
        numberCompare("GroupID", p->nGroupID);
    }
    if (p->byLane >= 0) {
        numberCompare("Lane", p->byLane);
    }
    if (p->nDirection >= 0) {
        numberCompare("Direction", p->nDirection);
    }
    // Written in each request, as true only for exactly 1; any other value gives false.
    c["RandomAccess"] = p->byRandomAccess == 1;
    // These three are pointers to the caller's text, with null meaning no filter. Unlike the texts
    // above they are sent as plain values, without the "==" operator, and must end in a NUL
    // because strlen measures them.
    if (p->pszDeviceAddress != nullptr) {
        packetStrToJsonNode(car["DeviceAddress"], p->pszDeviceAddress, static_cast<int>(std::strlen(p->pszDeviceAddress)));
    }
    if (p->pszMachineAddress != nullptr) {
        packetStrToJsonNode(car["MachineAddress"], p->pszMachineAddress,
                            static_cast<int>(std::strlen(p->pszMachineAddress)));
    }
    if (p->pszVehicleSign != nullptr) {
        packetStrToJsonNode(car["VehicleSign"], p->pszVehicleSign, static_cast<int>(std::strlen(p->pszVehicleSign)));
    }
    return 1;
}

char* CReqSearch::Serialize_TrafficCar(int& length)
{
    Value root;
    setEnvelope(root);
    // Without a condition the envelope goes alone.
    SerializeTrafficCar(root, m_trafficCarParam);
    return CopyText(root.toFastString(), length);
}

char* CReqSearch::Serialize_TrafficCarEx(int& length)
{
    Value root;
    setEnvelope(root);
    // The extended condition wraps the plain one, so the same writer serves both. The address of
    // the inner record is taken only from a non-null pointer.
    SerializeTrafficCar(root, m_trafficCarParamEx != nullptr ? &m_trafficCarParamEx->stuParam : nullptr);
    return CopyText(root.toFastString(), length);
}

char* CReqSearch::Serialize_FaceRecognition(int& length)
{
    Value root;
    setEnvelope(root);
    const __MEDIAFILE_FACERECOGNITION_PARAM* p = m_faceRecognitionParam;
    if (p == nullptr) {
        // Without a condition the envelope is sent by itself, with no "params" member.
        return CopyText(root.toFastString(), length);
    }
    Value& c = root["params"]["condition"];
    Value& filter = c["DB"]["FaceRecognitionRecordFilter"];
    c["Channel"] = p->nChannelId;
    SetJsonText(filter["MachineAddress"], p->szMachineAddress, sizeof(p->szMachineAddress));
    static const char* const kAlarmTypes[] = {"All", "BlackList", "WhiteList"};
    // The types 1 to 3 map to the table's entries 0 to 2, so 2 gives "BlackList". Any other value
    // leaves the filter out.
    if (p->nAlarmType >= 1 && p->nAlarmType <= 3) {
        filter["AlarmType"] = kAlarmTypes[p->nAlarmType - 1];
    }
    // The period belongs to the database filter here, whereas the face detection search puts it
    // into the condition itself.
    SetJsonTime(filter["StartTime"], p->stStartTime);
    SetJsonTime(filter["EndTime"], p->stEndTime);
    // The person record is used only when its switch is set; otherwise its content is ignored and
    // no "Person" filter goes out.
    if (p->abPersonInfo != 0) {
        PacketPersonInfo(filter["Person"], p->stPersonInfo);
    }
    if (p->nGroupIdNum > 0) {
        // Limited to the 128 ids that szGroupId holds, whatever count the caller gives.
        const int n = p->nGroupIdNum < 128 ? p->nGroupIdNum : 128;
        for (int i = 0; i < n; ++i) {
            SetJsonText(filter["GroupID"][i], p->szGroupId[i], sizeof(p->szGroupId[i]));
        }
    }
    return CopyText(root.toFastString(), length);
}

char* CReqSearch::Serialize_FaceDetection(int& length)
{
    Value root;
    setEnvelope(root);
    const __MEDIAFILE_FACE_DETECTION_PARAM* p = m_faceDetectionParam;
    if (p == nullptr) {
        // Here a missing condition is sent as an explicit null "params", which the face
        // recognition request leaves out.
        root["params"] = Value();
        return CopyText(root.toFastString(), length);
    }
    Value& c = root["params"]["condition"];
    Value& filter = c["DB"]["FaceDetectionRecord Filter"];
    c["Channel"] = p->nChannelID;
    SetJsonTime(c["StartTime"], p->stuStartTime);
    SetJsonTime(c["EndTime"], p->stuEndTime);
    // The file type and the event are fixed for this search and don't depend on the condition.
    c["Types"][0] = "jpg";
    c["Events"][0] = "FaceDetection";
    if (p->emPicType == 1) {
        // fillFaceDetection compares the reply with these same two words, so writer and reader
        // must keep the same spelling.
        filter["ImageType"] = "GlobalSence";
    } else if (p->emPicType == 2) {
        filter["ImageType"] = "Small";
    }
    // The object, sequence and time are taken only when the caller switched the details on, since
    // 0 may be a real value in each of them.
    if (p->bDetailEnable != 0) {
        filter["ObjectID"] = p->stuDetail.nObjectID;
        filter["Sequence"] = p->stuDetail.nSequence;
        // The time is split into whole seconds in "UTC" and the remaining milliseconds in "UTCMS";
        // fillFaceDetection joins the two again.
        filter["TimeStamp"]["UTC"] = static_cast<uint32_t>(GetUTCTimebyNetTime(p->stuDetail.stuTimeStamp));
        filter["TimeStamp"]["UTCMS"] = p->stuDetail.stuTimeStamp.dwMillisecond;
    }
    return CopyText(root.toFastString(), length);
}

// --- replies

int CReqSearch::Deserialize(const char* text, int)
{
    Value reply;
    if (!ParseReply(text, reply)) {
        if (m_requestKind == MEDIA_SEARCH_FILE) {
            // Only the file search records an error code for a text that can't be parsed; the
            // other kinds just return 0.
            m_errorCode = static_cast<int>(NET_SDK_ERROR_RETURN_DATA);
        }
        return 0;
    }
    switch (m_requestKind) {
    case MEDIA_SEARCH_FILE:
        return Deserialize_File(reply) ? 1 : 0;
    case MEDIA_SEARCH_TRAFFICCAR:
    case MEDIA_SEARCH_TRAFFICCAR_EX:
        return Deserialize_TrafficCar(reply) ? 1 : 0;
    case MEDIA_SEARCH_FACERECOGNITION:
        return Deserialize_FaceRecognition(reply) ? 1 : 0;
    case MEDIA_SEARCH_FACEDETECTION:
        return Deserialize_FaceDetection(reply) ? 1 : 0;
    case MEDIA_SEARCH_SYNOPSIS:
    // Both kinds share one reader, which looks at m_requestKind again to choose the record layout.
    case MEDIA_SEARCH_DURATION:
        return Deserialize_SynopsisOrDuration(reply) ? 1 : 0;
    default:
        return 0;
    }
}

// Tells two replies apart: one with "infos" or "found" carries search results, and any other is a
// plain acknowledgement handled at the end.
bool CReqSearch::Deserialize_File(const Value& reply)
{
    const Value& params = reply["params"];
    if (present(params["infos"]) || present(params["found"])) {
        m_respondType = 1;
        if (present(reply["result"])) {
            // "result" serves as the count only until "found" is seen, which replaces it just
            // below.
            m_recordCount = m_resultFlag = reply["result"].asInt();
        }
        if (present(params["found"])) {
            m_recordCount = m_resultFlag = params["found"].asInt();
            if (m_recordCount == 0) {
                // A count of 0 is the regular end of a search and a success. It is tested before
                // the list, since an empty list would otherwise be taken as a failure.
                m_searchEnded = true;
                return true;
            }
        }
        const Value& infos = params["infos"];
        const unsigned entries = infos.size();
        // A reply that announces files but lists none is refused.
        if (entries == 0) {
            return false;
        }
        // The old block is freed only once the new list is known to have entries, so the failing
        // return above leaves it in place.
        DeletFileInfo();
        // Sized by the entries really in the list, not by "found", so the loop can't run past the
        // block whatever count the device sends.
        m_records = allocRecords(entries, sizeof(NET_OUT_MEDIA_QUERY_FILE));
        if (m_records == nullptr) {
            logAllocFailure();
            return false;
        }
        auto* records = reinterpret_cast<NET_OUT_MEDIA_QUERY_FILE*>(m_records);
        for (unsigned i = 0; i < entries; ++i) {
            const Value& e = infos[i];
            NET_OUT_MEDIA_QUERY_FILE& r = records[i];
            r.dwSize = sizeof(NET_OUT_MEDIA_QUERY_FILE);
            // The common fields come first through the places table, then the ones particular to
            // this record through its rows.
            jsonfields::ReadFileRecord(e, &r, kQueryFilePlaces);
            jsonfields::Read(e, &r, kQueryFileRows);
            if (e["VideoStream"].isString()) {
                const std::string s = e["VideoStream"].asString();
                r.byVideoStream = 0;
                for (int k = 0; k < 4; ++k) {
                    if (_stricmp(s.c_str(), kStreams[k]) == 0) {
                        // The number is one above the table position, the same numbering the
                        // request uses: "Extra1" gives 2. An unknown name leaves 0.
                        r.byVideoStream = static_cast<uint8_t>(k + 1);
                        break;
                    }
                }
            }
            if (isArray(e["Flags"])) {
                const unsigned n = minCount(e["Flags"].size(), 128);
                r.nFalgCount = static_cast<int32_t>(n);
                for (unsigned k = 0; k < n; ++k) {
                    const std::string name = e["Flags"][k].asString();
                    // An unknown name stays 0, the number of "Timing". The names must match
                    // exactly here, while stream names are compared without regard to case.
                    r.emFalgLists[k] = 0;
                    for (int f = 0; f < 15; ++f) {
                        if (name == kMediaFlags[f]) {
                            r.emFalgLists[k] = f;
                            break;
                        }
                    }
                }
            }
            if (isArray(e["Events"])) {
                // Capped at 256, the same capacity as in the condition; events after that are
                // dropped.
                const unsigned n = minCount(e["Events"].size(), 256);
                r.nEventCount = static_cast<int32_t>(n);
                for (unsigned k = 0; k < n; ++k) {
                    r.nEventLists[k] = static_cast<int32_t>(AlarmTypeToInt(e["Events"][k].asCString()));
                }
            }
            const Value& summaries = e["SummaryNew"];
            if (isArray(summaries)) {
                const unsigned n = minCount(summaries.size(), 32);
                r.nFileSummaryNum = static_cast<int32_t>(n);
                for (unsigned k = 0; k < n; ++k) {
                    readText(summaries[k]["Key"], r.stFileSummaryInfo[k].szKey, sizeof(r.stFileSummaryInfo[k].szKey));
                    // The value can have any shape, so it is kept as JSON text for the caller to
                    // parse.
                    const std::string value = summaries[k]["Value"].toFastString();
                    // At most 767 bytes are taken, which leaves room for the NUL. A longer text is
                    // cut there and may then no longer be complete JSON.
                    const size_t len = value.size() < 767 ? value.size() : 767;
                    std::memcpy(r.stFileSummaryInfo[k].szValue, value.data(), len);
                    r.stFileSummaryInfo[k].szValue[len] = '\0';
                }
            }
        }
        // Covers all decoded entries, so it can be more than m_recordCount records long when
        // "found" is smaller than the list.
        m_recordsLength = static_cast<int>(entries * sizeof(NET_OUT_MEDIA_QUERY_FILE));
        // Never report more records than were decoded. A negative count
        // reached the caller as its number of records: it counts as none.
        if (m_recordCount < 0) {
            m_recordCount = 0;
        } else if (static_cast<unsigned>(m_recordCount) > entries) {
            // With 10 found and 3 entries the count becomes 3; with 2 found and 3 entries it stays
            // 2.
            m_recordCount = static_cast<int>(entries);
        }
        return true;
    }
    // A plain reply is understood even when the device refused the request. The refusal shows in
    // m_resultFlag and m_errorCode, and the method still returns true.
    m_respondType = 0;
    const Value& result = reply["result"];
    m_resultFlag = result.asBool() ? 1 : 0;
    if (!result.asBool()) {
        m_errorCode = static_cast<int>(ParseErrorCode(reply));
    }
    if (present(params["this"])) {
        m_thisId = params["this"].asInt();
    }
    return true;
}

bool CReqSearch::Deserialize_TrafficCar(const Value& reply)
{
    const Value& params = reply["params"];
    if (present(reply["result"])) {
        // For a plain reply this flag is the outcome. With a list of records it is replaced by the
        // count below.
        m_resultFlag = reply["result"].asBool() ? 1 : 0;
    }
    if (present(params["infos"])) {
        m_respondType = 1;
        if (present(reply["result"])) {
            m_recordCount = m_resultFlag = reply["result"].asInt();
        }
        if (present(params["found"])) {
            // "found" takes precedence over a count given in "result", and both members receive
            // the same number.
            m_recordCount = m_resultFlag = params["found"].asInt();
        }
        // Only a list whose entries are as many as its count, the first one a
        // traffic-car record, carries records; the count stays the reply's.
        const Value& infos = params["infos"];
        const unsigned entries = infos.size();
        // The sign is tested before the cast, because -1 as an unsigned number would be
        // 4294967295.
        if (entries != 0 && m_recordCount >= 0 && static_cast<unsigned>(m_recordCount) == entries &&
            present(infos[0]["Summary"]["TrafficCar"])) {
            DeserializeTrafficCar(infos, entries);
        }
        return true;
    }
    // A plain reply keeps no error code: a device error comes by the JSON
    // channel's error path.
    m_respondType = 0;
    if (present(params["this"])) {
        m_thisId = params["this"].asInt();
    }
    return true;
}

// Fills one array in either of two layouts, plain or extended, chosen by m_requestKind. The caller
// has already checked that count equals the number of entries in infos.
void CReqSearch::DeserializeTrafficCar(const Value& infos, unsigned count)
{
    const bool ex = m_requestKind == MEDIA_SEARCH_TRAFFICCAR_EX;
    const size_t recordSize = ex ? sizeof(tagMEDIAFILE_TRAFFICCAR_INFO_EX) : sizeof(MEDIAFILE_TRAFFICCAR_INFO);
    DeletFileInfo();
    m_records = allocRecords(count, recordSize);
    if (m_records == nullptr) {
        return;
    }
    for (unsigned i = 0; i < count; ++i) {
        // Slots are found by bytes, since the record type isn't known at compile time; recordSize
        // must be that of the layout chosen above.
        uint8_t* slot = m_records + i * recordSize;
        MEDIAFILE_TRAFFICCAR_INFO* info = nullptr;
        if (ex) {
            auto* r = reinterpret_cast<tagMEDIAFILE_TRAFFICCAR_INFO_EX*>(slot);
            r->dwSize = sizeof(tagMEDIAFILE_TRAFFICCAR_INFO_EX);
            // The extended record contains a plain one. From here on info points to the plain part
            // in both layouts, and the shared fields are filled by the same code.
            info = &r->stuInfo;
        } else {
            info = reinterpret_cast<MEDIAFILE_TRAFFICCAR_INFO*>(slot);
        }
        const Value& e = infos[i];
        const Value& car = e["Summary"]["TrafficCar"];
        // Set before the tables are read, so 8 remains as the default when the reply gives no
        // direction. The zeroed block would otherwise leave 0, which is a direction of its own in
        // the search condition.
        info->nDirection = 8;
        jsonfields::ReadFileRecord(e, info, kTrafficCarPlaces);
        info->byPictureType = pictureTypeOf(e);
        jsonfields::Read(car, info, kTrafficCarRows);
        // The list form is preferred and capped at 32 events. The single "Event" is read only
        // without it and then counts as one event.
        if (present(car["Events"])) {
            const unsigned n = minCount(car["Events"].size(), 32);
            info->nEventsNum = static_cast<int32_t>(n);
            for (unsigned k = 0; k < n; ++k) {
                info->nEvents[k] = static_cast<int32_t>(AlarmTypeToInt(car["Events"][k].asCString()));
            }
        } else if (present(car["Event"])) {
            std::string name = car["Event"].asString();
            if (name.size() > 127) {
                name.resize(127);
            }
            info->nEventsNum = 1;
            info->nEvents[0] = static_cast<int32_t>(AlarmTypeToInt(name.c_str()));
        }
        if (present(car["Breaking"])) {
            static const char* const kBits[] = {"Retrograde", "Overline", "Overspeed", "Underpeed"};
            // Each known name sets its bit: "Overline" and "Overspeed" give 2 | 4 = 6. A text that
            // isn't in the table, such as an operator, sets nothing.
            for (unsigned k = 0; k < car["Breaking"].size(); ++k) {
                const Value& b = car["Breaking"][k];
                if (b.isNull()) {
                    continue;
                }
                std::string name = b.asString();
                if (name.size() > 127) {
                    name.resize(127);
                }
                for (int bit = 0; bit < 4; ++bit) {
                    if (name == kBits[bit]) {
                        // Bits are added to the field, which starts at 0 because the block was
                        // zeroed.
                        info->dwBreakingRule |= 1u << bit;
                    }
                }
            }
        }
        // The rows hold offsets within the extended record, so they need slot, the start of that
        // record, and not info, which points inside it.
        if (ex) jsonfields::Read(car, slot, kTrafficCarExRows);
    }
    m_recordsLength = static_cast<int>(count * recordSize);
}

// Doesn't set dwSize. Callers set it before the call, so a picture that was never in the reply
// keeps a size of 0.
void CReqSearch::ParsePicInfo(const Value& picture, tagQX_PIC_INFO_EX& out)
{
    jsonfields::Read(picture, &out, kPicRows);
}

namespace {

// Tells whether an entry is of the wanted kind. One without any summary is accepted; otherwise the
// key of the first summary decides, without regard to case.
bool keyIs(const Value& entry, const char* key)
{
    if (!entry.isMember("SummaryNew")) {
        return true;
    }
    return _stricmp(entry["SummaryNew"][0]["Key"].asCString(), key) == 0;
}

void fillFaceRecognition(const Value& entry, __MEDIAFILE_FACERECOGNITION_INFO& r)
{
    // Every element of the answer becomes a record of this size: an element of
    // another kind is delivered empty. With its size left 0 the copy gave the
    // caller nothing for it, so a counted record kept the content of an
    // earlier batch.
    r.dwSize = sizeof(__MEDIAFILE_FACERECOGNITION_INFO);
    // Read before the kind is tested, so an entry of another kind still gets its start time.
    jsonfields::Read(entry, &r, kFaceRecognitionTimeRows);
    if (!keyIs(entry, "FaceRecognitionRecord")) {
        return;
    }
    jsonfields::Read(entry, &r, kFaceRecognitionRows);
    // Only the first summary is used, the same one whose key was just checked.
    const Value& value = entry["SummaryNew"][0]["Value"];
    jsonfields::Read(value, &r, kFaceRecognitionValueRows);
    if (present(value["ImageInfo"])) {
        // The size is set only with a picture in the reply, so a record without one has a nested
        // size of 0.
        r.stGlobalScenePic.dwSize = sizeof(tagQX_PIC_INFO_EX);
        CReqSearch::ParsePicInfo(value["ImageInfo"], r.stGlobalScenePic);
    }
    const Value& object = value["Object"];
    if (present(object)) {
        ParseStrtoObject(object, &r.stuObject);
        // The object's picture path reaches the caller in objectPic; the
        // allocated copy is not kept in the record.
        ReleaseObjectInfo(r.stuObject);
        if (present(object["Image"])) {
            r.stObjectPic.dwSize = sizeof(tagQX_PIC_INFO_EX);
            CReqSearch::ParsePicInfo(object["Image"], r.stObjectPic);
        }
    }
    const Value& candidates = value["Candidates"];
    if (present(candidates)) {
        // Capped at 50, the capacity of the candidate array. The picture array beside it uses the
        // same index, so candidate j and its pictures belong together.
        const unsigned n = minCount(candidates.size(), 50);
        r.nCandidateNum = static_cast<int32_t>(n);
        for (unsigned j = 0; j < n; ++j) {
            ParseCandidate(candidates[j], r.stuCandidates[j]);
            // Person picture paths reach the caller in candidatePics.
            ReleaseCandidateInfo(r.stuCandidates[j]);
            __NET_CANDIDAT_PIC_PATHS& pics = r.stuCandidatesPic[j];
            pics.dwSize = sizeof(__NET_CANDIDAT_PIC_PATHS);
            const Value& images = candidates[j]["Person"]["Image"];
            // Each candidate keeps up to 48 pictures; the count says how many of the slots are
            // filled.
            const unsigned m = minCount(images.size(), 48);
            pics.nFileCount = static_cast<int32_t>(m);
            for (unsigned k = 0; k < m; ++k) {
                pics.stFiles[k].dwSize = sizeof(tagQX_PIC_INFO_EX);
                CReqSearch::ParsePicInfo(images[k], pics.stFiles[k]);
            }
        }
    }
}

void fillFaceDetection(const Value& entry, __MEDIAFILE_FACE_DETECTION_INFO& r)
{
    // Set before the kind is tested, so an entry of another kind is still a record of the proper
    // size, just otherwise empty.
    r.dwSize = sizeof(__MEDIAFILE_FACE_DETECTION_INFO);
    if (!keyIs(entry, "FaceDetectionRecord")) {
        return;
    }
    jsonfields::ReadFileRecord(entry, &r, kFaceDetectionPlaces);
    r.byPictureType = pictureTypeOf(entry);
    jsonfields::Read(entry, &r, kFaceDetectionRows);
    const Value& value = entry["SummaryNew"][0]["Value"];
    const std::string imageType = value["ImageType"].asString();
    // The same numbers as in the condition: 1 for the whole scene, 2 for the small picture.
    // Anything else, or nothing, gives 0.
    r.emPicType = _stricmp(imageType.c_str(), "GlobalSence") == 0 ? 1 : (_stricmp(imageType.c_str(), "Small") == 0 ? 2 : 0);
    jsonfields::Read(value, &r, kFaceDetectionValueRows);
    const Value& sequence = value["Sequence"];
    if (isArray(sequence)) {
        // Two frames fit into the record; the count reports how many were stored, not how many the
        // reply had.
        const unsigned n = minCount(sequence.size(), 2);
        r.nFrameSequenceNum = static_cast<int32_t>(n);
        for (unsigned k = 0; k < n; ++k) {
            r.dwFrameSequence[k] = sequence[k].asUInt();
        }
    }
    const Value& stamps = value["TimeStamp"];
    if (isArray(stamps)) {
        const unsigned n = minCount(stamps.size(), 2);
        r.nTimeNum = static_cast<int32_t>(n);
        for (unsigned k = 0; k < n; ++k) {
            r.stTimes[k] = GetNetTimeByUTCTime(static_cast<long>(stamps[k]["UTC"].asUInt()));
            // Has to follow the line above, which assigns the whole time and would overwrite
            // milliseconds set earlier.
            r.stTimes[k].dwMillisecond = stamps[k]["UTCMS"].asUInt();
        }
    }
}

}  // namespace

bool CReqSearch::Deserialize_FaceRecognition(const Value& reply)
{
    // The size and the fill function must name the same record type: the list reader steps through
    // the block by that size, and the lambda casts each slot to that type.
    return deserializeFaceList(reply, sizeof(__MEDIAFILE_FACERECOGNITION_INFO), [](const Value& entry, uint8_t* record) {
        fillFaceRecognition(entry, *reinterpret_cast<__MEDIAFILE_FACERECOGNITION_INFO*>(record));
    });
}

bool CReqSearch::Deserialize_FaceDetection(const Value& reply)
{
    return deserializeFaceList(reply, sizeof(__MEDIAFILE_FACE_DETECTION_INFO), [](const Value& entry, uint8_t* record) {
        fillFaceDetection(entry, *reinterpret_cast<__MEDIAFILE_FACE_DETECTION_INFO*>(record));
    });
}

// The part both face searches share: it decides the kind of reply, allocates the block and calls
// fill once for each entry with a zeroed slot of recordSize bytes.
bool CReqSearch::deserializeFaceList(const Value& reply, size_t recordSize,
                                     const std::function<void(const Value&, uint8_t*)>& fill)
{
    const Value& params = reply["params"];
    const Value& infos = params["infos"];
    if (infos.isNull()) {
        m_respondType = 0;
        // For these searches the outcome of a plain reply is taken from inside "params", not from
        // the top of the reply.
        m_resultFlag = params["result"].asBool() ? 1 : 0;
        return true;
    }
    m_respondType = 1;
    // The smaller number wins: 10 found with 4 entries gives 4, and 2 found with 4 entries gives
    // 2. Without "found" the count is 0 and no entry is read.
    const unsigned count = minCount(params["found"].asUInt(), infos.size());
    DeletFileInfo();
    m_records = allocRecords(count, recordSize);
    if (m_records == nullptr) {
        logAllocFailure();
        // The block pointer is null here, while the count and length still have the values from
        // before the call, so they can't be used after this return.
        return false;
    }
    for (unsigned i = 0; i < count; ++i) {
        fill(infos[i], m_records + i * recordSize);
    }
    m_recordsLength = static_cast<int>(count * recordSize);
    m_recordCount = static_cast<int>(count);
    return true;
}

void CReqSearch::ParseSummaryNew(const Value& summaries, const char* key, NET_SYNOPSIS_TASK_INFO* tasks, int maxTasks,
                                 int& taskCount)
{
    // Zeroed before any test, so the caller gets a valid count on every way out.
    taskCount = 0;
    // This is the only key whose values are understood; any other key gives no tasks, as does a
    // summary that isn't a list.
    if (key == nullptr || tasks == nullptr || _stricmp(key, "VideoSynopsisTask") != 0 || !isArray(summaries) ||
        summaries.size() == 0) {
        return;
    }
    // Stops at the caller's capacity. The count moves on only for a matching summary, so tasks are
    // stored without gaps even when others lie between them.
    for (unsigned i = 0; i < summaries.size() && taskCount < maxTasks; ++i) {
        const Value& s = summaries[i];
        if (_stricmp(s["Key"].asCString(), key) != 0 || !present(s["Value"])) {
            continue;
        }
        NET_SYNOPSIS_TASK_INFO& t = tasks[taskCount++];
        t.dwSize = sizeof(NET_SYNOPSIS_TASK_INFO);
        const Value& v = s["Value"];
        t.nRecNo = v["RecNo"].asUInt();
        CopyJsonText(v["CurrentState"], t.szCurrentState, sizeof(t.szCurrentState));
        const Value& outputs = v["VideoSynopsisAnalyseRule"]["OutputType"];
        const unsigned n = minCount(outputs.size(), 32);
        for (unsigned k = 0; k < n; ++k) {
            if (!present(outputs[k])) {
                continue;
            }
            const std::string o = outputs[k].asString();
            if (_stricmp(o.c_str(), "VideoSummary") == 0) {
                // The outputs are collected as bits, so a task with both gets 3. This adds to what
                // the field held, so the task records must come in zeroed, as they do from
                // allocRecords.
                t.dwOutputType |= 1u;
            } else if (_stricmp(o.c_str(), "SynopsisVideo") == 0) {
                t.dwOutputType |= 2u;
            }
        }
    }
}

bool CReqSearch::Deserialize_SynopsisOrDuration(const Value& reply)
{
    if (present(reply["result"])) {
        m_resultFlag = reply["result"].asBool() ? 1 : 0;
    }
    const Value& params = reply["params"];
    if (!present(params)) {
        // Without "params" this is a plain reply, and the outcome is just the flag set above.
        m_respondType = 0;
        return true;
    }
    m_respondType = 1;
    const Value& infos = params["infos"];
    if (!present(infos)) {
        // Results without a list are a success, and the records and their count stay as they were.
        return true;
    }
    const bool synopsis = m_requestKind == MEDIA_SEARCH_SYNOPSIS;
    const size_t recordSize = synopsis ? sizeof(MEDIAFILE_SYNOPSIS_INFO) : sizeof(MEDIAFILE_DURATION_INFO);
    const unsigned entries = infos.size();
    DeletFileInfo();
    m_records = allocRecords(entries, recordSize);
    if (m_records == nullptr) {
        return false;
    }
    for (unsigned i = 0; i < entries; ++i) {
        const Value& e = infos[i];
        // A null element keeps its zeroed slot, dwSize included, but is still counted, so later
        // records stay at the positions they have in the reply.
        if (e.isNull()) {
            continue;
        }
        if (synopsis) {
            auto& r = *reinterpret_cast<MEDIAFILE_SYNOPSIS_INFO*>(m_records + i * recordSize);
            r.dwSize = sizeof(MEDIAFILE_SYNOPSIS_INFO);
            jsonfields::ReadFileRecord(e, &r, kSynopsisPlaces);
            jsonfields::Read(e, &r, kSynopsisRows);
            // Up to 16 tasks are taken from the summaries, the most that stuTasks is given room
            // for here.
            ParseSummaryNew(e["SummaryNew"], "VideoSynopsisTask", r.stuTasks, 16, r.nTaskCount);
        } else {
            auto& r = *reinterpret_cast<MEDIAFILE_DURATION_INFO*>(m_records + i * recordSize);
            r.dwSize = 8;
            jsonfields::Read(e, &r, kDurationRows);
        }
    }
    m_recordsLength = static_cast<int>(entries * recordSize);
    // The count is the number of entries in the list; "found" isn't consulted for these kinds.
    m_recordCount = static_cast<int>(entries);
    return true;
}

// --- size-aware copies

namespace {

using ParamConvert::block;
using ParamConvert::Member;
using ParamConvert::nested;
using ParamConvert::nestedArray;
using ParamConvert::text;

// Fits a typed overload to the untyped function that nested and nestedArray expect. T picks the
// overload, so a nested record needs an InterfaceParamConvert of its own.
template <typename T>
void convertAs(const void* from, void* to)
{
    CReqSearch::InterfaceParamConvert(static_cast<const T*>(from), static_cast<T*>(to));
}

// Shorthands for the member tables below, with the result narrowed to the 32-bit type used there.
#define OFF(T, m) static_cast<uint32_t>(offsetof(T, m))
#define SZ(T, m) static_cast<uint32_t>(sizeof(T::m))

}  // namespace

// The 16 field texts are given as one area of 16 * 256 = 4096 bytes and the number of texts in it.
void CReqSearch::InterfaceParamConvert(const NET_RECORD_CARD_INFO* from, NET_RECORD_CARD_INFO* to)
{
    using T = NET_RECORD_CARD_INFO;
    static const Member kMembers[] = {
        block(OFF(T, emType), 4),         text(OFF(T, szCardNo), 256), block(OFF(T, emTradeType), 4),
        text(OFF(T, szAmount), 64),       block(OFF(T, nError), 4),    block(OFF(T, nFieldCount), 4),
        text(OFF(T, szFields), 16 * 256, 16),
    };
    ParamConvert::Convert(from, to, kMembers);
}

// The entry for szDirs is 8 bytes because it is a pointer: the text stays the caller's and must
// live as long as the copy. The lists are given in bytes, 256 events of 4 making 1024 and 128
// flags of 4 making 512, so these numbers must change with the arrays.
void CReqSearch::InterfaceParamConvert(const NET_IN_MEDIA_QUERY_FILE* from, NET_IN_MEDIA_QUERY_FILE* to)
{
    using T = NET_IN_MEDIA_QUERY_FILE;
    static const Member kMembers[] = {
        block(OFF(T, szDirs), 8),         block(OFF(T, nMediaType), 4),   block(OFF(T, nChannelID), 4),
        block(OFF(T, stuStartTime), 24),  block(OFF(T, stuEndTime), 24),  block(OFF(T, nEventList), 1024),
        block(OFF(T, nEventCount), 4),    block(OFF(T, byVideoStream), 1), block(OFF(T, bReserved), 3),
        block(OFF(T, emFlagList), 512),   block(OFF(T, nFalgCount), 4),
        nested(OFF(T, stuCardInfo), convertAs<NET_RECORD_CARD_INFO>, sizeof(NET_RECORD_CARD_INFO)),
    };
    ParamConvert::Convert(from, to, kMembers);
}

// The lists are copied in full, and their counts are separate entries that tell the caller how
// much of them is filled. The summaries hold no size of their own and go as one block.
void CReqSearch::InterfaceParamConvert(const NET_OUT_MEDIA_QUERY_FILE* from, NET_OUT_MEDIA_QUERY_FILE* to)
{
    using T = NET_OUT_MEDIA_QUERY_FILE;
    static const Member kMembers[] = {
        block(OFF(T, nChannelID), 4),      block(OFF(T, stuStartTime), 24),     block(OFF(T, stuEndTime), 24),
        block(OFF(T, nFileSize), 4),       block(OFF(T, byFileType), 1),        block(OFF(T, byDriveNo), 1),
        block(OFF(T, byPartition), 1),     block(OFF(T, byVideoStream), 1),     block(OFF(T, nCluster), 4),
        text(OFF(T, szFilePath), 260),     block(OFF(T, nEventLists), 1024),    block(OFF(T, nEventCount), 4),
        block(OFF(T, emFalgLists), 512),   block(OFF(T, nFalgCount), 4),        block(OFF(T, nDriveNo), 4),
        text(OFF(T, szSynopsisPicPath), 512), block(OFF(T, nSynopsisMaxTime), 4), block(OFF(T, nSynopsisMinTime), 4),
        block(OFF(T, nFileSummaryNum), 4), block(OFF(T, stFileSummaryInfo), SZ(T, stFileSummaryInfo)),
    };
    ParamConvert::Convert(from, to, kMembers);
}

// The inner condition is copied as one block, including its pointers to directories, event types
// and addresses. The copy refers to the caller's data and must not outlive it.
void CReqSearch::InterfaceParamConvert(const tagMEDIA_QUERY_TRAFFICCAR_PARAM_EX* from, tagMEDIA_QUERY_TRAFFICCAR_PARAM_EX* to)
{
    using T = tagMEDIA_QUERY_TRAFFICCAR_PARAM_EX;
    static const Member kMembers[] = {block(OFF(T, stuParam), SZ(T, stuParam))};
    ParamConvert::Convert(from, to, kMembers);
}

// The plain record is one block here; only the three texts that the extended record adds are
// listed one by one.
void CReqSearch::InterfaceParamConvert(const tagMEDIAFILE_TRAFFICCAR_INFO_EX* from, tagMEDIAFILE_TRAFFICCAR_INFO_EX* to)
{
    using T = tagMEDIAFILE_TRAFFICCAR_INFO_EX;
    static const Member kMembers[] = {
        block(OFF(T, stuInfo), SZ(T, stuInfo)),
        text(OFF(T, szDeviceAddress), 256),
        text(OFF(T, szVehicleSign), 32),
        text(OFF(T, szCustomParkNo), 64),
    };
    ParamConvert::Convert(from, to, kMembers);
}

void CReqSearch::InterfaceParamConvert(const tagQX_PIC_INFO_EX* from, tagQX_PIC_INFO_EX* to)
{
    using T = tagQX_PIC_INFO_EX;
    static const Member kMembers[] = {block(OFF(T, nFileLength), 4), block(OFF(T, szFilePath), 260)};
    ParamConvert::Convert(from, to, kMembers);
}

// The 48 pictures are records with sizes of their own, so each goes through the picture overload
// instead of being copied as one block.
void CReqSearch::InterfaceParamConvert(const __NET_CANDIDAT_PIC_PATHS* from, __NET_CANDIDAT_PIC_PATHS* to)
{
    using T = __NET_CANDIDAT_PIC_PATHS;
    static const Member kMembers[] = {
        block(OFF(T, nFileCount), 4),
        nestedArray(OFF(T, stFiles), 48, convertAs<tagQX_PIC_INFO_EX>),
    };
    ParamConvert::Convert(from, to, kMembers);
}

// The object and the candidates are copied byte for byte, so any pointer in them is copied as a
// pointer. fillFaceRecognition has already released what they had allocated, and the picture paths
// travel in the separate picture records, which are converted one by one.
void CReqSearch::InterfaceParamConvert(const __MEDIAFILE_FACERECOGNITION_INFO* from, __MEDIAFILE_FACERECOGNITION_INFO* to)
{
    using T = __MEDIAFILE_FACERECOGNITION_INFO;
    static const Member kMembers[] = {
        block(OFF(T, bGlobalScenePic), 1),
        nested(OFF(T, stGlobalScenePic), convertAs<tagQX_PIC_INFO_EX>, sizeof(tagQX_PIC_INFO_EX)),
        block(OFF(T, stuObject), sizeof(QX_MSG_OBJECT)),
        nested(OFF(T, stObjectPic), convertAs<tagQX_PIC_INFO_EX>, sizeof(tagQX_PIC_INFO_EX)),
        block(OFF(T, nCandidateNum), 4),
        block(OFF(T, stuCandidates), SZ(T, stuCandidates)),
        nestedArray(OFF(T, stuCandidatesPic), 50, convertAs<__NET_CANDIDAT_PIC_PATHS>),
        block(OFF(T, stTime), 24),
        block(OFF(T, szAddress), 260),
        block(OFF(T, nChannelId), 4),
    };
    ParamConvert::Convert(from, to, kMembers);
}

// The group ids are 128 texts of 64 bytes, 8192 in all. The person record is one block, and
// abPersonInfo tells whether it is to be used.
void CReqSearch::InterfaceParamConvert(const __MEDIAFILE_FACERECOGNITION_PARAM* from, __MEDIAFILE_FACERECOGNITION_PARAM* to)
{
    using T = __MEDIAFILE_FACERECOGNITION_PARAM;
    static const Member kMembers[] = {
        block(OFF(T, stStartTime), 24),   block(OFF(T, stEndTime), 24),    block(OFF(T, szMachineAddress), 260),
        block(OFF(T, nAlarmType), 4),     block(OFF(T, abPersonInfo), 1),  block(OFF(T, stPersonInfo), SZ(T, stPersonInfo)),
        block(OFF(T, nChannelId), 4),     block(OFF(T, nGroupIdNum), 4),   text(OFF(T, szGroupId), 128 * 64, 128),
    };
    ParamConvert::Convert(from, to, kMembers);
}

// The frame list is 2 * 4 = 8 bytes and the times are 2 * 36 = 72, which matches the limit of two
// in fillFaceDetection. Raising that limit means changing these sizes too.
void CReqSearch::InterfaceParamConvert(const __MEDIAFILE_FACE_DETECTION_INFO* from, __MEDIAFILE_FACE_DETECTION_INFO* to)
{
    using T = __MEDIAFILE_FACE_DETECTION_INFO;
    static const Member kMembers[] = {
        block(OFF(T, ch), 4),            text(OFF(T, szFilePath), 128),  block(OFF(T, size), 4),
        block(OFF(T, starttime), 24),    block(OFF(T, endtime), 24),     block(OFF(T, nWorkDirSN), 4),
        block(OFF(T, nFileType), 1),     block(OFF(T, bHint), 1),        block(OFF(T, bDriveNo), 1),
        block(OFF(T, byPictureType), 1), block(OFF(T, nCluster), 4),     block(OFF(T, emPicType), 4),
        block(OFF(T, dwObjectId), 4),    block(OFF(T, dwFrameSequence), 8), block(OFF(T, nFrameSequenceNum), 4),
        block(OFF(T, stTimes), 72),      block(OFF(T, nTimeNum), 4),     block(OFF(T, nPicIndex), 4),
    };
    ParamConvert::Convert(from, to, kMembers);
}

// The details are a record with a size of its own and are converted through the overload below,
// whether or not bDetailEnable is set.
void CReqSearch::InterfaceParamConvert(const __MEDIAFILE_FACE_DETECTION_PARAM* from, __MEDIAFILE_FACE_DETECTION_PARAM* to)
{
    using T = __MEDIAFILE_FACE_DETECTION_PARAM;
    static const Member kMembers[] = {
        block(OFF(T, nChannelID), 4),   block(OFF(T, stuStartTime), 24), block(OFF(T, stuEndTime), 24),
        block(OFF(T, emPicType), 4),    block(OFF(T, bDetailEnable), 1),
        nested(OFF(T, stuDetail), convertAs<__MEDIAFILE_FACE_DETECTION_DETAIL_PARAM>,
               sizeof(__MEDIAFILE_FACE_DETECTION_DETAIL_PARAM)),
    };
    ParamConvert::Convert(from, to, kMembers);
}

// The time takes 36 bytes here, more than the 24 of the search period, because it is the kind that
// also carries the milliseconds the request sends.
void CReqSearch::InterfaceParamConvert(const __MEDIAFILE_FACE_DETECTION_DETAIL_PARAM* from,
                                       __MEDIAFILE_FACE_DETECTION_DETAIL_PARAM* to)
{
    using T = __MEDIAFILE_FACE_DETECTION_DETAIL_PARAM;
    static const Member kMembers[] = {
        block(OFF(T, nObjectID), 4),
        block(OFF(T, nSequence), 4),
        block(OFF(T, stuTimeStamp), 36),
    };
    ParamConvert::Convert(from, to, kMembers);
}
