#include "media/streamconvertor/ContainerConv.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "media/streamconvertor/AudioEncoders.h"
#include "media/streampackage/Mp4Packet.h"

namespace Talvo {
namespace StreamConvertor {

namespace {

constexpr uint32_t kScanProgressive = 2;
constexpr int kPcmBits = 16;
constexpr int kAacInitialBuffer = 2048;

uint8_t* plainAlloc(int size)
{
    return size > 0 ? static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size))) : nullptr;
}

void plainFree(void* buffer, int)
{
    std::free(buffer);
}

SGFrameInfo emptyFrame(void* data, int length)
{
    SGFrameInfo f{};
    f.size = sizeof(SGFrameInfo);
    f.data = static_cast<uint8_t*>(data);
    f.length = static_cast<uint32_t>(length);
    return f;
}

// The parser's record of an audio frame, as the recoders read it.
SP_FRAME_INFO recordOf(void* payload, int length, const _CONV_FRAME_INFO& info)
{
    return AudioFrameRecord(info.encodeType, static_cast<unsigned char*>(payload), static_cast<uint32_t>(length),
                            info.sampleRate, info.bitsPerSample, info.channels);
}

}  // namespace

int PackagerKindOf(int type)
{
    switch (type) {
    case SC_TYPE_MP4: return SG_PACKET_MP4;
    case SC_TYPE_MP4_NOSEEK: return SG_PACKET_MP4_FRAGMENT;
    case SC_TYPE_FLV: return SG_PACKET_FLV;
    case SC_TYPE_FLV_STREAM: return SG_PACKET_FLV_STREAM;
    case SC_TYPE_ASF: return SG_PACKET_ASF;
    case SC_TYPE_ASF_STREAM: return SG_PACKET_ASF_STREAM;
    case SC_TYPE_DAV:
    case SC_TYPE_DAV_STREAM: return SG_PACKET_DAV;
    case SC_TYPE_RTP: return SG_PACKET_RTP;
    default: return -1;
    }
}

// ------------------------------------------------------------ CContainerConv

CContainerConv::CContainerConv(int type, int packagerKind) : m_type(type), m_kind(packagerKind) {}

CContainerConv::~CContainerConv()
{
    CloseTarget();
    DestroyPackager();
}

bool CContainerConv::IsStreamType() const
{
    return m_type == SC_TYPE_FLV_STREAM || m_type == SC_TYPE_ASF_STREAM || m_type == SC_TYPE_DAV_STREAM;
}

bool CContainerConv::MakePackager()
{
    DestroyPackager();
    SGCreateParam param{};
    param.size = sizeof(param);
    param.user = this;
    param.alloc = plainAlloc;
    param.release = plainFree;
    param.output = &CContainerConv::OnOutput;
    m_handle = SG_CreateHandle(m_kind, &param);
    return m_handle != nullptr;
}

void CContainerConv::DestroyPackager()
{
    if (m_handle != nullptr) {
        SG_DestroyHandle(m_handle);
        m_handle = nullptr;
    }
}

bool CContainerConv::OpenTarget(const char* path)
{
    CloseTarget();
    m_path = path;
    m_writtenEnd = 0;
    m_fileOpen = m_file.open(path, Infra::CFile::modeWrite | Infra::CFile::modeCreate);
    return m_fileOpen;
}

void CContainerConv::CloseTarget()
{
    if (!m_fileOpen) return;
    // Every block was flushed as it was written; a file shorter than what
    // was written tells that its last bytes could not be written.
    m_file.close();
    m_fileOpen = false;
    struct stat st {};
    if (::stat(m_path.c_str(), &st) != 0 || static_cast<uint64_t>(st.st_size) < m_writtenEnd) m_writeFailed = true;
}

int CContainerConv::CreateContxt(void* target, int)
{
    if (m_handle == nullptr) return -1;
    if (IsStreamType()) {
        if (target != nullptr) m_stream = *static_cast<StreamOutputTarget*>(target);
    } else if (target != nullptr && !OpenTarget(static_cast<const char*>(target))) {
        return -1;
    }
    SG_CreateHeader(m_handle);
    return m_writeFailed ? -1 : 0;
}

int CContainerConv::SetFileCallBack(FileDataCallback fn, void* user)
{
    if (fn != nullptr) {
        m_fileCallback = fn;
        m_fileUser = user;
    }
    return 0;
}

int CContainerConv::EndInput()
{
    if (m_handle != nullptr) SG_CreateTailer(m_handle);
    CloseTarget();
    return m_writeFailed ? -1 : 0;
}

