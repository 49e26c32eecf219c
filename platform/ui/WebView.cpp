/*
 * Loads one page at a time, reads its title and links, and shows it through an HtmlPainter with
 * scrolling and link taps. Each load passes through start, which asks the delegate and then queues
 * two main-loop steps: did-start, then finish, which fetches the markup, updates the history and
 * reports the outcome. m_serial ties the queued steps to the newest load, so raising it cancels
 * older ones. The history, the title, the links and the painter change only in finish, so a failed
 * load leaves the earlier page showing. Touches and drawing convert between view and page
 * coordinates with m_scroll.
 */
#include "platform/ui/WebView.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/ui/Event.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/HtmlPainter.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"

namespace talvo::platform::ui {

namespace fd = foundation;

namespace {

// Remembers a blank and writes it only when another character follows, so both ends come out
// trimmed: "  a \n b " gives "a b". The unsigned char matters because std::isspace is undefined
// for negative values, which UTF-8 bytes can be as plain char.
std::string collapse(const std::string& s)
{
    std::string out;
    bool blank = false;
    for (unsigned char c : s) {
        if (std::isspace(c)) {
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += static_cast<char>(c);
    }
    return out;
}

std::string textOf(xmlNode* node)
{
    xmlChar* content = xmlNodeGetContent(node);
    std::string s = content ? reinterpret_cast<const char*>(content) : "";
    // xmlNodeGetContent hands over a buffer the caller must free, so the text is copied into s
    // first.
    xmlFree(content);
    return collapse(s);
}

bool named(xmlNode* n, const char* name)
{
    // The type is tested first because libxml2 gives text and comment nodes names too.
    return n->type == XML_ELEMENT_NODE && n->name && xmlStrcasecmp(n->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// Goes through siblings by loop and children by recursion, so links are gathered in document
// order. The first title with visible text wins, since a blank one leaves title empty for a later
// one to fill. Anchors without an href are left out.
void walk(xmlNode* node, std::string& title, std::vector<WebLink>& links)
{
    for (xmlNode* n = node; n; n = n->next) {
        if (named(n, "title") && title.empty()) title = textOf(n);
        if (named(n, "a")) {
            xmlChar* href = xmlGetProp(n, reinterpret_cast<const xmlChar*>("href"));
            if (href) {
                links.push_back({textOf(n), reinterpret_cast<const char*>(href)});
                xmlFree(href);
            }
        }
        if (n->children) walk(n->children, title, links);
    }
}

}  // namespace

WebView::WebView(Rect frame) : View(frame) { setBackgroundColor(Color::whiteColor()); }

// Defined here because the header only forward-declares HtmlPainter, and destroying the unique_ptr
// needs the complete type.
WebView::~WebView() = default;

std::optional<fd::Url> WebView::currentUrl() const
{
    // m_index is -1 until a first load finishes. During a later load it still points at the page
    // being shown, not the one on its way.
    if (m_index < 0 || m_index >= static_cast<long>(m_history.size())) return std::nullopt;
    return m_history[static_cast<size_t>(m_index)].url;
}

void WebView::loadRequest(const fd::Url& url) { start(Page{url, std::nullopt}, WebViewNavigationType::Other, std::nullopt); }

void WebView::loadHTMLString(const std::string& html, std::optional<fd::Url> baseUrl)
{
    // The string itself is the content, as finish looks at page.html before the address. The base
    // serves for resolving links and as the page's reported address.
    fd::Url base = baseUrl ? *baseUrl : *fd::Url::fromString("about:blank");
    start(Page{base, html}, WebViewNavigationType::Other, std::nullopt);
}

void WebView::reload()
{
    if (m_index < 0) return;
    // Passing the current index makes finish keep the history as it is instead of adding an entry.
    start(m_history[static_cast<size_t>(m_index)], WebViewNavigationType::Reload, m_index);
}

void WebView::stopLoading()
{
    // Both queued steps compare their serial with this one, so the pending load dies silently,
    // with no delegate call. The shown page stays.
    ++m_serial;
    m_loading = false;
}

void WebView::goBack()
{
    if (!canGoBack()) return;
    // m_index itself moves only in finish, so a failed or refused step back keeps the current
    // position. The index stays valid meanwhile, because another load that could change the
    // history would also make this one stale.
    start(m_history[static_cast<size_t>(m_index - 1)], WebViewNavigationType::BackForward, m_index - 1);
}

void WebView::goForward()
{
    if (!canGoForward()) return;
    start(m_history[static_cast<size_t>(m_index + 1)], WebViewNavigationType::BackForward, m_index + 1);
}

// A refusal returns before the serial is raised, so a load already under way carries on. Otherwise
// the new load replaces it. The closures hold the view weakly, so a queued load doesn't keep a
// dropped view alive.
void WebView::start(Page page, WebViewNavigationType type, std::optional<long> historyIndex)
{
    if (auto* d = delegate(); d && !d->webView_shouldStartLoadWithRequest_navigationType(*this, page.url, type)) return;
    uint64_t serial = ++m_serial;
    m_loading = true;
    std::weak_ptr<Responder> weak = weak_from_this();
    fd::dispatchAsyncMain([weak, serial, page, historyIndex] {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (!self || self->m_serial != serial) return;
        if (auto* d = self->delegate()) d->webViewDidStartLoad(*self);
        fd::dispatchAsyncMain([weak, serial, page, historyIndex] {
            auto self = std::static_pointer_cast<WebView>(weak.lock());
            // Checked again because the delegate may have stopped this load or started another
            // from webViewDidStartLoad, or the view may be gone.
            if (self && self->m_serial == serial) self->finish(page, historyIndex, serial);
        });
    });
}

void WebView::fail(WebError error)
{
    m_loading = false;
    // Holds the view through the callback in case the delegate releases the last reference.
    // m_loading is cleared first, so the delegate sees a view at rest and may start a new load.
    auto keep = shared_from_this();
    if (auto* d = delegate()) d->webView_didFailLoadWithError(*this, error);
}

void WebView::finish(const Page& page, std::optional<long> historyIndex, uint64_t)
{
    std::string html;
    if (page.html) {
        html = *page.html;
    } else if (page.url.isFileUrl()) {
        auto bytes = fd::readFileBytes(page.url.path());
        bool isDirectory = false;
        // A directory counts as a missing file even if reading it gave bytes.
        if (!bytes || (fd::FileManager::defaultManager().fileExists(page.url.path(), &isDirectory) && isDirectory)) {
            fail({kUrlErrorDomain, kUrlErrorFileDoesNotExist, "The requested URL was not found on this server."});
            return;
        }
        html = fd::toString(*bytes);
    } else if (page.url.scheme() == "http" || page.url.scheme() == "https") {
        fail({kUrlErrorDomain, kUrlErrorNotConnectedToInternet, "The Internet connection appears to be offline."});
        return;
    } else if (page.url.scheme() != "about") {
        fail({kUrlErrorDomain, kUrlErrorUnsupportedUrl, "unsupported URL"});
        return;
    }
    parse(html, page.url);
    m_painter = std::make_unique<HtmlPainter>(html, page.url.absoluteString());
    // Every finished load starts at the top, including reloads and moves through the history.
    m_scroll = 0;
    if (historyIndex) {
        m_index = *historyIndex;
    } else {
        // A new page drops the entries ahead of the current one. With A, B, C and m_index 0,
        // loading D leaves A, D and m_index 1.
        if (m_index + 1 < static_cast<long>(m_history.size())) m_history.erase(m_history.begin() + (m_index + 1), m_history.end());
        m_history.push_back(page);
        m_index = static_cast<long>(m_history.size()) - 1;
    }
    m_loading = false;
    setNeedsDisplay();
    auto keep = shared_from_this();
    if (auto* d = delegate()) d->webViewDidFinishLoad(*this);
}

bool WebView::parse(const std::string& html, const fd::Url& base)
{
    // Cleared before any return, so an empty or unparsable document doesn't keep the previous
    // page's title and links.
    m_title.clear();
    m_links.clear();
    if (html.empty()) return true;
    htmlDocPtr doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), base.absoluteString().c_str(), "UTF-8",
                                    HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER);
    if (!doc) return false;
    walk(xmlDocGetRootElement(doc), m_title, m_links);
    xmlFreeDoc(doc);
    return true;
}

std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script) const
{
    return collapse(script) == "document.title" ? m_title : std::string();
}

double WebView::contentHeight()
{
    return m_painter ? m_painter->layout(bounds().width()) : 0;
}

void WebView::setScrollOffset(double offset)
{
    // The floor of 0 keeps the clamp range valid when the page is shorter than the view. A
    // 1000-point page in a 400-point view allows 0 to 600, so asking for 700 gives 600.
    double most = std::max(0.0, contentHeight() - bounds().height());
    double next = std::clamp(offset, 0.0, most);
    if (next == m_scroll) return;
    m_scroll = next;
    setNeedsDisplay();
}

void WebView::drawRect(const Rect& rect)
{
    auto* gc = currentContext();
    if (!gc) return;
    gc->setFillColor(backgroundColor());
    gc->fillRect(rect);
    if (!m_painter) return;
    // Laid out again here because the width may have changed since the last layout.
    m_painter->layout(bounds().width());
    gc->saveGState();
    gc->clipToRect(rect);
    gc->translate(0, -m_scroll);
    // The dirty rectangle is moved into page coordinates to match the translation: with m_scroll
    // 100, a rectangle at y 0 draws the page from y 100.
    m_painter->draw(*gc, Rect(rect.x(), rect.y() + m_scroll, rect.width(), rect.height()));
    gc->restoreGState();
}

void WebView::touchesBegan(const TouchSet& touches, Event*)
{
    if (touches.empty()) return;
    m_touchStart = touches.front()->locationInView(this);
    m_scrollAtTouch = m_scroll;
    m_dragged = false;
}

void WebView::touchesMoved(const TouchSet& touches, Event*)
{
    if (touches.empty() || !m_touchStart) return;
    Point p = touches.front()->locationInView(this);
    double dy = p.y - m_touchStart->y;
    // Movement of up to 8 points still counts as a tap. Once passed, the flag holds until the next
    // touch begins, even if the finger returns.
    if (std::abs(dy) > 8) m_dragged = true;
    // Measured from the start of the touch, not the last move, so clamping at an end builds up no
    // error. From y 300 and scroll 50, a finger at y 260 gives dy -40 and offset 90.
    if (m_dragged) setScrollOffset(m_scrollAtTouch - dy);
}

void WebView::touchesEnded(const TouchSet& touches, Event*)
{
    bool tap = m_touchStart && !m_dragged;
    m_touchStart.reset();
    if (touches.empty() || !tap || !m_painter || m_loading) return;
    Point p = touches.front()->locationInView(this);
    m_painter->layout(bounds().width());
    // Links are found in page coordinates, hence the added scroll.
    std::string href = m_painter->linkAt(Point{p.x, p.y + m_scroll});
    if (href.empty()) return;
    auto url = currentUrl();
    auto target = url ? url->resolving(href) : fd::Url::fromString(href);
    if (!target) {
        fail({kUrlErrorDomain, kUrlErrorUnsupportedUrl, "unsupported URL"});
        return;
    }
    start(Page{*target, std::nullopt}, WebViewNavigationType::LinkClicked, std::nullopt);
}

// True means a matching link was found, not that its page loads: the delegate may refuse it or its
// address may not resolve. Text and href must match exactly.
bool WebView::tapLink(const std::string& textOrHref)
{
    auto url = currentUrl();
    if (!url) return false;
    for (const auto& link : m_links) {
        if (link.text != textOrHref && link.href != textOrHref) continue;
        auto target = url->resolving(link.href);
        if (!target) {
            fail({kUrlErrorDomain, kUrlErrorUnsupportedUrl, "unsupported URL"});
            return true;
        }
        start(Page{*target, std::nullopt}, WebViewNavigationType::LinkClicked, std::nullopt);
        return true;
    }
    return false;
}

void WebView::describe(Description& d) const
{
    View::describe(d);
    if (auto url = currentUrl()) {
        // Packaged documents by their place in the bundle, so dumps repeat.
        std::string text = url->absoluteString();
        std::string bundle = fd::Url::fileUrl(fd::Bundle::main().bundlePath()).absoluteString();
        // The added slash keeps a sibling folder whose name merely begins like the bundle's from
        // matching. The slash stays in the result, as in "bundle:/index.html".
        if (url->isFileUrl() && !fd::Bundle::main().bundlePath().empty() && text.rfind(bundle + "/", 0) == 0)
            text = "bundle:" + text.substr(bundle.size());
        d.add("url", text);
    }
    if (!m_title.empty()) d.setText(m_title);
    if (m_loading) d.states.push_back("loading");
    if (canGoBack()) d.states.push_back("can-go-back");
    std::string links;
    for (size_t i = 0; i < m_links.size(); ++i) links += (i ? "|" : "") + m_links[i].text;
    if (!links.empty()) d.add("links", "\"" + links + "\"");
    d.touchable = !m_links.empty();
}

}  // namespace talvo::platform::ui
