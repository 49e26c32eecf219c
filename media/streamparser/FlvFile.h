// FLV file reader: indexes an FLV file through the FLV stream reader and, on
// request, reads the frame's whole tag again and rebuilds it as the decoders
// take it (H.264 with start codes and the parameter sets in front of key
// frames, AAC behind a 7-byte ADTS header).
#pragma once
#ifndef TALVO_INSIDE_media_streamparser
#error "media_streamparser keeps this header to itself: include media/streamparser/StreamParser.h"
#endif

#include <vector>

#include "media/streamparser/FileAnalyzer.h"
#include "media/streamparser/FileReaderCommon.h"

namespace Talvo::StreamParser {

class CFLVFile : public CFileParseBase {
public:
    CFLVFile();

    // 0; 6 null argument; 13 the tag cannot be read or is not a frame tag.
    int GetFrameByIndex(const SP_INDEX_INFO* index, SP_FRAME_INFO* frame) override;

    // Largest tag read back.
    static constexpr uint32_t kMaxTag = 16u * 1024 * 1024;

private:
    // The sequence headers (AVC configuration, AAC configuration) from the
    // first tags of the file, read once.
    void loadConfig();

    bool readAt(long long offset, unsigned char* buffer, unsigned length);

    CSPMutex m_lock;
    bool m_configLoaded = false;
    CodecConfig m_avc;
    bool m_haveAac = false;
    int m_aacObject = 2;
    int m_aacFrequency = 4;
    int m_aacChannels = 2;
    std::vector<unsigned char> m_tag;
    std::vector<unsigned char> m_out;
};

}  // namespace Talvo::StreamParser
