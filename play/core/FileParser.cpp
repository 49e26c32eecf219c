#include "play/core/FileParser.h"

#include <cstring>

#include "media/streamparser/StreamParser.h"
#include "play/core/SFUtils.h"

namespace Talvo::Play {

namespace {

constexpr int kMsPerSecond = 1000;

// Offset of the payload in the stored frame; false when the payload does not
// lie inside the frame's bytes.
bool payloadOffset(const SP_FRAME_INFO& frame, uint32_t& offset)
{
    offset = 0;
    if (!frame.pHeader || !frame.pFrameBody) return true;  // no bytes: offset 0
    const uintptr_t start = reinterpret_cast<uintptr_t>(frame.pHeader);
    const uintptr_t body = reinterpret_cast<uintptr_t>(frame.pFrameBody);
    if (body < start) return false;
    const uintptr_t at = body - start;
    if (at > frame.nLength || frame.nFrameBodyLength > frame.nLength - at) return false;
    offset = uint32_t(at);
    return true;
}

}  // namespace

CFileParser::CFileParser(IFileParserListener* listener) : m_listener(listener)
{
    std::memset(&m_entry, 0, sizeof(m_entry));
}

bool CFileParser::IsTimeValid(const SP_FRAME_INFO& frame)
{
    return frame.nYear != 0 && frame.nMonth >= 1 && frame.nMonth <= 12 && frame.nDay >= 1 && frame.nDay <= 31;
}

int CFileParser::FrameDurationMs(const SP_FRAME_INFO& frame)
{
    if (frame.nRateNumerator != 0 && frame.nRateDenominator != 0)
        return kMsPerSecond * frame.nRateDenominator / frame.nRateNumerator;
    return frame.nFrameRate > 0 ? kMsPerSecond / frame.nFrameRate : 0;
}

int CFileParser::OnFrameInfo(SP_FRAME_INFO* frame, SP_INDEX_INFO* index)
{
    if (!frame || !index) return -1;
    ConvertToSFFrameInfo(frame, &m_entry.frame);
    m_entry.nFilePos = uint64_t(index->nFrameOffset);
    m_entry.nTime = uint32_t(
        CDateTime::ToSecond(frame->nYear, frame->nMonth, frame->nDay, frame->nHour, frame->nMinute, frame->nSecond));
    if (frame->nType == SF_FRAME_TYPE_VIDEO && frame->nFrameRate > 0) {
        m_entry.nVideoFrameIndex = m_videoFrames++;
        m_entry.nPlayTime = m_playTime;
        m_playTime += FrameDurationMs(*frame);
    }
    uint32_t offset = 0;
    const bool inside = payloadOffset(*frame, offset);
    m_entry.nBodyOffset = offset;
    if (!inside || frame->nFrameError == SP_FRAME_ERR_STRAY_TAIL || frame->nFrameError == SP_FRAME_ERR_LOST) {
        m_entry.nFilePos = kSFUnusableFilePos;
        m_entry.frame.nFrameSeq = kSFUnusableFrameSeq;
        m_entry.frame.nFrameType = kSFUnusableFrameType;
        m_entry.frame.nFrameSubType = kSFUnusableFrameType;
    }
    if (m_cancel.load(std::memory_order_relaxed)) {
        if (m_listener) m_listener->OnParseCanceled();
        return -1;
    }
    if (m_listener) m_listener->OnIndexInfo(&m_entry);
    return 0;
}

}  // namespace Talvo::Play
