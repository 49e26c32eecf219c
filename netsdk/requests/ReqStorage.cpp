/*
 * Describes the storage and burner requests as constant rows that the request classes hand to
 * CDomainRequest: method text, envelope kind, object rule, tables of request and reply fields, and
 * the rule that judges the reply. Handwritten reply code remains for the tray state, the data
 * check and the drive list, where a table and a reply rule are not enough. A reply is read into a
 * record or list inside the request, and the drive list reaches the caller's structure in a second
 * step, so GetDeviceList belongs after a successful exchange. A second set of tables lists the
 * members that the InterfaceParamConvert functions copy between two copies of a public structure.
 */
#include "netsdk/requests/ReqStorage.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace domain::storage {

namespace {
// CReqNamedInstance passes the address of its m_name pointer as the request record, so this struct
// has to remain one const char* at offset 0. A member placed before it would make the tables read
// past that pointer.
struct Name {
    const char* name;
};
const Field kNameFields[] = {DOMAIN_FIELD(Name, name, "name", TextPointer)};
// Reads the same one-pointer record as kNameFields but sends it as "part": for the format request,
// m_name holds the partition's name.
const Field kPartFields[] = {DOMAIN_FIELD(Name, name, "part", TextPointer)};
// Only the name goes through the table. The action and scope texts of the same record are sent as
// booleans, which hotSpareFlags works out.
const Field kSpareFields[] = {DOMAIN_FIELD(_CTRL_SPARE_DISK_INFO, szName, "name", Text)};

// "enable" and "global" of a hot-spare order (letter case ignored).
bool hotSpareFlags(const IREQ& request, NetSDK::Json::Value& root)
{
    // The cast is unchecked. It holds because kHotSpare is the row that names this function and
    // CReqStorageDevSetHotSpare is the class built on that row; another class using the row would
    // be read as the wrong type.
    const auto& info = static_cast<const CReqStorageDevSetHotSpare&>(request).info();
    // Each buffer is one byte longer than its field and starts zeroed, so a field filled to its
    // last byte without a terminator still ends in a zero for strcasecmp.
    char action[sizeof info.szAction + 1] = {};
    char scope[sizeof info.szScope + 1] = {};
    std::memcpy(action, info.szAction, sizeof info.szAction);
    std::memcpy(scope, info.szScope, sizeof info.szScope);
    // "ENABLE" and "enable" both give true. Other texts, the empty one included, send false
    // instead of failing the request.
    root["params"]["enable"] = ::strcasecmp(action, "Enable") == 0;
    root["params"]["global"] = ::strcasecmp(scope, "Global") == 0;
    return true;
}

const Field kTrayFields[] = {DOMAIN_FIELD(BurnerTray, isEjected, "isEjected", Int32)};
// "Percent" is written with a capital, unlike "state". JSON member names are matched by exact
// case, so the spelling here decides whether the value is found.
const Field kCheckFields[] = {DOMAIN_FIELD(BurnerCheck, state, "state", Text),
                              DOMAIN_FIELD(BurnerCheck, percent, "Percent", Int32)};

const Field kSessionNumFields[] = {DOMAIN_FIELD(SessionNum, num, "num", Int32)};

// The counts in the two word tables repeat the array lengths by hand, so a word added to an array
// needs its count raised as well.
const char* const kTypeWords[] = {"QXFS", "DISK", "CDRW"};
const WordTable kTypes = {kTypeWords, 3, false};
const char* const kBusWords[] = {"USB", "1394", "IDE", "SATA", "ESATA"};
const WordTable kBuses = {kBusWords, 5, false};
// One drive of the list.
const Field kDriveFields[] = {
    DOMAIN_FIELD(QX_BURNING_DEV, szName, "name", Text),
    DOMAIN_FIELD(QX_BURNING_DEV, dwTotalSpace, "totalSpace", UInt32),
    DOMAIN_FIELD(QX_BURNING_DEV, dwRemainSpace, "remainSpace", UInt32),
    DOMAIN_FIELD(QX_BURNING_DEV, emType, "type", Word, Place::Params, &kTypes),
    DOMAIN_FIELD(QX_BURNING_DEV, emBus, "bus", Word, Place::Params, &kBuses),
};

constexpr Envelope P = Envelope::Plain;
constexpr Envelope S = Envelope::SelfEnveloping;
}  // namespace

// These rows are const at namespace scope and would be private to this source without the extern
// declarations in the header, so a new row needs one there too. A "nullptr, 0" pair stands for no
// field table. This row sends one field, "name", and takes the object id from the reply.
const Row kInstance = {"devStorage.factory.instance", P, ObjectRule::Instance, kNameFields, 1, nullptr, 0, nullptr,
                       ReplyRule::ObjectId};
