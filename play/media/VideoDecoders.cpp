/*
 * Decodes H.264, H.265, MPEG-4 Part 2 and Motion JPEG by calling each codec through a table of
 * function pointers. An open first runs the codec's load function, which fills the table shared by
 * the whole process, and then keeps the returned handle for later decode, drain and close calls.
 * An exception from a table's open or decode entry is traced and turned into -1, so it does not
 * reach the caller. The MPEG-4 decoder also chooses, packet by packet, between its own codec and
 * libavcodec, opening the new one before it gives up the old.
 */
#include "play/media/VideoDecoders.h"

#include <algorithm>
#include <mutex>

#include "play/core/PlayCore.h"
#include "play/media/CodecEntryPoints.h"
#include "play/media/LavcDecoder.h"
#include "play/media/Mpeg4Select.h"
#include "play/media/mjpeg/MjpegDec.h"
#include "play/media/mpeg4/Mpeg4Dec.h"

namespace Talvo::Play {

namespace {

// Processors counted when a decoder picks its own thread count.
constexpr int kMaxCountedProcessors = 16;
constexpr int kH264SecondOpenField = 1;
constexpr int kHevcTemporalLayer = 7;

// Kept apart from the plain table because open takes H264_OPEN_PARAM. A null entry means the
// library is not loaded, which the methods test before each call.
struct H264Table {
    int (*init)(const void*) = nullptr;
    void* (*open)(H264_OPEN_PARAM*) = nullptr;
    int (*decode)(void*, DEC_INPUT_PARAM*, DEC_OUTPUT_PARAM*) = nullptr;
    void (*close)(void*) = nullptr;
};

// There is no init entry here, and decode takes its own input struct, so H265VideoDecoder repacks
// the common one.
struct H265Table {
    void* (*open)(HEVC_OPEN_PARAM*) = nullptr;
    int (*decode)(void*, HEVC_DEC_INPUT*, DEC_OUTPUT_PARAM*) = nullptr;
    void (*close)(void*) = nullptr;
};

// The decoders that open with DEC_OPEN_PARAM (MPEG-4 Part 2, Motion JPEG).
struct PlainTable {
    void (*init)(const void*) = nullptr;
    void* (*open)(DEC_OPEN_PARAM*) = nullptr;
    int (*decode)(void*, DEC_INPUT_PARAM*, DEC_OUTPUT_PARAM*) = nullptr;
    int (*close)(void*) = nullptr;
};

// Written inside the load functions' call_once blocks and shared by every decoder object; the
// codec handles are per object.
H264Table s_h264;
H265Table s_h265;
PlainTable s_mpeg4;
PlainTable s_mjpeg;

int HalfTheProcessors()
{
    // Integer division: 5 counted processors give 2 threads, and 1 gives 0, which is raised to 1.
    const int half = CSFSystem::GetCPUCount(kMaxCountedProcessors) / 2;
    return half < 1 ? 1 : half;
}

int LimitThreads(int count)
{
    // Caps from above only: 12 becomes 8. SetThreadNum turns away counts below 1 before it comes
    // here.
    return count > kMaxDecodeThreads ? kMaxDecodeThreads : count;
}

}  // namespace

int LoadH264Library()
{
    static std::once_flag once;
    // Threads that arrive during the first call wait until the table is full. The init entry runs
    // last, and if it throws, the flag stays unset and the next call tries again.
    std::call_once(once, [] {
        s_h264.init = &H264_Dec_Init;
        s_h264.open = &H264_Dec_Open;
        s_h264.decode = &H264_Dec_Decode;
        s_h264.close = &H264_Dec_Close;
        s_h264.init(nullptr);
    });
    return 1;
}

int LoadH265Library()
{
    static std::once_flag once;
    std::call_once(once, [] {
        s_h265.open = &Hevc_Dec_Open;
        s_h265.decode = &Hevc_Dec_Decode;
        s_h265.close = &Hevc_Dec_Close;
    });
    return 1;
}

int LoadMpeg4Library()
{
    static std::once_flag once;
    std::call_once(once, [] {
        s_mpeg4.init = &MP4_Dec_Init;
        s_mpeg4.open = &MP4_Dec_Open;
        s_mpeg4.decode = &MP4_Dec_Decode;
        s_mpeg4.close = &MP4_Dec_Close;
        s_mpeg4.init(nullptr);
    });
    return 1;
}

int LoadMjpegLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        s_mjpeg.init = &MJPEG_Dec_Init;
        s_mjpeg.open = &MJPEG_Dec_Open;
        s_mjpeg.decode = &MJPEG_Dec_Decode;
        s_mjpeg.close = &MJPEG_Dec_Close;
        s_mjpeg.init(nullptr);
    });
    return 1;
}

