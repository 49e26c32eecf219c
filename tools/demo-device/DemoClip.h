// Live video of the demo device: an H.264 clip (Annex B elementary stream)
// cut into access units, each packed as one frame of the maker's container
// with the stream packager, and the container bytes cut into the extensions
// of media packets (0xBC).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace talvo::demo {

struct ClipSource {
    std::string path;  // H.264 Annex B file; empty: no clip
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t fps = 25;
};

struct Clip {
    uint32_t fps = 25;
    std::string elementary;               // the whole file
    std::vector<std::string> accessUnits;  // their concatenation is `elementary`
    std::vector<std::string> containerFrames;  // one packed frame per access unit
    bool empty() const { return containerFrames.empty(); }
};

// Cuts an Annex B stream into access units (a new unit starts at the first
// slice of a picture or at a parameter set, delimiter or SEI that follows a
// slice). Nothing is dropped: the units concatenate to the input.
std::vector<std::string> splitAccessUnits(const std::string& stream);

// Loads and packs a clip. With `startUtc` each frame carries the date of its
// own moment (startUtc plus its place at the clip's rate, whole seconds), as a
// recording does; without it every frame carries one fixed date, so that
// every run packs the same bytes. False when the file cannot be read, holds
// no picture, or the packager refuses a frame.
bool loadClip(const ClipSource& source, Clip& clip, std::string* error = nullptr, int64_t startUtc = 0);

// Dates one packed frame (the container's frame header at its start): the
// packed date `davTime` goes in and the header's checksum is made again.
// False when `frame` is too short to hold a frame header.
bool setFrameDate(std::string& frame, uint32_t davTime);

// Makes an H.264 clip with ffmpeg's test source when `path` does not exist
// yet (the demo device program uses it; tests use their fixture cache).
bool makeClip(const std::string& path, uint32_t width, uint32_t height, uint32_t fps, uint32_t frames);

}  // namespace talvo::demo
