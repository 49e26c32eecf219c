#include "play/media/LavcDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "play/media/RefFramePool.h"

namespace Talvo::Play {

static_assert(kLavcPacketPadding >= AV_INPUT_BUFFER_PADDING_SIZE);

// What a picture buffer handed to the codec carries back to its release.
struct LavcDecoder::BufferRecord {
    LavcDecoder* owner;
    DEC_REF_FRAME* ref;
    int32_t* inUse;
    int64_t standInTag = -1;  // a stand-in's packet (its planes are its own)
    // A made-up picture's or a stand-in's own memory goes back to this.
    std::shared_ptr<SpareMemory> spare{};
    size_t size = 0;
    bool madeUp = false;
};

namespace {

bool IsPlanar420(int format)
{
    // yuvj420p differs only in the range it declares; it is taken as it is.
    return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
}

}  // namespace

LavcDecoder::~LavcDecoder()
{
    // Freeing the context joins the codec's threads and gives back every
    // buffer it held (FreeBuffer runs for each before this returns).
    for (AVFrame*& f : m_ready) {
        av_frame_free(&f);
    }
    m_ready.clear();
    avcodec_free_context(&m_context);
    av_packet_free(&m_packet);
    ReleasePending(INT64_MAX);
    std::lock_guard<std::mutex> lock(m_lock);
    ReleaseStandIn();
}

bool LavcDecoder::Open(Kind kind, const Options& options)
{
    m_kind = kind;
    m_options = options;
    m_codec = avcodec_find_decoder(kind == Kind::H264   ? AV_CODEC_ID_H264
                                   : kind == Kind::Hevc ? AV_CODEC_ID_HEVC
                                                        : AV_CODEC_ID_MPEG4);
    if (m_codec == nullptr) {
        std::fprintf(stderr, "Codec not found decoder\n");
        return false;
    }
    m_packet = av_packet_alloc();
    if (m_packet == nullptr) {
        std::fprintf(stderr, "Could not allocate video codec context\n");
        return false;
    }
    return OpenContext(StartThreads());
}

int LavcDecoder::StartThreads() const
{
    return m_kind == Kind::H264 ? 1 : m_options.threads;
}

bool LavcDecoder::OpenContext(int threads)
{
    m_context = avcodec_alloc_context3(m_codec);
    if (m_context == nullptr) {
        std::fprintf(stderr, "Could not allocate video codec context\n");
        return false;
    }
    m_context->opaque = this;
    m_context->get_buffer2 = &LavcDecoder::GetBuffer;
#if FF_API_THREAD_SAFE_CALLBACKS
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // GetBuffer and FreeBuffer may run on the codec's threads.
    m_context->thread_safe_callbacks = 1;
#pragma GCC diagnostic pop
#endif
    if (m_options.noErrorDetection) {
        m_context->err_recognition = 0;
    }
    if (m_options.threadType != nullptr) {
        av_opt_set(m_context, "thread_type", m_options.threadType, 0);
    }
    m_context->thread_count = threads;
    if (avcodec_open2(m_context, m_codec, nullptr) < 0) {
        std::fprintf(stderr, "Could not open codec\n");
        return false;
    }
    m_threads = threads;
    m_frameThreads = (m_context->active_thread_type & FF_THREAD_FRAME) != 0;
    m_shownSinceOpen = 0;
    if (m_kind == Kind::H264) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_standInFrom = m_tag + 1;
        m_standInTag = -1;
    }
    return true;
}

bool LavcDecoder::ReopenContext(int threads)
{
    // What the codec still holds was handed over (a drain) or is dropped
    // (a flush): its frames still taken go back with it.
    avcodec_free_context(&m_context);
    ReleasePending(INT64_MAX);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ReleaseStandIn();
    }
    m_draining = false;
    return OpenContext(threads);
}

namespace {

// Whether an H.264 access unit in start-code form holds a refresh picture
// (its first slice is an IDR slice).
bool StartsRefresh(const unsigned char* data, int length)
{
    for (int i = 0; i + 3 < length; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
        const int type = data[i + 3] & 0x1F;
        if (type >= 1 && type <= 5) return type == 5;
        i += 2;
    }
    return false;
}

}  // namespace