int CContainerConv::GetBackup(SGOutputData* out)
{
    if (m_handle == nullptr || out == nullptr) return 0;
    return SG_GetBackup(m_handle, out);
}

void CContainerConv::OnOutput(SGOutputData* out, void* user)
{
    if (out != nullptr && user != nullptr) static_cast<CContainerConv*>(user)->Deliver(*out);
}

void CContainerConv::Deliver(const SGOutputData& out)
{
    if (IsStreamType()) {
        if (m_stream.callback != nullptr) m_stream.callback(out.data, static_cast<int>(out.length), m_stream.user);
        return;
    }
    const uint64_t offset = out.offset | (static_cast<uint64_t>(out.offset_high) << 32);
    if (m_fileCallback != nullptr) {
        m_fileCallback(out.data, out.length, static_cast<unsigned long>(offset), m_fileUser);
        return;
    }
    if (!m_fileOpen) return;
    bool ok = true;
    if (out.mode == 0 && m_file.getPosition() != offset) {
        ok = m_file.seek(static_cast<int64_t>(offset), Infra::CFile::begin) == offset;
    }
    if (ok && out.length > 0) ok = m_file.write(out.data, out.length) == static_cast<long>(out.length);
    if (ok) ok = m_file.flush();
    if (ok && out.length > 0) m_writtenEnd = std::max(m_writtenEnd, m_file.getPosition());
    if (!ok) {
        m_writeFailed = true;
        OnWriteFailed();
    }
}

int CContainerConv::InputVideo(void* payload, int length, const _CONV_FRAME_INFO& info)
{
    const bool key = info.frameKind == CONV_FRAME_KEY;
    SGFrameInfo f = emptyFrame(payload, length);
    f.frame_type = SG_FRAME_VIDEO;
    f.sub_type = key ? 0 : 1;
    f.encode_type = static_cast<uint32_t>(info.encodeType);
    f.width = static_cast<uint32_t>(info.width);
    f.height = static_cast<uint32_t>(info.height);
    f.frame_rate = key ? static_cast<uint32_t>(info.frameRate) : 0;
    f.scan_mode = kScanProgressive;
    return SG_InputFrame(m_handle, &f);
}

// ------------------------------------------------------- CPackagerStreamConv

CPackagerStreamConv::CPackagerStreamConv(int type, int packagerKind) : CContainerConv(type, packagerKind)
{
    MakePackager();
}

int CPackagerStreamConv::StreamConv(void*, int&, void* in, int inLen, _CONV_FRAME_INFO* info)
{
    if (info == nullptr || in == nullptr || inLen <= 0 || m_handle == nullptr) return -1;
    if (m_writeFailed) return -1;
    switch (info->frameKind) {
    case CONV_FRAME_KEY:
    case CONV_FRAME_VIDEO: InputVideo(in, inLen, *info); break;
    case CONV_FRAME_AUDIO:
        if (m_type == SC_TYPE_DAV || m_type == SC_TYPE_DAV_STREAM) {
            SGFrameInfo f = emptyFrame(in, inLen);
            f.frame_type = SG_FRAME_AUDIO;
            f.encode_type = static_cast<uint32_t>(info->encodeType);
            f.sample_rate = static_cast<uint32_t>(info->sampleRate);
            f.bits_per_sample = static_cast<uint32_t>(info->bitsPerSample);
            f.channels = static_cast<uint32_t>(info->channels);
            SG_InputFrame(m_handle, &f);
        } else {
            const int rate = (m_type == SC_TYPE_FLV || m_type == SC_TYPE_FLV_STREAM)
                                 ? CFLVStreamConv::TargetRate(info->sampleRate)
                                 : CASFStreamConv::kTargetRate;
            InputPcmAudio(in, inLen, *info, rate);
        }
        break;
    default: break;
    }
    return m_writeFailed ? -1 : 0;
}

int CPackagerStreamConv::InputPcmAudio(void* payload, int length, const _CONV_FRAME_INFO& info, int targetRate)
{
    if (m_resampleFailed) return -1;
    if (!m_resampleReady) {
        Pcm_Format format{info.sampleRate, targetRate, kPcmBits, 1};
        if (m_resample.Init() != 0 || m_resample.SetFormat(&format) != 0 || m_audio.Init(kRecodeScratchSize) != 0) {
            m_resampleFailed = true;
            return -1;
        }
        m_resampleReady = true;
    }
    SP_FRAME_INFO frame = recordOf(payload, length, info);
    unsigned produced = static_cast<unsigned>(m_audio.Size());
    if (m_resample.Encode(&frame, reinterpret_cast<char*>(m_audio.Data()), &produced) != 0 || produced == 0) {
        return -1;
    }
    // The resampler's output is 16-bit whatever the source's width: labelled
    // as 8-bit PCM (and resampled with an 8-bit block) it would be noise.
    SGFrameInfo f = emptyFrame(m_audio.Data(), static_cast<int>(produced));
    f.frame_type = SG_FRAME_AUDIO;
    f.encode_type = SG_ENC_PCM16;
    f.sample_rate = static_cast<uint32_t>(targetRate);
    f.bits_per_sample = kPcmBits;
    f.channels = 1;
    return SG_InputFrame(m_handle, &f);
}

