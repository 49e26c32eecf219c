// Reader of the maker's container (stream type 8): frames opened by "QXAV"
// and closed by an eight-byte tail beginning "qxav".
#pragma once
#ifndef TALVO_INSIDE_media_streamparser
#error "media_streamparser keeps this header to itself: include media/streamparser/StreamParser.h"
#endif

#include "media/streamparser/SPAes.h"
#include "media/streamparser/StreamParseBase.h"

namespace Talvo::StreamParser {

class CQXAVStream : public CStreamParseBase {
public:
    // Largest frame length accepted from a header; a larger one is taken as a
    // damaged header and skipped.
    static constexpr uint32_t kMaxFrameLength = 16 * 1024 * 1024;

    CQXAVStream();
    ~CQXAVStream() override;

    int GetType() override { return SP_STREAM_QXAV; }
    int SetExtInfo(unsigned type, unsigned char* data, int length) override;

protected:
    bool FramesTile() const override { return true; }
    bool CheckFrameID(int code) override;
    bool BuildFrame(CLogicData* data, int start, SP_FRAME_INFO& frame) override;
    void FrameVerify(CLogicData* data, int start, SP_FRAME_INFO& frame) override;
    bool IsBorderID(int code) override;
    void DoInit() override;
    void SetActualFrameLength(int start, int code, int end, SP_FRAME_INFO& frame) override;
    bool GetActualFrameLength(CLogicData* data, int start, SP_FRAME_INFO& frame) override;

private:
    void ParseStdFrameHead(const unsigned char* head, SP_FRAME_INFO& frame);
    void ParseExtHead(const unsigned char* ext, int length, SP_FRAME_INFO& frame);
    void FillPFrameByKeyFrameInfo(SP_FRAME_INFO& frame);
    void ParseAESData(SP_FRAME_INFO& frame);
    int FrameDataVerify(SP_FRAME_INFO& frame);
    void ClearTags();

    int m_lastVideoSeq = -1;
    SP_FRAME_INFO m_keyFrame;
    // Tags seen in the current frame.
    bool m_tag88 = false;
    bool m_tag89 = false;
    bool m_tag95 = false;
    bool m_tag94 = false;
    unsigned char m_tag88Bytes[8] = {};
    int m_sourceEncryptType = 0;  // encryption type as the tags declared it
    CLinkedBuffer m_customData;   // copies of tag 9C data, valid until the next parse call
    CSPAes m_aes;
};

// Decrypts the AES region of a frame read back from a file (the whole stored
// frame at pHeader, its payload at pFrameBody) with `aes`, as the reader does
// during parsing; the encryption type becomes 0 when it was decrypted.
void QXAVDecryptStoredFrame(CSPAes& aes, SP_FRAME_INFO& frame);

}  // namespace Talvo::StreamParser