void LavcDecoder::DrainInto()
{
    avcodec_send_packet(m_context, nullptr);
    int error = 0;
    bool eof = false;
    while (!eof && error >= 0) {
        Collect(error, eof);
    }
}

int LavcDecoder::Result(int result)
{
    return m_refused.exchange(false) ? -1 : result;
}

int LavcDecoder::Refused(int result, DEC_OUTPUT_PARAM* out)
{
    const int r = Result(result);
    std::lock_guard<std::mutex> lock(m_lock);

    if (r < 0 && out->nIsUseful == 0 && m_neededWidth > 0 && m_neededHeight > 0) {
        // A refused picture that did not fit gives its coded size, so that
        // the caller can hand frames of that size: the size a stream states
        // may be smaller than its pictures.
        out->nYWidth = m_neededWidth;
        out->nYHeight = m_neededHeight;
    }
    m_neededWidth = m_neededHeight = 0;
    return r;
}

int LavcDecoder::Decode(DEC_REF_FRAME* ref, unsigned char* data, int length, DEC_OUTPUT_PARAM* out)
{
    out->nIsUseful = 0;
    if (m_draining) {
        // The codec was told the stream ended; a new packet starts it afresh
        // (one thread until its first picture is out, as at the open).
        if (m_threads != StartThreads()) {
            if (!ReopenContext(StartThreads())) {
                return -1;
            }
        } else {
            avcodec_flush_buffers(m_context);
            m_draining = false;
            std::lock_guard<std::mutex> lock(m_lock);
            ReleaseStandIn();
            m_standInFrom = m_kind == Kind::H264 ? m_tag + 1 : -1;
            m_standInTag = -1;
        }
    }
    // A start on one thread, for the first picture's sake: frame threads
    // give a picture out only once as many packets as they are were handed
    // over, each handed on from thread to thread, which on a busy machine
    // costs a wait each. The threads take over at the next refresh picture,
    // once the first picture is out (nothing before it is referred to).
    if (m_threads < m_options.threads && m_shownSinceOpen > 0 && StartsRefresh(data, length)) {
        bool keptAside = false;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            keptAside = m_standInFrame != nullptr;
        }
        if (!keptAside) {
            DrainInto();
            if (!ReopenContext(m_options.threads)) {
                return -1;
            }
        }
    }
    const int64_t tag = ++m_tag;
    if (ref != nullptr) {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_pendingCount < kCodecFramesInUse) {
            m_pending[m_pendingCount++] = {tag, ref};
            if (m_frameThreads && ref->pInUse != nullptr) {
                StoreInUse(ref->pInUse, REF_FRAME_HELD);
            }
        }
    }
    // The codec has no picture waiting (Collect took them all), so the
    // packet is decoded, or handed to a frame thread, while it is sent, with
    // this tag.
    m_context->reordered_opaque = tag;
    m_packet->data = data;
    m_packet->size = length;
    const int sent = avcodec_send_packet(m_context, m_packet);
    m_packet->data = nullptr;
    m_packet->size = 0;
    // Frame threads reach a packet's buffer request only while the next
    // packet is sent; a single thread within this call.
    ReleasePending(m_frameThreads ? tag - 1 : tag);
    int error = 0;
    bool eof = false;
    Collect(error, eof);
    Output(out);
    return Refused(sent < 0 ? sent : error < 0 ? error : length, out);
}

int LavcDecoder::Drain(DEC_OUTPUT_PARAM* out)
{
    out->nIsUseful = 0;
    if (!m_draining) {
        avcodec_send_packet(m_context, nullptr);
        m_draining = true;
    }
    int error = 0;
    bool eof = false;
    Collect(error, eof);
    if (eof) {
        ReleasePending(INT64_MAX);
    }
    Output(out);
    return Result(error < 0 ? error : 0);
}

void LavcDecoder::Collect(int& error, bool& eof)
{
    for (;;) {
        AVFrame* frame = av_frame_alloc();
        if (frame == nullptr) {
            std::fprintf(stderr, "Could not allocate video frame\n");
            error = AVERROR(ENOMEM);
            return;
        }
        const int r = avcodec_receive_frame(m_context, frame);
        if (r < 0) {
            av_frame_free(&frame);
            if (r == AVERROR_EOF) {
                eof = true;
            } else if (r != AVERROR(EAGAIN)) {
                error = r;
            }
            return;
        }
        m_ready.push_back(frame);
    }
}

