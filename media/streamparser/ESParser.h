// Elementary-stream parsers: read a coding's own headers inside one frame and
// fill the frame's sub-type, frame rate and picture size.
#pragma once
#ifndef TALVO_INSIDE_media_streamparser
#error "media_streamparser keeps this header to itself: include media/streamparser/StreamParser.h"
#endif

#include <cstdint>

#include "media/streamparser/StreamParser.h"

namespace Talvo::StreamParser {

class CESParser {
public:
    virtual ~CESParser() = default;
    virtual int Parse(unsigned char* data, unsigned int length, SP_FRAME_INFO& frame) = 0;
    virtual int GetFrameSubType(unsigned char* data, unsigned int length) = 0;
    virtual int GetEncodeType() const = 0;

    // 0 MPEG-4, 1 H.264, 2 H.265, -1 unknown.
    static int GetESType(const unsigned char* data, int length);
    // Five bytes beginning with a four-byte start code (byte 0 not examined):
    // an SPS (I) or a non-IDR slice (P) follows.
    static int IsH264IFrameID(const unsigned char* data, int length);
    static int IsH264PFrameID(const unsigned char* data, int length);
    // `p` at a two-byte NAL header: a slice that begins a new picture.
    static int IsH265NewFrame(const unsigned char* p, int length);
};

// Where H.264 access units begin (ITU-T H.264, 7.4.1.2.3). Fed the NAL units
// of a byte stream in order, it tells which unit is the first of a new access
// unit: a delimiter, SEI or parameter set after the picture's slices, or a
// slice of another picture (first_mb_in_slice 0, or another frame_num,
// picture parameter set, IDR flag or reference flag). Parameter sets are
// remembered for the frame_num width.
class CH264AccessUnits {
public:
    // Bytes of a unit looked at: a slice header prefix, a parameter set.
    static constexpr int kSliceBytes = 48;
    static constexpr int kParameterBytes = 256;

    CH264AccessUnits();
    // `nal` at the unit's header byte, `n` bytes of the unit readable (what
    // BytesWanted asks, fewer only when the unit is shorter). True when this
    // unit opens a new access unit after one that holds a picture.
    bool StartsNew(const unsigned char* nal, int n);
    // Forgets the access unit being gathered (the parameter sets stay).
    void Restart() { m_picture = false; }
    bool HasPicture() const { return m_picture; }
    // Bytes StartsNew wants of a unit of this header byte.
    static int BytesWanted(unsigned char header);

private:
    struct Slice {
        int frameNum = -1;  // -1 when the parameter sets are unknown
        int pps = -1;
        bool idr = false;
        bool reference = false;
    };
    void ReadSps(const unsigned char* nal, int n);
    void ReadPps(const unsigned char* nal, int n);
    Slice ReadSlice(const unsigned char* nal, int n) const;

    bool m_picture = false;  // the access unit holds a slice
    Slice m_first;           // the first slice of that picture
    int8_t m_frameNumBits[32];
    bool m_colourPlanes[32];
    int16_t m_ppsSps[256];
};

class CH264ESParser : public CESParser {
public:
    CH264ESParser() = default;
    ~CH264ESParser() override;
    CH264ESParser(const CH264ESParser&) = delete;
    CH264ESParser& operator=(const CH264ESParser&) = delete;

    int Parse(unsigned char* data, unsigned int length, SP_FRAME_INFO& frame) override;
    int GetFrameSubType(unsigned char* data, unsigned int length) override;
    int GetEncodeType() const override { return 4; }

private:
    void* m_handle = nullptr;
};

class CH265ESParser : public CESParser {
public:
    CH265ESParser();
    ~CH265ESParser() override;
    CH265ESParser(const CH265ESParser&) = delete;
    CH265ESParser& operator=(const CH265ESParser&) = delete;

    int Parse(unsigned char* data, unsigned int length, SP_FRAME_INFO& frame) override;
    int GetFrameSubType(unsigned char*, unsigned int) override { return m_lastSubType; }
    int GetEncodeType() const override { return 12; }

private:
    void* m_handle = nullptr;
    int32_t m_lastWidth = 0;
    int32_t m_lastHeight = 0;
    int32_t m_lastSubType = -1;
};

struct SP_BIT_STREAM;

class CMPEG4ESParser : public CESParser {
public:
    // The bit reader's operations: read n bits (1 to 32) and move past
    // them, read without moving, move past n bits.
    static uint32_t BitstreamGetBits(SP_BIT_STREAM& bs, int n);
    static uint32_t BitstreamShowBits(const SP_BIT_STREAM& bs, int n);
    static void BitstreamSkip(SP_BIT_STREAM& bs, int n);

    // Reads the MPEG-4 Visual headers up to a rectangular video object layer:
    // 0 with width, height and frame rate set, -1 otherwise.
    int Parse(unsigned char* data, unsigned int length, SP_FRAME_INFO& frame) override;
    int GetFrameSubType(unsigned char* data, unsigned int length) override;
    int GetEncodeType() const override { return 1; }
    // Frame rate from fixed layer layouts; `p` at the first byte after a
    // 00 00 01 20 code, `length` bytes readable there.
    int ParseBlock20(const unsigned char* p, int length, SP_FRAME_INFO& frame, bool& rateGiven);
};

}  // namespace Talvo::StreamParser
