// Contexts on surfaceless EGL, renderbuffer storage from a view, present as
// read-back, contexts moving between threads, and the X11 window view under
// a private Xvfb server.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "platform/gl/GLContext.h"
#include "platform/gl/ReadbackView.h"
#include "platform/gl/X11View.h"
#include "tools/testsupport/TestSupport.h"

namespace {

using namespace talvo::platform::gl;

// A framebuffer with one colour renderbuffer whose storage comes from view.
struct Target {
    GLuint framebuffer = 0;
    GLuint renderbuffer = 0;

    // Needs the context current on this thread. Storage is allocated before the renderbuffer is
    // attached, because one without storage leaves the framebuffer incomplete. Both objects stay
    // bound, so later drawing and presenting act on them.
    bool make(GLContext& context, GLView& view)
    {
        glGenFramebuffers(1, &framebuffer);
        glGenRenderbuffers(1, &renderbuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        if (!context.renderbufferStorage(view)) {
            return false;
        }
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
        return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    // Deletes act on the context current at that moment; GL ignores the name 0, so a target that
    // was never made is fine here.
    ~Target()
    {
        glDeleteRenderbuffers(1, &renderbuffer);
        glDeleteFramebuffers(1, &framebuffer);
    }
};

// Returns null when there is no context; the skip itself is done by REQUIRE_CONTEXT.
std::unique_ptr<GLContext> contextOrSkip()
{
    return GLContext::create();
}

// A macro, because GTEST_SKIP returns from the function it is written in: inside a helper it would
// end the helper and let the test run on.
#define REQUIRE_CONTEXT(c)                                                    \
    if (!(c)) {                                                               \
        GTEST_SKIP() << "no OpenGL ES 2.0 context (Mesa's EGL is needed)";    \
    }

TEST(GLContext, ClearsAViewAndReadsItBack)
{
    auto context = contextOrSkip();
    REQUIRE_CONTEXT(context);
    OffscreenView view(48, 32);
    EXPECT_EQ(GLContext::current(), nullptr);
    EXPECT_FALSE(context->renderbufferStorage(view));  // not current
    ASSERT_TRUE(GLContext::setCurrent(context.get()));
    EXPECT_EQ(GLContext::current(), context.get());
    {
        // The block ends the target while its context is still current, so the deletes reach that
        // context.
        Target target;
        ASSERT_TRUE(target.make(*context, view));
        glViewport(0, 0, 48, 32);
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // The top half green: presented pictures are top row first.
        glEnable(GL_SCISSOR_TEST);
        // GL counts y from the bottom, so rows 16 to 31 are the upper half and become rows 0 to 15
        // of the picture.
        glScissor(0, 16, 48, 16);
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        ASSERT_TRUE(context->presentRenderbuffer(view));
    }
    ASSERT_TRUE(GLContext::setCurrent(nullptr));
    EXPECT_EQ(GLContext::current(), nullptr);
    // The picture is a copy in memory, so it can be read with no context current.
    const Image image = view.lastImage();
    ASSERT_EQ(image.width, 48);
    ASSERT_EQ(image.height, 32);
    EXPECT_EQ(view.presentCount(), 1);
    // Row 3 lies in the green half; row 30 of 32 is GL row 1, in the red half.
    const uint8_t* top = image.pixel(5, 3);
    const uint8_t* bottom = image.pixel(40, 30);
    EXPECT_EQ((std::vector<int>{top[0], top[1], top[2], top[3]}), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ((std::vector<int>{bottom[0], bottom[1], bottom[2]}), (std::vector<int>{255, 0, 0}));
}

TEST(GLContext, MovesBetweenThreadsOneAtATime)
{
    auto context = contextOrSkip();
    REQUIRE_CONTEXT(context);
    OffscreenView view(8, 8);
    // The flag stays set for the rest of the test, and the presents below still succeed: the view
    // reports the background state but does not act on it.
    view.setBackground(true);
    EXPECT_TRUE(view.isBackground());
    // Set before any storage is allocated, so the pictures come out as 16 x 4 and not 8 x 8.
    view.setPixelSize(16, 4);
    EXPECT_EQ(view.pixelSize().width, 16);
    for (int round = 0; round < 3; ++round) {
        std::thread t([&] {
            ASSERT_TRUE(GLContext::setCurrent(context.get()));
            Target target;
            ASSERT_TRUE(target.make(*context, view));
            // Blue is 0, 0.5 and 1 over the rounds; 0.5 * 255 = 127.5 is stored as 128, as checked
            // after the join.
            glClearColor(0.0f, 0.0f, round / 2.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            EXPECT_TRUE(context->presentRenderbuffer(view));
            GLContext::setCurrent(nullptr);
        });
        t.join();
        EXPECT_EQ(view.lastImage().pixel(3, 2)[2], round == 0 ? 0 : round == 1 ? 128 : 255);
    }
    EXPECT_EQ(view.lastImage().width, 16);
    // An empty view has no storage to give.
    OffscreenView empty(0, 0);
    ASSERT_TRUE(GLContext::setCurrent(context.get()));
    Target target;
    // make stops at the storage step because the size is below 1. The view then has no recorded
    // storage size, so present refuses as well.
    EXPECT_FALSE(target.make(*context, empty));
    EXPECT_FALSE(context->presentRenderbuffer(empty));
    GLContext::setCurrent(nullptr);
}

// The software rasteriser is not safe with two contexts drawing on two
// threads at once: while one thread has a context current, another thread
// making a different context current waits until the first lets go, by
// making none current or by ending (which also frees its context for other
// threads).
TEST(GLContext, OneThreadOfTheProcessHasAContextCurrentAtATime)
{
    auto first = contextOrSkip();
    REQUIRE_CONTEXT(first);
    auto second = GLContext::create();
    ASSERT_TRUE(second);
    OffscreenView view(4, 4);
    // Covers both ways of giving the drawing lock back: setCurrent(nullptr), and the destructor of
    // the thread's own lock holder when the thread ends.
    for (const bool endsCurrent : {false, true}) {
        SCOPED_TRACE(endsCurrent ? "the first thread ends with its context current" : "the first thread lets go");
        // holding tells the test that the first thread has its context; letGo keeps that thread
        // there until the second one has been checked.
        std::promise<void> holding;
        std::promise<void> letGo;
        std::thread a([&] {
            // EXPECT and not ASSERT: returning here would skip set_value and leave the test
            // waiting on holding.
            EXPECT_TRUE(GLContext::setCurrent(first.get()));
            holding.set_value();
            letGo.get_future().wait();
            if (!endsCurrent) {
                GLContext::setCurrent(nullptr);
            }
        });
        holding.get_future().wait();
        std::atomic<bool> current{false};
        std::atomic<bool> drew{false};
        std::thread b([&] {
            // Blocks on the drawing lock until the first thread gives it up, so current turns true
            // only after that.
            if (!GLContext::setCurrent(second.get())) {
                return;
            }
            current = true;
            Target target;
            drew = target.make(*second, view) && second->presentRenderbuffer(view);
            GLContext::setCurrent(nullptr);
        });
        // Gives the second thread time to start and reach the lock; without the lock it would
        // normally have set current by now.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(current.load()) << "a second thread had a context current while the first drew";
        letGo.set_value();
        a.join();
        b.join();
        EXPECT_TRUE(current.load());
        EXPECT_TRUE(drew.load());
        // The current context is kept per thread, so what the two threads did leaves this one with
        // none.
        EXPECT_EQ(GLContext::current(), nullptr);
    }
    // The context the ended thread had is free for this one.
    ASSERT_TRUE(GLContext::setCurrent(first.get()));
    EXPECT_EQ(GLContext::current(), first.get());
    GLContext::setCurrent(nullptr);
}

// An X server of our own for the duration of a test.
class Xvfb {
public:
    // Starts the server with -displayfd, so it picks a free display number itself and writes it to
    // the pipe; tests running side by side do not clash. Whatever fails, m_display stays empty,
    // and the test skips on that.
    Xvfb()
    {
        if (!talvo::test::haveProgram("Xvfb")) {
            return;
        }
        int fds[2];
        if (::pipe(fds) != 0) {
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            // The write end of the pipe stays open across exec, so the server can be given its
            // number. execlp returns only on failure, and _exit then ends the child without
            // running the test program's exit handlers.
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24", "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // The parent has closed its write end, so if the server dies without writing, read returns
        // 0 and the loop ends at once and not after the 20 second timeout.
        pollfd p{fds[0], POLLIN, 0};
        std::string number;
        char c;
        // Collects digits up to the newline: "37" and a newline give ":37". The timeout applies to
        // each byte.
        while (::poll(&p, 1, 20000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') {
            number.push_back(c);
        }
        ::close(fds[0]);
        if (!number.empty()) {
            m_display = ":" + number;
        }
    }
    ~Xvfb()
    {
        // A failed fork leaves -1, and kill(-1) would signal every process the user may signal.
        // waitpid reaps the child, so the server is gone when the destructor returns.
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string& display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

TEST(X11View, ShowsWhatIsPresented)
{
    auto context = contextOrSkip();
    REQUIRE_CONTEXT(context);
    Xvfb server;
    if (server.display().empty()) {
        GTEST_SKIP() << "Xvfb is needed";
    }
    // Declared after the server, so it is destroyed first and closes its connection while the
    // server still runs.
    X11View view(64, 40, server.display());
    ASSERT_TRUE(view.isOpen());
    EXPECT_EQ(view.pixelSize().width, 64);
    EXPECT_EQ(view.pixelSize().height, 40);
    ASSERT_TRUE(GLContext::setCurrent(context.get()));
    {
        Target target;
        ASSERT_TRUE(target.make(*context, view));
        glViewport(0, 0, 64, 40);
        glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 30, 10, 10);  // the top-left corner
        glClearColor(1.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        ASSERT_TRUE(context->presentRenderbuffer(view));
    }
    GLContext::setCurrent(nullptr);
    const Image shown = view.lastImage();
    const Image window = view.capture();
    ASSERT_EQ(window.width, 64);
    ASSERT_EQ(window.height, 40);
    // Whole buffers can be compared because both are top row first and the clears used alpha 1,
    // which matches the 255 that capture() fills in.
    EXPECT_EQ(window.rgba, shown.rgba);
    EXPECT_EQ(window.pixel(2, 2)[0], 255);
    EXPECT_EQ(window.pixel(2, 2)[2], 0);
    // This pixel is outside the yellow corner: green 0.4 * 255 = 102.
    EXPECT_EQ(window.pixel(50, 30)[1], 102);

    // The connection fails, so the view stays closed and reports 0 x 0, not the 8 x 8 it was asked
    // for.
    X11View nowhere(8, 8, ":99999");
    EXPECT_FALSE(nowhere.isOpen());
    EXPECT_EQ(nowhere.pixelSize().width, 0);
}

}  // namespace