bool LavcDecoder::Output(DEC_OUTPUT_PARAM* out)
{
    AVFrame* picture = nullptr;
    const BufferRecord* record = nullptr;
    while (picture == nullptr && !m_ready.empty()) {
        picture = m_ready.front();
        m_ready.pop_front();
        // A made-up reference is never a picture of the stream; a stand-in
        // is shown from the pool frame it was made for.
        record = picture->buf[0] != nullptr && !IsMadeUp(picture)
                     ? static_cast<const BufferRecord*>(av_buffer_get_opaque(picture->buf[0]))
                     : nullptr;
        const bool standIn = record != nullptr && record->standInTag >= 0;
        if ((picture->buf[0] != nullptr && record == nullptr) || (standIn && !CopyStandIn(picture))) {
            av_frame_free(&picture);
        }
    }
    if (picture == nullptr) {
        return false;
    }
    const bool standIn = record != nullptr && record->standInTag >= 0;
    out->pY = standIn ? record->ref->pY : picture->data[0];
    out->pU = standIn ? record->ref->pU : picture->data[1];
    out->pV = standIn ? record->ref->pV : picture->data[2];
    out->nYStride = standIn ? record->ref->nYStride : picture->linesize[0];
    out->nUStride = standIn ? record->ref->nUStride : picture->linesize[1];
    out->nVStride = standIn ? record->ref->nVStride : picture->linesize[2];
    out->nYWidth = picture->width;
    out->nUWidth = out->nVWidth = picture->width >> 1;
    out->nYHeight = picture->height;
    out->nUHeight = out->nVHeight = picture->height >> 1;
    out->nIsUseful = 1;
    ++m_shownSinceOpen;
    out->nIndex = record != nullptr ? record->ref->nIndex : -1;
    // The planes stay: they are the pool's memory. Whether the frame stays
    // held is the codec's matter (its references), not this picture's.
    av_frame_free(&picture);
    return true;
}

void LavcDecoder::ReleasePending(int64_t upTo)
{
    std::lock_guard<std::mutex> lock(m_lock);
    int kept = 0;
    for (int i = 0; i < m_pendingCount; ++i) {
        if (m_pending[i].tag <= upTo) {
            if (m_frameThreads && m_pending[i].ref->pInUse != nullptr) {
                StoreInUse(m_pending[i].ref->pInUse, REF_FRAME_RELEASED);
            }
        } else {
            m_pending[kept++] = m_pending[i];
        }
    }
    m_pendingCount = kept;
}

int LavcDecoder::FramesInUse()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_inUseCount;
}

int LavcDecoder::GetBuffer(AVCodecContext* context, AVFrame* frame, int /*flags*/)
{
    auto* self = static_cast<LavcDecoder*>(context->opaque);
    const int r = self->TakeBuffer(context, frame);
    if (r < 0) {
        self->m_refused = true;
    }
    return r;
}

bool LavcDecoder::Fits(AVCodecContext* context, const AVFrame* frame, const DEC_REF_FRAME* ref) const
{
    int width = frame->width;
    int height = frame->height;
    int align[AV_NUM_DATA_POINTERS] = {};
    avcodec_align_dimensions2(context, &width, &height, align);
    unsigned char* const planes[3] = {ref->pY, ref->pU, ref->pV};
    const int strides[3] = {ref->nYStride, ref->nUStride, ref->nVStride};
    for (int i = 0; i < 3; ++i) {
        const int a = align[i] > 0 ? align[i] : 1;
        if (planes[i] == nullptr || strides[i] <= 0 || strides[i] % a != 0 ||
            reinterpret_cast<uintptr_t>(planes[i]) % static_cast<uintptr_t>(a) != 0) {
            return false;
        }
    }
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    const bool fits = width <= ref->nYStride && height <= ref->nYHeight && chromaWidth <= ref->nUStride &&
                      chromaWidth <= ref->nVStride && chromaHeight <= ref->nUHeight && chromaHeight <= ref->nVHeight;
    if (!fits) {
        m_neededWidth = frame->width;  // the frame is too small for the picture
        m_neededHeight = frame->height;
    }
    return fits;
}

