// The libavcodec side shared by the H.264 and H.265 entry points (and the
// MPEG-4 decoder's advanced layers): one codec
// context that decodes into the caller's reference frames (see the head
// comment of CodecEntryPoints.h for the rules). Internal to play/media.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "play/media/DecodeTypes.h"

struct AVCodec;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;

namespace Talvo::Play {

// The most reference frames a codec may hold at once, and the most frames
// handed with packets the codec has not reached yet.
constexpr int kCodecFramesInUse = 64;
// Zeroed bytes a packet needs after its end (libavcodec reads whole words).
constexpr int kLavcPacketPadding = 64;

class LavcDecoder {
public:
    // Which libavcodec decoder.
    enum class Kind { H264, Hevc, Mpeg4 };

    struct Options {
        int threads = 1;
        // libavcodec "thread_type" option value, or null for the default.
        const char* threadType = nullptr;
        bool noErrorDetection = false;
    };

    LavcDecoder() = default;
    ~LavcDecoder();
    LavcDecoder(const LavcDecoder&) = delete;
    LavcDecoder& operator=(const LavcDecoder&) = delete;

    // Opens the codec; false (after a message on standard error) on failure.
    bool Open(Kind kind, const Options& options);

    // Sends one packet (data, length > 0) with the reference frame that is to
    // receive its picture, then takes at most one picture out. Returns length
    // when the codec took the packet, -1 when a picture was refused, or the
    // codec's negative error.
    int Decode(DEC_REF_FRAME* ref, unsigned char* data, int length, DEC_OUTPUT_PARAM* out);
    // Takes one delayed picture out (the codec is told the stream ended;
    // the next packet starts it afresh). Returns 0, or -1 when a picture was
    // refused.
    int Drain(DEC_OUTPUT_PARAM* out);

    // Frames the codec holds now (in its list of frames in use).
    int FramesInUse();
    bool FrameThreads() const { return m_frameThreads; }
    // The threads asked for at the open (an H.264 stream starts on one).
    int ThreadsAsked() const { return m_options.threads; }

private:
    struct BufferRecord;
    // Memory of made-up pictures and stand-ins, kept for the next ones:
    // decoding from a key frame makes pictures up each time (the references
    // the key frame's pictures name), and whole-picture blocks taken fresh
    // from the system each time cost their page faults and clearing on every
    // seek. Shared with the buffers, which the codec may free after the
    // context it decoded for.
    class SpareMemory {
    public:
        ~SpareMemory();
        // A cleared block of size bytes (aligned as av_malloc aligns), or null.
        uint8_t* Take(size_t size);
        // Keeps the block for the next Take, or frees it.
        void Give(uint8_t* data, size_t size);
        // Blocks taken from the system so far.
        size_t Fresh();

    private:
        std::mutex m_lock;
        std::vector<std::pair<uint8_t*, size_t>> m_blocks;
        size_t m_fresh = 0;
    };
    struct Pending {
        int64_t tag;
        DEC_REF_FRAME* ref;
    };

