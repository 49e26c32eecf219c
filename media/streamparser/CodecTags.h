// The codec tags containers carry (the four-character codes of AVI and ASF
// video, the WAVE format tags of their sound) and the encode types they name.
#pragma once
#ifndef TALVO_INSIDE_media_streamparser
#error "media_streamparser keeps this header to itself: include media/streamparser/StreamParser.h"
#endif

#include <cstdint>

namespace Talvo::StreamParser {

// A four-character code packed as it lies in the file, first byte lowest.
constexpr uint32_t FourCC(const char (&s)[5])
{
    return static_cast<uint32_t>(static_cast<unsigned char>(s[0])) |
           (static_cast<uint32_t>(static_cast<unsigned char>(s[1])) << 8) |
           (static_cast<uint32_t>(static_cast<unsigned char>(s[2])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(s[3])) << 24);
}

// The SP_ENCODE_VIDEO_* an AVI stream header's video code names (H.264 as
// SP_ENCODE_VIDEO_H264), and the one an ASF bitmap header's compression code
// names (H.264 as SP_ENCODE_VIDEO_H264_ES); 0 for a code not listed.
int AviVideoEncodeTypeOfCode(uint32_t code);
int AsfVideoEncodeTypeOfCode(uint32_t code);
// The SP_ENCODE_AUDIO_* of a WAVE format tag; 0 when unknown.
int AudioEncodeTypeOfWaveTag(int tag);
// The SP_ENCODE_AUDIO_* a four-character sound handler names ("G711"); 0
// when unknown.
int AudioEncodeTypeOfCode(uint32_t code);

// An AVI stream's codings: the video from the stream header's handler; the
// sound from the wave format's tag, else the stream header's handler read as
// a tag number, else as a code.
int AviVideoEncodeType(uint32_t handler);
int AviAudioEncodeType(int formatTag, uint32_t handler);
// Bits per sample of an AVI audio stream from its stream header's sample
// size: whole samples of PCM; 16 (what decoders hand out) for coded audio,
// whose header gives 0, and for sizes no sample has.
int AviAudioBitsPerSample(uint32_t sampleSize);

}  // namespace Talvo::StreamParser