int LavcDecoder::TakeBuffer(AVCodecContext* context, AVFrame* frame)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const int64_t tag = frame->reordered_opaque;
    if (m_standInFrom >= 0 && tag >= m_standInFrom) {
        if (tag == m_standInTag) {
            return StandInBuffer(context, frame, m_standInFrame);
        }
        if (m_standInTag >= 0) {
            m_standInFrom = -1;  // past the packet of stand-ins: as usual
        }
    }
    DEC_REF_FRAME* ref = nullptr;
    for (int i = 0; i < m_pendingCount; ++i) {
        if (m_pending[i].tag == tag) {
            ref = m_pending[i].ref;
            m_pending[i] = m_pending[--m_pendingCount];
            break;
        }
    }
    bool held = false;
    for (int i = 0; i < m_inUseCount; ++i) {
        held = held || m_inUse[i] == ref;
    }
    if (ref != nullptr && !held && m_standInFrom >= 0 && tag >= m_standInFrom) {
        // The pool frame waits aside, held, for the packet's own picture.
        m_standInTag = tag;
        m_standInFrame = ref;
        m_standInBuffers = 0;
        if (ref->pInUse != nullptr) {
            StoreInUse(ref->pInUse, REF_FRAME_HELD);
        }
        m_lastTakenTag = tag;
        m_lastTakenLayout.uOffset = ref->pU - ref->pY;
        m_lastTakenLayout.vOffset = ref->pV - ref->pY;
        m_lastTakenLayout.frame = *ref;
        return StandInBuffer(context, frame, ref);
    }
    if (ref == nullptr) {
        // A second buffer for a packet whose own frame is taken: the codec
        // makes up a reference. A packet handed without a frame is refused.
        if (frame->reordered_opaque == m_lastTakenTag) {
            return MadeUpBuffer(context, frame);
        }
        if (m_kind == Kind::H264) {
            std::printf("h264_get_buffer fail");
        }
        return AVERROR(EINVAL);
    }
    m_lastTakenTag = frame->reordered_opaque;
    m_lastTakenLayout.uOffset = ref->pU - ref->pY;
    m_lastTakenLayout.vOffset = ref->pV - ref->pY;
    m_lastTakenLayout.frame = *ref;
    // A frame the codec still keeps as a reference is not written over; a
    // picture that is not 8-bit 4:2:0 or does not fit is refused.
    auto* record = new (std::nothrow) BufferRecord{this, ref, ref->pInUse};
    AVBufferRef* buffer = nullptr;
    if (!held && m_inUseCount < kCodecFramesInUse && IsPlanar420(frame->format) && Fits(context, frame, ref) &&
        record != nullptr) {
        const size_t size = static_cast<size_t>(ref->pV - ref->pY) +
                            static_cast<size_t>(ref->nVStride) * static_cast<size_t>(ref->nVHeight);
        buffer = av_buffer_create(ref->pY, size, &LavcDecoder::FreeBuffer, record, 0);
    }
    if (buffer == nullptr) {
        delete record;
        if (m_frameThreads && ref->pInUse != nullptr && !held) {
            StoreInUse(ref->pInUse, REF_FRAME_RELEASED);
        }
        return AVERROR(EINVAL);
    }
    for (auto*& b : frame->buf) {
        b = nullptr;
    }
    for (auto*& d : frame->data) {
        d = nullptr;
    }
    frame->buf[0] = buffer;
    frame->data[0] = ref->pY;
    frame->data[1] = ref->pU;
    frame->data[2] = ref->pV;
    frame->linesize[0] = ref->nYStride;
    frame->linesize[1] = ref->nUStride;
    frame->linesize[2] = ref->nVStride;
    frame->extended_data = frame->data;
    m_inUse[m_inUseCount++] = ref;
    if (ref->pInUse != nullptr) {
        StoreInUse(ref->pInUse, REF_FRAME_HELD);
    }
    return 0;
}

namespace {

// Blocks of made-up pictures and stand-ins kept for reuse: the references a
// key frame's pictures name (a few), of one picture size.
constexpr size_t kSpareBlocksKept = 4;

}  // namespace

