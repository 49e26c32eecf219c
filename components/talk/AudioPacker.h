// Talk audio packers: frame an encoded block that already lies in the
// encoder's buffer at the packer's header length, either in the QXAV audio
// frame (28-byte header, 8-byte trailer) or in the old 8-byte frame.
#pragma once
#ifndef TALVO_INSIDE_components_talk
#error "components_talk keeps this header to itself: include a door of components/talk"
#endif

#include <cstddef>
#include <cstdint>

namespace Talvo::Mobile::Talk {

// The old frame's header.
struct OldAudioFrameHeader {
    uint8_t magic[4];   // 00 00 01 F0
    uint8_t codec;      // 7, 14, 10 (mu-law) or 12
    uint8_t rateCode;   // sample-rate code
    uint8_t length[2];  // payload length, little-endian
};
static_assert(sizeof(OldAudioFrameHeader) == 8);
static_assert(offsetof(OldAudioFrameHeader, codec) == 4);
static_assert(offsetof(OldAudioFrameHeader, rateCode) == 5);
static_assert(offsetof(OldAudioFrameHeader, length) == 6);

// The QXAV audio frame's header; multi-byte fields little-endian.
struct QXAVAudioFrameHeader {
    uint8_t magic[4];   // "QXAV"
    uint8_t frameType;  // 0xF0 audio, 0xF1 command
    uint8_t subType;    // 0 audio, 3 command
    uint8_t reserved1[2];
    uint8_t sequence[4];
    uint8_t totalLength[4];  // payload + 36
    uint8_t reserved2[4];
    uint8_t timeStamp[2];  // milliseconds, low 16 bits
    uint8_t extLength;     // 4
    uint8_t checksum;      // sum of bytes 0..22, modulo 256
    uint8_t extType;       // 0x83, audio format
    uint8_t channels;      // 1
    uint8_t encodeType;    // audio type number, low byte
    uint8_t rateCode;      // sample-rate code
};
static_assert(sizeof(QXAVAudioFrameHeader) == 28);
static_assert(offsetof(QXAVAudioFrameHeader, frameType) == 4);
static_assert(offsetof(QXAVAudioFrameHeader, subType) == 5);
static_assert(offsetof(QXAVAudioFrameHeader, sequence) == 8);
static_assert(offsetof(QXAVAudioFrameHeader, totalLength) == 12);
static_assert(offsetof(QXAVAudioFrameHeader, reserved2) == 16);
static_assert(offsetof(QXAVAudioFrameHeader, timeStamp) == 20);
static_assert(offsetof(QXAVAudioFrameHeader, extLength) == 22);
static_assert(offsetof(QXAVAudioFrameHeader, checksum) == 23);
static_assert(offsetof(QXAVAudioFrameHeader, extType) == 24);
static_assert(offsetof(QXAVAudioFrameHeader, encodeType) == 26);
static_assert(offsetof(QXAVAudioFrameHeader, rateCode) == 27);

struct QXAVAudioFrameTrailer {
    uint8_t magic[4];        // "qxav"
    uint8_t totalLength[4];  // payload + 36
};
static_assert(sizeof(QXAVAudioFrameTrailer) == 8);

// Sample-rate code of both frames (2 for 8000 Hz and any unlisted rate).
int audioRateCode(int sampleRate);

class IAudioPacker {
public:
    virtual ~IAudioPacker() = default;
    // Frames the `length` payload bytes at the header length of `buffer`;
    // answers the total length of the frame, or -1 for a negative length.
    virtual int pack(uint8_t* buffer, int length, int encodeType, int sampleRate, int bits, bool command) = 0;
};

class OldPacker : public IAudioPacker {
public:
    static constexpr int kHeaderLength = 8;
    int pack(uint8_t* buffer, int length, int encodeType, int sampleRate, int bits, bool command) override;
};

class QXAVAudioPacker : public IAudioPacker {
public:
    static constexpr int kHeaderLength = 28;
    static constexpr int kTrailerLength = 8;
    int pack(uint8_t* buffer, int length, int encodeType, int sampleRate, int bits, bool command) override;

private:
    int m_sequence = 0;
    int m_timeStamp = 0;
};

}  // namespace Talvo::Mobile::Talk
