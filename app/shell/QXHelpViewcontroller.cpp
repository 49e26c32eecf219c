/*
 * Loads one help page into a web view, from a packaged document or a web address. The factory
 * stores one of the two sources, and viewDidLoad builds the web view and the back button. Each
 * viewWillAppear starts the spinner, makes the web view transparent and sends the request. The web
 * view's delegate calls end the wait: success shows the page and clears an earlier failure, an
 * error puts the failure picture and text in its place.
 */
#include "app/shell/QXHelpViewcontroller.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/core/Palette.h"
#include "app/shell/ListLook.h"
#include "app/shell/ShellSupport.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/ui/Control.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Font.h"
#include "platform/ui/Navigation.h"

namespace talvo::app {

namespace fd = platform::foundation;

// Fills documentNameStr and leaves _urlStr empty; viewWillAppear picks the source by which of them
// is set. The page is owned by a shared_ptr from the start, which viewDidLoad relies on for
// weak_from_this.
std::shared_ptr<QXHelpViewcontroller> QXHelpViewcontroller::initWithDocumentName(const std::string& name,
                                                                                 const std::string& title)
{
    auto page = std::make_shared<QXHelpViewcontroller>();
    page->documentNameStr = name;
    page->setTitle(title);
    return page;
}

std::shared_ptr<QXHelpViewcontroller> QXHelpViewcontroller::initWithUrlString(const std::string& url,
                                                                              const std::string& title)
{
    auto page = std::make_shared<QXHelpViewcontroller>();
    page->_urlStr = url;
    page->setTitle(title);
    return page;
}

void QXHelpViewcontroller::viewDidLoad()
{
    QXSecondLevelViewController::viewDidLoad();
    helpWebView = std::make_shared<ui::WebView>(ui::Rect(0, 0, screenShortSide(), screenLongSide() - 64));
    helpWebView->setScalesPageToFit(false);
    view().addSubview(helpWebView);
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    // The handler holds a weak pointer, so the button does not keep the page alive; a tap after
    // the page is gone does nothing.
    setBackBarButton(*this, [weak] {
        if (auto self = std::dynamic_pointer_cast<QXHelpViewcontroller>(weak.lock())) self->navBack();
    });
    view().setBackgroundColor(HexColor::colour_app_background_n());
}

fd::Url QXHelpViewcontroller::loadDocument(const std::string& name)
{
    std::string file;
    if (fd::Device::answers(fd::Capability::UserInterfaceIdiom) &&
        fd::Device::userInterfaceIdiom() == fd::Idiom::Tablet) {
        file = "help";
    } else {
        auto languages = fd::Device::preferredLanguages();
        // rfind from position 0 can match at the start alone, so this is a prefix test:
        // "zh-Hans-CN" passes and "zh-Hant" does not. With the name "Preview" they give
        // "Preview_Phone.html" and "Preview_Phone_en.html". An empty language list takes the
        // English document.
        bool simplifiedChinese = !languages.empty() && languages.front().rfind("zh-Hans", 0) == 0;
        file = name + (simplifiedChinese ? "_Phone.html" : "_Phone_en.html");
    }
    return fd::Url::fileUrl(fd::Bundle::main().bundlePath() + "/" + file);
}

void QXHelpViewcontroller::viewWillAppear(bool animated)
{
    QXSecondLevelViewController::viewWillAppear(animated);
    startWaitingView();
    std::optional<fd::Url> url;
    if (documentNameStr) url = loadDocument(*documentNameStr);
    else if (_urlStr) url = fd::Url::fromString(fd::addingPercentEscapes(*_urlStr));
    if (!url || !helpWebView) return;
    helpWebView->setDelegate(this);
    // Hides the page while it is still loading; webViewDidFinishLoad sets the alpha back to 1.
    helpWebView->setAlpha(0);
    helpWebView->loadRequest(*url);
}

void QXHelpViewcontroller::webViewDidFinishLoad(ui::WebView&)
{
    if (helpWebView) helpWebView->setAlpha(1);
    stopWaitingView();
    hideFailed();
}

void QXHelpViewcontroller::webView_didFailLoadWithError(ui::WebView&, const ui::WebError& error)
{
    std::fprintf(stderr, "%s\n", error.localizedDescription.c_str());
    stopWaitingView();
    showFailed(error.localizedDescription);
}

void QXHelpViewcontroller::startWaitingView()
{
    // Takes down a spinner left from an earlier appearance; otherwise waitview would be
    // overwritten and the old indicator would stay in the view.
    stopWaitingView();
    waitview = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray);
    ui::Rect bounds = view().bounds();
    waitview->setCenter(ui::Point{bounds.width() / 2, bounds.height() / 2});
    view().addSubview(waitview);
    waitview->startAnimating();
}

