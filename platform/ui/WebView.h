// A web view for packaged documents. File addresses load from disk (the
// page's title and links read with libxml2's HTML parser, the page laid out
// and drawn by HtmlPainter with its pictures from beside the document;
// nothing fetched from the network, no scripts run); web addresses fail
// with the platform's "no network" error, since the machine has no network
// for the app. Loading is asynchronous: did-start on the next turn, then
// did-finish or did-fail. The view keeps its own back and forward history
// of the documents it showed; a person follows a link by tapping it or by
// its text. A page longer than the view scrolls by a drag.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Url.h"
#include "platform/ui/View.h"

namespace talvo::platform::ui {

class HtmlPainter;
class WebView;

enum class WebViewNavigationType { LinkClicked = 0, FormSubmitted = 1, BackForward = 2, Reload = 3, FormResubmitted = 4, Other = 5 };

struct WebError {
    std::string domain;
    long code = 0;
    std::string localizedDescription;
};

// The platform's error codes for the failures this view reports.
inline constexpr char kUrlErrorDomain[] = "NSURLErrorDomain";
inline constexpr long kUrlErrorUnsupportedUrl = -1002;
inline constexpr long kUrlErrorNotConnectedToInternet = -1009;
inline constexpr long kUrlErrorFileDoesNotExist = -1100;

// Every operation is optional.
class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual bool webView_shouldStartLoadWithRequest_navigationType(WebView&, const foundation::Url&, WebViewNavigationType)
    {
        return true;
    }
    virtual void webViewDidStartLoad(WebView&) {}
    virtual void webViewDidFinishLoad(WebView&) {}
    virtual void webView_didFailLoadWithError(WebView&, const WebError&) {}
};

struct WebLink {
    std::string text;  // white space collapsed
    std::string href;
};

class WebView : public View {
public:
    explicit WebView(Rect frame = {});
    ~WebView() override;

    void setDelegate(WebViewDelegate* delegate) { m_delegate = delegate; }
    WebViewDelegate* delegate() const { return m_delegate.get(); }
    bool scalesPageToFit() const { return m_scales; }
    void setScalesPageToFit(bool on) { m_scales = on; }

    void loadRequest(const foundation::Url& url);
    void loadHTMLString(const std::string& html, std::optional<foundation::Url> baseUrl);
    void reload();
    void stopLoading();
    bool canGoBack() const { return m_index > 0; }
    bool canGoForward() const { return m_index + 1 < static_cast<long>(m_history.size()); }
    void goBack();
    void goForward();
    bool isLoading() const { return m_loading; }

    // The document shown (nothing before the first load finished).
    std::optional<foundation::Url> currentUrl() const;
    const std::string& documentTitle() const { return m_title; }
    const std::vector<WebLink>& links() const { return m_links; }
    // Only "document.title" is understood; anything else answers "".
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script) const;
    // A person follows the first link whose text (or address) matches.
    bool tapLink(const std::string& textOrHref);

    // The height the shown page takes at the view's width (0 before a page).
    double contentHeight();
    // How far the page is scrolled up, within 0 and what the page's height
    // leaves.
    double scrollOffset() const { return m_scroll; }
    void setScrollOffset(double offset);

    void drawRect(const Rect& rect) override;
    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void describe(Description& d) const override;

private:
    struct Page {
        foundation::Url url;
        std::optional<std::string> html;  // a loaded string rather than a file
    };
    void start(Page page, WebViewNavigationType type, std::optional<long> historyIndex);
    void finish(const Page& page, std::optional<long> historyIndex, uint64_t serial);
    void fail(WebError error);
    bool parse(const std::string& html, const foundation::Url& base);

    WeakRef<WebViewDelegate> m_delegate;
    bool m_scales = false;
    std::vector<Page> m_history;
    long m_index = -1;
    bool m_loading = false;
    uint64_t m_serial = 0;
    std::string m_title;
    std::vector<WebLink> m_links;
    std::unique_ptr<HtmlPainter> m_painter;
    double m_scroll = 0;
    std::optional<Point> m_touchStart;
    double m_scrollAtTouch = 0;
    bool m_dragged = false;
};

}  // namespace talvo::platform::ui
