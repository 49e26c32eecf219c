/*
 * Draws a cell's tool bar: a text label and three buttons, each with a normal and a focus picture.
 * Each button has its own repeating timer, which stays scheduled all the time and is parked in the
 * far future while the button is not flashing; starting and stopping a flash only moves its fire
 * date. Whether a button looks normal and whether it flashes are stored apart from the timers, so
 * a flash goes on when the bar leaves its window and comes back. Texts and captions are fetched
 * from the page model through the cell, its page and the play window.
 */
#include "components/video/CellWindowBar.h"

#include "components/player/WindowAdapter.h"
#include "components/video/CellPlayWindow.h"
#include "components/video/CellWindow.h"
#include "components/video/PageWindow.h"
#include "components/video/PlayWindow.h"
#include "components/video/PlayWindowResource.h"
#include "components/video/VideoLog.h"
#include "platform/foundation/RunLoop.h"

namespace Talvo {
namespace Mobile {

namespace fd = ::talvo::platform::foundation;

namespace {
// The range check for the three button arrays; public methods that take an index use it or a check
// of their own before indexing.
bool barButton(int index)
{
    return index >= 0 && index <= 2;
}
}  // namespace

CellWindowBar::CellWindowBar() = default;

CellWindowBar::~CellWindowBar()
{
    // A parked timer would not come to fire, so it would not reach the check in its callback that
    // ends it once the bar is gone.
    endTimers();
}

// The config must be stored before initCellWindowBar, which reads fonts, colours and the flash
// interval from it.
CellWindowBar* CellWindowBar::initWithFrame(ui::Rect frame, std::shared_ptr<IPlayWindowConfig> config, CellWindow* win)
{
    setFrame(frame);
    mPlayWindowConfig = std::move(config);
    mWin = win;
    setClipsToBounds(true);
    initCellWindowBar();
    return this;
}

void CellWindowBar::initCellWindowBar()
{
    initLable();
    initImage();
    initTimer();
}

void CellWindowBar::initLable()
{
    mLable = std::make_shared<ui::Label>();
    if (mPlayWindowConfig) {
        mLable->setFont(mPlayWindowConfig->getToolbarTextFont());
        mLable->setTextColor(mPlayWindowConfig->getToolbarTextColor());
    }
    mLable->setBackgroundColor(ui::Color::clearColor());
    // A narrow window (16 on a phone) keeps its name readable: the font gives
    // up to 30 % before the name is cut with an ellipsis.
    mLable->setAdjustsFontSizeToFitWidth(true);
    mLable->setMinimumScaleFactor(0.7);
    mLable->setFoldedInDumps(true);
    addSubview(mLable);
}

void CellWindowBar::initImage()
{
    for (int i = 0; i < 3; ++i) {
        mImage[i] = std::make_shared<ui::ImageView>();
        mImage[i]->setOpaque(false);
        mImage[i]->setFoldedInDumps(true);
        mbNormal[i] = true;
        addSubview(mImage[i]);
    }
    // Gives the bar its normal background from the start.
    hideFocus();
}

// Makes all three timers or none, on the main thread only. Old ones are ended first, so a second
// call leaves no doubled timers. Without a config the interval is 0.5, which makes a full blink,
// there and back, last 1.
void CellWindowBar::initTimer()
{
    endTimers();
    if (!fd::isMainThread()) return;
    const double interval = mPlayWindowConfig ? mPlayWindowConfig->getBtnSnapTime() : 0.5;
    for (int i = 0; i < 3; ++i) {
        // The timer holds the bar weakly: a bar that is gone is never reached.
        std::weak_ptr<ui::Responder> self = weak_from_this();
        mTimer[i] = fd::Timer::scheduled(interval, true, fd::Value(), [self, i](fd::Timer& t) {
            auto bar = self.lock();
            if (!bar) return t.invalidate();
            auto* b = static_cast<CellWindowBar*>(bar.get());
            if (i == 0) b->timer0(t);
            else if (i == 1) b->timer1(t);
            else b->timer2(t);
        });
        // A date in the past makes the timer due at once, one in the far future parks it. Going by
        // m_flashing resumes flashes that were started while there were no timers.
        mTimer[i]->setFireDate(m_flashing[i] ? fd::Date::distantPast() : fd::Date::distantFuture());
    }
}

void CellWindowBar::endTimers()
{
    for (auto& t : mTimer) {
        if (t) t->invalidate();
        t.reset();
    }
}

// Timers live only while the bar is in a window. m_flashing is kept when they end, so initTimer
// can pick the flashes up again. Testing the first timer is enough, since the three are made and
// ended together.
void CellWindowBar::didMoveToWindow()
{
    ui::View::didMoveToWindow();
    if (!window()) endTimers();
    else if (!mTimer[0]) initTimer();
}

// Places the buttons from the right edge leftwards. With W = 200, w = 30, m = 4 and g = 3 they
// start at 100, 133 and 166, and the last ends 4 before the edge. The label runs from 6 to 98.
void CellWindowBar::setCellWindowBarFrame(ui::Rect frame)
{
    setFrame(frame);
    const double W = frame.width(), H = frame.height();
    const int w = mPlayWindowConfig ? mPlayWindowConfig->getBtnWidth() : 0;
    const int m = mPlayWindowConfig ? mPlayWindowConfig->getBtnMargin() : 0;
    const int g = mPlayWindowConfig ? mPlayWindowConfig->getBtnGap() : 0;
    // The 18 is fixed and does not follow margin or gap: the label ends 12 before the room of
    // three button widths, so it stays clear of the first button while m + 2g is at most 12.
    mLable->setFrame(ui::Rect(6, 0, W - 3 * w - 18, H));
    mImage[0]->setFrame(ui::Rect(W - 3 * w - m - 2 * g, 0, w, H));
    mImage[1]->setFrame(ui::Rect(W - 2 * w - m - g, 0, w, H));
    mImage[2]->setFrame(ui::Rect(W - w - m, 0, w, H));
}

void CellWindowBar::setToolbarText(const std::string& text)
{
    mLable->setText(text);
}

void CellWindowBar::clearToolbarText()
{
    mLable->setText("");
}

// Walks from the cell to its page to the play window, and any of them may be gone. The position
// then falls back to -1 or the handle to null, and a null text becomes an empty label.
void CellWindowBar::reflashToolbarText()
{
    CellWindow* win = mWin.get();
    PageWindow* page = win ? win->getParent() : nullptr;
    PlayWindow* playWin = page ? page->getParent() : nullptr;
    void* handle = playWin ? playWin->getPageHandle() : nullptr;
    const int index = ::getWinIndexByPostion(win ? win->getPosition() : -1, handle);
    const char* text = ::getToolbarText(index, handle);
    mLable->setText(text ? text : "");
    // The caption over the video follows the window the cell now shows.
    if (CellPlayWindow* area = win ? win->getPlayWindow() : nullptr)
        area->setCaption(playWin ? playWin->getWindowCaption(index) : std::string());
}

// Shows the normal picture for the key without touching mbNormal. The key is not stored, so the
// next flash tick or refresh goes back to the picture for the empty key.
void CellWindowBar::showToolbarImage(int index, const std::string& key)
{
    if (!barButton(index)) return;
    setImage(mImage[index].get(), index, true, key);
}

void CellWindowBar::setImage(ui::ImageView* view, int index, bool normal, const std::string& key)
{
    if (!view || !mPlayWindowConfig) return;
    const std::string name =
        normal ? mPlayWindowConfig->getBtnNormalImage(index, key) : mPlayWindowConfig->getBtnFocusImage(index, key);
    // With no picture name configured the button keeps the picture it has.
    if (name.empty()) return;
    view->setImage(ui::Image::imageNamed(name));
    view->setContentMode(ui::ContentMode::Center);
    // Remembers the name for describe only, and only when the view really is this button's own.
    if (barButton(index) && view == mImage[index].get()) m_shownImage[index] = name;
}

void CellWindowBar::reflashToolbarImage()
{
    for (int i = 0; i < 3; ++i) setImage(mImage[i].get(), i, mbNormal[i], "");
    reflashToolbarText();
    if (mPlayWindowConfig) {
        mLable->setFont(mPlayWindowConfig->getToolbarTextFont());
        mLable->setTextColor(mPlayWindowConfig->getToolbarTextColor());
    }
}

// Sets the buttons' look back but stops no flash: a flashing button turns to its focus picture at
// its next tick.
void CellWindowBar::resetToolbarImage()
{
    mbNormal = {true, true, true};
    reflashToolbarImage();
}

// Mode 1 blinks the button; any other mode shows the focus picture steadily. False is returned
// only for an index outside 0 to 2. Without a timer the wish to flash is still recorded for
// initTimer.
bool CellWindowBar::startShining(int index, int mode)
{
    if (!barButton(index)) return false;
    if (mode == 1) {
        m_flashing[index] = true;
        if (mTimer[index]) mTimer[index]->setFireDate(fd::Date::distantPast());
    } else {
        mbNormal[index] = false;
        setImage(mImage[index].get(), index, false, "");
    }
    return true;
}

bool CellWindowBar::stopShining(int index, int mode)
{
    if (!barButton(index)) return false;
    if (mode == 1) {
        // The timer is parked before the picture is put right, and the picture is set only if the
        // last tick left the focus one showing.
        m_flashing[index] = false;
        if (mTimer[index]) mTimer[index]->setFireDate(fd::Date::distantFuture());
        if (!mbNormal[index]) {
            mbNormal[index] = true;
            setImage(mImage[index].get(), index, true, "");
        }
    } else {
        // Ends a steady focus picture only. A flash started with mode 1 keeps running and has to
        // be stopped with mode 1.
        mbNormal[index] = true;
        setImage(mImage[index].get(), index, true, "");
    }
    return true;
}

// Flips the stored state and draws it, so a refresh between two ticks shows the same half of the
// blink.
void CellWindowBar::tick(int index)
{
    mbNormal[index] = !mbNormal[index];
    setImage(mImage[index].get(), index, mbNormal[index], "");
}

void CellWindowBar::timer0(fd::Timer&)
{
    tick(0);
}
void CellWindowBar::timer1(fd::Timer&)
{
    tick(1);
}
void CellWindowBar::timer2(fd::Timer&)
{
    tick(2);
}

void CellWindowBar::setToolbarImageVisible(int index, bool visible)
{
    // An index above the range is logged, a negative one is ignored silently; neither reaches the
    // array.
    if (index >= 3) {
        detail::videoLine("[error] setToolbarImageVisible invalid btn index");
        return;
    }
    if (index < 0) return;
    mImage[index]->setHidden(!visible);
}

// A configured focus colour wins over a focus image, and a default colour is used when there is
// neither. The focus flag is set even without a config.
void CellWindowBar::showFocus()
{
    m_focused = true;
    if (!mPlayWindowConfig) return;
    if (auto color = mPlayWindowConfig->getToolbarFocusColor()) {
        setBackgroundColor(*color);
    } else if (const std::string name = mPlayWindowConfig->getToolbarFocusImage(); !name.empty()) {
        setBackgroundColor(ui::Color::colorWithPatternImage(ui::Image::imageNamed(name)));
    } else {
        setBackgroundColor(ui::Color());
    }
}

void CellWindowBar::hideFocus()
{
    m_focused = false;
    if (mPlayWindowConfig) setBackgroundColor(mPlayWindowConfig->getToolbarNormalColor());
}

void CellWindowBar::notifyConfigChange()
{
    if (!mPlayWindowConfig) return;
    setBackgroundColor(mPlayWindowConfig->getToolbarNormalColor());
    mLable->setFont(mPlayWindowConfig->getToolbarTextFont());
}

// The bar keeps ownership of the view; null for an index outside 0 to 2.
ui::ImageView* CellWindowBar::buttonView(int index) const
{
    return barButton(index) ? mImage[index].get() : nullptr;
}

bool CellWindowBar::isButtonNormal(int index) const
{
    return barButton(index) && mbNormal[index];
}

bool CellWindowBar::isFlashing(int index) const
{
    return barButton(index) && m_flashing[index];
}

void CellWindowBar::describe(ui::Description& d) const
{
    ui::View::describe(d);
    d.setText(mLable ? mLable->text() : std::string());
    for (int i = 0; i < 3; ++i) {
        // A dash stands for a button that has had no picture set yet; the hidden and flashing
        // marks are added behind the name.
        std::string value = m_shownImage[i].empty() ? "-" : m_shownImage[i];
        if (mImage[i] && mImage[i]->isHidden()) value += "(hidden)";
        if (m_flashing[i]) value += "(flashing)";
        d.add("btn" + std::to_string(i), value);
    }
    if (m_focused) d.states.push_back("focus");
}

}  // namespace Mobile
}  // namespace Talvo
