/*
 * Converts cameras between the screens' form, whose strings may be none, and the component's form
 * with plain strings, and converts instants to calendar fields and back. getCCamera finds the
 * source class by dynamic_cast, while getOCamera goes by the number from getType(). Both fill a
 * new object field by field and leave the source untouched, with small helpers for the base class
 * fields. TimeInfo relies on the platform's Calendar in one direction and its DateFormatter in the
 * other.
 */
#include "components/player/PlatformCamera.h"

#include <climits>
#include <cstdio>

#include "platform/foundation/DateFormat.h"

namespace Talvo {
namespace Mobile {

namespace {

// None and an empty string both come out empty, so the component camera can't tell them apart.
std::string text(const std::optional<std::string>& s)
{
    return s ? *s : std::string();
}

void copyBase(const Camera& from, CCamera& to)
{
    // With no path given, the component camera keeps the value its constructor set.
    if (from.dataSavePath) to.m_dataSavePath = *from.dataSavePath;
    to.m_useMiniMemory = from.useMiniMemory;
}

void copyKaveoBase(const KaveoBaseCamera& from, CKaveoBaseCamera& to)
{
    if (from.cameraID) to.m_cameraId = *from.cameraID;
    to.m_dpHandle = from.dpHandle;
    to.m_streamType = from.streamType;
    to.m_isCheckPermission = from.isCheckPermission;
}

// The way back sets cameraID even from an empty id, so none comes back as a present, empty string.
void copyKaveoBase(const CKaveoBaseCamera& from, KaveoBaseCamera& to)
{
    to.cameraID = from.m_cameraId;
    to.dpHandle = from.m_dpHandle;
    to.streamType = from.m_streamType;
    to.isCheckPermission = from.m_isCheckPermission;
}

template <typename T>
const T* as(const Camera* camera)
{
    // The cast gives null for another class, which lets getCCamera try one class after another.
    return dynamic_cast<const T*>(camera);
}

}  // namespace

int DirectBaseCamera::getDeviceID() const
{
    const std::string& id = loginDeviceInfo.strDeviceID;
    if (id.empty()) return -1;
    size_t i = 0;
    while (i < id.size() && (id[i] == ' ' || id[i] == '\t' || id[i] == '\n')) ++i;
    bool negative = false;
    // The index moves past either sign, but just '-' makes the number negative.
    if (i < id.size() && (id[i] == '+' || id[i] == '-')) negative = id[i++] == '-';
    long long value = 0;
    // Reading stops at the first character that is no digit, so "12ab" gives 12 and "ab" gives 0.
    for (; i < id.size() && id[i] >= '0' && id[i] <= '9'; ++i) {
        value = value * 10 + (id[i] - '0');
        // Holding the value at 2147483648 keeps the next multiplication far inside long long,
        // however many digits follow. That is one above INT_MAX, so that "-2147483648" still comes
        // out exactly.
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    // A positive id that is too large ends at INT_MAX: "99999999999" is held at 2147483648 above
    // and becomes 2147483647 here.
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int>(value);
}

std::string FileCamera::description() const
{
    return "FileCamera [filePath = " + text(filePath) + "]";
}

CCamera* getCCamera(const Camera* camera)
{
    if (camera == nullptr) return nullptr;
    CCamera* made = nullptr;
    // The classes tested here don't derive from each other, so the order of the tests doesn't
    // matter. A new class derived from one of them would have to be tested before its parent.
    if (const auto* c = as<RTSPCamera>(camera)) {
        auto* r = new CRTSPCamera;
        r->m_rtspUrl = text(c->rtspURL);
        r->m_isPlayBack = c->isPlayBack;
        r->m_isEncrypt = c->isEncrypt;
        r->m_psk = text(c->PSK);
        made = r;
    } else if (const auto* c = as<FileCamera>(camera)) {
        auto* f = new CFileCamera;
        if (c->filePath) f->m_filePath = *c->filePath;
        made = f;
    } else if (const auto* c = as<CloudCamera>(camera)) {
        auto* k = new CCloudCamera;
        k->m_m3u8Url = text(c->m3u8Url);
        k->m_sliceUrlPrefix = text(c->sliceUrlPrefix);
        k->m_decryptKey = text(c->decryptKey);
        k->m_needDecrypt = c->needDecrypt;
        made = k;
    } else if (const auto* c = as<MeetingCamera>(camera)) {
        auto* m = new CMeetingCamera;
        m->m_sipServerIp = text(c->SipServerIP);
        m->m_p2pServerIp = text(c->P2pServerIP);
        m->m_sipServerPort = c->SipServerPort;
        m->m_p2pServerPort = c->P2pServerPort;
        made = m;
    } else if (const auto* c = as<DirectRTCamera>(camera)) {
        auto* d = new CDirectRTCamera;
        d->m_channel = c->channel;
        d->m_streamType = c->streamType;
        d->m_loginInfo = c->loginDeviceInfo;
        made = d;
    } else if (const auto* c = as<DirectPBCamera>(camera)) {
        auto* d = new CDirectPBCamera;
        d->m_channel = c->channel;
        d->m_streamType = c->streamType;
        d->m_loginInfo = c->loginDeviceInfo;
        d->m_startTime = c->startTime;
        d->m_endTime = c->endTime;
        made = d;
    } else if (const auto* c = as<KaveoRTCamera>(camera)) {
        auto* k = new CKaveoRTCamera;
        k->m_mediaType = c->mediaType;
        copyKaveoBase(*c, *k);
        made = k;
    } else if (const auto* c = as<KaveoPBCamera>(camera)) {
        auto* k = new CKaveoPBCamera;
        k->m_beginTime = c->beginTime;
        k->m_endTime = c->endTime;
        k->m_requestMode = c->requestMode;
        k->m_recordSource = c->reocrdSource;
        // Null entries are skipped, so the component's list can be shorter than the source list.
        // The order is kept.
        for (const auto& file : c->recordFiles)
            if (file) k->m_recordFiles.push_back({file->beginTime, file->endTime, file->index});
        copyKaveoBase(*c, *k);
        made = k;
    } else {
        // Nothing has been allocated on this path, so a plain Camera or DirectBaseCamera ends here
        // without a leak.
        return nullptr;
    }
    copyBase(*camera, *made);
    return made;
}

std::shared_ptr<Camera> getOCamera(const CCamera* camera)
{
    if (camera == nullptr) return nullptr;
    std::shared_ptr<Camera> made;
    switch (camera->getType()) {
    case CAMERA_FILE: {
        auto f = std::make_shared<FileCamera>();
        f->filePath = static_cast<const CFileCamera*>(camera)->m_filePath;
        made = f;
        break;
    }
    // Both numbers stand for an RTSP camera, and the checked cast returns none if the object is of
    // another class. The other cases use static_cast, so a class that returns one of their
    // constants from getType() must really be that class.
    case 1:
    case 2: {
        const auto* c = dynamic_cast<const CRTSPCamera*>(camera);
        if (c == nullptr) return nullptr;
        auto r = std::make_shared<RTSPCamera>();
        r->rtspURL = c->m_rtspUrl;
        r->isPlayBack = c->m_isPlayBack;
        r->isEncrypt = c->m_isEncrypt;
        // The key stays none for an unencrypted camera, even if the component camera holds one.
        if (c->m_isEncrypt) r->PSK = c->m_psk;
        made = r;
        break;
    }
    case CAMERA_DIRECT_RT: {
        const auto* c = static_cast<const CDirectRTCamera*>(camera);
        auto d = std::make_shared<DirectRTCamera>();
        d->channel = c->m_channel;
        d->streamType = c->m_streamType;
        d->loginDeviceInfo = c->m_loginInfo;
        made = d;
        break;
    }
    case CAMERA_DIRECT_PB: {
        const auto* c = static_cast<const CDirectPBCamera*>(camera);
        auto d = std::make_shared<DirectPBCamera>();
        d->channel = c->m_channel;
        d->streamType = c->m_streamType;
        d->loginDeviceInfo = c->m_loginInfo;
        d->startTime = c->m_startTime;
        d->endTime = c->m_endTime;
        made = d;
        break;
    }
    case CAMERA_KAVEO_RT: {
        const auto* c = static_cast<const CKaveoRTCamera*>(camera);
        auto k = std::make_shared<KaveoRTCamera>();
        k->mediaType = c->m_mediaType;
        copyKaveoBase(*c, *k);
        made = k;
        break;
    }
    case CAMERA_KAVEO_PB: {
        const auto* c = static_cast<const CKaveoPBCamera*>(camera);
        auto k = std::make_shared<KaveoPBCamera>();
        k->beginTime = c->m_beginTime;
        k->endTime = c->m_endTime;
        k->requestMode = c->m_requestMode;
        for (const KaveoRecordFileInfo& info : c->m_recordFiles) {
            // Each record gets its own object, so later changes to the platform camera don't reach
            // the component's list.
            auto file = std::make_shared<KaveoRecordFile>();
            file->beginTime = info.beginTime;
            file->endTime = info.endTime;
            file->index = info.index;
            k->recordFiles.push_back(file);
        }
        copyKaveoBase(*c, *k);
        made = k;
        break;
    }
    case CAMERA_CLOUD: {
        const auto* c = static_cast<const CCloudCamera*>(camera);
        auto k = std::make_shared<CloudCamera>();
        k->m3u8Url = c->m_m3u8Url;
        k->sliceUrlPrefix = c->m_sliceUrlPrefix;
        k->decryptKey = c->m_decryptKey;
        k->needDecrypt = c->m_needDecrypt;
        made = k;
        break;
    }
    case CAMERA_MEETING: {
        const auto* c = static_cast<const CMeetingCamera*>(camera);
        auto m = std::make_shared<MeetingCamera>();
        m->P2pServerIP = c->m_p2pServerIp;
        m->SipServerIP = c->m_sipServerIp;
        m->SipServerPort = c->m_sipServerPort;
        m->P2pServerPort = c->m_p2pServerPort;
        made = m;
        break;
    }
    default: return nullptr;
    }
    // An unknown type or a failed cast has already returned, so made is set here.
    made->useMiniMemory = camera->m_useMiniMemory;
    return made;
}

std::shared_ptr<TimeInfo> TimeInfo::initWithSecond(int64_t seconds)
{
    using namespace talvo::platform::foundation;
    // The seconds pass through a double, which holds whole numbers exactly up to 2 to the power of
    // 53.
    const DateComponents c = Calendar::components(Date{static_cast<double>(seconds)});
    auto t = std::make_shared<TimeInfo>();
    t->year = c.year;
    t->month = c.month;
    t->day = c.day;
    t->hour = c.hour;
    t->minute = c.minute;
    t->second = c.second;
    return t;
}

double TimeInfo::toSeconds() const
{
    using namespace talvo::platform::foundation;
    char buffer[96];
    // The fields are written without zero padding, such as "2024-3-5 7-8-9", and the formatter has
    // to read them so. Six ints of at most 11 characters, five separators and the end mark need 72
    // bytes, so the buffer can't cut them off.
    std::snprintf(buffer, sizeof buffer, "%d-%d-%d %d-%d-%d", year, month, day, hour, minute, second);
    const std::optional<Date> date = DateFormatter("yyyy-MM-dd HH-mm-ss").parse(buffer);
    // Fields that can't be read give the same 0 as the start of 1970, so equals() finds two such
    // times equal.
    return date ? date->since1970 : 0.0;
}

}  // namespace Mobile
}  // namespace Talvo