// ---- H.264 ----

H264VideoDecoder::~H264VideoDecoder()
{
    // Does nothing after an explicit Close, since the handle is then null.
    Close();
}

int H264VideoDecoder::Open(DEC_OPEN_PARAM* param)
{
    LoadH264Library();
    if (s_h264.open == nullptr) {
        SF_TRACE(SF_TRACE_FAILURE, "load h264 dll failed.");
        return -1;
    }
    // Only the caller's struct changes here: the codec itself opens from H264_OPEN_PARAM, which
    // carries no size.
    if (param != nullptr) {
        param->nWidth = kH264OpenSize;
        param->nHeight = kH264OpenSize;
    }
    if (m_threadNum == 0) {
        m_threadNum = LimitThreads(HalfTheProcessors());
    }
    SF_TRACE(SF_TRACE_REFUSED, "h264 open thread num:%d", m_threadNum);
    H264_OPEN_PARAM open{m_threadNum, kH264SecondOpenField, {0, 0}};
    try {
        m_handle = s_h264.open(&open);
    } catch (...) {
        SF_TRACE(SF_TRACE_FAILURE, "h264 create handle exception.");
        m_handle = nullptr;
    }
    return m_handle != nullptr ? 1 : -1;
}

int H264VideoDecoder::Decode(DEC_INPUT_PARAM* input, DEC_OUTPUT_PARAM* output)
{
    if (s_h264.decode == nullptr || m_handle == nullptr || input == nullptr || output == nullptr) {
        return -1;
    }
    try {
        int r = s_h264.decode(m_handle, input, output);
        // With 1000 bytes given, 400 consumed and no picture yet, the input moves on by 400 and
        // the remaining 600 are decoded. The result is then the second call's alone, counted from
        // the moved pData. There is no third pass.
        if (r > 0 && r < input->nLength && output->nIsUseful == 0) {
            input->pData += r;
            input->nLength -= r;
            r = s_h264.decode(m_handle, input, output);
        }
        return r;
    } catch (...) {
        SF_TRACE(SF_TRACE_FAILURE, "h264 decoding exception.");
        return -1;
    }
}

int H264VideoDecoder::Close()
{
    if (s_h264.close == nullptr || m_handle == nullptr) {
        return -1;
    }
    try {
        s_h264.close(m_handle);
    } catch (...) {
        SF_TRACE(SF_TRACE_FAILURE, "h264 decode close handle exception.");
    }
    // Cleared even when the close entry threw, so the same handle is not closed twice.
    m_handle = nullptr;
    return 1;
}

int H264VideoDecoder::DecodeGetFrame(DEC_OUTPUT_PARAM* output, int /*unused*/)
{
    if (s_h264.decode == nullptr || m_handle == nullptr || output == nullptr) {
        return -1;
    }
    // A zeroed input, with no data and length 0, is the request for a delayed picture.
    DEC_INPUT_PARAM drain{};
    try {
        const int r = s_h264.decode(m_handle, &drain, output);
        return output->nIsUseful != 0 ? r : -1;
    } catch (...) {
        SF_TRACE(SF_TRACE_FAILURE, "h264 decoding exception.");
        return -1;
    }
}

