/*
 * Feeds arbitrary bytes to the audio decoders and traps when a result claims more PCM than its
 * buffer can hold. Both entry points choose the codec from the first byte, wrap payload bytes in a
 * hand-built frame and pass it to a CAudioDecode; touch then reads what the block claims.
 * SimpleCodecs also calls the ADPCM functions directly, while FramedCodecs sends the input in
 * pieces through one decoder, so that state carried between frames is exercised.
 */
#include "play/media/audio/fuzz/AudioFuzz.h"

#include <cstring>
#include <vector>

#include "play/media/audio/PlayAudio.h"

namespace Talvo::Play::AudioFuzz {

namespace {

// Indexed by the first input byte, so a new order changes what a saved input tests.
constexpr int kSimpleTypes[] = {SF_AUDIO_PCM8, SF_AUDIO_IMA_ADPCM, SF_AUDIO_G711U, SF_AUDIO_PCM16,
                                SF_AUDIO_ADPCM, SF_AUDIO_G711A,    SF_AUDIO_MPEG,  SF_AUDIO_G711U_B};

// Every byte the block claims must be readable.
void touch(const __SF_AUDIO_DECODE& block)
{
    // Volatile keeps the compiler from dropping reads whose sum nobody uses.
    volatile unsigned sum = 0;
    for (uint32_t i = 0; i < block.nPcmLength; ++i) sum = sum + block.pPcmData[i];
}

}  // namespace

int SimpleCodecs(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const int type = kSimpleTypes[data[0] % std::size(kSimpleTypes)];
    // Bits 4 and 5, giving 0 to 3: a first byte of 0x21 picks entry 1, IMA ADPCM, with two
    // channels.
    const uint8_t channels = uint8_t(data[0] >> 4 & 3);
    std::vector<uint8_t> payload(data + 1, data + size);
    __SF_FRAME_INFO frame;
    std::memset(&frame, 0, sizeof frame);
    frame.nFrameType = SF_FRAME_TYPE_AUDIO;
    frame.nEncodeType = uint8_t(type);
    frame.nStreamType = SF_STREAM_TYPE_CONTAINER;
    frame.pContent = frame.pHeader = payload.data();
    frame.nFrameBodyLength = frame.nFrameLength = uint32_t(payload.size());
    frame.nChannels = channels;
    frame.nSamplesPerSec = 8000;
    frame.nBitsPerSample = 16;
    CAudioDecode decode;
    __SF_AUDIO_DECODE block{};
    // Twice: the second frame reuses the decoder and its state.
    for (int round = 0; round < 2; ++round) {
        if (decode.Decode(&frame, &block) == SF_AUDIO_DECODE_OK) {
            if (block.nPcmLength > kSFAudioDecodeBufferSize) __builtin_trap();
            touch(block);
        }
        // The shorter second frame also makes the IMA decoder change its block size.
        if (payload.size() > 1) frame.nFrameBodyLength = uint32_t(payload.size() / 2);
    }

    std::vector<short> pcm(kSFAudioDecodeBufferSize / 2);
    int bytes = 0;
    if (ms_adpcm_dec(payload.data(), pcm.data(), int(payload.size()), &bytes) == 1 &&
        bytes > int(kSFAudioDecodeBufferSize))
        __builtin_trap();
    IMA_HANDLE ima = nullptr;
    if (IMA_Init(&ima) == IMA_OK) {
        IMA_OUTPUT out{pcm.data(), 0, int(pcm.size() * 2)};
        // From 5, the smallest size IMA_Decode accepts, to 2,045.
        const int blockSize = 5 + data[1] * 8;
        IMA_Decode(ima, reinterpret_cast<const char*>(payload.data()), int(payload.size()), blockSize, &out);
        if (out.bytes > out.capacity) __builtin_trap();
        IMA_Cleanup(ima);
    }
    return 0;
}

int FramedCodecs(const uint8_t* data, size_t size)
{
    constexpr int kTypes[] = {SF_AUDIO_G723_1, SF_AUDIO_MP2, SF_AUDIO_AAC, SF_AUDIO_MP3, SF_AUDIO_OGG, SF_AUDIO_AMR};
    if (size < 2) return 0;
    const int type = kTypes[data[0] % std::size(kTypes)];
    CAudioDecode decode;
    __SF_FRAME_INFO frame;
    std::memset(&frame, 0, sizeof frame);
    frame.nFrameType = SF_FRAME_TYPE_AUDIO;
    frame.nEncodeType = uint8_t(type);
    frame.nStreamType = SF_STREAM_TYPE_CONTAINER;
    frame.nChannels = 1;
    frame.nSamplesPerSec = 8000;
    frame.nBitsPerSample = 16;
    size_t pos = 1;
    // Pieces of 1 to 4,081 bytes, never 0, so the loop always advances. A second byte of 2 gives
    // 33; that byte is also the first of the payload.
    const size_t step = 1 + data[1] * 16;
    while (pos < size) {
        const size_t n = std::min(step, size - pos);
        // A fresh copy per piece, freed before the next: a decoder that kept a pointer into an
        // earlier frame would read freed memory.
        std::vector<uint8_t> payload(data + pos, data + pos + n);
        pos += n;
        frame.pContent = frame.pHeader = payload.data();
        frame.nFrameBodyLength = frame.nFrameLength = uint32_t(n);
        __SF_AUDIO_DECODE block{};
        if (decode.Decode(&frame, &block) == SF_AUDIO_DECODE_OK) {
            if (block.nPcmLength > kSFAudioDecodeBufferSize) __builtin_trap();
            touch(block);
        }
    }
    return 0;
}

}  // namespace Talvo::Play::AudioFuzz
