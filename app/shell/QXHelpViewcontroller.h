// One help document in a web view: a document packaged with the app, chosen
// by the user's language (or the tablet's single "help" document), or a web
// address. A spinner turns while it loads; a failure shows the failure
// picture with the error's text. Back goes back through the pages followed
// inside the web view before it leaves the page.
#pragma once
#ifndef TALVO_INSIDE_app_shell
#error "app_shell keeps this header to itself: include app/shell/ShellSupport.h"
#endif

#include <memory>
#include <optional>
#include <string>

#include "app/shell/QXSecondLevelViewController.h"
#include "platform/foundation/Url.h"
#include "platform/ui/WebView.h"

namespace talvo::platform::ui {
class ActivityIndicatorView;
class ImageView;
class Label;
}  // namespace talvo::platform::ui

namespace talvo::app {

class QXHelpViewcontroller : public QXSecondLevelViewController, public platform::ui::WebViewDelegate {
public:
    static std::shared_ptr<QXHelpViewcontroller> initWithDocumentName(const std::string& name,
                                                                      const std::string& title);
    static std::shared_ptr<QXHelpViewcontroller> initWithUrlString(const std::string& url, const std::string& title);

    std::string className() const override { return "QXHelpViewcontroller"; }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return platform::ui::kOrientationMaskPortrait; }

    // The file address of a packaged document: "help" on a tablet, else
    // "<name>_Phone.html" when the first preferred language begins with
    // "zh-Hans", "<name>_Phone_en.html" otherwise.
    static platform::foundation::Url loadDocument(const std::string& name);

    void webViewDidFinishLoad(platform::ui::WebView& webView) override;
    void webView_didFailLoadWithError(platform::ui::WebView& webView, const platform::ui::WebError& error) override;

    void startWaitingView();
    void stopWaitingView();
    void showFailed(const std::string& text);
    void hideFailed();
    void navBack();

    std::optional<std::string> documentNameStr;
    std::optional<std::string> _urlStr;
    std::shared_ptr<platform::ui::WebView> helpWebView;
    std::shared_ptr<platform::ui::ActivityIndicatorView> waitview;
    std::shared_ptr<platform::ui::ImageView> loadFailed;
    std::shared_ptr<platform::ui::Label> loadFailedLabel;
};

}  // namespace talvo::app