void QXHelpViewcontroller::stopWaitingView()
{
    if (!waitview) return;
    waitview->stopAnimating();
    waitview->removeFromSuperview();
    waitview.reset();
}

void QXHelpViewcontroller::showFailed(const std::string& text)
{
    ui::Rect bounds = view().bounds();
    ui::Point centre{bounds.width() / 2, bounds.height() / 2};
    if (!loadFailed && !loadFailedLabel) {
        loadFailed = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 90, 93));
        loadFailed->setImage(bundleImage("common_body_fail_n"));
        loadFailed->setCenter(ui::Point{centre.x, centre.y - 50});
        view().addSubview(loadFailed);
        loadFailedLabel = std::make_shared<ui::Label>(ui::Rect(0, 0, 140, 50));
        loadFailedLabel->setCenter(ui::Point{centre.x, centre.y + 5});
        loadFailedLabel->setText(text);
        loadFailedLabel->setTextAlignment(ui::TextAlignment::Center);
        loadFailedLabel->setTextColor(HexColor::common_label_text22_black());
        loadFailedLabel->setBackgroundColor(ui::Color::clearColor());
        // Shrinking to fit on one line made a sentence such as "The Internet
        // connection appears to be offline." 6 points high, unreadable: the
        // text wraps in the 140 points and shrinks to no less than 12 points
        // to fit the 50; a longer text makes the label taller, its top kept.
        constexpr double kLargest = 16, kSmallest = 12, kWidth = 140, kHeight = 50;
        // Tries 16, 15.5 and so on, at most eight steps down to 12, and stops at the first size
        // whose wrapped text is no higher than 50 points.
        double size = kLargest;
        while (size > kSmallest && ui::Font::systemFontOfSize(size).boundingSize(text, kWidth).height > kHeight) size -= 0.5;
        const ui::Font font = ui::Font::systemFontOfSize(size);
        loadFailedLabel->setFont(font);
        loadFailedLabel->setNumberOfLines(0);
        const double height = std::max(kHeight, std::ceil(font.boundingSize(text, kWidth).height));
        // setCenter has put the top 20 points above the centre (5 - 25); reusing this origin makes
        // a taller label grow downwards.
        const ui::Rect place = loadFailedLabel->frame();
        loadFailedLabel->setFrame(ui::Rect(place.x(), place.y(), kWidth, height));
        view().addSubview(loadFailedLabel);
        // The picture ends 3.5 points above the centre (-50 + 46.5) and the label starts 20 above
        // it, so they overlap by 16.5 points. The label is brought forward last to keep its text
        // on top of the picture.
        view().bringSubviewToFront(loadFailed.get());
        view().bringSubviewToFront(loadFailedLabel.get());
    }
    if (helpWebView) helpWebView->setAlpha(0);
}

void QXHelpViewcontroller::hideFailed()
{
    if (loadFailed) loadFailed->removeFromSuperview();
    if (loadFailedLabel) loadFailedLabel->removeFromSuperview();
    // Emptying both pointers lets showFailed build a new picture and label, with the new error's
    // text, at the next failure.
    loadFailed.reset();
    loadFailedLabel.reset();
    if (helpWebView) helpWebView->setAlpha(1);
}

void QXHelpViewcontroller::navBack()
{
    if (helpWebView && helpWebView->canGoBack()) {
        helpWebView->goBack();
        return;
    }
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

}  // namespace talvo::app
