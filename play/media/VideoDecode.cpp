/*
 * Keeps at most one codec decoder alive and routes each frame to it under one lock. Both Decode
 * forms go through SelectDecoder, which replaces the decoder when the codec type differs. Reset
 * stores a new size and closes the decoder, so the next decode opens one at that size.
 * CreateDecode, SelectDecoder and CloseLocked take no lock themselves and rely on the caller
 * holding it.
 */
#include "play/media/VideoDecode.h"

#include "play/core/PlayCore.h"
#include "play/media/VideoDecoders.h"

namespace Talvo::Play {

CVideoDecode::CVideoDecode() = default;

CVideoDecode::~CVideoDecode()
{
    Close();
    delete[] m_key;
}

void CVideoDecode::SetThreadNum(int count)
{
    CSFAutoMutexLock lock(m_lock);
    m_threadNum = count;
}

int CVideoDecode::CreateDecode(int codecType)
{
    switch (codecType) {
    case VIDEO_CODEC_MPEG4:
        m_decoder = new Mpeg4Decoder;
        break;
    case VIDEO_CODEC_H264:
    case VIDEO_CODEC_H264_2:
        m_decoder = new H264VideoDecoder;
        break;
    case VIDEO_CODEC_MJPEG:
        m_decoder = new MjpegDecode;
        break;
    case VIDEO_CODEC_H265:
        m_decoder = new H265VideoDecoder;
        break;
    default:
        return -1;
    }
    m_openParam.nWidth = m_width;
    m_openParam.nHeight = m_height;
    // A count of 0 is refused and leaves the decoder's own.
    m_decoder->SetThreadNum(m_threadNum);
    if (m_decoder->Open(&m_openParam) < 0) {
        delete m_decoder;
        m_decoder = nullptr;
        return -1;
    }
    if (m_key != nullptr) {
        m_decoder->SetKey(m_key, m_keyLength);
    }
    return 1;
}

void CVideoDecode::CloseLocked()
{
    if (m_decoder != nullptr) {
        m_decoder->Close();
        delete m_decoder;
        m_decoder = nullptr;
    }
    m_codecType = VIDEO_CODEC_NONE;
}

bool CVideoDecode::SelectDecoder(int codecType)
{
    // The type is compared, not the decoder class: going from VIDEO_CODEC_H264 to
    // VIDEO_CODEC_H264_2 still makes a new decoder.
    if (codecType != m_codecType) {
        CloseLocked();
        if (CreateDecode(codecType) < 0) {
            return false;
        }
        // Set only after success; a failed creation leaves VIDEO_CODEC_NONE, so the next call
        // tries again.
        m_codecType = codecType;
    }
    return m_decoder != nullptr;
}

int CVideoDecode::Decode(int codecType, DEC_INPUT_PARAM* input, DEC_OUTPUT_PARAM* output)
{
    CSFAutoMutexLock lock(m_lock);
    if (!SelectDecoder(codecType) || input == nullptr || output == nullptr) {
        return -1;
    }
    const int r = m_decoder->Decode(input, output);
    const int refIndex = input->pRefFrame != nullptr ? input->pRefFrame->nIndex : -1;
    // A result of 0 or more is not enough: with nIsUseful 0, or a picture in another frame, the
    // decoder is closed too.
    if (r >= 0 && output->nIsUseful != 0 && input->pRefFrame != nullptr && output->nIndex == refIndex) {
        return r;
    }
    SF_TRACE(SF_TRACE_FAILURE, "nRet:%d, pRef.index:%d, pOutParam.index:%d", r, refIndex, output->nIndex);
    CloseLocked();
    return -1;
}

int CVideoDecode::Decode(int codecType, DEC_INPUT_PARAM* input, DEC_OUTPUT_PARAM* output, DEC_EXT_INFO* ext)
{
    CSFAutoMutexLock lock(m_lock);
    if (!SelectDecoder(codecType) || ext == nullptr) {
        return -1;
    }
    const int r = m_decoder->Decode(input, output, ext);
    if (r < 0) {
        SF_TRACE(SF_TRACE_FAILURE, "nRet:%d, pRef.index:%d, pOutParam.index:%d", r,
                 input != nullptr && input->pRefFrame != nullptr ? input->pRefFrame->nIndex : -1,
                 output != nullptr ? output->nIndex : -1);
        CloseLocked();
    }
    // Read after the possible CloseLocked, so a failed decode reports VIDEO_CODEC_NONE.
    ext->nCodecType = m_codecType;
    return r;
}

int CVideoDecode::Reset(int width, int height)
{
    if (width < 1 || height < 1) {
        return -1;
    }
    {
        CSFAutoMutexLock lock(m_lock);
        if (width == m_width && height == m_height) {
            return 1;
        }
        m_width = width;
        m_height = height;
    }
    // Called outside the block above because Close takes the lock itself. With no decoder held,
    // Reset(640, 480) on a new object stores the size yet returns -1; repeating it returns 1.
    return Close();
}

int CVideoDecode::GetFrame(DEC_OUTPUT_PARAM* output)
{
    CSFAutoMutexLock lock(m_lock);
    if (m_decoder == nullptr || output == nullptr) {
        return -1;
    }
    *output = DEC_OUTPUT_PARAM{};
    const int r = m_decoder->DecodeGetFrame(output, 0);
    // The record was cleared before the call, so a nonzero nIsUseful cannot be left over from an
    // earlier picture.
    return r >= 0 && output->nIsUseful != 0 ? 1 : -1;
}

int CVideoDecode::Close()
{
    CSFAutoMutexLock lock(m_lock);
    const bool had = m_decoder != nullptr;
    CloseLocked();
    return had ? 1 : -1;
}

}  // namespace Talvo::Play
