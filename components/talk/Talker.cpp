/*
 * Runs a two-way talk: microphone blocks are encoded, framed and sent, and received audio is fed
 * to a play port. startTalk opens the stream through the derived class, then prepares encoder,
 * packer and play port; startSampleAudio starts the microphone separately and should follow it,
 * because the format may only be settled by then. Captured blocks come in through captureCallback
 * and device audio through audioCallback. m_codecLock covers encoder and packer, while the play
 * port and the device talk handle are swapped atomically, with -1 meaning none.
 */
#include "components/talk/Talker.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "base/Log/MobileLog.h"
#include "components/talk/AudioEncoder.h"
#include "components/talk/AudioPacker.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/include/qxnetsdk_state.h"
#include "play/media/graph/PlayApi.h"

namespace Talvo::Mobile::Talk {

namespace {

constexpr unsigned kPlayPoolSize = 921600;

// The record of device mode 11: its size and whether the talk goes to a
// channel.
struct tagNET_TALK_TRANSFER_PARAM {
    // Must hold the size of the record, which getStream fills in together with the flag.
    uint32_t dwSize;
    int32_t bTransfer;
};
// The SDK gets this record as a plain pointer, so its layout must not change.
static_assert(sizeof(tagNET_TALK_TRANSFER_PARAM) == 8);

constexpr int kModeTalkServer = 1;
constexpr int kModeTalkEncode = 2;
constexpr int kModeTalkChannel = 5;
constexpr int kModeTalkTransfer = 11;
constexpr int kStateTalkFormats = 9;
// The format list answered for state kStateTalkFormats: a count, then the
// records.
constexpr int kTalkListSize = sizeof(QXDEV_TALKFORMAT_LIST);
constexpr int kTalkListHead = offsetof(QXDEV_TALKFORMAT_LIST, type);
constexpr int kTalkRecord = sizeof(QXDEV_TALKDECODE_INFO);
constexpr int kTalkMaxRecords = sizeof(QXDEV_TALKFORMAT_LIST::type) / kTalkRecord;

// The network SDK's talk encode types.
constexpr int kSdkTalkPcm = 1;
// These numbers differ from the encoders' own: A-law is 2 here but 14 as kAudioTypeG711A.
// chooseFormat translates one way, getStream the other.
constexpr int kSdkTalkG711A = 2;
constexpr int kSdkTalkG711U = 4;

}  // namespace

// --- Talker -----------------------------------------------------------------

Talker::~Talker()
{
    // A talker deleted while capturing or talking left the capture and the
    // device's audio callback running on a freed talker: derived talkers
    // call shutdown() first; this is the last resort for the play side only
    // (the stream is theirs).
    if (m_capturing) {
        PLAY_CloseAudioRecord();
        m_capturing = false;
    }
    closeAudioPlay();
    // Waits for a block that onCaptured may still be working on before encoder, target and packer
    // are deleted.
    std::lock_guard<std::mutex> lock(m_codecLock);
    CAudioEncoderManager::releaseAudioEncoder(m_encoder);
    m_encoder = nullptr;
    delete m_target;
    delete m_packer;
}

void Talker::shutdown()
{
    // Belongs in the destructor of the derived class: stopTalk needs closeStream, and by the time
    // ~Talker runs the derived override can no longer be reached. Capture ends first so that no
    // new blocks head for a closing stream.
    if (m_capturing) {
        PLAY_CloseAudioRecord();
        m_capturing = false;
    }
    if (m_talking)
        stopTalk(0);
    stopSound();
}

void Talker::setTalkerTartget(TalkerTarget* target)
{
    // The talker owns its target; without this test, setting the same one again would delete the
    // object it is about to keep.
    if (target == m_target)
        return;
    delete m_target;
    m_target = target;
}

void Talker::setListener(ITalkerListener* listener)
{
    m_listener = listener;
}

TalkerTarget* Talker::getTalkerTarget()
{
    return m_target;
}

int Talker::startTalk(int waitMs)
{
    // A second start while talking opened a second device talk and a second
    // play port over the first ones, which were then never closed: it is
    // refused.
    if (!m_target || m_talking)
        return 0;
    // Must come before the encoder is made, because it may write the negotiated format into the
    // target. SDK error codes also count as failure here; audio arriving before the play port is
    // open is dropped by recvAudioData.
    if (getStream(waitMs) != 1)
        return 0;
    {
        std::lock_guard<std::mutex> lock(m_codecLock);
        // The format may differ from that of the last talk, so the encoder is made anew, while the
        // packer stays and its sequence numbers run on.
        if (m_encoder) {
            CAudioEncoderManager::releaseAudioEncoder(m_encoder);
            m_encoder = nullptr;
        }
        m_encoder = CAudioEncoderManager::getAudioEncoder(
            {m_target->sampleRate, m_target->bitsPerSample, m_target->encodeType});
        // Happens for a type without an encoder, such as kAudioTypeNone; the stream is already
        // open and has to be closed again.
        if (!m_encoder) {
            closeStream(waitMs);
            return 0;
        }
        if (!m_packer) {
            if (m_target->packType != 0)
                m_packer = new OldPacker;
            else
                m_packer = new QXAVAudioPacker;
        }
    }
    if (!openAudioPlay()) {
        closeStream(waitMs);
        return 0;
    }
    m_talking = true;
    return 1;
}

bool Talker::openAudioPlay()
{
    long port = -1;
    // Each step that fails undoes the earlier ones in reverse order, so a false answer leaves no
    // port taken.
    if (!PLAY_GetFreePort(&port))
        return false;
    if (!PLAY_OpenStream(port, nullptr, 0, kPlayPoolSize)) {
        PLAY_ReleasePort(port);
        return false;
    }
    if (!PLAY_Play(port, nullptr)) {
        PLAY_CloseStream(port);
        PLAY_ReleasePort(port);
        return false;
    }
    if (!PLAY_PlaySound(port)) {
        PLAY_Stop(port);
        PLAY_CloseStream(port);
        PLAY_ReleasePort(port);
        return false;
    }
    // Published last, so recvAudioData only ever sees a port that is already playing.
    m_port.store(port);
    return true;
}

void Talker::closeAudioPlay()
{
    // Taking the number out in one step makes a second call do nothing and keeps later audio from
    // being fed to a port that is closing.
    long port = m_port.exchange(-1);
    if (port < 0)
        return;
    PLAY_StopSound();
    PLAY_Stop(port);
    PLAY_CloseStream(port);
    PLAY_ReleasePort(port);
}

int Talker::stopTalk(int waitMs)
{
    if (!m_talking)
        return 0;
    // The stream goes first, so neither side delivers more audio while recorder and play port are
    // taken down. Its answer becomes the result; 0 means that no talk was running.
    int r = closeStream(waitMs);
    PLAY_CloseAudioRecord();
    m_capturing = false;
    closeAudioPlay();
    m_talking = false;
    return r;
}

int Talker::playSound()
{
    long port = m_port.load();
    return port < 0 ? 0 : PLAY_PlaySound(port);
}

int Talker::stopSound()
{
    return m_port.load() < 0 ? 0 : PLAY_StopSound();
}

int Talker::captureBlockLength(int sampleRate)
{
    // A higher rate fills a block of fixed size sooner, so from 32000 Hz on the block is doubled.
    return sampleRate < 32000 ? 1024 : 2048;
}

int Talker::startSampleAudio()
{
    // A capture that does not open is not reported: no audio is sent.
    if (!m_target)
        return 1;
    // Closes the running capture before another is opened, so calling this twice does not leave
    // two.
    if (m_capturing)
        PLAY_CloseAudioRecord();
    // `this` comes back as the callback's user pointer, so the talker must outlive the capture.
    // The flag records whether the recorder really opened, which shutdown goes by.
    m_capturing = PLAY_OpenAudioRecord(captureCallback, m_target->bitsPerSample, m_target->sampleRate,
                                       captureBlockLength(m_target->sampleRate), 0, this) != 0;
    return 1;
}

int Talker::stopSampleAudio()
{
    m_capturing = false;
    return PLAY_CloseAudioRecord();
}

void Talker::startTransferAudio()
{
    m_transfer = true;
}

void Talker::stopTransferAudio()
{
    m_transfer = false;
}

int Talker::recvAudioData(const uint8_t* data, int, int length)
{
    long port = m_port.load();
    // 0 is the answer in either case, so a caller cannot tell a dropped block from a played one.
    if (port < 0 || !data || length <= 0)
        return 0;
    PLAY_InputData(port, const_cast<uint8_t*>(data), static_cast<unsigned>(length));
    return 0;
}

void Talker::captureCallback(unsigned char* data, unsigned int length, void* user)
{
    // The pointer was passed as a Talker* in startSampleAudio, which is what makes this cast
    // valid.
    static_cast<Talker*>(user)->onCaptured(data, length);
}

void Talker::onCaptured(const uint8_t* data, unsigned length)
{
    if (!data)
        return;
    // Held for the whole block, because its pieces share the encoder's single buffer and startTalk
    // may want to replace the encoder.
    std::lock_guard<std::mutex> lock(m_codecLock);
    if (!m_encoder || !m_packer || !m_target)
        return;
    // Leaves exactly the packer's header length free, so the finished frame begins at the start of
    // the buffer. With G.711 and the QXAV frame, a 1024-byte piece gives 28 + 512 + 8 = 548 bytes
    // to send.
    const int offset = m_target->packType != 0 ? OldPacker::kHeaderLength : QXAVAudioPacker::kHeaderLength;
    for (unsigned at = 0; at < length;) {
        // Piece, header and trailer room must fit the encoder buffer together; raw PCM behind a
        // 28-byte header may have 8156 bytes at most, or encode refuses it.
        const unsigned piece = std::min<unsigned>(length - at, kMaxPiece);
        __AENC_INPUT_PARAM in{data + at, static_cast<int>(piece)};
        __AENC_OUTPUT_PARAM out{nullptr, 0, offset};
        // Advanced before the checks, so a piece that fails is skipped instead of being tried
        // forever.
        at += piece;
        if (CAudioEncoderManager::encode(m_encoder, in, out) != 0 || !out.pOut)
            continue;
        int total = m_packer->pack(out.pOut, out.nOutLen, m_target->encodeType, m_target->sampleRate,
                                   m_target->bitsPerSample, false);
        if (total > 0)
            sendAudioData(out.pOut, 0, total);
    }
}

// --- DeviceTalker --------------------------------------------------------------

DeviceTalker::DeviceTalker() = default;

DeviceTalker::~DeviceTalker()
{
    shutdown();
    // Also ends a stream that was opened while m_talking was not set; after a normal stop the
    // handle is -1 and nothing happens.
    closeStream(0);
}

int DeviceTalker::requestOtherSideToStopRecord()
{
    return 0;
}

int DeviceTalker::requestOtherSideToStartRecord()
{
    return 0;
}

// Asks the device for its formats and writes the chosen one into the target. 1 means chosen,
// anything else is a failure.
int DeviceTalker::chooseFormat(DeviceTalkTarget& target, int waitMs)
{
    std::vector<char> buffer(kTalkListSize, 0);
    int32_t returned = 0;
    // Without a list the answer is the SDK's error code, which never reads
    // as success.
    auto failure = [] {
        const int error = static_cast<int>(CLIENT_GetLastError());
        // startTalk and getStream take 1 for success, so an error code of 1 has to become 0.
        return error == 1 ? 0 : error;
    };
    if (!CLIENT_QueryDevState(target.loginHandle, kStateTalkFormats, buffer.data(), kTalkListSize, &returned,
                              waitMs))
        return failure();
    int32_t count = 0;
    std::memcpy(&count, buffer.data(), 4);
    // The count as given, bounded by the records the reply holds.
    const int held = returned > kTalkListHead ? (std::min(returned, kTalkListSize) - kTalkListHead) / kTalkRecord : 0;
    // A record cut off at the end of the reply is not counted, thanks to the integer division
    // above. A negative count ends in the failure branch.
    count = std::min({count, kTalkMaxRecords, held});
    if (count <= 0)
        return failure();
    auto record = [&](int i) {
        QXDEV_TALKDECODE_INFO info;
        // Copied out because the byte buffer need not be aligned for the record type.
        std::memcpy(&info, buffer.data() + kTalkListHead + kTalkRecord * i, sizeof info);
        return info;
    };
    int chosen = -1;
    // The order of kPreferred outranks the device's: a later record wins if it matches an earlier
    // preference.
    for (const Format& want : kPreferred) {
        for (int i = 0; i < count && chosen < 0; ++i) {
            QXDEV_TALKDECODE_INFO f = record(i);
            if (f.encodeType == want.encodeType && f.nAudioBit == want.bits &&
                static_cast<int>(f.dwSampleRate) == want.sampleRate)
                chosen = i;
        }
        if (chosen >= 0)
            break;
    }
    // Nothing preferred was offered, so the device's first record is taken.
    if (chosen < 0)
        chosen = 0;
    QXDEV_TALKDECODE_INFO f = record(chosen);
    // The encoders work on 16-bit samples, so an 8-bit format cannot be used.
    if (f.nAudioBit == 8)
        return 0;
    switch (f.encodeType) {
    case kSdkTalkPcm: target.encodeType = kAudioTypePcm16; break;
    case kSdkTalkG711A: target.encodeType = kAudioTypeG711A; break;
    case kSdkTalkG711U: target.encodeType = kAudioTypeG711U; break;
    // Still answers 1, but startTalk then finds no encoder for this type and closes the stream
    // again.
    default: target.encodeType = kAudioTypeNone; break;
    }
    target.sampleRate = static_cast<int>(f.dwSampleRate);
    target.bitsPerSample = f.nAudioBit;
    return 1;
}

int DeviceTalker::getStream(int waitMs)
{
    // Relies on the target being a DeviceTalkTarget, as createDeviceTalk sets it; the cast does
    // not check.
    auto* target = static_cast<DeviceTalkTarget*>(m_target);
    if (!target)
        return 0;
    if (target->autoDecide) {
        int r = chooseFormat(*target, waitMs);
        if (r != 1)
            return r;
    }
    const int sdkType = target->encodeType == kAudioTypeG711U   ? kSdkTalkG711U
                        : target->encodeType == kAudioTypeG711A ? kSdkTalkG711A
                                                                : kSdkTalkPcm;
    MobileLogPrintFull(nullptr, 0, nullptr, LOG_LEVEL_DEBUG, "", "getStream->encodeType:%d\n", sdkType);
    MobileLogPrintFull(nullptr, 0, nullptr, LOG_LEVEL_DEBUG, "", "getStream->dwSampleRate:%d\n", target->sampleRate);
    MobileLogPrintFull(nullptr, 0, nullptr, LOG_LEVEL_DEBUG, "", "getStream->nAudioBit:%d\n", target->bitsPerSample);
    QXDEV_TALKDECODE_INFO info{};
    info.encodeType = sdkType;
    info.nAudioBit = target->bitsPerSample;
    info.dwSampleRate = static_cast<uint32_t>(target->sampleRate);
    // The modes are set before the talk starts, on the same login handle.
    CLIENT_SetDeviceMode(target->loginHandle, kModeTalkEncode, &info);
    CLIENT_SetDeviceMode(target->loginHandle, kModeTalkServer, nullptr);
    // Sent in both cases, with 0 for a talk to the device itself; the channel number follows only
    // for a channel talk.
    tagNET_TALK_TRANSFER_PARAM transfer{sizeof(tagNET_TALK_TRANSFER_PARAM), target->talkToChannel ? 1 : 0};
    CLIENT_SetDeviceMode(target->loginHandle, kModeTalkTransfer, &transfer);
    if (target->talkToChannel) {
        int32_t channel = target->channel;
        CLIENT_SetDeviceMode(target->loginHandle, kModeTalkChannel, &channel);
    }
    int64_t handle = CLIENT_StartTalkEx(target->loginHandle, audioCallback, reinterpret_cast<LLONG>(this));
    int r = handle != 0 ? 1 : 0;
    // The SDK signals failure with 0, whereas closeStream and sendAudioData test for -1.
    m_talkHandle.store(handle != 0 ? handle : -1);
    MobileLogPrintFull(nullptr, 0, nullptr, LOG_LEVEL_DEBUG, "", "getStream->%d\n", r);
    return r;
}

int DeviceTalker::closeStream(int)
{
    // Only one caller can take the handle out, so a talk is stopped once even if closeStream is
    // called again.
    int64_t handle = m_talkHandle.exchange(-1);
    if (handle != -1)
        CLIENT_StopTalkEx(handle);
    return 1;
}

int DeviceTalker::sendAudioData(const uint8_t* data, int, int length)
{
    int64_t handle = m_talkHandle.load();
    // Blocks captured before the stream opens or after it closes end here.
    if (handle == -1 || !data || length <= 0)
        return 0;
    return static_cast<int>(
        CLIENT_TalkSendData(handle, reinterpret_cast<char*>(const_cast<uint8_t*>(data)), static_cast<uint32_t>(length)));
}

void DeviceTalker::audioCallback(int64_t, char* data, uint32_t size, uint8_t, int64_t user)
{
    auto* talker = reinterpret_cast<DeviceTalker*>(user);
    // The upper bound keeps the length from turning negative when it is converted to int.
    if (talker && data && size > 0 && size <= 0x7FFFFFFF)
        talker->recvAudioData(reinterpret_cast<const uint8_t*>(data), 0, static_cast<int>(size));
}

// --- RTSPTalker -----------------------------------------------------------------

RTSPTalker::~RTSPTalker()
{
    shutdown();
}

int RTSPTalker::getStream(int)
{
    return 1;
}

int RTSPTalker::closeStream(int)
{
    return 1;
}

int RTSPTalker::sendAudioData(const uint8_t*, int, int)
{
    return 1;
}

int RTSPTalker::requestOtherSideToStopRecord()
{
    return sendCommand(1, "AudioTalk.PressDown");
}

int RTSPTalker::requestOtherSideToStartRecord()
{
    return sendCommand(2, "AudioTalk.PopUp");
}

int RTSPTalker::sendCommand(int code, const char* text)
{
    // The packer is made by startTalk, so a command sent before the first talk answers 0.
    if (!m_packer || !m_target)
        return 0;
    const int offset = m_target->packType != 0 ? OldPacker::kHeaderLength : QXAVAudioPacker::kHeaderLength;
    const size_t textLen = std::strlen(text) + 1;
    uint8_t buffer[128] = {};
    // The three bytes after the code stay zero from the initialisation, and the text with its
    // terminator starts at the fourth byte after it.
    buffer[offset] = static_cast<uint8_t>(code);
    std::memcpy(buffer + offset + 4, text, textLen);
    // The format values are fixed, whatever the target says. "AudioTalk.PressDown" takes 20 bytes
    // with its terminator, so the payload is 24 and the QXAV frame 60 bytes, well inside the 128;
    // a new text must leave room for header and trailer too.
    const int total = m_packer->pack(buffer, static_cast<int>(4 + textLen), kAudioTypeG711A, 8000, 16, true);
    return total > 0 ? sendAudioData(buffer, 0, total) : 0;
}

}  // namespace Talvo::Mobile::Talk
