// The run's check of the live pictures: an MD5 of each of the first
// pictures window 0 decodes, as I420 (the Y, U and V planes row by row
// without their padding), one line per picture after a line naming the
// picture size, so that they can be matched with ffmpeg's framemd5 of the
// clip the device sent. Every window's pictures are counted, so that a
// script can wait for any window to play.
#pragma once

#include <string>

namespace talvo::run {

// Starts counting the pictures of every window and, with a `path`, writing
// the digests of window 0's first `count` pictures to it (made anew); with
// a `replayPath`, those of the first `count` pictures window 0's fast
// playback shows (its player is the window's partner, window 10000).
bool startFrameDigest(const std::string& path, int count, const std::string& replayPath = {});
void stopFrameDigest();
// The pictures `window` decoded since the count started.
long pictureCount(int window);
// The console command "wait-pictures N [SECONDS] [WINDOW]" (30 s and window
// 0 by default): turns the app in real time until the window has decoded N
// pictures more than when the command began. False with the reason in
// `text` when they do not come in time.
bool waitPictures(const std::string& line, std::string& text);

}  // namespace talvo::run
