/*
 * Counts the decoded pictures of each window and writes MD5 lines for the first ones to files.
 * Starting opens the files and sets a decode tap on the player; the tap counts and writes, and
 * stopping removes it and closes the files. Counts and files are shared with the tap under one
 * lock. The wait compares two readings of a count while the app keeps turning.
 */
#include "app/run/FrameDigest.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>

#include "app/run/PictureMd5.h"
#include "components/player/Player.h"
#include "platform/driver/Driver.h"

namespace talvo::run {

namespace {

constexpr int kReplayWindow = 10000;  // window 0's fast-playback partner

// One window's digest file and the pictures it still takes.
struct DigestFile {
    std::FILE* file = nullptr;
    int left = 0;
};

std::mutex g_lock;
std::map<int, DigestFile> g_files;  // by window
std::map<int, long> g_pictures;  // by window

// The caller holds g_lock.
void closeFiles()
{
    for (auto& [window, d] : g_files)
        if (d.file) std::fclose(d.file);
    g_files.clear();
}

void onPicture(int index, const FRAME_DECODE_INFO& decode)
{
    std::lock_guard<std::mutex> hold(g_lock);
    // Counted ahead of the file checks, so a window without a file, or with its lines used up,
    // still counts: with a limit of 50, picture 51 raises the count but writes nothing.
    ++g_pictures[index];
    const auto it = g_files.find(index);
    if (it == g_files.end() || !it->second.file || it->second.left <= 0) return;
    std::FILE* f = it->second.file;
    // Position 0 means nothing is written yet, so the size line comes once, before the first
    // digest.
    if (std::ftell(f) == 0) std::fprintf(f, "# picture %dx%d\n", decode.nWidth[0], decode.nHeight[0]);
    std::fprintf(f, "%s\n", pictureMd5(decode).c_str());
    // Flushed per picture, so the file can be read while the run goes on.
    std::fflush(f);
    --it->second.left;
}

}  // namespace

bool startFrameDigest(const std::string& path, int count, const std::string& replayPath)
{
    std::lock_guard<std::mutex> hold(g_lock);
    closeFiles();
    g_pictures.clear();
    for (const auto& [window, name] : {std::pair<int, std::string>{0, path}, {kReplayWindow, replayPath}}) {
        if (name.empty()) continue;
        std::FILE* f = std::fopen(name.c_str(), "w");
        if (!f) {
            // Also closes a file opened in an earlier round; the new tap is not set.
            closeFiles();
            return false;
        }
        g_files[window] = DigestFile{f, count};
    }
    Talvo::Mobile::Player::setDecodeTap(&onPicture);
    return true;
}

// A picture that still reaches the tap afterwards finds no file entry and is only counted.
void stopFrameDigest()
{
    Talvo::Mobile::Player::setDecodeTap(nullptr);
    std::lock_guard<std::mutex> hold(g_lock);
    closeFiles();
}

long pictureCount(int window)
{
    std::lock_guard<std::mutex> hold(g_lock);
    // Looked up with find, so asking for an unknown window adds no entry.
    auto it = g_pictures.find(window);
    return it == g_pictures.end() ? 0 : it->second;
}

bool waitPictures(const std::string& line, std::string& text)
{
    std::istringstream words(line);
    std::string command;
    long count = 0;
    double seconds = 30;
    int window = 0;
    words >> command >> count;
    if (!words || count <= 0) {
        text = "wait-pictures takes a count of pictures, a time-out in seconds and a window (usage: wait-pictures N "
               "[SECONDS] [WINDOW])";
        return false;
    }
    // A missing word leaves the default, but an unreadable time-out is stored as 0 and refused
    // below.
    if (words >> seconds) words >> window;
    if (!(seconds > 0) || window < 0) {
        text = "wait-pictures: the time-out must be above 0 s and the window 0 or more";
        return false;
    }
    // Only new pictures count: from 120, a wait for 5 ends at 125.
    const long before = pictureCount(window);
    double waited = 0;
    const bool ok = talvo::platform::driver::turnInRealTime(
        seconds, [&] { return pictureCount(window) - before >= count; }, &waited);
    char done[160];
    if (ok) {
        std::snprintf(done, sizeof done, "window %d decoded %ld pictures in %.1f s", window, count, waited);
    } else {
        std::snprintf(done, sizeof done, "wait-pictures %ld %g %d: window %d decoded %ld of %ld pictures in %g s", count,
                      seconds, window, window, pictureCount(window) - before, count, seconds);
    }
    text = done;
    return ok;
}

}  // namespace talvo::run
