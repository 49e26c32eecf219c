// The video decoder front: turns one compressed frame into a planar YUV
// 4:2:0 picture inside the reference frame the caller hands with it. It picks
// a codec decoder by codec type, makes it on first use and makes it anew when
// the codec type or the picture size changes or after a failed decode.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

#include "play/core/PlayCore.h"
#include "play/media/DecodeTypes.h"

namespace Talvo::Play {

// A codec decoder. Decode results are a decoder-specific count (0 or more)
// or a negative code.
class IVideoDecode {
public:
    virtual int Open(DEC_OPEN_PARAM* param) = 0;  // 1 or -1
    virtual int Decode(DEC_INPUT_PARAM* input, DEC_OUTPUT_PARAM* output) = 0;
    // The extra record is ignored by every decoder of this system.
    virtual int Decode(DEC_INPUT_PARAM* input, DEC_OUTPUT_PARAM* output, DEC_EXT_INFO* /*ext*/)
    {
        return Decode(input, output);
    }
    // 1 when a handle was closed, -1 when there was none or no entry point.
    virtual int Close() = 0;
    // A picture still held inside the codec; the integer is not used.
    virtual int DecodeGetFrame(DEC_OUTPUT_PARAM* output, int unused) = 0;
    virtual int SetThreadNum(int /*count*/) { return 0; }
    // Every decoder refuses keys: -1.
    virtual int SetKey(const unsigned char* key, unsigned int length) = 0;
    virtual ~IVideoDecode() = default;
};

class CVideoDecode {
public:
    CVideoDecode();
    virtual ~CVideoDecode();
    CVideoDecode(const CVideoDecode&) = delete;
    CVideoDecode& operator=(const CVideoDecode&) = delete;

    // Strict: the decoder's count when it produced a picture in the input's
    // reference frame; -1 otherwise (the decoder is then closed).
    int Decode(int codecType, DEC_INPUT_PARAM* input, DEC_OUTPUT_PARAM* output);
    // Lenient: the decoder's result; closes it only on a negative result.
    // ext->nCodecType gets the decoder in use afterwards (-1 when closed).
    int Decode(int codecType, DEC_INPUT_PARAM* input, DEC_OUTPUT_PARAM* output, DEC_EXT_INFO* ext);
    // -1 when either is below 1; 1 when the size is the held one; otherwise
    // stores it and returns Close()'s result.
    int Reset(int width, int height);
    // 1 when a decoder was closed and deleted, -1 when there was none.
    int Close();
    // One picture the decoder still holds (pictures delayed for reordering,
    // at the end of the data): 1 with the picture in output, -1 when none is
    // left. The decoder stays open.
    int GetFrame(DEC_OUTPUT_PARAM* output);

    // Threads for decoders made from now on (0: each decoder's own choice).
    void SetThreadNum(int count);

private:
    int CreateDecode(int codecType);
    // Makes the decoder for codecType when another (or none) is held; false
    // when there is none afterwards.
    bool SelectDecoder(int codecType);
    void CloseLocked();

    DEC_OPEN_PARAM m_openParam{};
    IVideoDecode* m_decoder = nullptr;
    int m_codecType = VIDEO_CODEC_NONE;
    int m_width = 0;
    int m_height = 0;
    CSFMutex m_lock;
    int m_threadNum = 0;
    unsigned char* m_key = nullptr;
    unsigned int m_keyLength = 0;
};

}  // namespace Talvo::Play
