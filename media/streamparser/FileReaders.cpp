/*
 * Picks a container reader either from the first bytes of a file or from a stream type number, and
 * returns a new object through the IFileAnalzyer base. The byte tests run one after another and
 * the first match wins, with the loosest one, the MP4 box name, last. Null means that nothing
 * matched or that memory ran out, because the objects are made with nothrow new.
 */
#include "media/streamparser/FileReaders.h"

#include <cstring>
#include <new>

#include "media/streamparser/AsfFile.h"
#include "media/streamparser/AviFile.h"
#include "media/streamparser/FlvFile.h"
#include "media/streamparser/MkvFile.h"
#include "media/streamparser/Mp4File.h"

namespace Talvo::StreamParser {

namespace {

// An MP4 file opens with a box: a 32-bit size, then a four-letter type at offset 4. Eight bytes
// are therefore the least that can be judged.
bool isMp4(const unsigned char* p, size_t n)
{
    if (n < 8) {
        return false;
    }
    static const char* const kTypes[] = {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot"};
    for (const char* t : kTypes) {
        if (std::memcmp(p + 4, t, 4) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

IFileAnalzyer* CreateContainerFileReader(const unsigned char* head, size_t length)
{
    if (head == nullptr) {
        return nullptr;
    }
    if (length >= 4 && head[0] == 0x1A && head[1] == 0x45 && head[2] == 0xDF && head[3] == 0xA3) {
        return new (std::nothrow) CMKVFile();
    }
    static const unsigned char kAsfHeader[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                                 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    if (length >= 16 && std::memcmp(head, kAsfHeader, 16) == 0) {
        return new (std::nothrow) CASFFile();
    }
    // AVI and WAV both open with RIFF; the form type at offset 8 tells them apart, hence the 12
    // bytes needed.
    if (length >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "AVI ", 4) == 0) {
        return new (std::nothrow) CAviFile();
    }
    // FLV: signature, version 1, header size 9.
    if (length >= 9 && head[0] == 'F' && head[1] == 'L' && head[2] == 'V' && head[3] == 1 && head[5] == 0 &&
        head[6] == 0 && head[7] == 0 && head[8] == 9) {
        return new (std::nothrow) CFLVFile();
    }
    if (length >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0) {
        return new (std::nothrow) CWavFile();
    }
    if (isMp4(head, length)) {
        return new (std::nothrow) CMP4File();
    }
    return nullptr;
}

void* CreateStreamFileReader(int streamType, int option)
{
    // Held as the base pointer first, so the void* returned carries the address of the
    // IFileAnalzyer part.
    IFileAnalzyer* reader = nullptr;
    switch (streamType) {
    case SP_STREAM_QXPT: reader = new (std::nothrow) CQXPTFile(); break;
    case SP_STREAM_NEW: reader = new (std::nothrow) CNewFile(); break;
    case 6: reader = new (std::nothrow) CQXOldFile(option); break;
    case SP_STREAM_AVI: reader = new (std::nothrow) CAviFile(); break;
    case SP_STREAM_WAV: reader = new (std::nothrow) CWavFile(); break;
    case SP_STREAM_FLV: reader = new (std::nothrow) CFLVFile(); break;
    default: break;
    }
    return reader;
}

}  // namespace Talvo::StreamParser