const Row kDestroy = {"devStorage.destroy", P, ObjectRule::Destroy, nullptr, 0, nullptr, 0, nullptr,
                      ReplyRule::Envelope};
const Row kEject = {"devStorage.eject", P, ObjectRule::Work, nullptr, 0, nullptr, 0, nullptr, ReplyRule::Envelope};
const Row kLoad = {"devStorage.load", P, ObjectRule::Work, nullptr, 0, nullptr, 0, nullptr, ReplyRule::Envelope};
const Row kFormat = {"devStorage.formatPatition", P, ObjectRule::Work, kPartFields, 1, nullptr, 0, nullptr,
                     ReplyRule::Envelope};
// The last entry adds what the field table cannot express: hotSpareFlags writes "enable" and
// "global" into the same "params" that receives "name".
const Row kHotSpare = {"devStorage.setAsHotSpare", P, ObjectRule::Work, kSpareFields, 1, nullptr, 0, nullptr,
                       ReplyRule::Envelope, true, hotSpareFlags};
const Row kBurnerInstance = {"DevBurner.factory.instance", P, ObjectRule::Instance, kNameFields, 1, nullptr, 0,
                             nullptr, ReplyRule::ObjectId};
const Row kBurnerDestroy = {"DevBurner.destroy", S, ObjectRule::Destroy, nullptr, 0, nullptr, 0, nullptr,
                            ReplyRule::Envelope};
const Row kBurnerStop = {"DevBurner.fileUploadStop", S, ObjectRule::Work, nullptr, 0, nullptr, 0, nullptr,
                         ReplyRule::Envelope};
const Row kBurnerDetach = {"DevBurner.detach", S, ObjectRule::Work, nullptr, 0, nullptr, 0, nullptr,
                           ReplyRule::Envelope};
const Row kBurnerManagerInstance = {"BurnerManager.factory.instance", P, ObjectRule::Instance, nullptr, 0, nullptr, 0,
                                    nullptr, ReplyRule::ObjectId};
const Row kBurnerManagerDestroy = {"BurnerManager.destroy", S, ObjectRule::Destroy, nullptr, 0, nullptr, 0, nullptr,
                                   ReplyRule::Envelope};
// This row and the next two are the choices for CReqDevBurnerControlDoor. Close and eject are
// methods of a "DevBurner" object, while the safe eject belongs to "BurnerManager", so the object
// id in the request has to come from the matching instance request.
const Row kBurnerClose = {"DevBurner.close", S, ObjectRule::Work, nullptr, 0, nullptr, 0, nullptr,
                          ReplyRule::Envelope};
const Row kBurnerEject = {"DevBurner.eject", S, ObjectRule::Work, nullptr, 0, nullptr, 0, nullptr,
                          ReplyRule::Envelope};
const Row kBurnerSafeEject = {"BurnerManager.safeEject", S, ObjectRule::Work, nullptr, 0, nullptr, 0, nullptr,
                              ReplyRule::Envelope};

const Row kBurnerIsEjected = {"DevBurner.isEjected", S, ObjectRule::Work, nullptr, 0, kTrayFields, 1, "params",
                              ReplyRule::ResultTrue};
// CReqDevBurnerGetDataCheck::Deserialize also reads this row's reply table and count directly, so
// both must keep describing BurnerCheck.
const Row kBurnerDataCheck = {"DevBurner.getDataCheck", S, ObjectRule::Work, nullptr, 0, kCheckFields, 2, "params",
                              ReplyRule::ResultTrue};

// There is no reply table because the answer is an array;
// CReqBurnerManagerGetDeviceList::OnDeserialize walks it and applies the drive fields to each
// element.
const Row kBurnerDeviceList = {"BurnerManager.getDeviceList", P, ObjectRule::Work, nullptr, 0, nullptr, 0, nullptr,
                               ReplyRule::ResultTrue};
const Row kSessionManagerInstance = {"BurnerSessionManager.factory.instance", P, ObjectRule::Instance, nullptr, 0,
                                     nullptr, 0, nullptr, ReplyRule::ObjectId};
const Row kSessionManagerDestroy = {"BurnerSessionManager.destroy", P, ObjectRule::Destroy, nullptr, 0, nullptr, 0,
                                    nullptr, ReplyRule::Envelope};
const Row kSessionNum = {"BurnerSessionManager.getSessionNum", P, ObjectRule::Work, nullptr, 0, kSessionNumFields, 1,
                         "params", ReplyRule::ResultTrue};

const Row kSessionManagerDetachCase = {"BurnerSessionManager.detachCase", P, ObjectRule::Work, nullptr, 0, nullptr, 0,
                                      nullptr, ReplyRule::Envelope};