    // The codec context with `threads` threads; false (after a message) on
    // failure.
    bool OpenContext(int threads);
    // A new context in place of the one there (its frames taken and not
    // given out go back).
    bool ReopenContext(int threads);
    // The threads a context starts with: H.264 starts on one.
    int StartThreads() const;
    // Tells the codec the stream ended and takes every picture it had left.
    void DrainInto();
    static int GetBuffer(AVCodecContext* context, AVFrame* frame, int flags);
    static void FreeBuffer(void* opaque, uint8_t* data);
    int TakeBuffer(AVCodecContext* context, AVFrame* frame);
    // A second buffer the codec asks for one packet: a picture it makes up
    // in place of a reference the stream does not hold (decoding from a key
    // frame that names earlier pictures, a lost picture's gap). It lives in
    // memory of its own laid out like the packet's pool frame, since the
    // codec predicts every picture with the current picture's line lengths.
    // Under m_lock.
    int MadeUpBuffer(AVCodecContext* context, AVFrame* frame);
    static bool IsMadeUp(const AVFrame* frame);
    // H.264 after an open or a flush: the first packet whose frame the codec
    // takes may begin with pictures made up for a gap in the frame numbers
    // (decoding from a key frame that is not an instantaneous refresh), and
    // those come before the packet's own picture. That packet's buffers are
    // all stand-ins laid out like its pool frame, which is kept aside; the
    // one the codec gives out (made-up pictures never are) is copied into
    // the pool frame. Under m_lock.
    int StandInBuffer(AVCodecContext* context, AVFrame* frame, DEC_REF_FRAME* ref);
    static void FreeStandIn(void* opaque, uint8_t* data);
    // Gives the kept pool frame back to the pool (under m_lock).
    void ReleaseStandIn();
    // Copies a stand-in picture into the kept pool frame; false when there
    // is none (it was given back).
    bool CopyStandIn(AVFrame* picture);
    // The planes of memory of its own (cleared) laid out like the last pool
    // frame taken (m_lastTakenLayout) for frame; null when they do not fit.
    uint8_t* AllocateLikeTaken(AVCodecContext* context, AVFrame* frame, size_t& size, uint8_t* planes[3]) const;
    static void FreeMadeUp(void* opaque, uint8_t* data);
    // The tag of the last packet whose frame the codec took, and that frame's
    // layout (plane offsets from pY, strides, rows) (under m_lock).
    int64_t m_lastTakenTag = -1;
    struct Layout {
        int64_t uOffset = 0;
        int64_t vOffset = 0;
        DEC_REF_FRAME frame{};  // strides and rows; its pointers unused
    } m_lastTakenLayout;
    bool Fits(AVCodecContext* context, const AVFrame* frame, const DEC_REF_FRAME* ref) const;
    // Takes every picture the codec has ready into m_ready (so that the
    // next packet is decoded while it is sent); error gets a failure other
    // than "nothing ready" or the end of a drain, eof the end of a drain.
    void Collect(int& error, bool& eof);
    // Hands the oldest ready picture out; false when none is ready.
    bool Output(DEC_OUTPUT_PARAM* out);
    // Gives back the handed frames whose packets the codec has passed
    // without taking them: tags up to `upTo`.
    void ReleasePending(int64_t upTo);
    int Result(int result);
    // Result, and on a refusal of a picture too large for its frame that
    // picture's coded size in out's nYWidth and nYHeight.
    int Refused(int result, DEC_OUTPUT_PARAM* out);

    Kind m_kind = Kind::H264;
    Options m_options;
    int m_threads = 1;              // the context's
    int64_t m_shownSinceOpen = 0;   // pictures given out since the context opened
    const AVCodec* m_codec = nullptr;
    AVCodecContext* m_context = nullptr;
    AVPacket* m_packet = nullptr;
    std::deque<AVFrame*> m_ready;
    bool m_frameThreads = false;
    bool m_draining = false;
    int64_t m_tag = 0;

    std::mutex m_lock;  // the two lists below
    int m_inUseCount = 0;
    DEC_REF_FRAME* m_inUse[kCodecFramesInUse] = {};
    int m_pendingCount = 0;
    Pending m_pending[kCodecFramesInUse] = {};
    std::atomic<bool> m_refused{false};
    // The coded size of the last picture refused for being larger than the
    // frame it was given (0 when none; under m_lock).
    mutable int m_neededWidth = 0;
    mutable int m_neededHeight = 0;
    // Stand-ins (H.264): packets from tag m_standInFrom on (-1: none) until
    // one is taken; its tag and its pool frame, and its stand-in buffers
    // still alive (under m_lock).
    int64_t m_standInFrom = -1;
    int64_t m_standInTag = -1;
    DEC_REF_FRAME* m_standInFrame = nullptr;
    int m_standInBuffers = 0;
    std::shared_ptr<SpareMemory> m_spare = std::make_shared<SpareMemory>();

public:
    // Blocks taken from the system for made-up pictures and stand-ins so
    // far (for tests: those freed are taken again).
    size_t FreshSpareBlocks() { return m_spare->Fresh(); }
};

}  // namespace Talvo::Play
