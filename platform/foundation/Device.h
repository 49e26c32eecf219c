// Facts about the device the app runs on: system version, interface idiom,
// main screen, preferred languages, and which platform features the system
// version offers. Tests switch them per run.
#pragma once

#include <string>
#include <vector>

namespace talvo::platform::foundation {

enum class Idiom { Phone, Tablet };

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// Screens in points.
inline constexpr Size kScreenTall{320, 568};
inline constexpr Size kScreenShort{320, 480};

struct DeviceProfile {
    std::string systemVersion = "9.3";
    Idiom idiom = Idiom::Phone;
    Size screen = kScreenTall;
    double scale = 2;
    double nativeScale = 2;
    // The user's preferred languages, first the most preferred.
    std::vector<std::string> preferredLanguages{"en"};
};

// Features whose presence the app asks the system about.
enum class Capability {
    ScreenScale,                     // the screen's "scale"
    NativeScale,                     // the screen's "nativeScale" (8 and later)
    BarTintColor,                    // navigation bars' bar tint colour (7 and later)
    AlertController,                 // alert controllers (8 and later)
    RemoteNotificationRegistration,  // user-notification settings and the newer registration (8 and later)
    UserInterfaceIdiom,              // the device's interface idiom
};

class Device {
public:
    static DeviceProfile profile();
    static void setProfile(const DeviceProfile& profile);

    static std::string systemVersion();
    // The version text read as a number ("9.3" is 9.3, "7.1.2" is 7.1).
    static double systemVersionNumber();
    static Idiom userInterfaceIdiom();
    static Size screenBounds();
    static double screenScale();
    static double nativeScale();
    static std::vector<std::string> preferredLanguages();
    static bool answers(Capability capability);

    // Driver switches.
    static void setSystemVersion(const std::string& version);
    static void setIdiom(Idiom idiom);
    static void setScreen(Size points, double scale, double nativeScale);
    static void setPreferredLanguages(std::vector<std::string> languages);
};

}  // namespace talvo::platform::foundation
