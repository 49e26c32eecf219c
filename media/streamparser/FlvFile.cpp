/*
 * Rebuilds single FLV frames from the file on request. GetFrameByIndex reads the tag at the
 * indexed offset again, takes off its FLV packet bytes and builds a decodable frame in m_out. The
 * codec settings it needs come from loadConfig, which runs once before the first frame, and are
 * replaced when a later tag brings new ones. m_tag and m_out are reused from call to call under
 * m_lock.
 */
#include "media/streamparser/FlvFile.h"

#include <cstring>
#include <new>

#include "media/streamparser/FLVStream.h"

namespace Talvo::StreamParser {

namespace {

// Tag sizes are 24-bit big-endian: 00 01 02 gives 258.
uint32_t be24(const unsigned char* p)
{
    return (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
}

constexpr int kConfigTags = 256;  // tags searched for the sequence headers

}  // namespace

CFLVFile::CFLVFile()
    : CFileParseBase(new CFlvStream())
{
}

bool CFLVFile::readAt(long long offset, unsigned char* buffer, unsigned length)
{
    IFileManipulate* file = ownFile();
    if (file == nullptr || !file->IsOpen() || offset < 0 || !file->SetPos(offset, SP_MOVE_BEGIN)) {
        return false;
    }
    unsigned got = 0;
    // ReadFile may deliver less than asked, so reading goes on until the buffer is full. A read of
    // 0 bytes fails the call and leaves the buffer partly filled.
    while (got < length) {
        const unsigned n = file->ReadFile(buffer + got, length - got);
        if (n == 0) {
            return false;
        }
        got += n;
    }
    return true;
}

void CFLVFile::loadConfig()
{
    // Set before any reading, so a file without usable headers is searched once and not again for
    // each frame.
    m_configLoaded = true;
    IFileManipulate* file = ownFile();
    if (file == nullptr) {
        return;
    }
    const long long size = file->GetSize();
    unsigned char h[11];
    long long pos = 13;  // after the file header and the first tag size
    bool haveAvc = false;
    for (int i = 0; i < kConfigTags && pos + 11 <= size && !(haveAvc && m_haveAac); ++i) {
        if (!readAt(pos, h, 11)) {
            break;
        }
        const int type = h[0] & 0x1F;
        const uint32_t dataSize = be24(h + 1);
        // A tag that claims to run past the end of the file, or is larger than kMaxTag, ends the
        // search; the sizes after it could not be relied on.
        if (pos + 11 + dataSize > size || dataSize > kMaxTag) {
            break;
        }
        if ((type == 9 || type == 8) && dataSize >= 2 && dataSize <= 65536) {
            std::vector<unsigned char> data(dataSize);
            if (!readAt(pos + 11, data.data(), dataSize)) {
                break;
            }
            // Codec 7 with packet type 0 is the AVC sequence header. Two bytes of codec and packet
            // type and three of composition time come first, so the configuration starts at byte
            // 5.
            if (type == 9 && (data[0] & 0x0F) == 7 && data[1] == 0 && dataSize > 5 && !haveAvc) {
                haveAvc = ParseAvcC(data.data() + 5, dataSize - 5, m_avc);
            } else if (type == 8 && (data[0] >> 4) == 10 && data[1] == 0 && dataSize >= 4 && !m_haveAac) {
                // The two bytes pack 5 bits of object type, 4 of frequency index and 4 of
                // channels. 0x12 0x10 gives 2, 4 and 2.
                m_aacObject = data[2] >> 3;
                m_aacFrequency = ((data[2] & 7) << 1) | (data[3] >> 7);
                m_aacChannels = (data[3] >> 3) & 0xF;
                m_haveAac = true;
            }
        }
        // Steps over the 11-byte tag header, the data and the 4-byte size that follows it: a tag
        // at 13 with 30 data bytes leads to 58.
        pos += 11 + dataSize + 4;
    }
}

int CFLVFile::GetFrameByIndex(const SP_INDEX_INFO* index, SP_FRAME_INFO* frame)
{
    if (index == nullptr || frame == nullptr) {
        return SP_ERR_ARGUMENT;
    }
    CSPAutoMutexLock lock(m_lock);
    frame->pHeader = frame->pFrameBody = nullptr;
    frame->nFrameBodyLength = 0;
    if (m_reader == nullptr || ownFile() == nullptr) {
        return SP_ERR_MEMORY;
    }
    if (!m_configLoaded) {
        loadConfig();
    }
    unsigned char h[11];
    if (!readAt(index->nFrameOffset, h, 11)) {
        return SP_ERR_MEMORY;
    }
    const int type = h[0] & 0x1F;
    const uint32_t dataSize = be24(h + 1);
    // At least one data byte is required because d[0] is read below without a further test.
    if ((type != 8 && type != 9) || dataSize < 1 || dataSize > kMaxTag) {
        return SP_ERR_MEMORY;
    }
    try {
        m_tag.resize(dataSize);
        if (!readAt(index->nFrameOffset + 11, m_tag.data(), dataSize)) {
            return SP_ERR_MEMORY;
        }
        m_out.clear();
        const unsigned char* d = m_tag.data();
        if (type == 9) {
            const int codec = d[0] & 0x0F;
            const bool key = (d[0] >> 4) == 1;
            if (codec == 7) {
                if (dataSize > 5 && d[1] == 1) {
                    const int first = FirstUnitType(d + 5, dataSize - 5, m_avc.lengthSize, false);
                    // Parameter sets go in front of a key frame unless it already starts with unit
                    // type 7, an SPS.
                    if (key && first != 7) {
                        m_out.insert(m_out.end(), m_avc.parameterSets.begin(), m_avc.parameterSets.end());
                    }
                    AppendAnnexB(d + 5, dataSize - 5, m_avc.lengthSize, m_out);
                } else if (dataSize > 5 && d[1] == 0) {
                    ParseAvcC(d + 5, dataSize - 5, m_avc);  // a new configuration, no picture
                }
            }
        } else {
            const int format = d[0] >> 4;
            if (format == 10) {
                if (dataSize >= 4 && d[1] == 0) {
                    m_aacObject = d[2] >> 3;
                    m_aacFrequency = ((d[2] & 7) << 1) | (d[3] >> 7);
                    m_aacChannels = (d[3] >> 3) & 0xF;
                    m_haveAac = true;
                } else if (dataSize > 2 && d[1] == 1) {
                    unsigned char adts[7];
                    // ADTS stores the object type less one, so AAC-LC, type 2, is written as 1.
                    // The two FLV packet bytes are not counted in the length.
                    MakeAdtsHeader(adts, m_aacObject - 1, m_aacFrequency, m_aacChannels, dataSize - 2);
                    m_out.insert(m_out.end(), adts, adts + 7);
                    m_out.insert(m_out.end(), d + 2, d + dataSize);
                }
            } else {
                // The sound after its one header byte, whatever the coding
                // the stream reader named. (With the header byte, 16-bit PCM
                // came a byte out of step, that is as noise; and G.711, whose
                // encode type is 14 or 22, not 7 or 16, came without bytes:
                // silent.)
                m_out.insert(m_out.end(), d + 1, d + dataSize);
            }
        }
    } catch (const std::bad_alloc&) {
        return SP_ERR_MEMORY;
    }
    // A tag that only carried configuration produces no bytes. That is a success with length 0 and
    // null pointers, not an error.
    if (m_out.empty()) {
        frame->nLength = 0;
        return 0;
    }
    PointFrameAt(*frame, m_out);
    return 0;
}

}  // namespace Talvo::StreamParser
