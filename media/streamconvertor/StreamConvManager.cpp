/*
 * Runs conversion jobs: bytes go into a parser, each usable frame goes through one converter, and
 * the result reaches a callback, a file or the converter's own output. An opener builds a job and
 * registers it under its address, the handle that later calls look up. m_lock guards the job table
 * and each job's own lock guards its contents; the two are never held together. Callers feed
 * InputData, then call EndPut to drain the parser, then Close. Jobs from Open2 go through
 * PutOneFrame and GetOneFrame instead, with component objects as parser and packager.
 */
#include "media/streamconvertor/StreamConvManager.h"

#include <cstring>
#include <vector>

#include "base/Infra3/File.h"
#include "base/Memory/Buffer.h"
#include "media/streamconvertor/ContainerConv.h"
#include "media/streamconvertor/ConvToPS.h"
#include "media/streamconvertor/ConvToTS.h"
#include "media/streamparser/StreamParser.h"

namespace Talvo {
namespace StreamConvertor {

namespace {

// Values in the component framework's own numbering, as found in a frame's info map.
// ConvertEncodeType translates its encode types to those the converters take.
constexpr int kComponentAudioFrame = 65;
constexpr int kComponentEncodeMp2 = 38;
constexpr int kComponentEncodeWaveMp3 = 33;
constexpr int kComponentAudioRate = 16000;

}  // namespace

// Everything one job owns. Open, OpenFile and OpenProc fill parser, out and conv; Open2 leaves
// those null and fills the component members instead. That difference is what makes InputData
// refuse a component job and PutOneFrame refuse the others.
struct StreamConvJob {
    std::mutex lock;
    SP_HANDLE parser = nullptr;
    std::unique_ptr<unsigned char[]> out;
    std::unique_ptr<IStreamConv> conv;
    JobOutputCallback callback = nullptr;
    int type = SC_TYPE_NONE;
    void* user = nullptr;
    int mode = 0;  // 1 file or callback job, 2 stream job
    bool rtpParser = false;
    Infra::CFile file;
    bool fileOpen = false;
    // Once set it stays set, so later InputData calls go on reporting SCM_ERR_WRITE even when
    // their own block was written well.
    bool writeFailed = false;
    // Handed by address to the stream containers in Open, so it has to live in the job and not on
    // Open's stack.
    StreamOutputTarget target;
    JobDataCallback dataCallback = nullptr;
    void* dataUser = nullptr;
    // SetExtInfo points the RTP packager at these bytes, so they may change only together with a
    // new SetParam to the packager.
    std::vector<uint8_t> customData;
    std::vector<uint8_t> extensionData;

    // Targets 10 and 11.
    Component::TComPtr<IStreamParser> componentParser;
    Memory::TSharedPtr<IStreamConv> componentConv;
    Component::TComPtr<IStreamPackage> componentPackage;
    Memory::TSharedPtr<Memory::CBuffer> input;

    // Runs when the last shared_ptr goes. After Close, parser is null and fileOpen is false, so
    // neither is released twice; for a job that failed to open, this is the only cleanup.
    ~StreamConvJob()
    {
        if (parser != nullptr) SP_Destroy(parser);
        if (fileOpen) file.close();
        input.reset();
        componentPackage.reset();
        componentConv.reset();
        componentParser.reset();
    }

    // These casts find the converter's family at run time. They give null for a converter of
    // another family and also once conv has been reset.
    CContainerConv* container() const { return dynamic_cast<CContainerConv*>(conv.get()); }
    CMP4StreamConv* mp4() const { return dynamic_cast<CMP4StreamConv*>(conv.get()); }
    CRtpStreamConv* rtp() const { return dynamic_cast<CRtpStreamConv*>(conv.get()); }
    bool outputFailed() const
    {
        const CContainerConv* c = container();
        // A container writes its own output, so its failures show through WriteFailed; writeFailed
        // covers the job's own file and a failed EndInput.
        return writeFailed || (c != nullptr && c->WriteFailed());
    }