LavcDecoder::SpareMemory::~SpareMemory()
{
    for (auto& block : m_blocks) {
        av_free(block.first);
    }
}

uint8_t* LavcDecoder::SpareMemory::Take(size_t size)
{
    uint8_t* data = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto it = m_blocks.begin(); it != m_blocks.end(); ++it) {
            if (it->second == size) {
                data = it->first;
                m_blocks.erase(it);
                break;
            }
        }
        if (data == nullptr) {
            ++m_fresh;
        }
    }
    if (data == nullptr) {
        return static_cast<uint8_t*>(av_mallocz(size));
    }
    // Cleared as a fresh block is.
    std::memset(data, 0, size);
    return data;
}

void LavcDecoder::SpareMemory::Give(uint8_t* data, size_t size)
{
    if (data == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    // Blocks of another picture size are of no more use.
    for (auto it = m_blocks.begin(); it != m_blocks.end();) {
        if (it->second != size) {
            av_free(it->first);
            it = m_blocks.erase(it);
        } else {
            ++it;
        }
    }
    if (m_blocks.size() >= kSpareBlocksKept) {
        av_free(data);
        return;
    }
    m_blocks.emplace_back(data, size);
}

size_t LavcDecoder::SpareMemory::Fresh()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_fresh;
}

uint8_t* LavcDecoder::AllocateLikeTaken(AVCodecContext* context, AVFrame* frame, size_t& size,
                                        uint8_t* planes[3]) const
{
    const Layout& layout = m_lastTakenLayout;
    if (!IsPlanar420(frame->format) || layout.uOffset <= 0 || layout.vOffset <= layout.uOffset) {
        return nullptr;
    }
    // The same planes, strides and spare rows as the pool frame, at the same
    // offsets from an address aligned as the pool aligns its planes.
    DEC_REF_FRAME shape = layout.frame;
    const int64_t bytes = layout.vOffset + static_cast<int64_t>(shape.nVStride) * (shape.nVHeight + kRefRowMargin / 2);
    if (bytes <= 0 || bytes > INT_MAX - kRefPlaneAlign) {
        return nullptr;
    }
    size = static_cast<size_t>(bytes) + kRefPlaneAlign;
    uint8_t* data = m_spare->Take(size);
    if (data == nullptr) {
        return nullptr;
    }
    const auto misalign = reinterpret_cast<uintptr_t>(data) % kRefPlaneAlign;
    uint8_t* base = data + (misalign == 0 ? 0 : kRefPlaneAlign - misalign);
    shape.pY = base;
    shape.pU = base + layout.uOffset;
    shape.pV = base + layout.vOffset;
    if (!Fits(context, frame, &shape)) {
        m_spare->Give(data, size);
        return nullptr;
    }
    planes[0] = shape.pY;
    planes[1] = shape.pU;
    planes[2] = shape.pV;
    return data;
}

namespace {

// Hands buffer to frame with the planes and the pool frame's strides.
void SetPlanes(AVFrame* frame, AVBufferRef* buffer, uint8_t* const planes[3], const DEC_REF_FRAME& shape)
{
    for (auto*& b : frame->buf) {
        b = nullptr;
    }
    for (auto*& d : frame->data) {
        d = nullptr;
    }
    frame->buf[0] = buffer;
    frame->data[0] = planes[0];
    frame->data[1] = planes[1];
    frame->data[2] = planes[2];
    frame->linesize[0] = shape.nYStride;
    frame->linesize[1] = shape.nUStride;
    frame->linesize[2] = shape.nVStride;
    frame->extended_data = frame->data;
}

}  // namespace

int LavcDecoder::MadeUpBuffer(AVCodecContext* context, AVFrame* frame)
{
    size_t size = 0;
    uint8_t* planes[3] = {};
    uint8_t* data = AllocateLikeTaken(context, frame, size, planes);
    if (data == nullptr) {
        return AVERROR(EINVAL);
    }
    auto* record = new (std::nothrow) BufferRecord{this, nullptr, nullptr, -1, m_spare, size, true};
    AVBufferRef* buffer =
        record != nullptr ? av_buffer_create(data, size, &LavcDecoder::FreeMadeUp, record, 0) : nullptr;
    if (buffer == nullptr) {
        m_spare->Give(data, size);
        delete record;
        return AVERROR(ENOMEM);
    }
    SetPlanes(frame, buffer, planes, m_lastTakenLayout.frame);
    return 0;
}

