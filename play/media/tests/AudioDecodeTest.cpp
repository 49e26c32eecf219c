// The decoder framework: codec choice by encode type, re-creation, refusals
// and the shared PCM buffer; the PCM scaling helper.
#include "play/media/tests/AudioTestSupport.h"

namespace Talvo::Play {
namespace {

using AudioTest::audioFrame;

// One CAudioDecode receives frames in sequence, and the tests watch what each leaves behind
// through EncodeType, HasDecoder and the returned block. A frame whose type differs from the
// current one replaces the decoder, and a type without one leaves none. The PCM buffer belongs to
// the CAudioDecode and not to the codec, so it stays at one address across type changes and Close,
// and a block's bytes must be used before the next Decode. The last test calls PCMDataScaling on
// its own, without a decoder.
TEST(AudioDecode, ChangingEncodeTypeMakesANewDecoder)
{
    CAudioDecode decode;
    std::vector<uint8_t> payload(160, 0xD5);  // A-law silence
    auto alaw = audioFrame(SF_AUDIO_G711A, payload);
    __SF_AUDIO_DECODE block{};
    ASSERT_EQ(decode.Decode(&alaw, &block), SF_AUDIO_DECODE_OK);
    EXPECT_EQ(decode.EncodeType(), SF_AUDIO_G711A);
    EXPECT_EQ(block.nPcmLength, 320u);
    EXPECT_EQ(block.nBufferSize, kSFAudioDecodeBufferSize);
    unsigned char* buffer = block.pPcmData;

    std::vector<uint8_t> ulaw(100, 0xFF);  // µ-law silence
    auto mu = audioFrame(SF_AUDIO_G711U, ulaw);
    ASSERT_EQ(decode.Decode(&mu, &block), SF_AUDIO_DECODE_OK);
    EXPECT_EQ(decode.EncodeType(), SF_AUDIO_G711U);
    EXPECT_EQ(block.nPcmLength, 200u);
    EXPECT_EQ(block.pPcmData, buffer) << "every block points into the one buffer";
}

// A failed type also drops the decoder that was there, so the state afterwards is the same as with
// no frame at all. Each type is tried twice because the second call starts from that empty state
// and must fail as well.
TEST(AudioDecode, TypesWithoutADecoderFailEveryTimeAndTheNextFrameRecreates)
{
    CAudioDecode decode;
    std::vector<uint8_t> payload(80, 0xD5);
    __SF_AUDIO_DECODE block{};
    auto alaw = audioFrame(SF_AUDIO_G711A, payload);
    ASSERT_EQ(decode.Decode(&alaw, &block), SF_AUDIO_DECODE_OK);
    for (int type : {int(SF_AUDIO_MPEG), 3, 200}) {
        auto other = audioFrame(type, payload);
        EXPECT_EQ(decode.Decode(&other, &block), SF_AUDIO_DECODE_FAILED) << type;
        EXPECT_EQ(decode.Decode(&other, &block), SF_AUDIO_DECODE_FAILED) << type;
        EXPECT_FALSE(decode.HasDecoder());
        EXPECT_EQ(decode.EncodeType(), SF_AUDIO_NONE);
    }
    // The A-law frame from the start decodes again without a Close or any other reset: 80 codes,
    // 160 bytes.
    ASSERT_EQ(decode.Decode(&alaw, &block), SF_AUDIO_DECODE_OK);
    EXPECT_EQ(block.nPcmLength, 160u);
}

// Unlike a type without a decoder, this refusal happens without touching the current one, so the
// A-law state survives such a frame in the middle of a stream.
TEST(AudioDecode, ProgramStreamUnknownAudioLeavesTheDecoderAlone)
{
    CAudioDecode decode;
    std::vector<uint8_t> payload(80, 0xD5);
    __SF_AUDIO_DECODE block{};
    auto alaw = audioFrame(SF_AUDIO_G711A, payload);
    ASSERT_EQ(decode.Decode(&alaw, &block), SF_AUDIO_DECODE_OK);
    auto unknown = audioFrame(kSFAudioUnknownInPs, payload, 8000, 16, 1, SF_STREAM_TYPE_PS);
    EXPECT_EQ(decode.Decode(&unknown, &block), SF_AUDIO_DECODE_FAILED);
    EXPECT_EQ(decode.EncodeType(), SF_AUDIO_G711A);
    EXPECT_TRUE(decode.HasDecoder());
}

TEST(AudioDecode, CloseForgetsTheDecoderAndNullArgumentsFail)
{
    CAudioDecode decode;
    std::vector<uint8_t> payload(10, 0);
    __SF_AUDIO_DECODE block{};
    auto pcm = audioFrame(SF_AUDIO_PCM16, payload);
    EXPECT_EQ(decode.Decode(nullptr, &block), SF_AUDIO_DECODE_FAILED);
    EXPECT_EQ(decode.Decode(&pcm, nullptr), SF_AUDIO_DECODE_FAILED);
    ASSERT_EQ(decode.Decode(&pcm, &block), SF_AUDIO_DECODE_OK);
    // Only the address is kept for the comparison; the next Decode overwrites the contents.
    unsigned char* buffer = block.pPcmData;
    decode.Close();
    EXPECT_FALSE(decode.HasDecoder());
    ASSERT_EQ(decode.Decode(&pcm, &block), SF_AUDIO_DECODE_OK);
    EXPECT_EQ(block.pPcmData, buffer) << "the buffer outlives Close";
}

// Payload and encode type stay the same throughout, so the stream type alone decides between
// refusal and decoding.
TEST(AudioDecode, FileReaderAdpcmIsRefusedDeviceAdpcmDecodes)
{
    CAudioDecode decode;
    std::vector<uint8_t> payload = {0, 0, 16, 0, 0x71, 0x17};
    __SF_AUDIO_DECODE block{};
    for (uint8_t streamType : {9, 14, 15, 17}) {
        auto wave = audioFrame(SF_AUDIO_ADPCM, payload, 8000, 4, 1, streamType);
        EXPECT_EQ(decode.Decode(&wave, &block), SF_AUDIO_DECODE_FAILED) << int(streamType);
    }
    auto device = audioFrame(SF_AUDIO_ADPCM, payload, 8000, 4, 1, SF_STREAM_TYPE_CONTAINER);
    ASSERT_EQ(decode.Decode(&device, &block), SF_AUDIO_DECODE_OK);
    // The four header bytes give nothing; two code bytes give four samples of two bytes.
    EXPECT_EQ(block.nPcmLength, 8u);
    EXPECT_EQ(block.nBitsPerSample, 16u) << "the block says what the codec produced, not the frame's 4 bits";
}

TEST(AudioDecode, BlocksCarryWhatTheCodecProduced)
{
    // 8-bit G.711 declared by a container: the samples are 16-bit.
    CAudioDecode decode;
    std::vector<uint8_t> payload(40, 0xD5);
    __SF_AUDIO_DECODE block{};
    // The frame claims 8 bits. Rate and channel count are taken from the frame, but the sample
    // width comes from the codec.
    auto stereo = audioFrame(SF_AUDIO_G711A, payload, 16000, 8, 2);
    ASSERT_EQ(decode.Decode(&stereo, &block), SF_AUDIO_DECODE_OK);
    EXPECT_EQ(block.nBitsPerSample, 16u);
    EXPECT_EQ(block.nChannels, 2u);
    EXPECT_EQ(block.nSamplesPerSec, 16000u);
    // The reverse case: the frame claims 16 bits and the codec produces 8.
    auto pcm8 = audioFrame(SF_AUDIO_PCM8, payload, 8000, 16, 1);
    ASSERT_EQ(decode.Decode(&pcm8, &block), SF_AUDIO_DECODE_OK);
    EXPECT_EQ(block.nBitsPerSample, 8u);
}

TEST(AudioDecode, NothingProducedIsNoPcm)
{
    CAudioDecode decode;
    // These bytes only set the predictor (0) and the step (16); without a code byte there is no
    // sample to return.
    std::vector<uint8_t> header = {0, 0, 16, 0};  // single-predictor ADPCM: header only
    __SF_AUDIO_DECODE block{};
    auto f = audioFrame(SF_AUDIO_ADPCM, header);
    EXPECT_EQ(decode.Decode(&f, &block), SF_AUDIO_DECODE_NO_PCM);
}

TEST(AudioDecode, GainScalesTheBlock)
{
    CAudioDecode decode;
    std::vector<uint8_t> payload = {0x10, 0x00, 0xF0, 0xFF, 0x01, 0x80};  // 16, -16, -32767
    // No frame has been seen yet, so the first Decode still has to take on the type. It must do so
    // without losing the gain set below.
    decode.CreateDecode(SF_AUDIO_PCM16);
    decode.SetGain(0.5f);
    __SF_AUDIO_DECODE block{};
    auto f = audioFrame(SF_AUDIO_PCM16, payload);
    // The type is new to Decode's bookkeeping only through a frame, and the
    // gain survives until Close.
    ASSERT_EQ(decode.Decode(&f, &block), SF_AUDIO_DECODE_OK);
    // 16 becomes 8 and -16 becomes -8. -32767 × 0.5 = -16383.5 is cut to -16383, which is 0xC001
    // and is stored as 01 C0.
    EXPECT_EQ(AudioTest::pcmOf(block), (std::vector<uint8_t>{0x08, 0x00, 0xF8, 0xFF, 0x01, 0xC0}));
}

// The vectors in and out have equal lengths, since scaling changes samples in place and never
// their number.
struct ScalingCase {
    int bits;
    float factor;
    std::vector<uint8_t> in, out;
};

TEST(PCMDataScaling, TruncatesAndWrapsWithoutClipping)
{
    // Truncation is towards zero: 3 × 0.5 gives 1 and -3 × 0.5 gives -1. The 8-bit samples count
    // as unsigned: 0xFF is 255, and half of it is cut to 127 (0x7F), where a signed -1 would give
    // 0.
    const ScalingCase cases[] = {
        {16, 2.0f, {0x00, 0x40}, {0x00, 0x80}},              // 16384 × 2 wraps to -32768
        {16, 1.5f, {0xFF, 0xFF}, {0xFF, 0xFF}},              // -1.5 truncates to -1
        {16, 0.5f, {0x03, 0x00, 0xFD, 0xFF}, {0x01, 0x00, 0xFF, 0xFF}},
        {8, 2.0f, {0x90, 0x10}, {0x20, 0x20}},               // 144 × 2 = 288 → 32
        {8, 0.5f, {0xFF}, {0x7F}},
        {24, 2.0f, {1, 2, 3}, {1, 2, 3}},                    // other widths untouched
    };
    for (const auto& c : cases) {
        auto data = c.in;
        // The return value is 0 for the untouched 24-bit width too, so it does not tell whether
        // anything was scaled.
        EXPECT_EQ(PCMDataScaling(data.data(), int(data.size()), c.bits, c.factor), 0);
        EXPECT_EQ(data, c.out) << c.bits << " bits × " << c.factor;
    }
}

}  // namespace
}  // namespace Talvo::Play
