// Decoding of pictures an encoder cut into one row of up to eight side-by-side
// slices, each coded as a picture of its own: one worker thread per slice,
// each with its own decoder and reference frame pool, and a join of the
// slices line by line into one picture in the caller's reference frame.
//
// Every decode carries a frame number: outputs, ready flags and the error
// of a slice count only for the frame they were made for, so a late worker
// (after a time-out) cannot mix into a later picture. Slice data is copied
// before the workers see it, so a time-out leaves no worker reading the
// caller's memory.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

#include <atomic>
#include <cstdint>
#include <list>
#include <vector>

#include "play/core/PlayCore.h"
#include "play/media/DecodeTypes.h"
#include "play/media/RefFramePool.h"
#include "play/media/VideoDecode.h"

namespace Talvo::Play {

// The most slices in a row.
constexpr unsigned kMaxSlices = 8;
// Bytes of one slice table entry: left, top, right, bottom (16-bit each),
// the slice's offset in the payload (32-bit) and 4 unread bytes.
constexpr unsigned kSliceEntrySize = 16;
// A worker's idle poll.
constexpr unsigned kSliceWorkerPollMs = 10;
// Frames of each slice pool.
constexpr int kSlicePoolFrames = 4;

// The receiver of joined pictures (the play graph). Called on the thread
// that called CMultiDecode::Decode.
class IMultiVideoDecode {
public:
    virtual int OnMultiVideoDecodeFinished(__SF_PLAY_DIRECTION direction, __SF_AVINDEX_INFO* index,
                                           DEC_OUTPUT_PARAM* picture) = 0;

protected:
    ~IMultiVideoDecode() = default;
};

struct _DECODE_THREAD {
    CSFThread* thread;
    unsigned slice;
};

class CMultiDecode {
public:
    explicit CMultiDecode(IMultiVideoDecode* owner);
    ~CMultiDecode();
    CMultiDecode(const CMultiDecode&) = delete;
    CMultiDecode& operator=(const CMultiDecode&) = delete;

    // Back to no workers, no layout, nothing pending.
    void Init();
    // 1 when a worker runs for every slice, 0 when one could not be made.
    int Start();
    // Ends and removes every worker; 1.
    int Stop();
    // Decodes the frame of `index` into target and hands the joined picture
    // to the owner: the owner's result, or 0 on any failure (bad slice
    // table, a slice that failed or timed out, slices that do not make up the
    // picture, a target too small, no owner). Blocks until done.
    int Decode(__SF_PLAY_DIRECTION direction, __SF_AVINDEX_INFO* index, DEC_REF_FRAME* target);
    // True when the frame is one row of 1 to 8 slices whose table lies inside
    // the frame, with offsets rising inside the payload.
    bool Parse(__SF_FRAME_INFO* frame);
    // Joins the slices of the current frame into target (packed: line pitch
    // = picture width) and describes it in out; false when error is set, a
    // slice is missing, the slices do not make up the picture or target
    // cannot hold it.
    bool CoalesceYUV(DEC_REF_FRAME* target, DEC_OUTPUT_PARAM* out, int error);
    bool IsDecodeFinished();

    unsigned GetWorkerCount() const { return m_workerCount; }
    size_t GetRunningWorkers();

private:
    struct SliceInput {
        int16_t codecType;
        unsigned char* data;
        int32_t length;
        uint16_t width;
        uint16_t height;
        int32_t offset;
        uint32_t frameNo;
    };
    struct StartRecord {
        CMultiDecode* self;
        unsigned slice;
    };

    static void* fMultiDecodeRoutine(void* argument);
    void MultiDecodeRoutine(unsigned slice);
    void ResetResolution(unsigned slice);
    void WaitForSlices();
    void FailSlice(uint32_t frameNo);
    void ClearOutput(unsigned slice);

    std::list<_DECODE_THREAD> m_workers;
    CSFMutex m_mainLock;
    CSFMutex m_inputLock[kMaxSlices];
    SliceInput m_input[kMaxSlices] = {};
    std::vector<unsigned char> m_sliceData[kMaxSlices];
    int m_work[kMaxSlices] = {};
    CSFMutex m_outputLock[kMaxSlices];
    DEC_OUTPUT_PARAM m_output[kMaxSlices] = {};
    int m_ready[kMaxSlices] = {};
    uint32_t m_readyFrame[kMaxSlices] = {};
    CSFEvent m_done;
    CRefFramePool m_pools[kMaxSlices];
    CVideoDecode m_decoders[kMaxSlices];
    IMultiVideoDecode* m_owner;
    unsigned m_workerCount = 0;
    std::atomic<int> m_stopped{1};
    std::atomic<int> m_started{0};
    // The number of the frame a slice failed for, 0 for none.
    std::atomic<uint32_t> m_error{0};
    std::atomic<uint32_t> m_frameNo{0};
    // m_workerCount and the layout change only while no worker runs.
    unsigned m_width = 0;
    unsigned m_height = 0;
    unsigned m_rows = 0;
    unsigned m_columns = 0;
    // The slices of the frame Parse accepted last.
    SliceInput m_parsed[kMaxSlices] = {};
    unsigned m_parsedCount = 0;
};

}  // namespace Talvo::Play
