// The run's check of the live pictures: an MD5 of each of the first
// pictures window 0 decodes, as I420 (the Y, U and V planes row by row
// without their padding), one line per picture after a line naming the
// picture size, so that they can be matched with ffmpeg's framemd5 of the
// clip the device sent.
#pragma once

#include <string>

namespace talvo::run {

// Starts writing to `path` (made anew); at most `count` pictures.
bool startFrameDigest(const std::string& path, int count);
void stopFrameDigest();
// The pictures written so far.
int frameDigestCount();
// The console command "wait-pictures N [SECONDS]" (30 s by default): turns
// the main loop in real time until N pictures are written. False with the
// reason in `text` when they do not come in time or no digest runs.
bool waitPictures(const std::string& line, std::string& text);

}  // namespace talvo::run