int H264VideoDecoder::SetThreadNum(int count)
{
    // The codec takes its thread count once, at open. A change after that would make ThreadCount
    // report a number the running codec does not use.
    if (count <= 0 || m_handle != nullptr) {
        return -1;
    }
    m_threadNum = LimitThreads(count);
    return 1;
}

// ---- H.265 ----

H265VideoDecoder::~H265VideoDecoder()
{
    Close();
}

int H265VideoDecoder::Open(DEC_OPEN_PARAM* /*param*/)
{
    LoadH265Library();
    if (s_h265.open == nullptr) {
        SF_TRACE(SF_TRACE_FAILURE, "load h265 dll failed.");
        return -1;
    }
    if (m_threadNum == 0) {
        m_threadNum = HalfTheProcessors();
    }
    // Threads work by frame. The open parameters passed to this method are ignored, and no size is
    // given to the codec.
    HEVC_OPEN_PARAM open{m_threadNum, HEVC_THREAD_FRAME, 0, kHevcTemporalLayer, 0};
    try {
        m_handle = s_h265.open(&open);
    } catch (...) {
        SF_TRACE(SF_TRACE_FAILURE, "h265 create handle exception.");
        m_handle = nullptr;
    }
    return m_handle != nullptr ? 1 : -1;
}

int H265VideoDecoder::Decode(DEC_INPUT_PARAM* input, DEC_OUTPUT_PARAM* output)
{
    if (s_h265.decode == nullptr || m_handle == nullptr || input == nullptr || output == nullptr) {
        return -1;
    }
    // The caller's input stays as it was, and there is no second pass as there is for H.264.
    HEVC_DEC_INPUT in{input->pRefFrame, input->pData, input->nLength};
    try {
        return s_h265.decode(m_handle, &in, output);
    } catch (...) {
        SF_TRACE(SF_TRACE_FAILURE, "h265 decoding exception.");
        return -1;
    }
}

int H265VideoDecoder::Close()
{
    if (s_h265.close == nullptr || m_handle == nullptr) {
        return -1;
    }
    try {
        s_h265.close(m_handle);
    } catch (...) {
        SF_TRACE(SF_TRACE_FAILURE, "h265 decode close handle exception.");
    }
    m_handle = nullptr;
    return 1;
}

int H265VideoDecoder::DecodeGetFrame(DEC_OUTPUT_PARAM* output, int /*unused*/)
{
    if (s_h265.decode == nullptr || m_handle == nullptr || output == nullptr) {
        return -1;
    }
    HEVC_DEC_INPUT drain{};
    try {
        // The sign of the codec's result decides: 0 and 37 both come back as 0, and nIsUseful is
        // not consulted.
        return s_h265.decode(m_handle, &drain, output) >= 0 ? 0 : -1;
    } catch (...) {
        SF_TRACE(SF_TRACE_FAILURE, "h265 decoding exception.");
        return -1;
    }
}

int H265VideoDecoder::SetThreadNum(int count)
{
    if (count <= 0) {
        return -1;
    }
    // Accepted while a handle is open too, but the number is read only by the next Open.
    m_threadNum = LimitThreads(count);
    return 1;
}

// ---- MPEG-4 Part 2 and Motion JPEG ----

