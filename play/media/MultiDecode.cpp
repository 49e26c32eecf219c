/*
 * Decodes a picture cut into side-by-side slices on one worker thread per slice and joins the
 * results into the caller's frame. Decode checks the slice table, restarts the workers when the
 * layout changes, copies each slice's bytes and sets its work flag, then blocks until the slices
 * are ready, one has failed or Stop is called. Workers poll their flags, decode under the slice's
 * input lock and publish under its output lock; where both are held, input is taken first. The
 * frame number ties outputs and errors to one picture, so leftovers of an earlier one do not
 * count.
 */
#include "play/media/MultiDecode.h"

#include <cstring>

namespace Talvo::Play {

namespace {

uint16_t ReadLE16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

int32_t ReadLE32(const unsigned char* p)
{
    // Widened to unsigned first, as the top byte could overflow a signed int when shifted. An
    // offset with its highest bit set comes out negative, and Parse refuses it.
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// Offsets of a slice table entry's fields.
constexpr size_t kEntryLeft = 0;
constexpr size_t kEntryTop = 2;
constexpr size_t kEntryRight = 4;
constexpr size_t kEntryBottom = 6;
constexpr size_t kEntryOffset = 8;

}  // namespace

CMultiDecode::CMultiDecode(IMultiVideoDecode* owner) : m_owner(owner)
{
    m_done.SFCreateEvent(0, 0);
    Init();
}

CMultiDecode::~CMultiDecode()
{
    Stop();
    m_done.CloseEvent();
}

void CMultiDecode::Init()
{
    m_workerCount = 4;
    m_stopped = 1;
    m_started = 0;
    m_width = 0;
    m_height = 0;
    m_rows = 0;
    m_columns = 0;
    m_error = 0;
    for (unsigned s = 0; s < kMaxSlices; ++s) {
        {
            CSFAutoMutexLock in(m_inputLock[s]);
            m_input[s] = {};
            m_work[s] = 0;
        }
        // ClearOutput takes the output lock itself, so it runs before this scope takes it.
        ClearOutput(s);
        CSFAutoMutexLock out(m_outputLock[s]);
        m_readyFrame[s] = 0;
    }
}

void CMultiDecode::ClearOutput(unsigned slice)
{
    CSFAutoMutexLock out(m_outputLock[slice]);
    m_output[slice] = {};
    m_ready[slice] = 0;
}

size_t CMultiDecode::GetRunningWorkers()
{
    CSFAutoMutexLock lock(m_mainLock);
    return m_workers.size();
}

int CMultiDecode::Start()
{
    // Has to be cleared before a thread exists, or a new worker could find it set and leave its
    // loop at once.
    m_stopped = 0;
    CSFAutoMutexLock lock(m_mainLock);
    for (unsigned s = 0; s < m_workerCount && s < kMaxSlices; ++s) {
        auto* thread = new CSFThread;
        // The new thread owns this record and deletes it when its routine ends; only a failed
        // creation leaves it to be deleted here.
        auto* record = new StartRecord{this, s};
        if (thread->CreateThread(0, &CMultiDecode::fMultiDecodeRoutine, record, 0, nullptr) == 0) {
            delete record;
            delete thread;
            return 0;
        }
        // Listed before the pool is made, so that after a pool failure Stop still finds this
        // thread. Decode calls Stop when Start returns 0.
        m_workers.push_back({thread, s});
        if (m_pools[s].Create(kSlicePoolFrames) < 0) {
            return 0;
        }
    }
    m_started = 1;
    return 1;
}

int CMultiDecode::Stop()
{
    // Set before the event, so that a Decode blocked in WaitForSlices sees it on waking and
    // returns 0.
    m_stopped = 1;
    m_started = 0;
    m_done.SetEvent();
    {
        CSFAutoMutexLock lock(m_mainLock);
        while (!m_workers.empty()) {
            _DECODE_THREAD worker = m_workers.front();
            m_workers.pop_front();
            // A worker looks at the flag only between slices, so this lasts until its current
            // decode is over. Its decoder and pool are in use up to then and can only be closed
            // afterwards.
            worker.thread->WaitThreadExit(kSFInfinite);
            delete worker.thread;
            // The decoder gives its frames back before the pool goes.
            m_decoders[worker.slice].Close();
            m_pools[worker.slice].Destroy();
        }
    }
    Init();
    return 1;
}

void* CMultiDecode::fMultiDecodeRoutine(void* argument)
{
    auto* record = static_cast<StartRecord*>(argument);
    record->self->MultiDecodeRoutine(record->slice);
    delete record;
    return nullptr;
}

void CMultiDecode::FailSlice(uint32_t frameNo)
{
    // Only the frame being decoded is failed, once: a late failure of an
    // earlier frame's slice neither ends the wait for this one nor keeps
    // this one's failure from being told.
    if (frameNo != m_frameNo.load()) {
        return;
    }
    uint32_t seen = m_error.load();
    // When several slices fail in one frame, the first to store the number signals and the others
    // find it in seen and leave. The weak exchange may fail spuriously, hence the loop.
    while (seen != frameNo) {
        if (m_error.compare_exchange_weak(seen, frameNo)) {
            m_done.SetEvent();
            return;
        }
    }
}

void CMultiDecode::MultiDecodeRoutine(unsigned slice)
{
    bool idle = false;
    while (m_stopped == 0) {
        if (idle) {
            CSFSystem::SFSleep(kSliceWorkerPollMs);
        }
        bool done = false;
        {
            // The slice is decoded under its input lock: a new frame's work
            // for this slice waits for it.
            CSFAutoMutexLock in(m_inputLock[slice]);
            idle = m_work[slice] == 0;
            // Going round again releases the input lock before the sleep, so Decode can hand over
            // work meanwhile.
            if (idle) {
                continue;
            }
            m_work[slice] = 0;
            const SliceInput job = m_input[slice];
            DEC_REF_FRAME* ref = m_pools[slice].GetRefFrame(nullptr);
            DEC_OUTPUT_PARAM output{};
            // Without a reference frame done stays false, so the slice is reported as failed and
            // Decode is not left waiting for it.
            if (ref != nullptr) {
                DEC_INPUT_PARAM input{};
                input.pRefFrame = ref;
                input.pData = job.data;
                input.nLength = job.length;
                input.nMode1 = 1;
                input.nMode2 = 1;
                input.nFlags = kDecodeNormalSpeed;
                done = m_decoders[slice].Decode(job.codecType, &input, &output) >= 1;
            }
            if (!done) {
                FailSlice(job.frameNo);
                continue;
            }
            CSFAutoMutexLock out(m_outputLock[slice]);
            m_output[slice] = output;
            m_ready[slice] = 1;
            m_readyFrame[slice] = job.frameNo;
        }
        // Asked after both locks are released, since the check takes the output locks itself, this
        // slice's among them. The last worker to publish sees all slices ready and wakes Decode.
        if (IsDecodeFinished()) {
            m_done.SetEvent();
        }
    }
}

bool CMultiDecode::IsDecodeFinished()
{
    // A slice's output for the current frame exists only after its worker
    // took (and cleared) the work flag.
    const uint32_t current = m_frameNo;
    for (unsigned s = 0; s < m_workerCount && s < kMaxSlices; ++s) {
        CSFAutoMutexLock out(m_outputLock[s]);
        if (m_ready[s] == 0 || m_readyFrame[s] != current) {
            return false;
        }
    }
    return true;
}

bool CMultiDecode::Parse(__SF_FRAME_INFO* frame)
{
    m_parsedCount = 0;
    if (frame == nullptr || frame->pHeader == nullptr || frame->pContent == nullptr) {
        return false;
    }
    const unsigned rows = frame->nSliceRows;
    const unsigned columns = frame->nSliceColumns;
    // Zero rows or columns are caught by the product, which leaves one row of 1 to 8 slices. Four
    // slices need a table of 1 * 16 * 4 = 64 bytes.
    if (rows >= 2 || columns > kMaxSlices || rows * columns == 0 ||
        frame->nSliceTableLength != rows * kSliceEntrySize * columns) {
        return false;
    }
    // Besides the counts, a table past the frame's end, offsets that do not
    // rise inside the payload and slices of no width or height are refused:
    // taken as they came, the table and the slices were read past the frame
    // (a slice's length came out negative).
    if (static_cast<size_t>(frame->nSliceTableOffset) + frame->nSliceTableLength > frame->nFrameLength) {
        return false;
    }
    const unsigned char* table = frame->pHeader + frame->nSliceTableOffset;
    const int64_t payload = frame->nFrameBodyLength;
    // Starting at -1 lets the first slice begin at offset 0 and refuses negative offsets.
    int64_t previous = -1;
    for (unsigned s = 0; s < columns; ++s) {
        const unsigned char* e = table + s * kSliceEntrySize;
        SliceInput& slice = m_parsed[s];
        slice = {};
        const int width = ReadLE16(e + kEntryRight) - ReadLE16(e + kEntryLeft);
        const int height = ReadLE16(e + kEntryBottom) - ReadLE16(e + kEntryTop);
        const int32_t offset = ReadLE32(e + kEntryOffset);
        if (width <= 0 || height <= 0 || offset <= previous || offset >= payload) {
            return false;
        }
        slice.width = static_cast<uint16_t>(width);
        slice.height = static_cast<uint16_t>(height);
        slice.offset = offset;
        previous = offset;
    }
    for (unsigned s = 0; s < columns; ++s) {
        // A slice runs to the start of the next, the last one to the payload's end: offsets 0,
        // 5000 and 9000 in 12000 bytes give lengths 5000, 4000 and 3000.
        const int64_t end = s + 1 < columns ? m_parsed[s + 1].offset : payload;
        m_parsed[s].length = static_cast<int32_t>(end - m_parsed[s].offset);
        m_parsed[s].codecType = frame->nEncodeType;
        m_parsed[s].data = frame->pContent + m_parsed[s].offset;
    }
    m_parsedCount = columns;
    return true;
}

void CMultiDecode::ResetResolution(unsigned slice)
{
    // The caller holds the slice's input lock and has filled m_input. The worker decodes under the
    // same lock, so pool and decoder do not change size in the middle of a slice.
    m_pools[slice].Reset(m_input[slice].width, m_input[slice].height);
    m_decoders[slice].Reset(m_input[slice].width, m_input[slice].height);
}

void CMultiDecode::WaitForSlices()
{
    // Without a time limit: the slices end with a picture or a failure, and
    // Stop wakes the wait.
    while (m_stopped == 0 && m_error != m_frameNo && !IsDecodeFinished()) {
        // Waking proves nothing by itself, as a late worker may have signalled, so the loop tests
        // its conditions again.
        m_done.WaitForEvent(kSFInfinite);
    }
}

int CMultiDecode::Decode(__SF_PLAY_DIRECTION direction, __SF_AVINDEX_INFO* index, DEC_REF_FRAME* target)
{
    if (index == nullptr || target == nullptr || !Parse(&index->frame)) {
        return 0;
    }
    const __SF_FRAME_INFO& frame = index->frame;
    const unsigned rows = frame.nSliceRows;
    const unsigned columns = frame.nSliceColumns;
    if (m_started == 0 || rows != m_rows || columns != m_columns) {
        // First frame, or a new layout: a worker per slice.
        if (m_started != 0) {
            Stop();
        }
        // Set after Stop, whose Init zeroes the layout and puts the worker count back to 4.
        m_rows = rows;
        m_columns = columns;
        m_workerCount = rows * columns;
        if (Start() == 0) {
            Stop();
            return 0;
        }
    }
    m_width = frame.nWidth;
    m_height = frame.nHeight;
    const uint32_t next = m_frameNo + 1;
    // 0 is left out because m_error uses it for no failure: after 4294967295 comes 1.
    m_frameNo = next == 0 ? 1 : next;
    // Reset before any work flag is set, so a signal for this frame cannot be wiped out.
    m_done.ResetEvent();
    m_error = 0;
    for (unsigned s = 0; s < m_workerCount; ++s) {
        ClearOutput(s);
        // Taken only once a late worker of an earlier frame is done.
        CSFAutoMutexLock in(m_inputLock[s]);
        const SliceInput& parsed = m_parsed[s];
        m_sliceData[s].assign(parsed.data, parsed.data + parsed.length);
        m_input[s] = parsed;
        // Taken after assign, which may move the vector's storage; the worker then reads the copy
        // and not the caller's frame.
        m_input[s].data = m_sliceData[s].data();
        m_input[s].frameNo = m_frameNo;
        ResetResolution(s);
        m_work[s] = 1;
    }
    WaitForSlices();
    if (m_stopped != 0) {
        return 0;
    }
    DEC_OUTPUT_PARAM out{};
    if (!CoalesceYUV(target, &out, m_error == m_frameNo ? 1 : 0) || m_owner == nullptr) {
        return 0;
    }
    return m_owner->OnMultiVideoDecodeFinished(direction, index, &out);
}

bool CMultiDecode::CoalesceYUV(DEC_REF_FRAME* target, DEC_OUTPUT_PARAM* out, int error)
{
    if (error != 0 || !IsDecodeFinished() || target == nullptr || out == nullptr) {
        return false;
    }
    const unsigned count = m_workerCount;
    DEC_OUTPUT_PARAM slices[kMaxSlices];
    int64_t width = 0;
    int64_t chromaWidth = 0;
    for (unsigned s = 0; s < count; ++s) {
        CSFAutoMutexLock lock(m_outputLock[s]);
        // Copies the record, not the pixels. The planes are read below without the lock, relying
        // on a worker starting another slice only once Decode sets its work flag.
        slices[s] = m_output[s];
        const DEC_OUTPUT_PARAM& o = slices[s];
        // Each slice is a whole column: the picture's height, an even width,
        // chroma of half its size. A slice the decoder gave another size
        // than the table said was copied past the target's planes.
        if (o.pY == nullptr || o.pU == nullptr || o.pV == nullptr || o.nYWidth <= 0 || o.nYWidth % 2 != 0 ||
            static_cast<unsigned>(o.nYHeight) != m_height || o.nUWidth != o.nYWidth / 2 ||
            o.nVWidth != o.nUWidth || o.nUHeight < o.nYHeight / 2 || o.nVHeight < o.nYHeight / 2) {
            return false;
        }
        width += o.nYWidth;
        chromaWidth += o.nUWidth;
    }
    const int64_t height = m_height;
    // The decoded widths must add up to the frame's: 960 + 960 for 1920. Target is measured before
    // the first byte is copied, so a refusal leaves its planes unchanged.
    if (width != m_width || target->pY == nullptr || target->pU == nullptr || target->pV == nullptr ||
        width > target->nYStride || height > target->nYHeight || chromaWidth > target->nUStride ||
        chromaWidth > target->nVStride || height / 2 > target->nUHeight || height / 2 > target->nVHeight) {
        return false;
    }
    // The pointer runs on without a gap, one line of each slice after the other, so the picture
    // lies packed whatever target's own stride is.
    unsigned char* y = target->pY;
    for (int64_t line = 0; line < height; ++line) {
        for (unsigned s = 0; s < count; ++s) {
            std::memcpy(y, slices[s].pY + line * slices[s].nYStride, static_cast<size_t>(slices[s].nYWidth));
            y += slices[s].nYWidth;
        }
    }
    unsigned char* u = target->pU;
    unsigned char* v = target->pV;
    // Chroma has half the lines and half the width: 1920 x 1080 gives 540 lines of 960 bytes in
    // each plane.
    for (int64_t line = 0; line < height / 2; ++line) {
        for (unsigned s = 0; s < count; ++s) {
            std::memcpy(u, slices[s].pU + line * slices[s].nUStride, static_cast<size_t>(slices[s].nUWidth));
            std::memcpy(v, slices[s].pV + line * slices[s].nVStride, static_cast<size_t>(slices[s].nVWidth));
            u += slices[s].nUWidth;
            v += slices[s].nVWidth;
        }
    }
    out->pY = target->pY;
    out->pU = target->pU;
    out->pV = target->pV;
    // The stride reported is the packed width, not target's nYStride, which may be larger.
    out->nYStride = out->nYWidth = static_cast<int32_t>(width);
    out->nUStride = out->nVStride = out->nUWidth = out->nVWidth = static_cast<int32_t>(chromaWidth);
    out->nYHeight = static_cast<int32_t>(height);
    out->nUHeight = out->nVHeight = static_cast<int32_t>(height / 2);
    out->nIsUseful = 1;
    out->nIndex = target->nIndex;
    for (unsigned s = 0; s < count; ++s) {
        CSFAutoMutexLock lock(m_outputLock[s]);
        // Marks the outputs as used, so IsDecodeFinished turns false and they cannot be joined a
        // second time.
        m_ready[s] = 0;
    }
    return true;
}

}  // namespace Talvo::Play
