// A watchdog on the app's main thread for the live tests: while the live
// page does something long against a device (a 16-window page flip, a
// restore by the memory button), every turn of the main loop is timed on
// real time, and so is the call that starts the work; a turn that held the
// main thread longer than the bound fails the test. The app's own printing
// on the main thread is kept out of the test's output meanwhile.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/testsupport/MainLoopTurns.h"
#include "tools/testsupport/TestSupport.h"

namespace talvo::app::test {

// The longest a turn may hold the main thread in the live tests' flips and
// restores: its length less the time the main thread stood ready while the
// machine's cores ran other programs (MainLoopTurns), so that a busy
// machine does not count, but a wait of the main thread on another thread
// (a lock, a condition, a join) does. The bound guards against a wait on a
// device, a login or a decoder (a turn of seconds); it is no frame budget.
// Measured in the sanitizer tree (-O0, AddressSanitizer) on 2 cores
// (taskset -c 0,1) beside another live test program running over and over
// and two or four busy loops on those cores (the machine at load 15 to 45),
// 18 runs of the two tests, the time held:
// - a flip's page change call: median 6 ms, worst 35 ms; the longest turn
//   of a flip: worst 52 ms;
// - the memory button's close: worst 116 ms; its restore (its press is
//   the longest turn): median 110 ms with two busy loops, 399 ms with four,
//   worst 660 ms.
// (Before the windows' ports were bound and let go on the window binder's
// threads, a flip's call held the main thread a median of 371 ms on an idle
// machine and up to 3.5 s on a loaded one; with the binding put back on the
// main thread, a flip's call held 227 to 666 ms on 2 idle cores.) The bound
// is three times the worst turn; a page change call has its own (below).
inline constexpr double kMainThreadTurnBound = 2.0;
// The longest a flip's page change call may hold the main thread: four
// times the worst measured, below the least of a binding on the main thread.
inline constexpr double kPageChangeCallBound = 0.150;

class MainThreadWatchdog {
public:
    explicit MainThreadWatchdog(double boundSeconds = kMainThreadTurnBound) : m_bound(boundSeconds) {}

    // `call` run on the main thread as a turn of its own, then turns of the
    // loop until `done` or `seconds` of real time; whether done.
    bool watch(const std::string& what, const std::function<void()>& call, const std::function<bool()>& done,
               double seconds = 60)
    {
        bool finished = false;
        const auto start = std::chrono::steady_clock::now();
        m_turns.restart();
        const std::string printed = talvo::test::captureStdout([&] {
            m_turns.time(call);
            finished = m_turns.turnUntil(done, seconds);
        });
        m_unfinished = finished ? std::nullopt : std::optional<std::string>(printed);
        const auto& lengths = m_turns.lengths();
        Watch w{what, lengths.size(), std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                {}, {}, {}};
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            const Turn t{i, lengths[i], m_turns.onCore()[i], m_turns.readyWithoutCore()[i]};
            if (i == 0) w.call = t;
            if (t.held() > w.longest.held()) w.longest = t;
            if (t.held() > m_bound) w.over.push_back(t);
        }
        m_watches.push_back(std::move(w));
        return finished;
    }

    // Success when no watched turn held the main thread longer than the
    // bound; otherwise which did, by watch and turn (turn 0 is the call).
    ::testing::AssertionResult withinBound() const
    {
        bool ok = true;
        std::string text;
        for (const Watch& w : m_watches) {
            char took[48];
            std::snprintf(took, sizeof took, " turns in %.1f s", w.seconds);
            text += w.what + ": " + std::to_string(w.turns) + took + "; the call " + w.call.text() + "; the longest " +
                    w.longest.text();
            for (const Turn& t : w.over) {
                ok = false;
                text += "; over the bound: " + t.text();
            }
            text += "\n";
        }
        char bound[64];
        std::snprintf(bound, sizeof bound, "(bound %.0f ms held)", m_bound * 1e3);
        return (ok ? ::testing::AssertionSuccess() : ::testing::AssertionFailure()) << text << bound;
    }
    // Success when no watch's call (its turn 0) held the main thread longer
    // than `seconds`; otherwise which did.
    ::testing::AssertionResult callsWithin(double seconds) const
    {
        bool ok = true;
        std::string text;
        for (const Watch& w : m_watches) {
            text += w.what + ": the call " + w.call.text() + "\n";
            ok = ok && w.call.held() <= seconds;
        }
        char bound[64];
        std::snprintf(bound, sizeof bound, "(bound %.0f ms held)", seconds * 1e3);
        return (ok ? ::testing::AssertionSuccess() : ::testing::AssertionFailure()) << text << bound;
    }
    // Where the last watch did not end: the lines of the app's log meanwhile
    // that tell of a failure (a port, a stream, bind work), for the test's
    // message.
    std::string notes() const { return m_unfinished ? failureLines(*m_unfinished) : std::string(); }
    // Where the last watch did not end: the last `most` lines of the app's
    // log meanwhile that contain `text` (a player's " index:N ").
    std::string linesWith(const std::string& text, std::size_t most = 30) const
    {
        std::vector<std::string> found;
        for (std::string& line : linesOf(m_unfinished.value_or(std::string())))
            if (line.find(text) != std::string::npos) found.push_back(std::move(line));
        std::string lines;
        for (std::size_t i = found.size() > most ? found.size() - most : 0; i < found.size(); ++i)
            lines += found[i] + "\n";
        return lines;
    }
    // The longest time a watched turn held the main thread, in seconds.
    double longest() const
    {
        double l = 0;
        for (const Watch& w : m_watches) l = std::max(l, w.longest.held());
        return l;
    }

private:
    static std::vector<std::string> linesOf(const std::string& printed)
    {
        std::vector<std::string> lines;
        for (std::size_t start = 0; start < printed.size();) {
            std::size_t end = printed.find('\n', start);
            if (end == std::string::npos) end = printed.size();
            lines.push_back(printed.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }
    static std::string failureLines(const std::string& printed)
    {
        constexpr std::size_t kMostLines = 24;
        std::string lines;
        std::size_t kept = 0;
        for (const std::string& line : linesOf(printed)) {
            if (kept == kMostLines) break;
            for (const char* mark : {"fail", " NG", "still running", "already", "rror"}) {
                if (line.find(mark) != std::string::npos) {
                    lines += line + "\n";
                    ++kept;
                    break;
                }
            }
        }
        return lines.empty() ? "(the app logged no failure meanwhile)\n" : lines;
    }

    struct Turn {
        std::size_t index = 0;
        double length = 0, onCore = 0, ready = 0;
        double held() const { return length - ready; }
        std::string text() const
        {
            char t[160];
            std::snprintf(t, sizeof t, "turn %zu held %.1f ms (%.1f ms on a core; %.1f ms of %.1f ms in all ready without one)",
                          index, held() * 1e3, onCore * 1e3, ready * 1e3, length * 1e3);
            return t;
        }
    };
    struct Watch {
        std::string what;
        std::size_t turns = 0;
        double seconds = 0;  // from the call to the work's end (or the time-out)
        Turn call, longest;
        std::vector<Turn> over;
    };
    double m_bound;
    talvo::test::MainLoopTurns m_turns;
    std::vector<Watch> m_watches;
    std::optional<std::string> m_unfinished;  // the app's log during the last watch, where it did not end
};

}  // namespace talvo::app::test
