/*
 * Checks who hears a posted notification, in what order and on which thread. Observers register
 * for a name and an object, and a post calls the matching ones directly, before it returns. The
 * tests collect what was heard in local lists or in a Screen and compare the whole sequence. They
 * also change the set of observers during a delivery and let an observer die before a post.
 */
#include <gtest/gtest.h>

#include <thread>

#include "PlatformFixture.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace talvo::platform::foundation {
namespace {

using NotificationCenterTest = test::PlatformTest;

// An observer with a lifetime of its own; the center hands it back to the callback by reference.
struct Screen {
    std::vector<std::string> heard;
};

TEST_F(NotificationCenterTest, DeliversInRegistrationOrderWithObjectFilter)
{
    auto& center = NotificationCenter::defaultCenter();
    auto screen = std::make_shared<Screen>();
    // A nil object matches any sender. The second registration filters on "SN-2", and the third,
    // with an empty name, hears all names.
    center.addObserver<Screen>(screen, "DeviceDisconnect", Value(),
                               [](Screen& s, const Notification& n) { s.heard.push_back("any " + n.object.stringValue()); });
    center.addObserver<Screen>(screen, "DeviceDisconnect", Value("SN-2"),
                               [](Screen& s, const Notification& n) { s.heard.push_back("only " + n.object.stringValue()); });
    center.addObserver<Screen>(screen, "", Value(), [](Screen& s, const Notification& n) { s.heard.push_back("all " + n.name); });
    center.post("DeviceDisconnect", Value("SN-1"));
    center.post("DeviceDisconnect", Value("SN-2"), Value::dictionary({{"k", 1}}));
    center.post("TalkStateChanged");
    // The first post passes the open and the nameless registration, the second all three, the
    // third only the nameless one. Within a post the order is that of registration.
    EXPECT_EQ(screen->heard, (std::vector<std::string>{"any SN-1", "all DeviceDisconnect", "any SN-2", "only SN-2",
                                                       "all DeviceDisconnect", "all TalkStateChanged"}));
    // Removing by name keeps the catch-all.
    screen->heard.clear();
    // Takes away both registrations for this name, the one with an object filter as well as the
    // one without.
    center.removeObserver(screen.get(), "DeviceDisconnect");
    center.post("DeviceDisconnect", Value("SN-2"));
    EXPECT_EQ(screen->heard, std::vector<std::string>{"all DeviceDisconnect"});
}

TEST_F(NotificationCenterTest, ObjectReferenceFilterIsByIdentity)
{
    auto& center = NotificationCenter::defaultCenter();
    // Two objects with equal contents, so a filter that compared values would count both posts.
    auto monitorA = std::make_shared<int>(1), monitorB = std::make_shared<int>(1);
    int heard = 0;
    center.addObserver("changed", Value::object(monitorA), [&](const Notification&) { ++heard; });
    center.post("changed", Value::object(monitorB));
    center.post("changed", Value::object(monitorA));
    EXPECT_EQ(heard, 1);
}

TEST_F(NotificationCenterTest, PostedFromAWorkerRunsOnThatWorker)
{
    auto& center = NotificationCenter::defaultCenter();
    std::thread::id heardOn;
    bool movedToMain = false;
    center.addObserver("DeviceDisconnect", Value(), [&](const Notification&) {
        heardOn = std::this_thread::get_id();
        // The listener moves itself to the main queue.
        dispatchAsyncMain([&] { movedToMain = isMainThread(); });
    });
    std::thread::id worker;
    dispatchGlobalAsync([&] {
        worker = std::this_thread::get_id();
        center.post("DeviceDisconnect", Value("SN-1"));
    });
    // Has to wait for the worker and for the block its listener sends to the main queue. The
    // variables read below are written there without a lock, and the blocks refer to locals of
    // this test.
    EXPECT_TRUE(MainLoop::settle());
    EXPECT_EQ(heardOn, worker);
    EXPECT_NE(heardOn, std::this_thread::get_id());
    EXPECT_TRUE(movedToMain);
}

TEST_F(NotificationCenterTest, AddingAndRemovingDuringDelivery)
{
    auto& center = NotificationCenter::defaultCenter();
    std::vector<std::string> heard;
    // Declared ahead of the first listener, which captures it by reference. The token is filled in
    // further down, before the first post, so the listener finds the real value.
    NotificationCenter::Token second = nullptr;
    center.addObserver("n", Value(), [&](const Notification&) {
        heard.push_back("first");
        center.removeObserver(second);  // not yet run: skipped
        // An observer added during a delivery waits for the next post. The second post adds yet
        // another one, which is again not heard, so "added" appears once.
        center.addObserver("n", Value(), [&](const Notification&) { heard.push_back("added"); });
    });
    second = center.addObserver("n", Value(), [&](const Notification&) { heard.push_back("second"); });
    NotificationCenter::Token self = nullptr;
    self = center.addObserver("n", Value(), [&](const Notification&) {
        heard.push_back("self-removing");
        // The observer leaves the list while its own callback is running, and the delivery has to
        // cope with that.
        center.removeObserver(self);
    });
    center.post("n");
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "self-removing"}));
    heard.clear();
    center.post("n");
    // Neither "second" nor the self-removing observer is left. The first listener removes the same
    // token again, which must do no harm.
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "added"}));
}

TEST_F(NotificationCenterTest, ObserversAreHeldWeakly)
{
    auto& center = NotificationCenter::defaultCenter();
    auto screen = std::make_shared<Screen>();
    std::weak_ptr<Screen> weak = screen;
    // The callback gets the screen as a parameter. Capturing the shared pointer would keep the
    // screen alive and defeat the weak hold.
    center.addObserver<Screen>(screen, "n", Value(), [](Screen& s, const Notification&) { s.heard.push_back("n"); });
    // Counted while the screen is alive. Its registration must be gone from the count after the
    // post, without anyone removing it by hand.
    size_t base = center.observerCount();
    screen.reset();
    EXPECT_TRUE(weak.expired());
    center.post("n");  // no call into a freed screen (the sanitizer watches)
    EXPECT_EQ(center.observerCount(), base - 1);
}

}  // namespace
}  // namespace talvo::platform::foundation
