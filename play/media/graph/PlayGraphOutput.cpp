// The play graph's picture processing (second field, deinterlacing, picture
// settings, algorithms from stream information) and its output on the
// render timer: drawing, sound and the callbacks.
#include "play/media/graph/PlayGraph.h"

namespace Talvo::Play {

namespace {

// Dehaze modes carried by key frames.
constexpr uint8_t kDehazeStop = 2;

}  // namespace

int CPlayGraph::ProcessYuvData(int used, __SF_FRAME_INFO* frame, DEC_INPUT_PARAM* input, DEC_OUTPUT_PARAM* raw,
                               DEC_OUTPUT_PARAM* output)
{
    ResetVideoAlgorithm(frame, raw->nYStride);
    DEC_OUTPUT_PARAM a{}, b{}, c{}, d{}, e{};
    if (DoubleDecodeAndDeinterlace(used, frame, input, raw, &a) < 0)
        return -1;
    if (Deinterlace(frame, &a, &b) < 0)
        return -2;
    if (RotateAngle(&b, &c) < 0)
        return -3;
    if (LumaStretch(&c, &d) < 0)
        return -4;
    if (AdjustColor(&d, &e) < 0)
        return -5;
    *output = e;
    return 0;
}

int CPlayGraph::GetProcessFrame(DEC_OUTPUT_PARAM* picture)
{
    DEC_REF_FRAME* reference = m_playMethod.GetRefFrame(picture->pY);
    if (reference == nullptr)
        return -1;
    picture->pY = reference->pY;
    picture->pU = reference->pU;
    picture->pV = reference->pV;
    picture->nIndex = reference->nIndex;
    return 1;
}

int CPlayGraph::DoubleDecodeAndDeinterlace(int used, __SF_FRAME_INFO* frame, DEC_INPUT_PARAM* input,
                                           DEC_OUTPUT_PARAM* raw, DEC_OUTPUT_PARAM* result)
{
    const int referenceHeight = input->pRefFrame != nullptr ? input->pRefFrame->nYHeight : 0;
    if (raw->nYHeight > referenceHeight / 2 || used >= input->nLength || IsSVAC(frame)) {
        *result = *raw;
        return 1;
    }
    // Two separately coded fields: decode the second one.
    DEC_REF_FRAME* reference = m_playMethod.GetRefFrame(raw->pY);
    if (reference == nullptr)
        return -1;
    DEC_INPUT_PARAM rest;
    FillInput(rest, reference, input->pData + used, input->nLength - used);
    DEC_OUTPUT_PARAM second{};
    const int value = m_videoDecode.Decode(frame->nEncodeType, &rest, &second, m_extInfo.get());
    if (value < 0)
        return value;
    if (!IsInterlaced(frame)) {
        *result = second;
        return 2;
    }
    DEC_OUTPUT_PARAM woven = *raw;
    if (GetProcessFrame(&woven) < 0)
        return -4;
    woven.nYHeight *= 2;
    woven.nUHeight *= 2;
    woven.nVHeight *= 2;
    if (CImageProcessor::Deinterlace(raw, &second, &woven) < 0)
        return -4;
    *result = woven;
    return 2;
}

int CPlayGraph::Deinterlace(__SF_FRAME_INFO* frame, DEC_OUTPUT_PARAM* input, DEC_OUTPUT_PARAM* output)
{
    if (!IsInterlaced(frame)) {
        *output = *input;
        return 1;
    }
    DEC_OUTPUT_PARAM fresh = *input;
    if (GetProcessFrame(&fresh) < 0)
        return -4;
    DEC_OUTPUT_PARAM upper = *input;
    upper.nYHeight /= 2;
    upper.nUHeight /= 2;
    upper.nVHeight /= 2;
    DEC_OUTPUT_PARAM lower = upper;
    lower.pY += static_cast<ptrdiff_t>(input->nYStride) * upper.nYHeight;
    lower.pU += static_cast<ptrdiff_t>(input->nUStride) * upper.nUHeight;
    lower.pV += static_cast<ptrdiff_t>(input->nVStride) * upper.nVHeight;
    if (CImageProcessor::Deinterlace(&upper, &lower, &fresh) < 0)
        return -4;
    *output = fresh;
    return 1;
}

int CPlayGraph::RotateAngle(DEC_OUTPUT_PARAM* input, DEC_OUTPUT_PARAM* output)
{
    if (m_rotation == SF_ROTATE_NONE) {
        *output = *input;
        return 1;
    }
    DEC_OUTPUT_PARAM fresh = *input;
    if (GetProcessFrame(&fresh) < 0)
        return -4;
    if (CImageProcessor::RotateAngle(input, &fresh, m_rotation) < 0)
        return -4;
    *output = fresh;
    return 1;
}

int CPlayGraph::LumaStretch(DEC_OUTPUT_PARAM* input, DEC_OUTPUT_PARAM* output)
{
    if (m_lumaStretch == 0) {
        *output = *input;
        return 1;
    }
    DEC_OUTPUT_PARAM fresh = *input;
    if (GetProcessFrame(&fresh) < 0)
        return -4;
    if (CImageProcessor::LumaStretch(input, &fresh) < 0)
        return -4;
    *output = fresh;
    return 1;
}

int CPlayGraph::AdjustColor(DEC_OUTPUT_PARAM* input, DEC_OUTPUT_PARAM* output)
{
    if (input == nullptr)
        return -1;
    if (m_luminanceGain == kNeutralContrast && m_luminanceOffset == kNeutralBrightness &&
        m_saturation == kNeutralSaturation && m_hue == kNeutralHue) {
        *output = *input;
        return 1;
    }
    DEC_OUTPUT_PARAM fresh = *input;
    if (GetProcessFrame(&fresh) < 0)
        return -1;
    if (CImageProcessor::AdjustColor(input, &fresh, m_luminanceGain, m_luminanceOffset, m_hue, m_saturation) < 0)
        return -1;
    *output = fresh;
    return 1;
}

void CPlayGraph::ResetVideoAlgorithm(__SF_FRAME_INFO* frame, int lumaStride)
{
    if (frame->nFrameSubType != SF_FRAME_SUB_TYPE_I && frame->nFrameSubType != SF_FRAME_SUB_TYPE_KEY_ALONE)
        return;
    if (frame->nWidth != m_keyWidth || frame->nHeight != m_keyHeight) {
        if (m_algorithms.IsStart(SF_ALGORITHM_FISHEYE))
            // The queue is emptied, but the key frame of the new size being
            // decoded stays in it: emptied as by Clear, a file's frame read
            // before the emptying was dropped when handed over, and the
            // first picture of the new size was lost.
            m_playMethod.ClearOwnFrame();
        m_algorithms.Reset(frame->nWidth, frame->nHeight, lumaStride);
        m_keyWidth = frame->nWidth;
        m_keyHeight = frame->nHeight;
        m_keyStride = static_cast<uint32_t>(lumaStride);
    }
    if (frame->nDehazePresent == 1) {
        if (frame->nDehazeMode == kDehazeStop)
            m_algorithms.Stop(SF_ALGORITHM_DEHAZE);
        else
            m_algorithms.Start(SF_ALGORITHM_DEHAZE, frame->nWidth, frame->nHeight, 0, nullptr);
        m_algorithms.SetParams(SF_ALGORITHM_DEHAZE, frame->nDehazeParam3, frame->nDehazeParam1, frame->nDehazeParam2,
                               frame->nDehazeMode, 0);
    }
}

int CPlayGraph::OnPlayVideo(DEC_OUTPUT_PARAM* picture, __SF_FRAME_INFO* frame, int skip)
{
    if (skip == 0 && picture != nullptr) {
        DEC_OUTPUT_PARAM shown{};
        ProcessVideoAlgorithm(m_algorithms, picture, &shown);
        m_videoRender.Render(&shown, kRenderMainWindow);
        m_callback.OnDisplayVideoCallBack(frame, &shown, nullptr, static_cast<unsigned int>(BufferedDelay()));
    }
    m_callback.OnEncTypeChangeCallBack(frame);
    ChangeRealStreamPlaySpeed();
    return 1;
}

int CPlayGraph::OnPlayLastVideo(DEC_OUTPUT_PARAM* picture, __SF_FRAME_INFO*, int)
{
    if (picture == nullptr)
        return 1;
    // The view is drawn again (a refresh asked for, or the periodic one that
    // keeps a paused or ended view drawn); the picture was handed to the
    // caller when it was played, with the play time queued behind it (0 for
    // the last one), and is not handed again: handed with every periodic
    // redraw, a paused or ended playback gave the caller the same picture
    // twice a second (ten times paused) as if it were a new one, so a
    // caller's count or copy of the pictures shown grew while nothing played.
    DEC_OUTPUT_PARAM shown{};
    ProcessVideoAlgorithm(m_algorithms, picture, &shown);
    m_videoRender.Render(&shown, kRenderMainWindow);
    return 1;
}

int CPlayGraph::OnPlayAudio(__SF_AUDIO_DECODE* audio, __SF_FRAME_INFO* frame, int skip)
{
    if (skip == 0 && audio != nullptr &&
        (IsNormalSpeed(m_playSpeed.load()) || m_streamOpenMode == SF_STREAM_REAL_TIME)) {
        if (m_streamOpenMode == SF_STREAM_REAL_TIME && m_lastFrameRate.load() > 9)
            audio->nFlags = 1;
        m_audioRender.Render(audio);
    }
    m_callback.OnDisplayAudioCallBack(frame, audio);
    return 1;
}

int CPlayGraph::OnPlayFinished(__SF_PLAY_DIRECTION direction) { return m_callback.OnFileEndCBFunc(direction); }

// ---- IRecordEventListener --------------------------------------------------------------

namespace {
// Kinds of the conversion callback.
constexpr int kConvertFrameRate = 1;
constexpr int kConvertResolution = 2;
}  // namespace

int CPlayGraph::OnFrameRateChanged(unsigned int, unsigned int, int* result, char* text)
{
    return m_callback.OnAVIConvertCallbackFunc(kConvertFrameRate, result, text);
}

int CPlayGraph::OnResolutionChanged(unsigned int, unsigned int, unsigned int, int* result, char* text)
{
    return m_callback.OnAVIConvertCallbackFunc(kConvertResolution, result, text);
}

int CPlayGraph::OnRecordOccurError() { return m_callback.OnDataRecordOccurError(); }

}  // namespace Talvo::Play