CFLVStreamConv::CFLVStreamConv(int type) : CPackagerStreamConv(type, PackagerKindOf(type)) {}

// FLV holds PCM only at 5,512.5, 11,025, 22,050 or 44,100 Hz: audio
// resampled to 5,500, 11,000, 22,000 or 44,000 Hz and played at the
// container's rate runs fast and drifts from the video, so the output rates
// are the container's own.
int CFLVStreamConv::TargetRate(int sourceRate)
{
    static const int kRates[] = {5512, 11025, 22050};
    for (int r : kRates) {
        if (sourceRate <= r) return r;
    }
    return 44100;
}

CASFStreamConv::CASFStreamConv(int type) : CPackagerStreamConv(type, PackagerKindOf(type)) {}

CDAVStreamConv::CDAVStreamConv(int type) : CPackagerStreamConv(type, PackagerKindOf(type)) {}

// ------------------------------------------------------------ CMP4StreamConv

CMP4StreamConv::CMP4StreamConv(int type) : CContainerConv(type, PackagerKindOf(type)) {}

CMP4StreamConv::~CMP4StreamConv()
{
    m_aac.Close();
}

int CMP4StreamConv::CreateContxt(void* path, int)
{
    if (!MakePackager()) return -1;
    if (path != nullptr) {
        const std::string p = static_cast<const char*>(path);
        if (m_baseName.empty()) {
            const size_t dot = p.rfind('.');
            // A dot in a folder name is not the file's extension: cut there,
            // the next files would go into another folder.
            const size_t slash = p.rfind('/');
            m_baseName = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? p.substr(0, dot) : p;
        }
        if (!OpenTarget(p.c_str())) {
            DestroyPackager();
            return -1;
        }
    } else {
        m_callbackMode = true;
    }
    SG_CreateHeader(m_handle);
    ++m_fileCount;
    m_videoStarted = false;
    return 0;
}

int CMP4StreamConv::EndInput()
{
    FlushAacAudio();
    const int r = CContainerConv::EndInput();
    DestroyPackager();
    return r;
}

int CMP4StreamConv::SetExceptionCallBack(ExceptionCallback fn, void* user)
{
    if (fn != nullptr) {
        m_exception = fn;
        m_exceptionUser = user;
    }
    return 0;
}

int CMP4StreamConv::SetConvertMode(long long mode)
{
    m_convertMode = mode;
    return 0;
}

void CMP4StreamConv::Raise(int code)
{
    if (m_exception != nullptr) m_exception(code, m_exceptionUser);
}

void CMP4StreamConv::OnWriteFailed()
{
    // One report per failing file is enough: every later block fails too.
    if (m_reportedWrite) return;
    m_reportedWrite = true;
    Raise(CONVERT_ERROR_WRITE);
}

bool CMP4StreamConv::NeedsRestart(const _CONV_FRAME_INFO& info) const
{
    if (m_convertMode != 1 || info.frameKind != CONV_FRAME_KEY) return false;
    const _CONV_FRAME_INFO& k = m_lastKey;
    if (k.frameRate != 0 && info.frameRate != k.frameRate) return true;
    if (k.encodeType != 0 && info.encodeType != k.encodeType) return true;
    if (!(k.width == 0 && k.height == 0) && (info.width != k.width || info.height != k.height)) return true;
    return false;
}