namespace {

// The handle is passed by reference so that a throwing open leaves it null. The message goes
// through "%s" and is not itself read as a format.
int OpenPlain(const PlainTable& table, void*& handle, DEC_OPEN_PARAM* param, const char* exception)
{
    if (table.open == nullptr) {
        return -1;
    }
    try {
        handle = table.open(param);
    } catch (...) {
        SF_TRACE(SF_TRACE_FAILURE, "%s", exception);
        handle = nullptr;
    }
    return handle != nullptr ? 1 : -1;
}

// Checks everything the entry would need before calling it, so a decoder that is not open answers
// -1.
int DecodePlain(const PlainTable& table, void* handle, DEC_INPUT_PARAM* input, DEC_OUTPUT_PARAM* output,
                const char* exception)
{
    if (table.decode == nullptr || handle == nullptr || input == nullptr || output == nullptr) {
        return -1;
    }
    try {
        return table.decode(handle, input, output);
    } catch (...) {
        SF_TRACE(SF_TRACE_FAILURE, "%s", exception);
        return -1;
    }
}

// Returns 1 once a handle was given up, even if the close entry threw; its own result is dropped.
// Without a handle it returns -1.
int ClosePlain(const PlainTable& table, void*& handle, const char* exception)
{
    if (table.close == nullptr || handle == nullptr) {
        return -1;
    }
    try {
        table.close(handle);
    } catch (...) {
        SF_TRACE(SF_TRACE_FAILURE, "%s", exception);
    }
    handle = nullptr;
    return 1;
}

// Picture types as MPEG-4 Part 2 codes them: 0 is intra, 1 predicted, 2 bidirectional.
constexpr int kVopTypeI = 0;
constexpr int kVopTypeB = 2;

}  // namespace

Mpeg4Decoder::Mpeg4Decoder() = default;

Mpeg4Decoder::~Mpeg4Decoder()
{
    Close();
}

int Mpeg4Decoder::Open(DEC_OPEN_PARAM* param)
{
    LoadMpeg4Library();
    if (param != nullptr) {
        param->nWidth = kMpeg4OpenWidth;
        param->nHeight = kMpeg4OpenHeight;
        // Copied after the size is written, so that Switch can later reopen the own decoder with
        // the same parameters.
        m_openParam = *param;
    }
    return OpenPlain(s_mpeg4, m_handle, param, "mpeg4 create handle exception.");
}

// The new decoder opens before the old one is released. On failure the old decoder and m_advanced
// stay as they were, and a later layer header can try again.
bool Mpeg4Decoder::Switch(bool advanced)
{
    if (advanced) {
        auto lavc = std::make_unique<LavcDecoder>();
        LavcDecoder::Options options;
        options.threads = 1;
        if (!lavc->Open(LavcDecoder::Kind::Mpeg4, options)) {
            return false;
        }
        ClosePlain(s_mpeg4, m_handle, "mpeg4 close decode handle exception.");
        m_lavc = std::move(lavc);
    } else {
        // A copy, because the open entry takes a pointer it may write through; m_openParam must
        // stay fit for the next switch.
        DEC_OPEN_PARAM param = m_openParam;
        if (OpenPlain(s_mpeg4, m_handle, &param, "mpeg4 create handle exception.") < 0) {
            return false;
        }
        m_lavc.reset();
    }
    m_advanced = advanced;
    SF_TRACE(SF_TRACE_INFO, "mpeg4 layer decoded by %s", advanced ? "libavcodec" : "the own decoder");
    return true;
}

int Mpeg4Decoder::Decode(DEC_INPUT_PARAM* input, DEC_OUTPUT_PARAM* output)
{
    if (input == nullptr || output == nullptr) {
        return -1;
    }
    // The decoder is chosen before the packet is decoded. A packet without data skips the choice
    // and goes to the current decoder, which for libavcodec means a drain.
    bool withHeaders = false;
    if (input->pData != nullptr && input->nLength > 0) {
        Mpeg4LayerTraits traits;
        int headerEnd = 0;
        const bool layer = FindMpeg4Layer(input->pData, input->nLength, traits, headerEnd);
        if (layer) {
            m_headers.assign(input->pData, input->pData + headerEnd);
        }
        const int type = Mpeg4VopType(input->pData, input->nLength);
        if (!m_advanced && type == kVopTypeB) {
            m_bVopsSeen = true;  // the layer header did not tell
        }
        bool advanced = m_advanced;
        if (layer) {
            // Once a B-VOP was seen, even a layer header that asks for nothing special keeps the
            // stream on libavcodec until Close. This packet brings its own headers, so withHeaders
            // stays false.
            advanced = traits.Advanced() || m_bVopsSeen;
        } else if (!m_advanced && m_bVopsSeen && type == kVopTypeI && !m_headers.empty()) {
            // At an I-VOP, so that libavcodec has every reference it needs.
            advanced = true;
            withHeaders = true;
        }
        if (advanced != m_advanced && !Switch(advanced)) {
            return -1;
        }
    }
    if (m_advanced) {
        return DecodeAdvanced(input, output, withHeaders);
    }
    return DecodePlain(s_mpeg4, m_handle, input, output, "mpeg4 decoding exception.");
}

