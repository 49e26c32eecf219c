#include "media/streamparser/CodecTags.h"

#include "media/streamparser/StreamParser.h"

namespace Talvo::StreamParser {

namespace {

struct CodeRow {
    uint32_t code;  // upper-case letters
    int encodeType;
};

// Video codes of AVI stream headers, the letters as they are written.
constexpr CodeRow kAviVideoCodes[] = {
    {FourCC("ZUVA"), SP_ENCODE_VIDEO_MPEG4}, {FourCC("DIVX"), SP_ENCODE_VIDEO_MPEG4},
    {FourCC("zuva"), SP_ENCODE_VIDEO_MPEG4}, {FourCC("divx"), SP_ENCODE_VIDEO_MPEG4},
    {FourCC("FMP4"), SP_ENCODE_VIDEO_MPEG4}, {FourCC("N264"), SP_ENCODE_VIDEO_MPEG4},
    {FourCC("H264"), SP_ENCODE_VIDEO_H264},  {FourCC("h264"), SP_ENCODE_VIDEO_H264},
    {FourCC("X264"), SP_ENCODE_VIDEO_H264},  {FourCC("x264"), SP_ENCODE_VIDEO_H264},
    {FourCC("MJPG"), SP_ENCODE_VIDEO_MJPEG},
    // A stream copy from MP4 or MKV keeps the sample entry's name as the
    // handler: without "avc1" such a file (ffmpeg's -c copy) played no
    // picture at all, though it holds plain H.264.
    {FourCC("avc1"), SP_ENCODE_VIDEO_H264},
};

// Compression codes of ASF bitmap headers; H.264 as the elementary-stream
// coding.
constexpr CodeRow kAsfVideoCodes[] = {
    {FourCC("X264"), SP_ENCODE_VIDEO_H264_ES}, {FourCC("H264"), SP_ENCODE_VIDEO_H264_ES},
    {FourCC("MP4S"), SP_ENCODE_VIDEO_MPEG4},   {FourCC("m4s2"), SP_ENCODE_VIDEO_MPEG4},
    {FourCC("M4S2"), SP_ENCODE_VIDEO_MPEG4},
};

template <size_t N>
int codeLookup(const CodeRow (&table)[N], uint32_t code)
{
    for (const CodeRow& row : table) {
        if (row.code == code) {
            return row.encodeType;
        }
    }
    return 0;
}

struct TagRow {
    int tag;
    int encodeType;
};

// WAVE format tags (G.711 mu-law is 10, the WAVE family's own number; the
// maker's container gives 22).
constexpr TagRow kWaveTags[] = {
    {0x0001, SP_ENCODE_AUDIO_PCM16},     {0x0002, SP_ENCODE_AUDIO_MS_ADPCM}, {0x0006, SP_ENCODE_AUDIO_G711A},
    {0x0007, SP_ENCODE_AUDIO_G711U_WAVE},     {0x0014, SP_ENCODE_AUDIO_G723_1},   {0x0040, SP_ENCODE_AUDIO_G721},
    {0x0044, SP_ENCODE_AUDIO_WAVE_0044}, {0x0055, SP_ENCODE_AUDIO_WAVE_MP3}, {0x00B0, SP_ENCODE_AUDIO_AAC},
    {0x0180, SP_ENCODE_AUDIO_AAC},       {0x4201, SP_ENCODE_AUDIO_AMR},
};

uint32_t upper(uint32_t code)
{
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        uint32_t c = (code >> (8 * k)) & 0xFF;
        if (c >= 'a' && c <= 'z') {
            c -= 'a' - 'A';
        }
        out |= c << (8 * k);
    }
    return out;
}

}  // namespace

int AviVideoEncodeTypeOfCode(uint32_t code)
{
    return codeLookup(kAviVideoCodes, code);
}

int AsfVideoEncodeTypeOfCode(uint32_t code)
{
    return codeLookup(kAsfVideoCodes, code);
}

int AudioEncodeTypeOfWaveTag(int tag)
{
    for (const TagRow& row : kWaveTags) {
        if (row.tag == tag) {
            return row.encodeType;
        }
    }
    return 0;
}

int AudioEncodeTypeOfCode(uint32_t code)
{
    return upper(code) == FourCC("G711") ? SP_ENCODE_AUDIO_G711A : 0;
}

int AviVideoEncodeType(uint32_t handler)
{
    return AviVideoEncodeTypeOfCode(handler);
}

int AviAudioEncodeType(int formatTag, uint32_t handler)
{
    // Many writers leave the stream header's handler at 1 whatever the
    // coding (ffmpeg's MP2 and AAC among them): taken first, such sound was
    // played as 16-bit PCM, that is as noise. So the handler counts only
    // when the format says nothing known, and a handler of 1 only when there
    // is no format tag at all (a coding we do not know must not be played as
    // PCM).
    // WAVE_FORMAT_MPEG (layers 1 and 2) is layer 2 as writers use it.
    constexpr int kWaveMpeg = 0x0050;
    int type = formatTag == kWaveMpeg ? SP_ENCODE_AUDIO_MP2 : AudioEncodeTypeOfWaveTag(formatTag);
    if (type == 0 && (formatTag == 0 || handler != 1)) {
        type = AudioEncodeTypeOfWaveTag(static_cast<int>(handler));
    }
    return type != 0 ? type : AudioEncodeTypeOfCode(handler);
}

int AviAudioBitsPerSample(uint32_t sampleSize)
{
    // Eight bits a byte of the stream header's sample size, 16 above 63
    // bits. A size of 0 (compressed sound: writers leave it so for MP2, MP3
    // and AAC) gives 16, the bits its decoder puts out: 0 bits made the
    // player drop every frame of such sound.
    return sampleSize == 0 || sampleSize > 7 ? 16 : static_cast<int>(8 * sampleSize);
}

}  // namespace Talvo::StreamParser