const Row kSessionDestroy = {"BurnerSession.destroy", P, ObjectRule::Destroy, nullptr, 0, nullptr, 0, nullptr,
                             ReplyRule::Envelope};
const Row kSessionDetach = {"BurnerSession.detach", P, ObjectRule::Work, nullptr, 0, nullptr, 0, nullptr,
                            ReplyRule::Envelope};
const Row kSessionFileUploadStop = {"BurnerSession.fileUploadStop", P, ObjectRule::Work, nullptr, 0, nullptr, 0,
                                    nullptr, ReplyRule::Envelope};
// The storage manager's requests write their whole envelope ("object" also
// when 0); a "result" true is the one success.
const Row kStorageMgrDestroy = {"storage.destroy", S, ObjectRule::Destroy, nullptr, 0, nullptr, 0, nullptr,
                                ReplyRule::ResultTrue};
const Row kStorageMgrDetachFileState = {"storage.detachAddFileInfoState", S, ObjectRule::Work, nullptr, 0, nullptr, 0,
                                        nullptr, ReplyRule::ResultTrue};

// Makes the table reachable from outside the unnamed namespace. The pointer carries no length, so
// a field added to kDriveFields also needs the 5 in the list loop changed.
const Field* DriveFields() { return kDriveFields; }

}  // namespace domain::storage

namespace {
// The pointer itself is copied, not the text behind it, so after a conversion both structures
// refer to the same string and its owner must keep it alive.
const ParamConvert::Member kStorageNameMembers[1] = {
    ParamConvert::block(offsetof(tagQX_EJECT_STORAGE_DEVICE, pszStorageName), sizeof(const char*)),
};
const ParamConvert::Member kFormatMembers[2] = {
    ParamConvert::block(offsetof(tagQX_FORMAT_PATITION, pszStorageName), sizeof(const char*)),
    ParamConvert::block(offsetof(tagQX_FORMAT_PATITION, pszPatitionName), sizeof(const char*)),
};
const ParamConvert::Member kBurnerDoorMembers[3] = {
    ParamConvert::block(offsetof(tagNET_CTRL_BURNERDOOR, szBurnerName), sizeof(const char*)),
    ParamConvert::block(offsetof(tagNET_CTRL_BURNERDOOR, bResult), 1),
    ParamConvert::block(offsetof(tagNET_CTRL_BURNERDOOR, bSafeEject), 1),
};
// szBurnerName is copied as a pointer. The reserved bytes are listed too, so their content is
// carried across with the answer.
const ParamConvert::Member kBurnerTrayMembers[3] = {
    ParamConvert::block(offsetof(tagNET_DEVSTATE_BURNERDOOR, szBurnerName), sizeof(const char*)),
    ParamConvert::block(offsetof(tagNET_DEVSTATE_BURNERDOOR, bEjected), 1),
    ParamConvert::block(offsetof(tagNET_DEVSTATE_BURNERDOOR, byReserved), 3),
};
// The state is an array inside the structure and is copied as bounded text, unlike the burner
// name, which is a pointer.
const ParamConvert::Member kDataCheckMembers[3] = {
    ParamConvert::block(offsetof(tagNET_DEVSTATE_DATA_CHECK, szBurnerName), sizeof(const char*)),
    ParamConvert::text(offsetof(tagNET_DEVSTATE_DATA_CHECK, szState), sizeof(tagNET_DEVSTATE_DATA_CHECK::szState)),
    ParamConvert::block(offsetof(tagNET_DEVSTATE_DATA_CHECK, nPercent), sizeof(int32_t)),
};
// kStorageNameMembers takes its offset from the eject structure but also serves the load
// structure. If the member moved in one of them, the build would stop here instead of copying the
// wrong bytes.
static_assert(offsetof(tagQX_LOAD_STORAGE_DEVICE, pszStorageName) ==
              offsetof(tagQX_EJECT_STORAGE_DEVICE, pszStorageName));
}  // namespace

void CReqStorageDevEject::InterfaceParamConvert(const tagQX_EJECT_STORAGE_DEVICE* src, tagQX_EJECT_STORAGE_DEVICE* dst)
{
    ParamConvert::Convert(src, dst, kStorageNameMembers);
}

void CReqStorageDevLoad::InterfaceParamConvert(const tagQX_LOAD_STORAGE_DEVICE* src, tagQX_LOAD_STORAGE_DEVICE* dst)
{
    ParamConvert::Convert(src, dst, kStorageNameMembers);
}

void CReqStorageDevFormatPatition::InterfaceParamConvert(const tagQX_FORMAT_PATITION* src, tagQX_FORMAT_PATITION* dst)
{
    ParamConvert::Convert(src, dst, kFormatMembers);
}