int Mpeg4Decoder::DecodeAdvanced(DEC_INPUT_PARAM* input, DEC_OUTPUT_PARAM* output, bool withHeaders)
{
    // Cleared first, so a flag left from an earlier picture is not taken for a new one.
    output->nIsUseful = 0;
    if (input->pData == nullptr || input->nLength <= 0) {
        // No data: one picture held back for reordering, if any.
        const int r = m_lavc->Drain(output);
        return r < 0 ? r : 0;
    }
    // libavcodec reads whole words past a packet's end: it gets a copy with
    // zeroed padding, the layer headers first when it has not seen them.
    const size_t headers = withHeaders ? m_headers.size() : 0;
    // With 30 bytes of headers and a 1000-byte packet, libavcodec is told 1030. The caller still
    // gets 1000 back, because it knows nothing of the headers.
    const size_t length = headers + static_cast<size_t>(input->nLength);
    m_packet.assign(length + kLavcPacketPadding, 0);
    if (headers > 0) {
        std::copy(m_headers.begin(), m_headers.end(), m_packet.begin());
    }
    std::copy(input->pData, input->pData + input->nLength, m_packet.begin() + static_cast<ptrdiff_t>(headers));
    const int r = m_lavc->Decode(input->pRefFrame, m_packet.data(), static_cast<int>(length), output);
    return r < 0 ? r : input->nLength;
}

int Mpeg4Decoder::DecodeGetFrame(DEC_OUTPUT_PARAM* output, int /*unused*/)
{
    // Only libavcodec holds pictures back here, so the own decoder has none to give.
    if (!m_advanced || !m_lavc || output == nullptr) {
        return -1;
    }
    const int r = m_lavc->Drain(output);
    return r >= 0 && output->nIsUseful != 0 ? 0 : -1;
}

int Mpeg4Decoder::Close()
{
    const bool hadLibrary = m_lavc != nullptr;
    m_lavc.reset();
    m_advanced = false;
    m_bVopsSeen = false;
    m_headers.clear();
    const int r = ClosePlain(s_mpeg4, m_handle, "mpeg4 close decode handle exception.");
    // After a switch the own handle is already null and ClosePlain answers -1; having had
    // libavcodec open still counts as a successful close.
    return hadLibrary ? 1 : r;
}

MjpegDecode::~MjpegDecode()
{
    Close();
}

int MjpegDecode::Open(DEC_OPEN_PARAM* param)
{
    LoadMjpegLibrary();
    if (param != nullptr) {
        param->nWidth = kMjpegOpenSize;
        param->nHeight = kMjpegOpenSize;
    }
    return OpenPlain(s_mjpeg, m_handle, param, "mjpeg create handle exception.");
}

int MjpegDecode::Decode(DEC_INPUT_PARAM* input, DEC_OUTPUT_PARAM* output)
{
    // Without an input frame the output's index keeps its value. The copy happens even if
    // DecodePlain then refuses for want of a handle.
    if (input != nullptr && output != nullptr && input->pRefFrame != nullptr) {
        output->nIndex = input->pRefFrame->nIndex;
    }
    return DecodePlain(s_mjpeg, m_handle, input, output, "mjpeg decoding exception.");
}

int MjpegDecode::Close()
{
    return ClosePlain(s_mjpeg, m_handle, "mjpeg close handle exception.");
}

}  // namespace Talvo::Play
