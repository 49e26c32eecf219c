// The object behind a stream-parser handle: recognises the stream format (or
// takes the one given at creation), feeds every block to its reader and
// queues the frames the reader reports.
#pragma once
#ifndef TALVO_INSIDE_media_streamparser
#error "media_streamparser keeps this header to itself: include media/streamparser/StreamParser.h"
#endif

#include <cstdint>
#include <deque>
#include <vector>

#include "media/streamparser/StreamParseBase.h"

namespace Talvo::StreamParser {

// An owned byte buffer holding one header unit of a coding or a key.
class CESHead {
public:
    CESHead() = default;
    ~CESHead();
    CESHead(const CESHead& other);
    CESHead& operator=(const CESHead& other);

    // Frees the old bytes, allocates n: 0 or 13.
    int Init(unsigned n);
    // Allocates n bytes when none are held; 6 when the held length is smaller
    // than n; otherwise copies and sets the length to n.
    int SetData(const unsigned char* src, unsigned n);

    unsigned char* Data() const { return m_buffer; }
    unsigned Length() const { return m_length; }

private:
    unsigned char* m_buffer = nullptr;
    unsigned m_length = 0;
};

struct GP_ID_INFO {
    uint32_t code;  // the four bytes in stream order, first byte most significant
    int32_t pos;    // window position of the first byte
};

struct GP_BUFFER_INFO {
    int32_t kind;  // 1 a CLogicData, 2 plain memory
    void* data;
    int32_t size;
};

struct GP_ID_COUNT {
    int32_t count = 0;
};

// Format recognition and the factories of the readers.
class CParserCreator {
public:
    CParserCreator(int mode, int option);

    // 1 when a format was accepted (the reader, possibly null, in *reader).
    int GetParser(CLogicData* data, void** reader);
    int GetParser(const unsigned char* data, int length, void** reader);
    int GetParser(int code, void** reader);
    int JudgeType(GP_ID_INFO id, GP_BUFFER_INFO buffer, GP_ID_COUNT& count, void** reader);
    int JudgeRawType(void** reader);

    const std::vector<unsigned char>& StartCodes() const { return m_startCodes; }

private:
    unsigned char byteAt(const GP_BUFFER_INFO& buffer, int pos) const;

    int m_option;
    int m_mode;
    std::vector<unsigned char> m_startCodes;
};

// Judging of the start-code list (the byte after every 00 00 01 seen).
int AnalyzerNalType(std::vector<unsigned char>& codes);
bool IsH264Raw(std::vector<unsigned char>& codes);
bool IsH265Raw(std::vector<unsigned char>& codes);

class CStreamAnalyzer : public IFrameCallBack, public IGetError {
public:
    explicit CStreamAnalyzer(int option);
    ~CStreamAnalyzer() override;
    CStreamAnalyzer(const CStreamAnalyzer&) = delete;
    CStreamAnalyzer& operator=(const CStreamAnalyzer&) = delete;

    int Init();
    int InitEx(int type);
    int ParseData(unsigned char* data, int length);
    int GetOneFrame(SP_FRAME_INFO* out);
    int OnFrame(SP_FRAME_INFO* frame) override;
    int GetRemainData(unsigned char** data, int* length);
    int ClearBuffer();
    // Ends the stream: the reader hands out what it still holds (see
    // SP_FlushBuffer); the kept bytes are dropped.
    int FlushData();
    virtual int SetExtInfo(unsigned type, unsigned char* data, int length);
    int SetParam(const char* name, long long value);
    int GetParam(const char* name, long long& value);
    int GetLastError() override { return m_error.Get(); }

    // The chosen reader's stream type, 0 while none.
    int ReaderType() const;
    // The creation option given to the readers that take one.
    int Option() const { return m_option; }

private:
    // `keep`: called from ParseData, which may keep bytes for the next call.
    int GetStreamType(bool keep);
    // Detects the stream type from what arrived when it is not known yet
    // (parameters need the reader): false, the error kept, when it cannot.
    bool KnowType();
    // The call's result from the reader's account of its input: `r` itself
    // when it is an error, else SP_ERR_DAMAGED when the reader passed bytes
    // over or handed out damaged frames.
    int Verdict(int r);

    int m_option;
    int m_forcedType = 0;
    bool m_typeKnown = false;
    CError m_error;
    CLogicData m_parseData;
    CLogicData m_detectData;
    IStreamAnalzyer* m_reader = nullptr;
    std::deque<SP_FRAME_INFO> m_frames;
    CLinkedBuffer m_flushCopies;  // bytes of the frames handed out at the end
    bool m_flushing = false;
    unsigned m_extType = 0;
    CESHead m_extData;
    CParserCreator* m_creator;
};

}  // namespace Talvo::StreamParser
