#include "media/streamparser/StreamParseBase.h"

#include <cstring>

namespace Talvo::StreamParser {

int CStreamParseBase::DoCallBack(SP_FRAME_INFO* frame)
{
    return m_callback != nullptr ? m_callback->OnFrame(frame) : 0;
}

void CStreamParseBase::SetActualFrameLength(int start, int, int end, SP_FRAME_INFO& frame)
{
    frame.nLength = static_cast<uint32_t>(end - start - 3);
}

bool CStreamParseBase::GetActualFrameLength(CLogicData* data, int start, SP_FRAME_INFO& frame)
{
    uint32_t code = 0xFFFFFF00u;
    const int size = data->Size();
    for (int p = start + 4; p < size; ++p) {
        code |= data->GetByte(p);
        if (IsBorderID(static_cast<int>(code))) {
            SetActualFrameLength(start, static_cast<int>(code), p, frame);
            return true;
        }
        code <<= 8;
    }
    return false;
}

void CStreamParseBase::NoteFrameAt(CLogicData* data, int start, int length)
{
    const long long key = data->PositionKey(start);
    // Keys of another generation (a ClearBuffer between) are not compared.
    if (FramesTile() && m_nextFrameKey >= 0 && key > m_nextFrameKey && (key >> 44) == (m_nextFrameKey >> 44)) {
        m_health.skippedBytes += key - m_nextFrameKey;
    }
    m_nextFrameKey = key + length;
}

void CStreamParseBase::DropClosingBytes(CLogicData* data, int closing)
{
    unsigned char* kept = nullptr;
    int keptLength = 0;
    data->GetRemainData(&kept, &keptLength);
    if (keptLength <= closing) {
        data->JoinData(nullptr, 0);
    }
}

int FinishStream(IStreamAnalzyer* reader, CLogicData& data, IFrameCallBack* callback, int& leftover)
{
    leftover = 0;
    if (reader == nullptr || callback == nullptr) {
        return SP_ERR_ARGUMENT;
    }
    reader->FlushBuffer(&data, callback);
    static unsigned char kPad[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    if (data.JoinData(kPad, 4) != SP_OK) {
        return SP_ERR_MEMORY;
    }
    const int result = reader->ParseData(&data, callback);
    // What the reader kept beyond the pad (and the three bytes a loop keeps
    // to find a code split between blocks) is a frame that never ended.
    unsigned char* kept = nullptr;
    int keptLength = 0;
    data.GetRemainData(&kept, &keptLength);
    leftover = keptLength - 4 > 3 ? keptLength - 4 : 0;
    return result;
}

int CStreamParseBase::ParseData(CLogicData* data, IFrameCallBack* callback)
{
    if (data == nullptr || callback == nullptr) {
        return SP_ERR_ARGUMENT;
    }
    m_callback = callback;
    DoInit();
    if (data->Size() == 0) {
        OnOneParseOver();
        return SP_OK;
    }
    uint32_t code = 0xFFFFFFFFu;
    int i = 0;
    int lastExamined = -1;
    SP_FRAME_INFO frame;
    for (; i < data->Size(); ++i) {
        lastExamined = i;
        code = (code << 8) | data->GetByte(i);
        if (!CheckFrameID(static_cast<int>(code))) {
            continue;
        }
        const int start = i - 3;
        if (start < 0) {
            continue;
        }
        std::memset(&frame, 0, sizeof(frame));
        if (!BuildFrame(data, start, frame)) {
            if (data->Size() - start > m_maxPending) {
                // Too much held back for one frame: drop this start code.
                continue;
            }
            OnOneParseOver();
            return data->SetCurParseIndex(start);
        }
        if (frame.nFrameError == 0) {
            FrameVerify(data, start, frame);
        }
        if (frame.nFrameError == SP_FRAME_ERR_BORDER) {
            if (!GetActualFrameLength(data, start, frame)) {
                if (data->Size() - start > m_maxPending) {
                    continue;
                }
                OnOneParseOver();
                return data->SetCurParseIndex(start);
            }
            unsigned char* p = data->GetData(start, static_cast<int>(frame.nLength));
            frame.pHeader = p;
            frame.pFrameBody = p;
            frame.nFrameBodyLength = p != nullptr ? frame.nLength : 0;
        }
        if (frame.nLength < 4 || frame.nLength > static_cast<uint32_t>(data->Size() - start)) {
            // A length the window cannot hold: skip only the code bytes.
            frame.nLength = 4;
        }
        NoteFrameAt(data, start, static_cast<int>(frame.nLength));
        if (frame.nFrameError != 0 && frame.nFrameError != SP_FRAME_ERR_LOST) {
            ++m_health.badFrames;
        }
        i = start + static_cast<int>(frame.nLength) - 1;
        lastExamined = i;
        const long long payloadOffset =
            (frame.pFrameBody != nullptr && frame.pHeader != nullptr) ? (frame.pFrameBody - frame.pHeader) : 0;
        data->SetKeyPos(start + static_cast<int>(payloadOffset), start);
        DoCallBack(&frame);
        code = 0xFFFFFFFFu;
    }
    OnOneParseOver();
    const int keep = lastExamined - 3;
    // A window of fewer than four bytes is kept whole. (Dropped, the first
    // bytes of a stream handed in alone took the first frame's code with
    // them, and the frame was lost.)
    if (lastExamined < 0) {
        return data->SetCurParseIndex(0);
    }
    return data->SetCurParseIndex(keep < 0 ? 0 : keep);
}

}  // namespace Talvo::StreamParser