void CReqDevBurnerControlDoor::InterfaceParamConvert(const tagNET_CTRL_BURNERDOOR* src, tagNET_CTRL_BURNERDOOR* dst)
{
    ParamConvert::Convert(src, dst, kBurnerDoorMembers);
}

void CReqDevBurnerIsEjected::InterfaceParamConvert(const tagNET_DEVSTATE_BURNERDOOR* src,
                                                   tagNET_DEVSTATE_BURNERDOOR* dst)
{
    ParamConvert::Convert(src, dst, kBurnerTrayMembers);
}

bool CReqDevBurnerIsEjected::OnDeserialize(const NetSDK::Json::Value& reply)
{
    // The base class comes first: it judges the reply and fills m_tray by the table. A refused
    // reply ends here, before "params" is looked at.
    if (!CDomainRequest::OnDeserialize(reply)) return false;
    const NetSDK::Json::Value& params = reply["params"];
    // Reads the flag again as a boolean, so true gives 1 and a number such as 5 also gives 1. A
    // null or missing member keeps what the base class left.
    if (domain::isObjectReply(params) && !params["isEjected"].isNull())
        m_tray.isEjected = params["isEjected"].asBool() ? 1 : 0;
    return true;
}

// Replaces the whole of Deserialize because a refused reply must still deliver its data. With
// "result" false and "Percent" 40, m_check.percent becomes 40, m_filled becomes true and the
// return value is still an error.
int CReqDevBurnerGetDataCheck::Deserialize(const char* text, int length)
{
    NetSDK::Json::Value reply;
    // The order matters: null text is caught before parsing, and a reply that is no object is
    // caught before a member is looked up by name.
    if (text == nullptr || !ParseReply(text, reply) || !domain::isObjectReply(reply))
        return static_cast<int>(NET_SDK_ERROR_RETURN_DATA);
    const NetSDK::Json::Value& result = reply["result"];
    // A reply without "result" says neither success nor failure; taken as a
    // success it left the caller's record unchanged as if it were the
    // device's answer, so it stays a failure and fills nothing.
    if (result.isNull()) return CDomainRequest::Deserialize(text, length);
    // Cleared before reading, so a member absent from this reply cannot show a value from an
    // earlier one.
    m_check = {};
    domain::ReadFields(domain::storage::kBurnerDataCheck.reply, domain::storage::kBurnerDataCheck.replyCount, reply["params"], &m_check);
    // The return value cannot replace this flag: a false "result" gives the same code as text that
    // does not parse, though only the former filled m_check.
    m_filled = true;
    return result.asBool() ? 0 : static_cast<int>(NET_SDK_ERROR_RETURN_DATA);
}

void CReqDevBurnerGetDataCheck::InterfaceParamConvert(const tagNET_DEVSTATE_DATA_CHECK* src,
                                                      tagNET_DEVSTATE_DATA_CHECK* dst)
{
    ParamConvert::Convert(src, dst, kDataCheckMembers);
}

bool CReqBurnerManagerGetDeviceList::OnDeserialize(const NetSDK::Json::Value& reply)
{
    if (!domain::isObjectReply(reply)) return false;
    const NetSDK::Json::Value& result = reply["result"];
    if (!result.asBool()) return false;
    // Cleared only once "result" is true. From here on the reply counts as a success, so a missing
    // "params" or a "list" that is no array yields an empty list, not an error.
    m_devices.clear();
    const NetSDK::Json::Value& params = reply["params"];
    if (!domain::isObjectReply(params)) return true;
    const NetSDK::Json::Value& list = params["list"];
    if (!list.isArray()) return true;
    for (NetSDK::Json::ArrayIndex i = 0; i < list.size(); ++i) {
        // Only a null element is skipped; any other that is no object is an
        // all-zero drive.
        if (list[i].isNull()) continue;
        // Starts zeroed, so fields the element does not carry do not hold leftover bytes.
        QX_BURNING_DEV drive{};
        domain::ReadFields(domain::storage::DriveFields(), 5, list[i], &drive);
        m_devices.push_back(drive);
    }
    return true;
}

int CReqBurnerManagerGetDeviceList::GetDeviceList(_QX_BURNING_DEVINFO& out) const
{
    // Limits both the count and the copy: 40 drives give nDevNum 32 and drop the last 8, while 3
    // drives give nDevNum 3 and leave the entries from index 3 on unwritten. An empty list gives 0
    // and still returns 1.
    const std::size_t count = std::min<std::size_t>(m_devices.size(), 32);
    out.nDevNum = static_cast<int32_t>(count);
    for (std::size_t i = 0; i < count; ++i) out.stuDevs[i] = m_devices[i];
    return 1;
}