int CMP4StreamConv::StreamConv(void*, int&, void* in, int inLen, _CONV_FRAME_INFO* info)
{
    if (info == nullptr || in == nullptr || inLen <= 0) return -1;
    if (m_writeFailed) return -1;
    if (info->frameKind == CONV_FRAME_AUDIO) return InputAacAudio(in, inLen, *info);
    if (info->frameKind != CONV_FRAME_KEY && info->frameKind != CONV_FRAME_VIDEO) return 0;

    if (NeedsRestart(*info)) {
        EndInput();
        // A callback job goes on with its callback: opening a file named by
        // an empty base name would leave a stray "_1.mp4" in the working folder.
        const std::string next = m_baseName + "_" + std::to_string(m_fileCount) + ".mp4";
        if (CreateContxt(m_callbackMode ? nullptr : const_cast<char*>(next.c_str()), 0) != 0) {
            m_writeFailed = true;
            Raise(CONVERT_ERROR_WRITE);
            return -1;
        }
    }
    if (info->frameKind == CONV_FRAME_KEY) {
        m_lastKey = *info;
        if (info->encodeType < SG_ENC_MPEG4 || info->encodeType > SG_ENC_H264_EX) {
            Raise(CONVERT_ERROR_ENCODE);
            return -1;
        }
    }
    if (m_handle == nullptr) return -1;
    if (InputVideo(in, inLen, *info) == SG_OK && info->frameKind == CONV_FRAME_KEY) m_videoStarted = true;
    return m_writeFailed ? -1 : 0;
}

void CMP4StreamConv::InputAdtsFrames(int produced)
{
    const unsigned char* p = m_aacOut.Data();
    int pos = 0;
    while (pos < produced) {
        const int frameLength = AdtsFrameLength(p + pos, produced - pos);
        // A length below the header's own (a damaged header) is no frame:
        // taken as one, a length of 0 never moved the scan on.
        if (frameLength < kAdtsHeaderSize) {
            ++pos;
            continue;
        }
        if (produced - pos < frameLength) break;
        SGFrameInfo f = emptyFrame(const_cast<unsigned char*>(p + pos), frameLength);
        f.frame_type = SG_FRAME_AUDIO;
        f.encode_type = SG_ENC_AAC;
        f.sample_rate = static_cast<uint32_t>(m_aacFormat.sampleRate);
        f.bits_per_sample = static_cast<uint32_t>(m_aacFormat.bitsPerSample);
        f.channels = static_cast<uint32_t>(m_aacFormat.channels);
        SG_InputFrame(m_handle, &f);
        pos += frameLength;
    }
}

void CMP4StreamConv::FlushAacAudio()
{
    if (!m_aacReady) return;
    // Every sample given reaches the file: the staged tail and the frames the
    // encoder still holds. The next file starts a fresh encoder.
    const int need = m_aac.MaxFlushOutput();
    int produced = need > 0 && m_aacOut.Reserve(need) ? m_aacOut.Size() : 0;
    if (produced > 0 && m_handle != nullptr && m_aac.Flush(reinterpret_cast<char*>(m_aacOut.Data()), &produced) == 0)
        InputAdtsFrames(produced);
    // The encoder's priming and the padding of its last frame are not shown:
    // the track plays the input's samples from the video's start (shown, the
    // sound lagged the pictures by the encoder's delay and outlasted them).
    uint32_t skip = 0;
    uint64_t shown = 0;
    if (m_handle != nullptr && m_aac.ShownSpan(&skip, &shown))
        StreamPackage::SetMp4AudioEdit(m_handle, skip, shown);
    m_aac.Close();
    m_aacReady = false;
}

int CMP4StreamConv::InputAacAudio(void* payload, int length, const _CONV_FRAME_INFO& info)
{
    if (m_handle == nullptr || m_aacFailed) return -1;
    if (!m_aacReady) {
        // The rate comes from the stream: a value whose bit rate would not fit
        // gets none, and the encoder refuses the format.
        const int rate = info.sampleRate;
        const int bitRate = rate > 0 && rate <= std::numeric_limits<int>::max() / 2 ? 2 * rate : 0;
        AAC_ENC_Format format{rate, info.channels, bitRate, 0};
        if (!m_aacOut.Reserve(kAacInitialBuffer) || m_aac.Init() != 0 || m_aac.SetFormat(&format) != 0) {
            m_aacFailed = true;
            return -1;
        }
        m_aacReady = true;
    }
    // The file's audio starts with its first picture: the packager keeps no
    // audio before it, so the encoder's input starts there too (its first
    // frame, which carries the priming, is then the track's first).
    if (!m_videoStarted) return 0;
    SP_FRAME_INFO frame = recordOf(payload, length, info);
    const int need = m_aac.MaxOutput(&frame);
    if (need <= 0 || !m_aacOut.Reserve(need)) return -1;
    int produced = m_aacOut.Size();
    if (m_aac.Encode(&frame, reinterpret_cast<char*>(m_aacOut.Data()), &produced) != 0) return -1;
    m_aacFormat = info;
    InputAdtsFrames(produced);
    return m_writeFailed ? -1 : 0;
}

}  // namespace StreamConvertor
}  // namespace Talvo
