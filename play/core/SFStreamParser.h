// The play engine's wrapper over the stream parser's SP_ functions, shared by
// the stream source and the file stream source. It cuts pushed bytes into
// frames, turns each into an __SF_FRAME_INFO and hands it to a callback, and
// feeds streams that are carried inside frames to a second parser.
#pragma once

#include "play/core/FrameInfo.h"

namespace Talvo::Play {

enum __SF_PLAY_DIRECTION : int {
    SF_PLAY_FORWARD = 0,
    SF_PLAY_BACKWARD = 1,
};

// Creation options handed to the stream parser.
constexpr int kSFParserOptionLowMemory = 0;
constexpr int kSFParserOptionDefault = 0x100000;

class ISFParserCallback {
public:
    virtual ~ISFParserCallback() = default;
    // One parsed frame; -1 refuses it (the parsers then drop their buffers).
    // The frame's pointers are valid only during the call.
    virtual int onOutputFrame(__SF_PLAY_DIRECTION direction, __SF_FRAME_INFO* frame) = 0;
    // A chunk as it was given, after its frames; psOrTs is 1 once a frame
    // came from an MPEG program or transport stream.
    virtual int onOutputData(unsigned char* data, unsigned int length, int psOrTs) = 0;
};

class ISFStreamParser {
public:
    virtual ~ISFStreamParser() = default;
    virtual int Open(__SF_PLAY_DIRECTION direction, ISFParserCallback* callback, int lowMemory) = 0;
    virtual int InputData(__SF_PLAY_DIRECTION direction, unsigned char* data, unsigned int length) = 0;
    virtual int Close() = 0;
    virtual int FlushBuffer() = 0;
};

class CSFStreamParser : public ISFStreamParser {
public:
    CSFStreamParser() = default;
    ~CSFStreamParser() override;  // Close
    CSFStreamParser(const CSFStreamParser&) = delete;
    CSFStreamParser& operator=(const CSFStreamParser&) = delete;

    // Makes the main parser (option 0 in low-memory mode, 0x100000
    // otherwise); 0 on success or when it exists already, -1 on failure.
    int Open(__SF_PLAY_DIRECTION direction, ISFParserCallback* callback, int lowMemory) override;
    // The length when every frame was taken, -1 when the callback refused
    // one, 0 for no data or no parser. A change of direction first clears the
    // main parser's buffer.
    int InputData(__SF_PLAY_DIRECTION direction, unsigned char* data, unsigned int length) override;
    // Destroys both parsers and forgets the callback; the direction stays. 0.
    int Close() override;
    // Hands out the frames both parsers still hold (the end of the data):
    // 1, or -1 when the callback refused one.
    int FlushBuffer() override;

    // Bytes the main parser keeps for its next call (0 without a parser).
    virtual unsigned int GetRemainDataSize();
    // Clears the buffers of both parsers; 1.
    virtual int ClearRemainData();

    // Parses one chunk on parser (the main or the second one).
    int InputFrameData(void* parser, unsigned char* data, unsigned int length);
    // Takes the parsed frames out of parser and hands them on; as
    // InputFrameData (data and length: the chunk parsed, for onOutputData).
    int TakeFrames(void* parser, unsigned char* data, unsigned int length);
    // Hands a parsed frame on; false when the callback refused it.
    bool FrameComplete(SP_FRAME_INFO* frame);
    // The parser for streams carried inside frames, made on first need; null
    // when it cannot be made.
    void* GetStreamParserSecond();

    bool IsOpen() const { return m_main != nullptr; }

private:
    void* m_main = nullptr;
    void* m_second = nullptr;
    ISFParserCallback* m_callback = nullptr;
    __SF_PLAY_DIRECTION m_direction = SF_PLAY_FORWARD;
    int m_psOrTs = 0;
};

}  // namespace Talvo::Play