    // Passes a container's output on to the user's data callback. self is the raw job pointer that
    // OpenProc registered with the container.
    static void OnFileData(const void* data, unsigned long len, unsigned long offset, const void* self)
    {
        auto* j = static_cast<const StreamConvJob*>(self);
        if (j->dataCallback != nullptr) {
            j->dataCallback(static_cast<unsigned char*>(const_cast<void*>(data)), static_cast<int>(len),
                            static_cast<long long>(offset), j->dataUser);
        }
    }
};

bool IsSelfDelivering(int typeId)
{
    // SC_TYPE_MP4_NOSEEK is not listed although its data leaves through OnFileData. For a job from
    // OpenProc, DeliverFrames then finds mode 1 without an open file and writes nothing itself.
    switch (typeId) {
    case SC_TYPE_RTP:
    case SC_TYPE_MP4:
    case SC_TYPE_FLV:
    case SC_TYPE_ASF:
    case SC_TYPE_ASF_STREAM:
    case SC_TYPE_FLV_STREAM:
    case SC_TYPE_DAV:
    case SC_TYPE_DAV_STREAM: return true;
    default: return false;
    }
}

namespace {

// Converts every frame the parser has ready and hands the result out (or
// lets a self-delivering target do so).
void DeliverFrames(StreamConvJob* j)
{
    // Both callers hold the job's lock, which is not recursive: a callback run from this loop must
    // not call the manager for the same job.
    const int typeId = j->conv->TypeID();
    const bool selfDelivering = typeId <= SC_TYPE_LAST && IsSelfDelivering(typeId);
    SP_FRAME_INFO frame;
    while (SP_GetOneFrame(j->parser, &frame) == SP_OK) {
        // Frames with an error are dropped, except those marked SP_FRAME_ERR_BORDER, which are
        // converted like good ones.
        if (frame.nFrameError != SP_FRAME_ERR_NONE && frame.nFrameError != SP_FRAME_ERR_BORDER) continue;
        _CONV_FRAME_INFO info{};
        info.timeStamp = frame.nTimeStamp;
        if (frame.nType == SP_FRAME_TYPE_AUDIO) {
            info.frameKind = CONV_FRAME_AUDIO;
            info.sampleRate = frame.nSamplesPerSec;
            info.bitsPerSample = frame.nBitsPerSample;
            info.channels = frame.nChannels;
        } else if (frame.nType == SP_FRAME_TYPE_VIDEO) {
            // A JPEG picture stands alone, so each one counts as a key frame. Rate and size are
            // filled in for key frames only; in other video frames they are 0, so a converter has
            // to take them from a key frame.
            if (frame.nSubType == SP_FRAME_SUB_TYPE_VIDEO_I || frame.nSubType == SP_FRAME_SUB_TYPE_VIDEO_JPEG) {
                info.frameKind = CONV_FRAME_KEY;
                info.frameRate = frame.nFrameRate;
                info.width = frame.nWidth;
                info.height = frame.nHeight;
            } else {
                info.frameKind = CONV_FRAME_VIDEO;
            }
        } else {
            continue;
        }
        info.encodeType = frame.nEncodeType;
        // Capacity on the way in, bytes written on the way out. It must be set anew for each
        // frame, or the last result's length would pass as the capacity.
        int outLen = kJobBufferSize;
        const int r = j->conv->StreamConv(j->out.get(), outLen, frame.pFrameBody,
                                          static_cast<int>(frame.nFrameBodyLength), &info);
        // A frame the converter refuses is skipped and the loop goes on; the caller of InputData
        // gets no error for it.
        if (selfDelivering || r != 0 || outLen <= 0) continue;
        // The next frame overwrites the buffer, so the callback has to use or copy the bytes
        // before it returns.
        if (j->mode == 2 && j->callback != nullptr) j->callback(j->out.get(), outLen, j->user);
        if (j->mode == 1 && j->fileOpen &&
            j->file.write(j->out.get(), static_cast<size_t>(outLen)) != static_cast<long>(outLen)) {
            j->writeFailed = true;
        }
    }
}

}  // namespace

// Built on first use; C++ makes the initialisation of a local static thread-safe.
CStreamConvManager& CStreamConvManager::instance()
{
    static CStreamConvManager manager;
    return manager;
}

CStreamConvManager::~CStreamConvManager()
{
    // Jobs still open are dropped without a flush, so frames their parsers hold are not delivered.
    std::lock_guard<std::mutex> g(m_lock);
    m_jobs.clear();
}

// The caller owns the new object, and the openers wrap it in a smart pointer. Classes that serve
// several targets are told the type, except CConvToTS, which is the same for both of its types. An
// unknown type gives null.
IStreamConv* CStreamConvManager::CreateStreamConvObj(int type)
{
    switch (type) {
    case SC_TYPE_TS:
    case SC_TYPE_TS_NEW: return new CConvToTS();
    case SC_TYPE_PS:
    case SC_TYPE_GDPS:
    case SC_TYPE_GAYS:
    case SC_TYPE_PS_NEW: return new CConvToPS(type);
    case SC_TYPE_RTP: return new CRtpStreamConv(type);
    case SC_TYPE_MP4:
    case SC_TYPE_MP4_NOSEEK: return new CMP4StreamConv(type);
    case SC_TYPE_FLV:
    case SC_TYPE_FLV_STREAM: return new CFLVStreamConv(type);
    case SC_TYPE_ASF:
    case SC_TYPE_ASF_STREAM: return new CASFStreamConv(type);
    case SC_TYPE_DAV:
    case SC_TYPE_DAV_STREAM: return new CDAVStreamConv(type);
    default: return nullptr;
    }
}

// The handle is only compared as a key, never followed, so one that is not in the table gives
// null. The returned shared_ptr keeps the job alive after m_lock is released, even if another
// thread closes it meanwhile.
std::shared_ptr<StreamConvJob> CStreamConvManager::Find(void* job)
{
    if (job == nullptr) return nullptr;
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_jobs.find(job);
    return it != m_jobs.end() ? it->second : nullptr;
}

void* CStreamConvManager::Register(std::shared_ptr<StreamConvJob> job, int mode)
{
    // Set before the job enters the table, since other threads can find it from then on.
    job->mode = mode;
    // Taken before the move below empties job.
    void* key = job.get();
    std::lock_guard<std::mutex> g(m_lock);
    m_jobs[key] = std::move(job);
    // No method here clears this, so it tells that some job was opened once, not that one is open
    // now.
    m_opened = true;
    return key;
}

size_t CStreamConvManager::JobCount()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_jobs.size();
}

int CStreamConvManager::Open(unsigned parserType, int type, JobOutputCallback out, void* user, void** job)
{
    if (job == nullptr || out == nullptr) return SCM_ERR_ARGUMENT;
    auto j = std::make_shared<StreamConvJob>();
    // rtpParser later decides whether SetParam and GetParam reach the parser's record or the
    // packager's. A parserType of 0 makes the parser without naming a stream type.
    if (parserType == SP_STREAM_RTP) {
        j->rtpParser = true;
        j->parser = SP_CreateStreamParserEx(SP_STREAM_RTP, kParserOption);
    } else if (parserType != 0) {
        j->parser = SP_CreateStreamParserEx(static_cast<int>(parserType), kParserOption);
    } else {
        j->parser = SP_CreateStreamParser(kParserOption);
    }
    // From here on a plain return is enough on failure: the job's destructor destroys the parser.
    if (j->parser == nullptr) return SCM_ERR_ARGUMENT;
    j->out.reset(new (std::nothrow) unsigned char[kJobBufferSize]);
    j->callback = out;
    j->type = type;
    j->user = user;
    j->conv.reset(CreateStreamConvObj(type));
    if (!j->out || !j->conv) return SCM_ERR_ARGUMENT;
    j->target = {out, user};
    if (CRtpStreamConv* rtp = j->rtp()) {
        rtp->SetOutput(out, user);
    } else if (type == SC_TYPE_ASF_STREAM || type == SC_TYPE_FLV_STREAM || type == SC_TYPE_DAV_STREAM) {
        // The address of target stays right after the job goes into the table, because moving a
        // shared_ptr does not move the object it points to.
        if (j->container()->CreateContxt(&j->target, 0) != 0) return SCM_ERR_ARGUMENT;
    }
    *job = Register(std::move(j), 2);
    return SCM_OK;
}

// Containers get the path and do their own writing; for transport and program streams the job
// opens the file and DeliverFrames writes to it. An unknown type gives SCM_ERR_CONVERTER here,
// while Open answers SCM_ERR_ARGUMENT.
int CStreamConvManager::OpenFile(int type, const char* path, void** job)
{
    if (path == nullptr || job == nullptr) return SCM_ERR_ARGUMENT;
    auto j = std::make_shared<StreamConvJob>();
    j->parser = SP_CreateStreamParser(kParserOption);
    if (j->parser == nullptr) return SCM_ERR_ARGUMENT;
    j->out.reset(new (std::nothrow) unsigned char[kJobBufferSize]);
    j->type = type;
    j->conv.reset(CreateStreamConvObj(type));
    if (!j->conv) return SCM_ERR_CONVERTER;
    if (!j->out) return SCM_ERR_ARGUMENT;
    switch (type) {
    case SC_TYPE_MP4:
    case SC_TYPE_FLV:
    case SC_TYPE_ASF:
    case SC_TYPE_DAV:
        if (j->container()->CreateContxt(const_cast<char*>(path), 0) != 0) return SCM_ERR_ARGUMENT;
        break;
    case SC_TYPE_TS:
    case SC_TYPE_PS:
    case SC_TYPE_GDPS:
    case SC_TYPE_GAYS:
    case SC_TYPE_TS_NEW:
    case SC_TYPE_PS_NEW:
        // The result is ignored, so a path where no file exists yet is no error.
        std::remove(path);
        j->fileOpen = j->file.open(path, Infra::CFile::modeReadWrite | Infra::CFile::modeCreate);
        if (!j->fileOpen) return SCM_ERR_ARGUMENT;
        break;
    default:
        // Stream targets deliver to a callback and "mp4noseek" only to a
        // data callback: a file job of them would write nothing and report an
        // empty file as a successful conversion.
        return SCM_ERR_ARGUMENT;
    }
    *job = Register(std::move(j), 1);
    return SCM_OK;
}

int CStreamConvManager::OpenProc(int type, JobDataCallback onData, void* user, void** job)
{
    if (onData == nullptr || job == nullptr) return SCM_ERR_ARGUMENT;
    if (type != SC_TYPE_MP4 && type != SC_TYPE_FLV && type != SC_TYPE_ASF && type != SC_TYPE_MP4_NOSEEK) {
        // The other targets have no way to hand blocks to a data callback: a
        // job of them would drop all output while reporting success.
        return SCM_ERR_ARGUMENT;
    }
    auto j = std::make_shared<StreamConvJob>();
    j->parser = SP_CreateStreamParser(kParserOption);
    if (j->parser == nullptr) return SCM_ERR_ARGUMENT;
    j->out.reset(new (std::nothrow) unsigned char[kJobBufferSize]);
    j->type = type;
    j->conv.reset(CreateStreamConvObj(type));
    if (!j->conv) return SCM_ERR_CONVERTER;
    if (!j->out) return SCM_ERR_ARGUMENT;
    j->dataCallback = onData;
    j->dataUser = user;
    CContainerConv* c = j->container();
    // The container gets a plain pointer back to the job that owns it; a shared_ptr would make a
    // cycle and keep both alive. CreateContxt then gets no path, because the data leaves through
    // OnFileData.
    c->SetFileCallBack(&StreamConvJob::OnFileData, j.get());
    if (c->CreateContxt(nullptr, 0) != 0) return SCM_ERR_ARGUMENT;
    *job = Register(std::move(j), 1);
    return SCM_OK;
}

int CStreamConvManager::InputData(void* job, unsigned char* data, int len)
{
    if (!m_opened) return SCM_ERR_NOT_OPEN;
    if (job == nullptr || data == nullptr || len <= 0) return SCM_ERR_ARGUMENT;
    auto j = Find(job);
    if (!j) return SCM_ERR_ARGUMENT;
    std::lock_guard<std::mutex> g(j->lock);
    // Close may have emptied the job between Find and taking the lock, and a component job never
    // had a parser. Both are refused here.
    if (j->parser == nullptr || !j->conv) return SCM_ERR_ARGUMENT;
    const int parsed = SP_ParseData(j->parser, data, len);
    // A block that completes no frame yet (15 while the format is not known)
    // is no failure: its bytes are kept for the next one.
    if (parsed != SP_OK && parsed != SP_ERR_NEED_DATA) {
        // Returns before DeliverFrames, so this call hands out no frames after a parse error.
        return SCM_ERR_ARGUMENT;
    }

    DeliverFrames(j.get());
    return j->outputFailed() ? SCM_ERR_WRITE : SCM_OK;
}

int CStreamConvManager::EndPut(void* job)
{
    auto j = Find(job);
    if (!j) return SCM_ERR_HANDLE;
    std::lock_guard<std::mutex> g(j->lock);
    // Reached for a job that was closed meanwhile and for a component job, which has no conv and
    // nothing to finish.
    if (!j->conv) return SCM_OK;
    // The end of the stream: the parser hands out what it still holds (the
    // last picture waits for the start of the next one), then the container
    // closes. The parser starts afresh for any later input.
    if (j->parser != nullptr) {
        SP_FlushBuffer(j->parser);
        DeliverFrames(j.get());
    }
    // Only the targets listed have a closing step here. A failed EndInput is remembered in
    // writeFailed, so the return value below reports it.
    switch (j->conv->TypeID()) {
    case SC_TYPE_MP4:
    case SC_TYPE_FLV:
    case SC_TYPE_ASF:
    case SC_TYPE_ASF_STREAM:
    case SC_TYPE_DAV:
    case SC_TYPE_DAV_STREAM:
        if (j->container()->EndInput() != 0) j->writeFailed = true;
        break;
    default: break;
    }
    // Flushing now brings out a write error while there is still a result to carry it; Close
    // reports no write errors.
    if (j->fileOpen && !j->file.flush()) j->writeFailed = true;
    return j->outputFailed() ? SCM_ERR_WRITE : SCM_OK;
}

int CStreamConvManager::GetBackup(void* job, SGOutputData* out)
{
    auto j = Find(job);
    if (!j) return SCM_ERR_HANDLE;
    std::lock_guard<std::mutex> g(j->lock);
    CContainerConv* c = j->container();
    // 0 also answers for converters that are not containers and for FLV streams; out is then left
    // untouched.
    if (c == nullptr || c->TypeID() == SC_TYPE_FLV_STREAM) return 0;
    return c->GetBackup(out);
}

// SCM_OK tells that the job was found, not that the parser took the key: the parser's answer is
// not passed on, and a len of 0 or less sets nothing.
int CStreamConvManager::SetEncryptKey(void* job, unsigned keyType, unsigned char* key, int len)
{
    if (key == nullptr) return SCM_ERR_HANDLE;
    auto j = Find(job);
    if (!j) return SCM_ERR_HANDLE;
    std::lock_guard<std::mutex> g(j->lock);
    if (j->parser != nullptr && len > 0) {
        SP_StreamEncryptKey(j->parser, keyType, key, static_cast<unsigned>(len));
    }
    return SCM_OK;
}

// Only an MP4 converter takes the callback. For other targets the call does nothing and still
// returns SCM_OK, and SetConvertMode behaves in the same way.
int CStreamConvManager::SetExceptionCallBack(void (*fn)(int, void*), void* user, void* job)
{
    auto j = Find(job);
    if (!j) return SCM_ERR_HANDLE;
    std::lock_guard<std::mutex> g(j->lock);
    CMP4StreamConv* mp4 = j->mp4();
    return mp4 != nullptr ? mp4->SetExceptionCallBack(fn, user) : SCM_OK;
}

int CStreamConvManager::SetConvertMode(void* job, long long mode)
{
    auto j = Find(job);
    if (!j) return SCM_ERR_HANDLE;
    std::lock_guard<std::mutex> g(j->lock);
    CMP4StreamConv* mp4 = j->mp4();
    return mp4 != nullptr ? mp4->SetConvertMode(mode) : SCM_OK;
}

// The one key known is "filecount", and only for MP4 targets; other keys and targets give 0. The
// count and SCM_ERR_HANDLE share the same return value.
int CStreamConvManager::GetConvertorInfo(void* job, const Infra::flex_string& key)
{
    auto j = Find(job);
    if (!j) return SCM_ERR_HANDLE;
    std::lock_guard<std::mutex> g(j->lock);
    CMP4StreamConv* mp4 = j->mp4();
    return mp4 != nullptr && key == "filecount" ? mp4->GetFileCount() : 0;
}

namespace {

// The RTP settings a key names, in the parser's record or the packager's.
int32_t* parserField(SP_RTP_PARAM& r, const char* key)
{
    // Pointers to members let one loop serve all the keys. A new setting needs only a row here, as
    // long as its field is an int32_t.
    static const struct {
        const char* key;
        int32_t SP_RTP_PARAM::*field;
    } kKeys[] = {
        {"parser_rtp_payload_type", &SP_RTP_PARAM::nPayloadType},
        {"parser_rtp_encode_type", &SP_RTP_PARAM::nEncodeType},
        {"parser_rtp_audio_channels", &SP_RTP_PARAM::nAudioChannels},
        {"parser_rtp_audio_sample_rate", &SP_RTP_PARAM::nAudioSample},
        {"parser_rtp_channel_count", &SP_RTP_PARAM::nChannelCount},
        {"parser_rtp_channel_id", &SP_RTP_PARAM::nChannelId},
        {"parser_rtp_discard_flag", &SP_RTP_PARAM::nDiscardFlag},
    };
    for (const auto& k : kKeys) {
        if (std::strcmp(key, k.key) == 0) return &(r.*k.field);
    }
    return nullptr;
}

// The packager's counterpart of parserField. The result points into p, so a change takes effect
// only when p is handed back through SetParam. An unknown key gives null.
uint32_t* packageField(SGRtpPackageParam& p, const char* key)
{
    static const struct {
        const char* key;
        uint32_t SGRtpPackageParam::*field;
    } kKeys[] = {
        {"package_rtp_payload_type", &SGRtpPackageParam::payload_type},
        {"package_rtp_sequence_number", &SGRtpPackageParam::sequence},
        {"package_rtp_ssrc", &SGRtpPackageParam::ssrc},
        {"package_rtp_timestamp", &SGRtpPackageParam::initial_timestamp},
        {"package_rtp_max_packet_length", &SGRtpPackageParam::max_packet},
        {"package_rtp_audio_sample", &SGRtpPackageParam::audio_clock},
    };
    for (const auto& k : kKeys) {
        if (std::strcmp(key, k.key) == 0) return &(p.*k.field);
    }
    return nullptr;
}

// The record's size goes in twice, in nSize and in the size argument, both set before the call. A
// null parser, as after Close, gives false.
bool readParserRecord(SP_HANDLE parser, SP_RTP_PARAM& r)
{
    r = SP_RTP_PARAM{};
    r.nSize = sizeof r;
    int size = sizeof r;
    return parser != nullptr && SP_GetParam(parser, 0, &r, &size) == SP_OK;
}

// Callers read the whole record before they change one field; otherwise the packager's other
// settings would go back as defaults.
bool readPackageRecord(CRtpStreamConv* rtp, SGRtpPackageParam& p)
{
    p = SGRtpPackageParam{};
    p.size = sizeof p;
    return rtp->GetParam(p) == SG_OK;
}

}  // namespace

namespace {

// Hands fn the value of the setting a key names: the parser's RTP record while
// the job parses RTP, else its RTP packager's. With `write` the changed value
// goes back into the record.
template <class Fn>
int withRtpSetting(StreamConvJob& j, const char* key, bool write, Fn fn)
{
    // A job that parses RTP does not reach its packager here, even when its target is RTP too:
    // "package_" keys then match nothing and the call still returns SCM_OK.
    if (j.rtpParser) {
        SP_RTP_PARAM r;
        if (!readParserRecord(j.parser, r)) return SCM_ERR_ARGUMENT;
        // An unknown key leaves the value alone; a set writes the record back unchanged.
        if (int32_t* field = parserField(r, key)) {
            long long v = *field;
            fn(v);
            *field = static_cast<int32_t>(v);
        }
        // A read ends here; r is a local copy and is dropped.
        if (!write) return SCM_OK;
        r.nSize = sizeof r;
        return SP_SetParam(j.parser, 0, &r, sizeof r) == SP_OK ? SCM_OK : SCM_ERR_ARGUMENT;
    }
    if (!j.conv) return SCM_ERR_ARGUMENT;
    CRtpStreamConv* rtp = j.rtp();
    if (rtp == nullptr) return SCM_OK;  // not an RTP target: nothing to do
    SGRtpPackageParam p;
    if (!readPackageRecord(rtp, p)) return SCM_ERR_ARGUMENT;
    if (uint32_t* field = packageField(p, key)) {
        // The 64-bit copy holds the full unsigned range: 0xFFFFFFFF reads as 4294967295, not -1.
        // On the way back only the low 32 bits stay, so 4294967301 is stored as 5.
        long long v = *field;
        fn(v);
        *field = static_cast<uint32_t>(v);
    }
    if (!write) return SCM_OK;
    p.size = sizeof p;
    return rtp->SetParam(p) == SG_OK ? SCM_OK : SCM_ERR_ARGUMENT;
}

}  // namespace

int CStreamConvManager::SetParam(void* job, const char* key, long long value)
{
    if (key == nullptr) return SCM_ERR_ARGUMENT;
    auto j = Find(job);
    if (!j) return SCM_ERR_HANDLE;
    std::lock_guard<std::mutex> g(j->lock);
    return withRtpSetting(*j, key, true, [value](long long& v) { v = value; });
}

// With an unknown key, or a job that has no RTP side, value keeps what the caller had in it and
// the result is still SCM_OK.
int CStreamConvManager::GetParam(void* job, const char* key, long long& value)
{
    if (key == nullptr) return SCM_ERR_ARGUMENT;
    auto j = Find(job);
    if (!j) return SCM_ERR_HANDLE;
    std::lock_guard<std::mutex> g(j->lock);
    return withRtpSetting(*j, key, false, [&value](long long& v) { value = v; });
}

namespace {
constexpr const char* kCustomDataKey = "package_rtp_custom_data";
constexpr const char* kExtensionDataKey = "package_rtp_extension_data";
}  // namespace

// Attaches bytes to the RTP packager under one of two keys by reading its record, changing one
// pointer and length, and writing the record back. Keys other than these two change nothing and
// return SCM_OK.
int CStreamConvManager::SetExtInfo(void* job, const char* key, const void* data, unsigned len)
{
    if (key == nullptr || data == nullptr) return SCM_ERR_HANDLE;
    auto j = Find(job);
    if (!j) return SCM_ERR_HANDLE;
    std::lock_guard<std::mutex> g(j->lock);
    if (!j->conv) return SCM_ERR_ARGUMENT;
    CRtpStreamConv* rtp = j->rtp();
    if (rtp == nullptr) return SCM_OK;  // not an RTP target: nothing to do
    SGRtpPackageParam p;
    if (!readPackageRecord(rtp, p)) return SCM_ERR_ARGUMENT;
    const bool custom = std::strcmp(key, kCustomDataKey) == 0;
    if (!custom && std::strcmp(key, kExtensionDataKey) != 0) return SCM_OK;  // unknown key
    // The job keeps its own copy: the caller's bytes may go away.
    std::vector<uint8_t>& copy = custom ? j->customData : j->extensionData;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // This can move the vector's storage, so the pointer the packager already has may no longer
    // hold. SetParam gives it the new one under the same lock, with no frame packed in between.
    copy.assign(bytes, bytes + len);
    if (custom) {
        p.prefix_data = copy.data();
        p.prefix_length = len;
    } else {
        p.ext_data = copy.data();
        p.ext_length = len;
    }
    p.size = sizeof p;
    return rtp->SetParam(p) == SG_OK ? SCM_OK : SCM_ERR_ARGUMENT;
}

// len is the room in data on entry and the number of bytes stored under the key on return. The
// bytes come from the packager's own record, not from the job's copies directly.
int CStreamConvManager::GetExtInfo(void* job, const char* key, void* data, unsigned& len)
{
    if (key == nullptr || data == nullptr) return SCM_ERR_HANDLE;
    auto j = Find(job);
    if (!j) return SCM_ERR_HANDLE;
    std::lock_guard<std::mutex> g(j->lock);
    if (!j->conv) return SCM_ERR_ARGUMENT;
    CRtpStreamConv* rtp = j->rtp();
    if (rtp == nullptr) return SCM_OK;  // not an RTP target: nothing to do
    SGRtpPackageParam p;
    if (!readPackageRecord(rtp, p)) return SCM_ERR_ARGUMENT;
    const bool custom = std::strcmp(key, kCustomDataKey) == 0;
    if (!custom && std::strcmp(key, kExtensionDataKey) != 0) return SCM_OK;  // unknown key
    const uint8_t* stored = custom ? p.prefix_data : p.ext_data;
    // Only the low seven bits of prefix_length are taken as the length, so 0x85 reads as 5.
    const unsigned storedLen = custom ? (p.prefix_length & 0x7F) : p.ext_length;
    if (len < storedLen) {
        // With 12 bytes stored and a len of 8, len comes back as 0, the same answer as when
        // nothing is stored.
        len = 0;  // too small a buffer: nothing copied
        return SCM_OK;
    }
    len = storedLen;
    if (storedLen > 0 && stored != nullptr) std::memcpy(data, stored, storedLen);
    return SCM_OK;
}

// Takes the job out of the table first, so that no new call can find it, then waits on its lock
// for a running call to end. Frames still in the parser are not delivered; EndPut has to come
// first for that.
int CStreamConvManager::Close(void* job)
{
    // Declared ahead of the lock guard below, so the mutex is unlocked before the job that
    // contains it can be destroyed.
    std::shared_ptr<StreamConvJob> j;
    {
        std::lock_guard<std::mutex> g(m_lock);
        auto it = m_jobs.find(job);
        if (it == m_jobs.end()) return SCM_ERR_HANDLE;
        j = std::move(it->second);
        m_jobs.erase(it);
    }
    std::lock_guard<std::mutex> g(j->lock);
    if (j->parser != nullptr) {
        SP_Destroy(j->parser);
        // A call that found the job earlier and gets the lock only now sees the null and is
        // refused; the destructor also skips it.
        j->parser = nullptr;
    }
    j->conv.reset();
    j->out.reset();
    if (j->fileOpen) {
        j->file.close();
        j->fileOpen = false;
    }
    // The component members are left to the job's destructor, which runs once the last caller lets
    // go of it.
    return SCM_OK;
}

// ------------------------------------------------------------ component path

int CStreamConvManager::ConvertEncodeType(int componentType)
{
    // Translates the component framework's encode types to the converters' encodeType. 1 to 3 are
    // the same in both, the others differ, such as 21, which becomes 7. An unlisted type gives 0,
    // and GetOneFrame passes that on to the converter.
    switch (componentType) {
    case 1:
    case 2:
    case 3: return componentType;
    case 21: return 7;
    case 27: return 13;
    case 28: return 14;
    case 30: return 16;
    case 31: return 22;
    case 33: return 26;
    case 38: return 31;
    case 39: return 32;
    case 40: return 33;
    default: return 0;
    }
}

// Takes only the two component types. The job has no output callback, since GetOneFrame hands the
// result to its caller, and the mode it is registered with plays no part because DeliverFrames
// never runs for it.
int CStreamConvManager::Open2(int type, void** job)
{
    if (job == nullptr || (type != SC_TYPE_TS_NEW && type != SC_TYPE_PS_NEW)) return SCM_ERR_ARGUMENT;
    auto j = std::make_shared<StreamConvJob>();
    j->type = type;
    j->componentParser = Component::createComponentObject<IStreamParser>("UNKNOWN", "");
    if (!j->componentParser) return SCM_ERR_ARGUMENT;
    if (IStreamConv* conv = CreateStreamConvObj(type)) {
        j->componentConv = Memory::TSharedPtr<IStreamConv>(conv, [](IStreamConv* p) { delete p; });
    }
    j->componentPackage = Component::createComponentObject<IStreamPackage>(type == SC_TYPE_PS_NEW ? "ps" : "ts", "");
    j->input.reset(new (std::nothrow) Memory::CBuffer);
    if (!j->componentConv || !j->componentPackage || !j->input) return SCM_ERR_ARGUMENT;
    *job = Register(std::move(j), 2);
    return SCM_OK;
}

// Only stores the bytes; parsing waits for GetOneFrame. If the buffer takes less than len, the
// result is SCM_ERR_ARGUMENT.
int CStreamConvManager::PutOneFrame(void* job, unsigned char* data, int len)
{
    if (!m_opened) return SCM_ERR_NOT_OPEN;
    if (data == nullptr || len <= 0) return SCM_ERR_ARGUMENT;
    auto j = Find(job);
    if (!j || !j->input) return SCM_ERR_ARGUMENT;
    std::lock_guard<std::mutex> g(j->lock);
    return j->input->putBuffer(data, static_cast<size_t>(len)) == static_cast<size_t>(len) ? SCM_OK
                                                                                         : SCM_ERR_ARGUMENT;
}

// Parses what PutOneFrame stored and packs the frames into out. SCM_OK does not mean that a frame
// came: if the parser has none ready, out is left as it was.
int CStreamConvManager::GetOneFrame(void* job, Memory::CPacket& out)
{
    if (!m_opened) return SCM_ERR_NOT_OPEN;
    auto j = Find(job);
    if (!j || !j->input || !j->componentParser) return SCM_ERR_ARGUMENT;
    std::lock_guard<std::mutex> g(j->lock);
    j->componentParser->input(j->input->getBuffer(), static_cast<unsigned>(j->input->size()));
    InfoMap info;
    DataPtr data;
    while (j->componentParser->getFrame(info, data)) {
        const long long headerLen = info["headerlen"];
        const long long bodyLen = info["framebodylen"];
        // The lengths come from the info map and are checked against the data block before body is
        // formed: a header of 20 and a body of 100 need 120 bytes. On a mismatch out is emptied
        // and the loop goes on.
        if (!data || headerLen < 0 || bodyLen < 0 || headerLen + bodyLen > data->getLen()) {
            out.resize(0);
        } else {
            const auto* body = static_cast<const unsigned char*>(data->getBuffer()) + headerLen;
            const long long encode = info["encodetype"];
            // Audio in these two codings and frames that are not audio are packed as they are;
            // other audio is converted by componentConv first.
            if (info["frametype"] == kComponentAudioFrame && encode != kComponentEncodeMp2 &&
                encode != kComponentEncodeWaveMp3) {
                _CONV_FRAME_INFO a{};
                a.frameKind = CONV_FRAME_AUDIO;
                a.sampleRate = static_cast<int32_t>(info["samplespersec"]);
                a.bitsPerSample = static_cast<int32_t>(info["bitspersample"]);
                a.channels = static_cast<int32_t>(info["channels"]);
                a.encodeType = ConvertEncodeType(static_cast<int>(encode));
                // Open2 makes no out buffer for its jobs, so the converted audio needs room of its
                // own here.
                std::vector<unsigned char> scratch(kJobBufferSize);
                int n = static_cast<int>(scratch.size());
                if (j->componentConv->StreamConv(scratch.data(), n, const_cast<unsigned char*>(body),
                                                 static_cast<int>(bodyLen), &a) != 0) {
                    out.resize(0);
                } else {
                    // The packager reads info along with the bytes, so these entries must now
                    // describe the converted audio and not the source frame.
                    info["encodetype"] = kComponentEncodeMp2;
                    info["headerlen"] = 0;
                    info["framedatalen"] = n;
                    info["samplespersec"] = kComponentAudioRate;
                    j->componentPackage->packet(scratch.data(), static_cast<unsigned>(n), info, out);
                }
            } else {
                j->componentPackage->packet(body, static_cast<unsigned>(bodyLen), info, out);
            }
        }
        // Emptied only after a frame came out. If the parser gives none, the stored bytes stay and
        // are fed to it again on the next call.
        j->input->reset();
        // Entries left from this frame would otherwise show through in the next one wherever the
        // parser does not set them.
        info.clear();
        data.reset();
    }
    return SCM_OK;
}

}  // namespace StreamConvertor
}  // namespace Talvo
