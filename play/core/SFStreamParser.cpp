/*
 * Runs each pushed chunk through a parser and drains the finished frames to the callback before
 * returning, so delivery happens inside InputData or FlushBuffer. InputFrameData and TakeFrames
 * serve both parsers: an embedded payload met in the main one re-enters them with the second, one
 * level deep at most. A refusal by the callback travels back through those levels as -1. Open has
 * to succeed before input is accepted, and after Close it can be called again.
 */
#include "play/core/SFStreamParser.h"

#include <climits>
#include <cstring>

#include "media/streamparser/StreamParser.h"
#include "play/core/SFUtils.h"

namespace Talvo::Play {

CSFStreamParser::~CSFStreamParser()
{
    // Harmless after an explicit Close, which leaves both parser pointers null.
    Close();
}

int CSFStreamParser::Open(__SF_PLAY_DIRECTION direction, ISFParserCallback* callback, int lowMemory)
{
    if (m_main != nullptr) {
        return 0;
    }
    m_main = SP_CreateStreamParser(lowMemory != 0 ? kSFParserOptionLowMemory : kSFParserOptionDefault);
    if (m_main == nullptr) {
        return -1;
    }
    m_callback = callback;
    m_direction = direction;
    return 0;
}

int CSFStreamParser::InputData(__SF_PLAY_DIRECTION direction, unsigned char* data, unsigned int length)
{
    // The INT_MAX bound keeps the length from turning negative when cast to int, so a returned -1
    // can only mean a refused frame.
    if (data == nullptr || length == 0 || m_main == nullptr || length > static_cast<unsigned int>(INT_MAX)) {
        return 0;
    }
    if (direction != m_direction) {
        SP_ClearBuffer(m_main);
        m_direction = direction;
    }
    return InputFrameData(m_main, data, length);
}

int CSFStreamParser::InputFrameData(void* parser, unsigned char* data, unsigned int length)
{
    SP_ParseData(parser, data, static_cast<int>(length));
    return TakeFrames(parser, data, length);
}

int CSFStreamParser::FlushBuffer()
{
    if (m_main == nullptr) {
        return 1;
    }
    // The frames the parsers still hold (a last frame waits for the start of
    // the next one) come out now, the second parser's with them.
    SP_FlushBuffer(m_main);
    // The main parser is drained first because its last frames may carry an embedded stream that
    // feeds, or even creates, the second parser flushed below. The null chunk skips onOutputData
    // for this drain.
    if (TakeFrames(m_main, nullptr, 0) == -1) {
        return -1;
    }
    if (m_second != nullptr) {
        SP_FlushBuffer(m_second);
        if (TakeFrames(m_second, nullptr, 0) == -1) {
            return -1;
        }
    }
    return 1;
}

int CSFStreamParser::TakeFrames(void* parser, unsigned char* data, unsigned int length)
{
    SP_FRAME_INFO frame;
    std::memset(&frame, 0, sizeof(frame));
    while (SP_GetOneFrame(parser, &frame) == SP_OK) {
        // A stream carried inside the payload goes to the second parser. Only
        // frames of the main parser are opened up: feeding the second parser
        // a stream out of its own buffer would free the bytes being read. An
        // offset outside the payload leaves the frame as a frame.
        const bool embedded = frame.nEmbedFlag != 0 && parser == m_main && frame.pFrameBody != nullptr &&
                              frame.nEmbedOffset < frame.nFrameBodyLength;
        // With a body of 1000 bytes and an offset of 40, the second parser gets the 960 bytes from
        // byte 40 on; an offset of 1000 fails the test above and the body goes out as an ordinary
        // frame.
        if (embedded) {
            const unsigned int offset = frame.nEmbedOffset;
            if (InputFrameData(GetStreamParserSecond(), frame.pFrameBody + offset,
                               frame.nFrameBodyLength - offset) == -1) {
                return -1;
            }
            std::memset(&frame, 0, sizeof(frame));
            continue;
        }
        // Stays set until Close; clearing the buffers does not reset it.
        if (frame.nStreamType == SP_STREAM_PS || frame.nStreamType == SP_STREAM_TS) {
            m_psOrTs = 1;
        }
        if (!FrameComplete(&frame)) {
            return -1;
        }
    }
    // Not reached after a refusal. An embedded payload is reported by its nested call, before the
    // chunk that contained it.
    if (m_callback != nullptr && data != nullptr) {
        m_callback->onOutputData(data, length, m_psOrTs);
    }
    return static_cast<int>(length);
}

bool CSFStreamParser::FrameComplete(SP_FRAME_INFO* frame)
{
    alignas(8) __SF_FRAME_INFO info;
    std::memset(&info, 0, sizeof(info));
    ConvertToSFFrameInfo(frame, &info);
    // Without a callback the result is 0, so frames are still consumed and simply dropped.
    const int result = m_callback != nullptr ? m_callback->onOutputFrame(m_direction, &info) : 0;
    if (result == -1) {
        SP_ClearBuffer(m_main);
        if (m_second != nullptr) {
            SP_ClearBuffer(m_second);
        }
        return false;
    }
    std::memset(frame, 0, sizeof(*frame));
    return true;
}

void* CSFStreamParser::GetStreamParserSecond()
{
    if (m_second == nullptr) {
        m_second = SP_CreateStreamParser(kSFParserOptionDefault);
        if (m_second == nullptr) {
            SF_TRACE(SF_TRACE_FAILURE, "CreateSecondParser Fail.");
        }
    }
    return m_second;
}

unsigned int CSFStreamParser::GetRemainDataSize()
{
    if (m_main == nullptr) {
        return 0;
    }
    unsigned char* data = nullptr;
    int length = 0;
    if (SP_GetRemainData(m_main, &data, &length) != SP_OK || length < 0) {
        return 0;
    }
    return static_cast<unsigned int>(length);
}

int CSFStreamParser::ClearRemainData()
{
    if (m_main != nullptr) {
        SP_ClearBuffer(m_main);
    }
    if (m_second != nullptr) {
        SP_ClearBuffer(m_second);
    }
    return 1;
}

int CSFStreamParser::Close()
{
    if (m_main != nullptr) {
        SP_Destroy(m_main);
        m_main = nullptr;
    }
    if (m_second != nullptr) {
        SP_Destroy(m_second);
        m_second = nullptr;
    }
    m_callback = nullptr;
    m_psOrTs = 0;
    return 0;
}

}  // namespace Talvo::Play