int LavcDecoder::StandInBuffer(AVCodecContext* context, AVFrame* frame, DEC_REF_FRAME* ref)
{
    size_t size = 0;
    uint8_t* planes[3] = {};
    uint8_t* data = AllocateLikeTaken(context, frame, size, planes);
    auto* record = new (std::nothrow) BufferRecord{this, ref, nullptr, m_standInTag, m_spare, size};
    AVBufferRef* buffer = data != nullptr && record != nullptr
                              ? av_buffer_create(data, size, &LavcDecoder::FreeStandIn, record, 0)
                              : nullptr;
    if (buffer == nullptr) {
        m_spare->Give(data, size);
        delete record;
        return AVERROR(ENOMEM);
    }
    ++m_standInBuffers;
    SetPlanes(frame, buffer, planes, m_lastTakenLayout.frame);
    return 0;
}

void LavcDecoder::FreeStandIn(void* opaque, uint8_t* data)
{
    auto* record = static_cast<BufferRecord*>(opaque);
    LavcDecoder* self = record->owner;
    {
        std::lock_guard<std::mutex> lock(self->m_lock);
        // The packet's pictures all gone without its own shown: its pool
        // frame goes back.
        if (record->standInTag == self->m_standInTag && --self->m_standInBuffers == 0) {
            self->ReleaseStandIn();
        }
    }
    record->spare->Give(data, record->size);
    delete record;
}

void LavcDecoder::FreeMadeUp(void* opaque, uint8_t* data)
{
    auto* record = static_cast<BufferRecord*>(opaque);
    record->spare->Give(data, record->size);
    delete record;
}

void LavcDecoder::ReleaseStandIn()
{
    if (m_standInFrame != nullptr && m_standInFrame->pInUse != nullptr) {
        StoreInUse(m_standInFrame->pInUse, REF_FRAME_RELEASED);
    }
    m_standInFrame = nullptr;
}

bool LavcDecoder::CopyStandIn(AVFrame* picture)
{
    const auto* record = static_cast<const BufferRecord*>(av_buffer_get_opaque(picture->buf[0]));
    std::lock_guard<std::mutex> lock(m_lock);
    DEC_REF_FRAME* ref = m_standInFrame;
    if (ref == nullptr || record->standInTag != m_standInTag || record->ref != ref) {
        return false;
    }
    const int chromaWidth = (picture->width + 1) / 2;
    const int chromaHeight = (picture->height + 1) / 2;
    av_image_copy_plane(ref->pY, ref->nYStride, picture->data[0], picture->linesize[0], picture->width,
                        picture->height);
    av_image_copy_plane(ref->pU, ref->nUStride, picture->data[1], picture->linesize[1], chromaWidth, chromaHeight);
    av_image_copy_plane(ref->pV, ref->nVStride, picture->data[2], picture->linesize[2], chromaWidth, chromaHeight);
    // Shown from here on as any picture: the codec keeps its own copy.
    ReleaseStandIn();
    return true;
}

bool LavcDecoder::IsMadeUp(const AVFrame* frame)
{
    // Every buffer the codec holds is one of GetBuffer's, with its record.
    return frame->buf[0] != nullptr && static_cast<const BufferRecord*>(av_buffer_get_opaque(frame->buf[0]))->madeUp;
}

void LavcDecoder::FreeBuffer(void* opaque, uint8_t* /*data*/)
{
    auto* record = static_cast<BufferRecord*>(opaque);
    LavcDecoder* self = record->owner;
    {
        std::lock_guard<std::mutex> lock(self->m_lock);
        for (int i = 0; i < self->m_inUseCount; ++i) {
            if (self->m_inUse[i] == record->ref) {
                self->m_inUse[i] = self->m_inUse[--self->m_inUseCount];
                self->m_inUse[self->m_inUseCount] = nullptr;
                break;
            }
        }
        if (record->inUse != nullptr) {
            StoreInUse(record->inUse, REF_FRAME_RELEASED);
        }
    }
    delete record;
}

}  // namespace Talvo::Play
