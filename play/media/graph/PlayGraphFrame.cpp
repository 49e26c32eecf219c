// The play graph's frame path: every parsed frame is handed to the demux
// callback, decrypted and de-shifted, and then decoded (or dropped) and
// queued with the play method with the time it is to be shown.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "play/media/graph/PlayGraph.h"

namespace Talvo::Play {

namespace {

// Pictures of at least this many pixels (1280 x 720) count as large.
constexpr uint32_t kLargePicturePixels = 921600;
// Speeds and shown frame rates up to which nothing is dropped.
constexpr float kLargeKeepSpeed = 2.01f;
constexpr float kLargeKeepRate = 60.0f;
constexpr float kSmallKeepSpeed = 8.01f;
constexpr float kSmallKeepRate = 240.0f;
// Of the second key-frame kind, one in 1 + rate x speed / this is kept.
constexpr float kKeyAloneDivisor = 50.0f;
// I-frame-only streams: gaps of fewer frames than this count as shown.
constexpr uint32_t kIFrameGapLimit = 60;
// The older maker streams (stream types 3 to 5) carry field information, as
// the container does; the other readers leave the interlace mode 0 when
// they know nothing of fields (taken as "interlaced", their progressive
// pictures, an MKV's for one, were woven from their own rows: blurred and
// shaken).
constexpr uint8_t kOlderStreamFirst = 3;
constexpr uint8_t kOlderStreamLast = 5;

bool IsVideoKeyFrame(const __SF_FRAME_INFO* frame)
{
    return frame->nFrameSubType == SF_FRAME_SUB_TYPE_I || frame->nFrameSubType == SF_FRAME_SUB_TYPE_KEY_ALONE;
}

}  // namespace

bool IsInterlaced(const __SF_FRAME_INFO* frame)
{
    if (frame->nInterlace != 0)
        return false;
    switch (frame->nStreamType) {
    case kOlderStreamFirst:
    case kOlderStreamFirst + 1:
    case kOlderStreamLast:
    case SF_STREAM_TYPE_CONTAINER:
    case SF_STREAM_TYPE_CONTAINER_SVC: return true;
    default: return false;
    }
}

int CPlayGraph::onNetFrame(__SF_PLAY_DIRECTION direction, __SF_FRAME_INFO* frame)
{
    if (frame == nullptr)
        return 0;
    alignas(8) __SF_AVINDEX_INFO entry{};
    entry.frame = *frame;
    entry.nTime = static_cast<uint32_t>(
        CDateTime::ToSecond(frame->nYear, frame->nMonth, frame->nDay, frame->nHour, frame->nMinute, frame->nSecond));
    entry.nVideoFrameIndex = -1;
    entry.nPlayTime = -1;
    DealFrame(direction, &entry, SF_MARK_ORDINARY);
    return 0;
}

int CPlayGraph::onFileFrame(__SF_PLAY_DIRECTION direction, __SF_AVINDEX_INFO* entry, int mark)
{
    DealFrame(direction, entry, mark);
    return 0;
}

int CPlayGraph::onFinished(__SF_PLAY_DIRECTION direction, __SF_AVINDEX_INFO* entry)
{
    // The pictures the decoder held back for reordering are the file's last
    // ones: they are shown before the end (without this they were lost, and
    // a file with B-frames ended a few pictures short).
    if (direction == SF_PLAY_FORWARD)
        DrainVideo(direction);
    m_playMethod.AddVideoFrame(direction, nullptr, entry, 0, 1);
    return 1;
}

int CPlayGraph::DealFrame(__SF_PLAY_DIRECTION direction, __SF_AVINDEX_INFO* entry, int mark)
{
    __SF_FRAME_INFO* frame = &entry->frame;
    if (m_callback.OnWaterMarkCallBack(frame) == 0)
        return 0;
    if (mark == SF_MARK_TARGET) {
        // This frame starts what is played from the place sought: it stays
        // in the new generation, unless a seek came again since it was read.
        m_playMethod.ClearOwnFrame();
        m_audioRender.Clean();
        m_playMethod.PlayNextVideoFrames(1);
        // A sound (or data) frame is never the picture sought: marked, it is
        // the first frame read at a place sought by byte position, and the
        // pictures wait for the place's first key frame as they would had a
        // picture come first. The seek notice alone does not tell them: a
        // key frame of the place left, on its way when the seek came, may
        // have taken it and ended the wait, and the decoder would go on from
        // the place left.
        if (frame->nFrameType != SF_FRAME_TYPE_VIDEO)
            m_awaitingKey = true;
    }
    if (m_callback.OnDemuxCallBackFunc(frame) == 0)
        return 0;
    if (frame->nFrameType == SF_FRAME_TYPE_VIDEO)
        m_callback.SetVideoSeq(static_cast<int>(frame->nFrameSeq));
    m_callback.OnDigitalSignCallBack(frame);
    ProcessAes(frame);
    ProcessCustomDataChange(frame);
    switch (frame->nFrameType) {
    case SF_FRAME_TYPE_VIDEO: DecodeVideo(direction, entry, mark); break;
    case SF_FRAME_TYPE_AUDIO: DecodeAudio(direction, frame, mark); break;
    case SF_FRAME_TYPE_DATA: DecodeData(direction, frame, mark); break;
    default: break;
    }
    return 0;
}

int CPlayGraph::ProcessAes(__SF_FRAME_INFO* frame)
{
    if (frame->nEncryptType != SF_ENCRYPT_AES || frame->nFrameError != 0)
        return 0;
    CSFAutoMutexLock guard(m_aesLock);
    if (m_aesContext == nullptr || frame->pContent == nullptr)
        return -1;
    // Whole blocks only, and never beyond the payload: an encrypted length
    // above the payload's (a damaged or hostile frame) had bytes past the
    // frame decrypted in place, corrupting the memory after it.
    const uint32_t length = std::min(uint32_t{frame->nEncryptLength}, uint32_t{frame->nFrameBodyLength});
    aes_decrypt_blocks(m_aesContext, frame->pContent, length - length % kAesBlockSize);
    return 1;
}

int CPlayGraph::ProcessCustomDataChange(__SF_FRAME_INFO* frame)
{
    if (frame->nFrameType != SF_FRAME_TYPE_VIDEO || frame->nFrameSubType != SF_FRAME_SUB_TYPE_I ||
        frame->nDataChangeFlag != 1 || frame->pContent == nullptr)
        return 1;
    // A count above the payload length wrote past the payload.
    const uint32_t count = std::min(uint32_t{frame->nDataChangeCount}, uint32_t{frame->nFrameBodyLength});
    for (uint32_t i = 0; i < count; ++i)
        frame->pContent[i] = static_cast<unsigned char>(frame->pContent[i] - frame->nDataChangeValue);
    return 1;
}

void CPlayGraph::OnFrameRead(int mark)
{
    if (mark == kSFBeforeRead)
        m_playMethod.BeginFrameRead();
    else
        m_playMethod.EndFrameRead(mark != SF_MARK_ORDINARY);
}

void CPlayGraph::DrainVideo(__SF_PLAY_DIRECTION direction)
{
    if (!m_drainPending)
        return;
    m_drainPending = false;
    __SF_FRAME_INFO* frame = &m_lastVideo.frame;
    for (int i = 0; i < kMaxDrainedPictures; ++i) {
        DEC_OUTPUT_PARAM raw{};
        if (m_videoDecode.GetFrame(&raw) < 0)
            return;
        if (m_picturesBeforeTarget > 0) {
            --m_picturesBeforeTarget;
            continue;
        }
        DEC_INPUT_PARAM input{};  // nothing left to decode
        DEC_OUTPUT_PARAM output{};
        if (ProcessYuvData(0, frame, &input, &raw, &output) < 0)
            continue;
        if (raw.nYWidth != 0 && raw.nYHeight != 0)
            m_callback.OnVideoDecodeCallBack(frame, &output, 0);
        m_playMethod.AddVideoFrame(direction, &output, &m_lastVideo, GetFrameCostTime(frame), 0);
    }
}

void CPlayGraph::DropHeldPictures()
{
    m_drainPending = false;
    m_picturesBeforeTarget = 0;
    for (int i = 0; i < kMaxDrainedPictures; ++i) {
        DEC_OUTPUT_PARAM stale{};
        if (m_videoDecode.GetFrame(&stale) < 0)
            return;
    }
}

void CPlayGraph::QueueEmpty(__SF_PLAY_DIRECTION direction, __SF_AVINDEX_INFO* entry, int cost)
{
    m_playMethod.AddVideoFrame(direction, nullptr, entry, cost, 0);
}

int CPlayGraph::DecodeVideo(__SF_PLAY_DIRECTION direction, __SF_AVINDEX_INFO* entry, int mark)
{
    __SF_FRAME_INFO* frame = &entry->frame;
    // After a seek the pictures the decoder still holds are from before it:
    // they are taken out and dropped before the key frame the new place
    // starts at (the decoder stays open: a decoder that holds none keeps
    // its state and its frames as they are), and the frames before that key
    // frame are not decoded (a place sought by byte position starts
    // anywhere in a group: without their references they would give broken
    // pictures, or pictures of the place left). The first frame read at a
    // place sought starts one, whichever frame took the seek notice; the
    // key frames decoded on the way to the picture sought do not (in open
    // groups the pictures a key frame leads with are decoded from the group
    // before it, and one of them may be the picture sought). This is settled
    // before a frame may be passed over below: the first frame at the place
    // is most often one that is (not a key frame, its sequence not the one
    // before's), and a frame of the place left that was on its way when the
    // seek came may have taken the seek notice and, as a key frame, ended
    // the wait; the decoder would then go on from the place left (the
    // pictures it held come out among the new ones, out of their order).
    const bool newPlace = m_seekFlush.exchange(0) != 0 || (mark != SF_MARK_ORDINARY && !m_decodingToTarget);
    m_decodingToTarget = mark == SF_MARK_BEFORE_TARGET;
    m_awaitingKey = (m_awaitingKey || newPlace);
    if (ThrowFrame(direction, frame) > 0 && mark == SF_MARK_ORDINARY) {
        QueueEmpty(direction, entry, GetFrameCostTime(frame));
        return -1;
    }
    if (CheckFrame(frame) < 0) {
        QueueEmpty(direction, entry, 0);
        return -1;
    }
    if (IsVideoKeyFrame(frame))
        m_callback.OnFishEyeInfoCallback(frame->nFisheyeCircleType, frame->nCircleRadius, frame->nCircleCenterX,
                                         frame->nCircleCenterY, frame->nDisplayWidth, frame->nDisplayHeight,
                                         frame->nFisheyeMode1, frame->nFisheyeMode2, frame->nFisheyeMode3);
    if (IsSVC(frame) && frame->nFrameSubType == SF_FRAME_SUB_TYPE_I && direction == SF_PLAY_BACKWARD)
        m_videoDecode.Close();
    if (m_awaitingKey) {
        if (!IsVideoKeyFrame(frame)) {
            GetFrameCostTime(frame);
            return 0;
        }
        m_awaitingKey = false;
        DropHeldPictures();
    }
    ResetPictureSize(frame, IsSVAC(frame) ? 2 : 1);
    if (IsMultiDecode(frame)) {
        DEC_REF_FRAME* reference = m_playMethod.GetRefFrame(nullptr);
        if (reference == nullptr) {
            QueueEmpty(direction, entry, 0);
            return -1;
        }
        ProcessMultiDecode(direction, entry, reference);
        return 1;
    }
    m_videoDecode.Reset(frame->nWidth, frame->nHeight);
    DEC_OUTPUT_PARAM output{};
    const int result = Decode(frame, &output);
    m_lastVideo = *entry;
    m_drainPending = true;
    // Frames before the one sought are decoded, not shown: as many pictures
    // as there are of them, the first ones out of the decoder since the key
    // frame, are dropped, even when the decoder gives them out only after
    // the target's frame.
    if (mark == SF_MARK_BEFORE_TARGET)
        ++m_picturesBeforeTarget;
    if (result > 0 && m_picturesBeforeTarget > 0) {
        --m_picturesBeforeTarget;
        GetFrameCostTime(frame);
        return 0;
    }
    if (mark == SF_MARK_BEFORE_TARGET) {
        GetFrameCostTime(frame);
        return 0;
    }
    if (result > 0) {
        m_playMethod.AddVideoFrame(direction, &output, entry, GetFrameCostTime(frame), 0);
        return 1;
    }
    SF_TRACE(SF_TRACE_FAILURE, "video decode failed. ret:%d, FrameID:%d", result, frame->nFrameSeq);
    QueueEmpty(direction, entry, 0);
    return -1;
}

int CPlayGraph::ThrowFrame(__SF_PLAY_DIRECTION, __SF_FRAME_INFO* frame)
{
    if (frame->nFrameType != SF_FRAME_TYPE_VIDEO)
        return -1;
    const float speed = m_playSpeed.load();
    const float shown = static_cast<float>(m_lastFrameRate.load()) * speed;
    bool keep = m_largePicAdjustment == 0;
    if (!keep) {
        const uint32_t pixels = static_cast<uint32_t>(frame->nWidth) * frame->nHeight;
        keep = pixels >= kLargePicturePixels ? (speed <= kLargeKeepSpeed || shown <= kLargeKeepRate)
                                             : (speed <= kSmallKeepSpeed || shown <= kSmallKeepRate);
    }
    if (keep) {
        m_playMethod.SetThrowFrameFlag(0);
        return -1;
    }
    m_playMethod.SetThrowFrameFlag(1);
    if (frame->nFrameSubType == SF_FRAME_SUB_TYPE_I)
        return -1;
    if (frame->nFrameSubType == SF_FRAME_SUB_TYPE_KEY_ALONE) {
        const uint32_t n = 1 + static_cast<uint32_t>(shown / kKeyAloneDivisor);
        if (frame->nFrameSeq % n == 0 || frame->nFrameSeq - m_lastSeq > n)
            return -1;
    }
    return 1;
}

int CPlayGraph::CheckFrame(__SF_FRAME_INFO* frame)
{
    if (frame->nFrameError != 0)
        return -1;
    if (IsSVC(frame))
        return ProcessSVC(frame);
    if (IsVideoKeyFrame(frame))
        return 1;
    return frame->nFrameSeq == m_lastSeq + 1 ? 1 : -1;
}

bool CPlayGraph::IsSVC(const __SF_FRAME_INFO* frame)
{
    return frame->nSvcLayers > 1 && frame->nStreamType == SF_STREAM_TYPE_CONTAINER_SVC;
}

bool CPlayGraph::IsSVAC(const __SF_FRAME_INFO* frame) { return frame->nEncodeType == kEncodeTypeSvac; }

int CPlayGraph::ProcessSVC(__SF_FRAME_INFO* frame)
{
    const uint32_t layers = frame->nSvcLayers;
    const uint32_t half = 1u << (layers - 1);
    const uint32_t seq = frame->nFrameSeq;
    if (frame->nFrameType == SF_FRAME_TYPE_VIDEO && frame->nFrameSubType == SF_FRAME_SUB_TYPE_I)
        m_svcSynchronised = 1;
    if (m_svcSynchronised == 0)
        return -1;
    if (frame->nSvcFlag == 0) {
        m_lastBaseSeq = seq;
        if (m_lastSeq != kNoSequence && frame->nFrameSubType == SF_FRAME_SUB_TYPE_P && seq - m_lastSeq > half) {
            m_svcSynchronised = 0;
            return -1;
        }
        return 1;
    }
    if (seq - m_lastBaseSeq >= half) {
        m_svcSynchronised = 0;
        return -1;
    }
    if (layers == 3) {
        if (seq - m_lastSeq >= 2 && seq - m_lastBaseSeq == 3) {
            m_lastSeq = seq;
            return -1;
        }
        return 1;
    }
    if (layers == 4) {
        if (seq <= m_lastSeq && frame->nFrameType == SF_FRAME_TYPE_VIDEO && frame->nFrameSubType != SF_FRAME_SUB_TYPE_I)
            return -1;
        const uint32_t fromBase = seq - m_lastBaseSeq;
        if (seq - m_lastSeq >= 2 && (fromBase == 3 || fromBase == 7)) {
            m_lastSeq = seq;
            return -1;
        }
        if (seq - m_lastSeq >= 2 && fromBase >= 5 && m_lastSeq - m_lastBaseSeq != 4) {
            m_lastSeq = m_lastBaseSeq + 7;
            return -1;
        }
    }
    return 1;
}

int CPlayGraph::GetFrameCostTime(__SF_FRAME_INFO* frame)
{
    if (frame->nFrameRate == 0)
        return 0;
    m_lastFrameRate.store(frame->nFrameRate);
    m_lastExactFrameRate.store(frame->fExactFrameRate);
    const int duration = std::fabs(frame->fExactFrameRate) <= 0.000001f
                             ? 1000000 / frame->nFrameRate
                             : static_cast<int>(1000000.0 / static_cast<double>(frame->fExactFrameRate));
    uint32_t multiplier = 1;
    const uint32_t seq = frame->nFrameSeq;
    if (m_lastSeq != kNoSequence && IsSVC(frame)) {
        const uint32_t half = 1u << (frame->nSvcLayers - 1);
        if (!(seq - m_lastBaseSeq >= half || seq - m_lastSeq > half) && seq > m_lastSeq)
            multiplier = seq - m_lastSeq;
    } else if (m_lastSeq != kNoSequence && m_streamOpenMode != SF_STREAM_REAL_TIME &&
               m_lastSubType == SF_FRAME_SUB_TYPE_I && frame->nFrameSubType == SF_FRAME_SUB_TYPE_I) {
        const uint32_t d = seq > m_lastSeq ? seq - m_lastSeq : m_lastSeq - seq;
        if (d < kIFrameGapLimit && d < 4u * static_cast<uint32_t>(m_lastFrameRate.load()))
            multiplier = d;
    }
    m_lastSeq = seq;
    m_lastSubType = frame->nFrameSubType;
    return duration * static_cast<int>(multiplier);
}

void CPlayGraph::FillInput(DEC_INPUT_PARAM& input, DEC_REF_FRAME* reference, unsigned char* data, int length) const
{
    input = DEC_INPUT_PARAM{};
    input.pRefFrame = reference;
    input.pData = data;
    input.nLength = length;
    input.nMode1 = 1;
    input.nMode2 = 1;
    input.nFlags = IsNormalSpeed(m_playSpeed.load()) ? kDecodeNormalSpeed : 0;
}

int CPlayGraph::Decode(__SF_FRAME_INFO* frame, DEC_OUTPUT_PARAM* output)
{
    return IsSVAC(frame) ? DecodeSvacVideo(frame, output) : DecodeNormalVideo(frame, output);
}

void CPlayGraph::ResetPictureSize(const __SF_FRAME_INFO* frame, int scale)
{
    const int width = int(frame->nWidth) * scale;
    const int height = int(frame->nHeight) * scale;
    if (width != m_statedWidth || height != m_statedHeight) {
        m_statedWidth = width;
        m_statedHeight = height;
        m_codedWidth = m_codedHeight = 0;
    }
    m_playMethod.ResetRefResolution(std::max(width, m_codedWidth), std::max(height, m_codedHeight));
}

int CPlayGraph::DecodeNormalVideo(__SF_FRAME_INFO* frame, DEC_OUTPUT_PARAM* output)
{
    for (bool again = true;; again = false) {
        DEC_REF_FRAME* reference = m_playMethod.GetRefFrame(nullptr);
        if (reference == nullptr) {
            SF_TRACE(SF_TRACE_FAILURE, "Get refframe fail");
            return -1;
        }
        DEC_INPUT_PARAM input;
        FillInput(input, reference, frame->pContent, static_cast<int>(frame->nFrameBodyLength));
        m_neededWidth = m_neededHeight = 0;
        const int result = DecodeOneFrame(frame, &input, output, 0);
        // A picture larger than the size its stream states does not fit the
        // frames sized by that statement, and the decoder refuses it (written
        // into one, it ran past its end): frames of the picture's own size
        // are handed from then on and the frame is decoded once more. (Left
        // refused, not one picture of such a stream was shown.)
        const bool larger = m_neededWidth > std::max(m_statedWidth, m_codedWidth) ||
                            m_neededHeight > std::max(m_statedHeight, m_codedHeight);
        if (result >= 0 || !again || !larger || m_neededWidth <= 0 || m_neededHeight <= 0)
            return result;
        m_codedWidth = std::max(m_neededWidth, m_statedWidth);
        m_codedHeight = std::max(m_neededHeight, m_statedHeight);
        m_playMethod.ResetRefResolution(m_codedWidth, m_codedHeight);
    }
}

int CPlayGraph::DecodeSvacVideo(__SF_FRAME_INFO* frame, DEC_OUTPUT_PARAM* output)
{
    DEC_REF_FRAME* reference = m_playMethod.GetRefFrame(nullptr);
    if (reference == nullptr) {
        SF_TRACE(SF_TRACE_FAILURE, "Get refframe fail");
        return -1;
    }
    int result = -1;
    int value = 0;
    int layer = 0;
    uint32_t consumed = 0;
    DEC_REF_FRAME* first = reference;
    while (consumed < frame->nFrameBodyLength) {
        DEC_INPUT_PARAM input;
        FillInput(input, reference, frame->pContent + consumed, static_cast<int>(frame->nFrameBodyLength - consumed));
        if (layer == m_svacLayer) {
            value = DecodeOneFrame(frame, &input, output, layer);
            result = value;
        } else {
            DEC_OUTPUT_PARAM scratch{};
            value = DecodeOneFrame(frame, &input, &scratch, layer);
        }
        if (value <= 0 || layer >= 1)
            break;
        layer = 1;
        consumed += static_cast<uint32_t>(value);
        reference = m_playMethod.GetRefFrame(first->pY);
        if (reference == nullptr) {
            SF_TRACE(SF_TRACE_FAILURE, "Get refframe fail");
            return -1;
        }
    }
    if (value != 0)
        m_callback.OnMultiStreamCallBack(layer);
    return result;
}

int CPlayGraph::DecodeOneFrame(__SF_FRAME_INFO* frame, DEC_INPUT_PARAM* input, DEC_OUTPUT_PARAM* output, int layer)
{
    DEC_OUTPUT_PARAM raw{};
    DEC_EXT_INFO* ext = m_extInfo.get();
    ext->nInfoFlag = 0;
    ext->nCodecType = 0;
    ext->nPayloadLength = 0;
    const int value = m_videoDecode.Decode(frame->nEncodeType, input, &raw, ext);
    if (value < 0 && raw.nIsUseful == 0) {
        m_neededWidth = int(raw.nYWidth);  // a picture refused for want of room
        m_neededHeight = int(raw.nYHeight);
    }
    if (value <= 0)
        return value;
    if (raw.nIsUseful == 0) {
        SF_TRACE(SF_TRACE_INFO, "decode video nIsUseful==0, seq:%d", frame->nFrameSeq);
        GetFrameCostTime(frame);
        ResetVideoAlgorithm(frame, raw.nYStride);
        return 0;
    }
    if (ProcessYuvData(value, frame, input, &raw, output) < 0) {
        GetFrameCostTime(frame);
        SF_TRACE(SF_TRACE_FAILURE, "process yuv failed. FrameID:%d", frame->nFrameSeq);
        return -2;
    }
    if (raw.nYWidth != 0 && raw.nYHeight != 0)
        m_callback.OnVideoDecodeCallBack(frame, output, layer);
    if (ext->nInfoFlag != 0)
        m_callback.OnDecInfoCallBack(ext);
    return value;
}

int CPlayGraph::ProcessMultiDecode(__SF_PLAY_DIRECTION direction, __SF_AVINDEX_INFO* entry, DEC_REF_FRAME* reference)
{
    if (static_cast<uint32_t>(entry->frame.nSliceRows) * entry->frame.nSliceColumns < 1)
        return 0;
    if (!m_multiDecode)
        m_multiDecode = std::make_unique<CMultiDecode>(this);
    m_multiDecode->Decode(direction, entry, reference);
    return 1;
}

int CPlayGraph::OnMultiVideoDecodeFinished(__SF_PLAY_DIRECTION direction, __SF_AVINDEX_INFO* entry,
                                           DEC_OUTPUT_PARAM* picture)
{
    DEC_OUTPUT_PARAM copy = *picture;
    m_playMethod.AddVideoFrame(direction, &copy, entry, GetFrameCostTime(&entry->frame), 0);
    m_callback.OnVideoDecodeCallBack(&entry->frame, &copy, 1);
    return 1;
}

int CPlayGraph::DecodeAudio(__SF_PLAY_DIRECTION direction, __SF_FRAME_INFO* frame, int mark)
{
    if (frame->nFrameError != 0 || frame->nSamplesPerSec == 0 || frame->nChannels == 0 || frame->nBitsPerSample == 0)
        return -1;
    __SF_AUDIO_DECODE block{};
    if (m_audioDecode.Decode(frame, &block) < 0)
        return -1;
    if (const unsigned skip = SkipSamples(*frame); skip != 0)
        m_audioSkipLeft.store(skip);
    DropSkippedSamples(block);
    if (block.nPcmLength == 0)
        return 1;  // all of it the encoder's priming
    if (mark != SF_MARK_BEFORE_TARGET)
        m_playMethod.AddAudioFrame(direction, frame, &block);
    m_callback.OnAudioDecodeCallBack(frame, &block);
    return 1;
}

void CPlayGraph::DropSkippedSamples(__SF_AUDIO_DECODE& block)
{
    const unsigned left = m_audioSkipLeft.load();
    const uint32_t sampleBytes = block.nBitsPerSample / 8 * block.nChannels;
    if (left == 0 || sampleBytes == 0 || block.pPcmData == nullptr)
        return;
    const uint32_t samples = std::min<uint32_t>(left, block.nPcmLength / sampleBytes);
    block.pPcmData += size_t(samples) * sampleBytes;
    block.nPcmLength -= samples * sampleBytes;
    m_audioSkipLeft.store(left - samples);
}

int CPlayGraph::DecodeData(__SF_PLAY_DIRECTION, __SF_FRAME_INFO* frame, int)
{
    if (frame == nullptr || frame->nFrameError != 0)
        return -1;
    m_callback.OnDataCallBackFunc(frame);
    return 1;
}

}  // namespace Talvo::Play
