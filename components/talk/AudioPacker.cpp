/*
 * Writes a frame header in front of a payload that already lies in the buffer, so framing needs no
 * copy of the audio. The caller leaves the packer's header length free before the payload and, for
 * QXAVAudioPacker, eight bytes behind it. OldPacker keeps no state, while QXAVAudioPacker carries
 * a sequence number and a running time stamp from frame to frame, so one object should serve a
 * whole stream.
 */
#include "components/talk/AudioPacker.h"

#include <cstring>

#include "components/talk/AudioEncoder.h"

namespace Talvo::Mobile::Talk {

namespace {

void putLE16(uint8_t* p, uint32_t v)
{
    // Storing single bytes gives the same order on any host and needs no alignment; bits above the
    // low 16 are cut off.
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void putLE32(uint8_t* p, uint32_t v)
{
    putLE16(p, v);
    putLE16(p + 2, v >> 16);
}

}  // namespace

int audioRateCode(int sampleRate)
{
    switch (sampleRate) {
    case 11025: return 3;
    case 16000: return 4;
    case 20000: return 5;
    case 22050: return 6;
    case 32000: return 7;
    case 44100: return 8;
    case 48000: return 9;
    default: return 2;
    }
}

int OldPacker::pack(uint8_t* buffer, int length, int encodeType, int sampleRate, int, bool)
{
    if (!buffer || length < 0) return -1;
    uint8_t* h = buffer;
    h[offsetof(OldAudioFrameHeader, magic) + 0] = 0x00;
    h[offsetof(OldAudioFrameHeader, magic) + 1] = 0x00;
    h[offsetof(OldAudioFrameHeader, magic) + 2] = 0x01;
    h[offsetof(OldAudioFrameHeader, magic) + 3] = 0xF0;
    // 12 remains for types not named below, kAudioTypePcm16 among them.
    uint8_t codec = 12;
    if (encodeType == kAudioTypePcm) codec = 7;
    else if (encodeType == kAudioTypeG711A) codec = 14;
    else if (encodeType == kAudioTypeG711U) codec = 10;
    h[offsetof(OldAudioFrameHeader, codec)] = codec;
    h[offsetof(OldAudioFrameHeader, rateCode)] = static_cast<uint8_t>(audioRateCode(sampleRate));
    // The field has 16 bits, enough for what the 8192-byte encoder buffer can hold: a payload of
    // 512 is stored as 00 02 and the frame is 520 bytes long.
    putLE16(h + offsetof(OldAudioFrameHeader, length), static_cast<uint32_t>(length));
    return length + kHeaderLength;
}

int QXAVAudioPacker::pack(uint8_t* buffer, int length, int encodeType, int sampleRate, int bits, bool command)
{
    if (!buffer || length < 0) return -1;
    const int total = length + kHeaderLength + kTrailerLength;
    // Time stamp: the running total in milliseconds including this packet,
    // at the byte rate of the PCM format.
    const int64_t byteRate = static_cast<int64_t>(sampleRate) * bits / 8;
    // A zero rate or bit count would divide by zero, so the stamp then stays as it is. 1024 bytes
    // of 16-bit PCM at 8000 Hz add 1024000 / 16000 = 64 ms; the unsigned sum wraps without
    // undefined behaviour.
    if (byteRate > 0)
        m_timeStamp = static_cast<int>(static_cast<uint32_t>(m_timeStamp) +
                                       static_cast<uint32_t>(static_cast<int64_t>(length) * 1000 / byteRate));

    uint8_t* h = buffer;
    std::memcpy(h + offsetof(QXAVAudioFrameHeader, magic), "QXAV", 4);
    h[offsetof(QXAVAudioFrameHeader, frameType)] = command ? 0xF1 : 0xF0;
    h[offsetof(QXAVAudioFrameHeader, subType)] = command ? 3 : 0;
    putLE16(h + offsetof(QXAVAudioFrameHeader, reserved1), 0);
    putLE32(h + offsetof(QXAVAudioFrameHeader, sequence), static_cast<uint32_t>(m_sequence));
    putLE32(h + offsetof(QXAVAudioFrameHeader, totalLength), static_cast<uint32_t>(total));
    putLE32(h + offsetof(QXAVAudioFrameHeader, reserved2), 0);
    putLE16(h + offsetof(QXAVAudioFrameHeader, timeStamp), static_cast<uint32_t>(m_timeStamp));
    h[offsetof(QXAVAudioFrameHeader, extLength)] = 4;
    unsigned sum = 0;
    // The fields before the checksum must be final by now; the four bytes after it are not part of
    // the sum and can follow later.
    for (size_t i = 0; i < offsetof(QXAVAudioFrameHeader, checksum); ++i) sum += h[i];
    h[offsetof(QXAVAudioFrameHeader, checksum)] = static_cast<uint8_t>(sum);
    h[offsetof(QXAVAudioFrameHeader, extType)] = 0x83;
    h[offsetof(QXAVAudioFrameHeader, channels)] = 1;
    h[offsetof(QXAVAudioFrameHeader, encodeType)] = static_cast<uint8_t>(encodeType);
    h[offsetof(QXAVAudioFrameHeader, rateCode)] = static_cast<uint8_t>(audioRateCode(sampleRate));

    uint8_t* t = buffer + kHeaderLength + length;
    std::memcpy(t + offsetof(QXAVAudioFrameTrailer, magic), "qxav", 4);
    putLE32(t + offsetof(QXAVAudioFrameTrailer, totalLength), static_cast<uint32_t>(total));
    // Counted only once a frame is complete, so the first carries 0 and a refused call uses up no
    // number. Commands share the count with audio.
    m_sequence = static_cast<int>(static_cast<uint32_t>(m_sequence) + 1);
    return total;
}

}  // namespace Talvo::Mobile::Talk
