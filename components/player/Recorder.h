// Local recording of a player's stream.
#pragma once
#ifndef TALVO_INSIDE_components_player
#error "components_player keeps this header to itself: include a door of components/player"
#endif

#include <cstdio>
#include <string>

namespace Talvo {
namespace Mobile {

class IRecorder {
public:
    virtual ~IRecorder() = default;
    virtual bool startRecord(const std::string& path) = 0;
    virtual bool setRecordExtInfo(const unsigned char* block, int length) = 0;
    virtual bool recordData(const unsigned char* block, unsigned int length) = 0;
    virtual bool stopRecord() = 0;
};

// Writes the stream as it comes into one file. A recording stopped before
// any of the stream came leaves no file.
class FileRecorder : public IRecorder {
public:
    ~FileRecorder() override;
    bool startRecord(const std::string& path) override;
    bool setRecordExtInfo(const unsigned char*, int) override { return true; }
    bool recordData(const unsigned char* block, unsigned int length) override;
    bool stopRecord() override;

private:
    FILE* m_file = nullptr;
    std::string m_path;
    bool m_wrote = false;
};

class IRecorderFactory {
public:
    // A new FileRecorder for type 0, none for any other type; the caller owns it.
    static IRecorder* CreateRecorder(int recordType);
};

}  // namespace Mobile
}  // namespace Talvo
