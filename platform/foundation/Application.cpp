/*
 * Holds the state of the one application object behind a mutex and moves it between inactive,
 * active and background as the driver calls in. Delegate callbacks, notifications and expiry
 * handlers run with that mutex released, because it is not recursive and the code they reach may
 * call back into the object. launch() has to come first: becomeActive() does nothing before it,
 * and a remote notification that arrives earlier turns into a launch. The answer to a remote
 * registration is worked out only when a block queued on the main loop runs.
 */
#include "platform/foundation/Application.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PlatformInternal.h"
#include "platform/foundation/RunLoop.h"

namespace talvo::platform::foundation {

namespace {

constexpr size_t kDeviceTokenSize = 32;

void post(const char* name) { NotificationCenter::defaultCenter().post(name); }

}  // namespace

// Everything that a reset must put back to its default lives here, so resetApplication() can
// replace it in one swap. The methods lock m for each access, and one that holds it must not call
// another that locks it.
struct Application::State {
    mutable std::mutex m;
    std::shared_ptr<ApplicationDelegate> delegate;
    ApplicationState state = ApplicationState::Inactive;
    bool launched = false;
    int badge = 0;
    bool idleTimerDisabled = false;
    int statusBarStyle = 0;
    bool grantsBackgroundTasks = true;
    // Counts up from 1, so an identifier that was handed out never equals kInvalidBackgroundTask,
    // which is 0.
    BackgroundTaskIdentifier nextTask = 1;
    std::map<BackgroundTaskIdentifier, std::function<void()>> tasks;
    unsigned notificationTypes = 0;
    bool registered = false;
    std::string registrationError;
    struct WindowEntry {
        std::weak_ptr<ApplicationWindow> window;
        // The plain address, used only for comparison. It still identifies the entry once the weak
        // pointer has expired, for example when a window is removed from within its own
        // destructor.
        const ApplicationWindow* identity;
    };
    std::vector<WindowEntry> windows;
    // Weak like the list entries: being key does not keep a window alive, and keyWindow() gives
    // null once it is gone.
    std::weak_ptr<ApplicationWindow> keyWindow;
};

Application::Application() : m_state(std::make_unique<State>()) {}

Application& Application::shared()
{
    // Never deleted, so it can still be used while other static objects are destroyed at exit.
    static Application* app = new Application;
    return *app;
}

namespace detail {

// Replaces the state but not the Application object, so references from shared() stay valid and
// blocks already queued on the main loop find the fresh state when they run.
void resetApplication()
{
    auto fresh = std::make_unique<Application::State>();
    Application& app = Application::shared();
    // Swap under the old state's lock; the old state (and the delegate it
    // holds) goes after the lock is released.
    std::unique_ptr<Application::State> old;
    {
        std::lock_guard lk(app.m_state->m);
        old = std::exchange(app.m_state, std::move(fresh));
    }
}

}  // namespace detail

void Application::setDelegate(std::shared_ptr<ApplicationDelegate> delegate)
{
    std::lock_guard lk(m_state->m);
    m_state->delegate = std::move(delegate);
}

std::shared_ptr<ApplicationDelegate> Application::delegate() const
{
    std::lock_guard lk(m_state->m);
    // Hands out a shared owner, so the delegate survives a callback even if that callback sets
    // another delegate.
    return m_state->delegate;
}

ApplicationState Application::applicationState() const
{
    std::lock_guard lk(m_state->m);
    return m_state->state;
}

bool Application::isLaunched() const
{
    std::lock_guard lk(m_state->m);
    return m_state->launched;
}

int Application::applicationIconBadgeNumber() const
{
    std::lock_guard lk(m_state->m);
    return m_state->badge;
}

void Application::setApplicationIconBadgeNumber(int number)
{
    checkMainThread("Application::setApplicationIconBadgeNumber");
    std::lock_guard lk(m_state->m);
    m_state->badge = number;
}

bool Application::isIdleTimerDisabled() const
{
    std::lock_guard lk(m_state->m);
    return m_state->idleTimerDisabled;
}

void Application::setIdleTimerDisabled(bool disabled)
{
    checkMainThread("Application::setIdleTimerDisabled");
    std::lock_guard lk(m_state->m);
    m_state->idleTimerDisabled = disabled;
}

int Application::statusBarStyle() const
{
    std::lock_guard lk(m_state->m);
    return m_state->statusBarStyle;
}

void Application::setStatusBarStyle(int style)
{
    checkMainThread("Application::setStatusBarStyle");
    std::lock_guard lk(m_state->m);
    m_state->statusBarStyle = style;
}

BackgroundTaskIdentifier Application::beginBackgroundTask(std::function<void()> expirationHandler)
{
    std::lock_guard lk(m_state->m);
    // Only new requests are refused here; tasks that were already open stay open and still have to
    // be ended.
    if (!m_state->grantsBackgroundTasks) return kInvalidBackgroundTask;
    BackgroundTaskIdentifier id = m_state->nextTask++;
    m_state->tasks.emplace(id, std::move(expirationHandler));
    return id;
}

void Application::endBackgroundTask(BackgroundTaskIdentifier identifier)
{
    // Declared before the lock and so destroyed after it is released. Destroying the handler may
    // destroy objects it captured, and their destructors could call back into this class and block
    // on the mutex.
    std::function<void()> dropped;
    std::lock_guard lk(m_state->m);
    auto it = m_state->tasks.find(identifier);
    // An unknown identifier, the invalid one or one that was already ended is ignored, so ending a
    // task twice does no harm.
    if (it == m_state->tasks.end()) return;
    dropped = std::move(it->second);
    m_state->tasks.erase(it);
}

size_t Application::backgroundTaskCount() const
{
    std::lock_guard lk(m_state->m);
    return m_state->tasks.size();
}

void Application::registerUserNotificationSettings(unsigned types)
{
    std::lock_guard lk(m_state->m);
    m_state->notificationTypes = types;
}

void Application::registerForRemoteNotifications()
{
    checkMainThread("Application::registerForRemoteNotifications");
    // The outcome is read when the block runs, not when it is queued: an error set after this call
    // but before that turn of the loop still decides it. A failure also clears an earlier
    // successful registration.
    dispatchAsyncMain([this] {
        std::string error;
        std::shared_ptr<ApplicationDelegate> d;
        {
            std::lock_guard lk(m_state->m);
            error = m_state->registrationError;
            m_state->registered = error.empty();
            d = m_state->delegate;
        }
        // The registered flag is already updated here, so registration takes effect without a
        // delegate too.
        if (!d) return;
        if (error.empty())
            d->didRegisterForRemoteNotifications(*this, deviceToken());
        else
            d->didFailToRegisterForRemoteNotifications(*this, error);
    });
}

void Application::registerForRemoteNotificationTypes(unsigned types)
{
    registerUserNotificationSettings(types);
    registerForRemoteNotifications();
}

unsigned Application::enabledRemoteNotificationTypes() const
{
    std::lock_guard lk(m_state->m);
    // Types that were asked for count only once registration has succeeded. After asking for badge
    // and alert (1 + 4 = 5) this gives 0 until the queued block has run, then 5.
    return m_state->registered ? m_state->notificationTypes : 0;
}

bool Application::isRegisteredForRemoteNotifications() const
{
    std::lock_guard lk(m_state->m);
    return m_state->registered;
}

// Adding a window that is already listed changes nothing, so it keeps its place in the
// registration order.
void Application::addWindow(const std::shared_ptr<ApplicationWindow>& window)
{
    std::lock_guard lk(m_state->m);
    for (const auto& w : m_state->windows)
        if (w.identity == window.get()) return;
    m_state->windows.push_back({window, window.get()});
}

void Application::removeWindow(const ApplicationWindow* window)
{
    std::lock_guard lk(m_state->m);
    std::erase_if(m_state->windows, [&](const auto& w) { return w.identity == window; });
}

std::vector<std::shared_ptr<ApplicationWindow>> Application::windows() const
{
    std::vector<std::shared_ptr<ApplicationWindow>> out;
    {
        std::lock_guard lk(m_state->m);
        for (const auto& w : m_state->windows)
            if (auto s = w.window.lock()) out.push_back(std::move(s));
    }
    // Sorted after the lock is released, since windowLevel() is virtual and runs code of the
    // window. The sort must be stable to keep registration order within a level: A at 0, B at 2000
    // and C at 0 come out as A, C, B.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a->windowLevel() < b->windowLevel(); });
    return out;
}

std::shared_ptr<ApplicationWindow> Application::keyWindow() const
{
    std::lock_guard lk(m_state->m);
    return m_state->keyWindow.lock();
}

void Application::makeKeyWindow(const std::shared_ptr<ApplicationWindow>& window)
{
    // Takes and releases the mutex itself, so it has to come before the lock below. It also
    // ensures that the key window is in the list.
    addWindow(window);
    std::lock_guard lk(m_state->m);
    m_state->keyWindow = window;
}

Bytes Application::deviceToken()
{
    // The cast keeps the low eight bits: the first byte is 0x3C + 0xA7 = 0xE3, the second 0x3C +
    // 0x14E = 0x18A, kept as 0x8A.
    Bytes token(kDeviceTokenSize);
    // A fixed pattern that uses every hexadecimal digit.
    for (size_t i = 0; i < kDeviceTokenSize; ++i) token[i] = static_cast<uint8_t>(0x3C + 0xA7 * (i + 1));
    return token;
}

// The state changes before the callback, so the delegate and the observers already see Active.
void Application::becomeActiveNow()
{
    {
        std::lock_guard lk(m_state->m);
        m_state->state = ApplicationState::Active;
    }
    if (auto d = delegate()) d->didBecomeActive(*this);
    post(kApplicationDidBecomeActiveNotification);
}

// The reverse order of becomeActiveNow(): the delegate and the observers still see Active, and the
// state turns Inactive only after both have run.
void Application::resignActiveNow()
{
    if (auto d = delegate()) d->willResignActive(*this);
    post(kApplicationWillResignActiveNotification);
    std::lock_guard lk(m_state->m);
    m_state->state = ApplicationState::Inactive;
}

void Application::launch(const Value& launchOptions)
{
    checkMainThread("Application::launch");
    {
        std::lock_guard lk(m_state->m);
        if (m_state->launched) return;
        // Set before any callback runs, so a launch() made from within didFinishLaunching returns
        // at once.
        m_state->launched = true;
        m_state->state = ApplicationState::Inactive;
    }
    // The delegate's return value is not used; becoming active follows either way.
    if (auto d = delegate()) d->didFinishLaunching(*this, launchOptions);
    post(kApplicationDidFinishLaunchingNotification);
    becomeActiveNow();
}

void Application::enterBackground()
{
    checkMainThread("Application::enterBackground");
    if (applicationState() == ApplicationState::Background) return;
    // From Inactive, as after resignActive(), this step is skipped, so the delegate does not hear
    // willResignActive twice.
    if (applicationState() == ApplicationState::Active) resignActiveNow();
    {
        std::lock_guard lk(m_state->m);
        m_state->state = ApplicationState::Background;
    }
    if (auto d = delegate()) d->didEnterBackground(*this);
    post(kApplicationDidEnterBackgroundNotification);
}

void Application::enterForeground()
{
    checkMainThread("Application::enterForeground");
    if (applicationState() != ApplicationState::Background) return;
    if (auto d = delegate()) d->willEnterForeground(*this);
    post(kApplicationWillEnterForegroundNotification);
    {
        std::lock_guard lk(m_state->m);
        m_state->state = ApplicationState::Inactive;
    }
    becomeActiveNow();
}

void Application::resignActive()
{
    checkMainThread("Application::resignActive");
    if (applicationState() == ApplicationState::Active) resignActiveNow();
}

void Application::becomeActive()
{
    checkMainThread("Application::becomeActive");
    // The state is Inactive before launch as well, so without the isLaunched() test the app could
    // become active without ever having launched.
    if (applicationState() == ApplicationState::Inactive && isLaunched()) becomeActiveNow();
}

void Application::receiveRemoteNotification(const Value& payload)
{
    checkMainThread("Application::receiveRemoteNotification");
    if (!isLaunched()) {
        // The payload travels only in the launch options here; didReceiveRemoteNotification is not
        // called for it.
        launch(Value::dictionary({{kLaunchOptionsRemoteNotificationKey, payload}}));
        return;
    }
    // The state on arrival is kept, because the steps below change it and the last one depends on
    // it. From Background the order is willEnterForeground, delivery, didBecomeActive; from
    // Inactive it is delivery, then didBecomeActive; from Active just the delivery.
    ApplicationState s = applicationState();
    if (s == ApplicationState::Background) {
        if (auto d = delegate()) d->willEnterForeground(*this);
        post(kApplicationWillEnterForegroundNotification);
        std::lock_guard lk(m_state->m);
        m_state->state = ApplicationState::Inactive;
    }
    if (auto d = delegate()) d->didReceiveRemoteNotification(*this, payload);
    if (s != ApplicationState::Active) becomeActiveNow();
}

// Only announces the end: the state and the launched flag stay as they are.
void Application::terminate()
{
    checkMainThread("Application::terminate");
    if (auto d = delegate()) d->willTerminate(*this);
    post(kApplicationWillTerminateNotification);
}

void Application::memoryWarning()
{
    checkMainThread("Application::memoryWarning");
    if (auto d = delegate()) d->didReceiveMemoryWarning(*this);
    post(kApplicationDidReceiveMemoryWarningNotification);
}

void Application::expireBackgroundTasks()
{
    checkMainThread("Application::expireBackgroundTasks");
    // The handlers are copied and run after the lock is released, since a handler will typically
    // call endBackgroundTask(), which takes the mutex and erases from the map being walked. Expiry
    // itself closes no task: one whose handler does not end it stays in backgroundTaskCount().
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard lk(m_state->m);
        for (const auto& [id, h] : m_state->tasks)
            if (h) handlers.push_back(h);
    }
    for (auto& h : handlers) h();
}

void Application::setGrantsBackgroundTasks(bool grants)
{
    std::lock_guard lk(m_state->m);
    m_state->grantsBackgroundTasks = grants;
}

// An empty string makes registrations succeed; any other text makes them fail with it until it is
// changed or the application is reset.
void Application::setRemoteRegistrationError(std::string error)
{
    std::lock_guard lk(m_state->m);
    m_state->registrationError = std::move(error);
}

}  // namespace talvo::platform::foundation
