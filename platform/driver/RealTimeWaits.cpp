// The driver's waits on real time: the network and the play engine keep
// real time, so a script that waits for them turns the app while real time
// passes, with the platform clock moved along so that the app's own timers
// (time-outs, tips) run at their pace too.
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "platform/driver/Driver.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Geometry.h"

namespace fd = talvo::platform::foundation;

namespace talvo::platform::driver {

namespace {

// A turn of the loop: at most this long on the platform clock, with a short
// rest in real time between turns so that the threads below the app work.
constexpr double kRealTimeStep = 0.05;
// The real time a turn may take to settle.
constexpr double kTurnBound = 1.0;

std::string seconds1(double s)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", s);
    return text;
}

}  // namespace

bool turnInRealTime(double seconds, const std::function<bool()>& done, double* waited)
{
    using Clock = std::chrono::steady_clock;
    const auto begin = Clock::now();
    auto last = begin;
    auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - begin).count(); };
    for (;;) {
        fd::MainLoop::settle(kTurnBound);
        if (done()) {
            if (waited) *waited = elapsed();
            return true;
        }
        if (elapsed() >= seconds) {
            if (waited) *waited = elapsed();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(kRealTimeStep));
        const auto now = Clock::now();
        fd::MainLoop::advance(std::chrono::duration<double>(now - last).count(), kTurnBound);
        last = now;
    }
}

Outcome Driver::waitFor(const std::string& text, double seconds)
{
    double waited = 0;
    if (turnInRealTime(seconds, [&] { return screen().find(text) != std::string::npos; }, &waited))
        return {true, "\"" + text + "\" shows after " + seconds1(waited) + " s"};
    return {false, "wait-for \"" + text + "\" " + ui::formatNumber(seconds) + ": the screen did not show it within " +
                       ui::formatNumber(seconds) + " s"};
}

Outcome Driver::sleep(double seconds)
{
    turnInRealTime(seconds, [] { return false; });
    return {true, ""};
}

}  // namespace talvo::platform::driver
