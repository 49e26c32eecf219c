/*
 * Lays out and paints HTML with litehtml, which calls back into a container for fonts, text widths
 * and images, and later to draw text, backgrounds, borders and list markers. The document is
 * parsed on construction, but layout must run before drawing or looking up a link, since both do
 * nothing until a width is set. The graphics context passes through litehtml as an opaque handle
 * that the callbacks cast back. A link is found by playing a click into the document and noting
 * the address it reports.
 */
#include "platform/ui/HtmlPainter.h"

#include <litehtml.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "platform/foundation/Url.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Image.h"

namespace talvo::platform::ui {

namespace fd = foundation;

namespace {

// The rules every document starts from: which elements are blocks, the
// headings' sizes, the lists' indents and markers, the links' look.
constexpr char kMasterCss[] = R"css(
html, address, blockquote, body, dd, div, dl, dt, fieldset, form, frame, frameset,
h1, h2, h3, h4, h5, h6, noframes, ol, p, ul, center, dir, hr, menu, pre, header, footer,
nav, section, article, aside, main, figure, figcaption { display: block; }
head, title, style, script, meta, link, base { display: none; }
html { background-color: white; color: black; }
body { margin: 8px; line-height: normal; }
p, ul, ol, dl, blockquote, figure { margin-top: 1em; margin-bottom: 1em; }
h1 { font-size: 2em; margin-top: 0.67em; margin-bottom: 0.67em; font-weight: bold; }
h2 { font-size: 1.5em; margin-top: 0.83em; margin-bottom: 0.83em; font-weight: bold; }
h3 { font-size: 1.17em; margin-top: 1em; margin-bottom: 1em; font-weight: bold; }
h4, h5, h6 { margin-top: 1.33em; margin-bottom: 1.33em; font-weight: bold; }
b, strong, th { font-weight: bold; }
i, em, cite, var { font-style: italic; }
ul, ol { padding-left: 40px; }
ul { list-style-type: disc; }
ol { list-style-type: decimal; }
ul ul { list-style-type: circle; }
li { display: list-item; }
a:link, a { color: #0645ad; text-decoration: underline; }
img { display: inline-block; }
hr { border-style: inset; border-width: 1px; margin-top: 0.5em; margin-bottom: 0.5em; }
table { display: table; border-spacing: 2px; }
tr { display: table-row; }
thead { display: table-header-group; }
tbody { display: table-row-group; }
td, th { display: table-cell; padding: 1px; vertical-align: inherit; }
br { display: block; }
)css";

// The decorations are kept beside the font because draw_text has to draw those lines itself.
struct PainterFont {
    Font font;
    bool underline = false;
    bool strike = false;
};

// Maps channels of 0 to 255 onto 0 to 1.
Color colorOf(const litehtml::web_color& c) { return {c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0}; }

// The style rules are parsed once, on the first call, and shared by all documents. The context is
// never deleted, so it outlives any document that refers to it.
litehtml::context& sharedContext()
{
    static litehtml::context* context = [] {
        auto* c = new litehtml::context;
        c->load_master_stylesheet(kMasterCss);
        return c;
    }();
    return *context;
}

}  // namespace

// Answers litehtml's questions and carries out its drawing. It also holds the document that calls
// it, so the order in which the two are taken down matters.
class HtmlPainter::Container final : public litehtml::document_container {
public:
    explicit Container(std::string baseUrl) : m_base(std::move(baseUrl)) {}

    // Declared before the fonts and images, it would by default be destroyed after them; the
    // painter's destructor therefore resets it first.
    litehtml::document::ptr document;
    // The width of the last layout; 0 means there has been none.
    int width = 0;
    // Set by on_anchor_click while linkAt plays a click.
    std::string clicked;

    // A non-empty `baseurl` wins over the container's own base. When the base cannot be parsed or
    // the address cannot be resolved, `src` comes back unchanged, so callers always get some
    // string.
    std::string resolve(const std::string& src, const char* baseurl) const
    {
        std::string base = baseurl && *baseurl ? std::string(baseurl) : m_base;
        auto url = fd::Url::fromString(base);
        if (!url) return src;
        auto target = url->resolving(src);
        return target ? target->absoluteString() : src;
    }

    litehtml::uint_ptr create_font(const litehtml::tchar_t*, int size, int weight, litehtml::font_style, unsigned decoration,
                                   litehtml::font_metrics* fm) override
    {
        PainterFont f;
        // Face name and slant are not used; weight alone picks the font, so 500 is regular and 600
        // is bold.
        f.font = weight >= 600 ? Font::boldSystemFontOfSize(size) : Font::systemFontOfSize(size);
        f.underline = (decoration & litehtml::font_decoration_underline) != 0;
        f.strike = (decoration & litehtml::font_decoration_linethrough) != 0;
        if (fm) {
            fm->ascent = static_cast<int>(std::lround(f.font.ascender()));
            // litehtml counts the descent as a positive depth below the baseline, hence the change
            // of sign.
            fm->descent = static_cast<int>(std::lround(-f.font.descender()));
            fm->height = static_cast<int>(std::lround(f.font.lineHeight()));
            fm->x_height = static_cast<int>(std::lround(size * 0.5));
            // Asks litehtml to hand over the spaces too, so that an underline or strike runs on
            // between words.
            fm->draw_spaces = f.underline || f.strike;
        }
        m_fonts.push_back(f);
        return m_fonts.size();  // 1-based: 0 is no font
    }
    // Fonts stay until the container goes. The handles are positions in the vector, so removing
    // one would shift those after it.
    void delete_font(litehtml::uint_ptr) override {}
    // Answers null for 0 and for handles out of range. The pointer is good only until the next
    // create_font, which may move the vector's contents.
    const PainterFont* fontOf(litehtml::uint_ptr id) const
    {
        return id >= 1 && id <= m_fonts.size() ? &m_fonts[id - 1] : nullptr;
    }
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) override
    {
        const PainterFont* f = fontOf(hFont);
        // Rounded up, as litehtml lays out in whole pixels: a word 10.2 wide gets 11 and does not
        // run into the next one.
        return f && text ? static_cast<int>(std::ceil(f->font.widthOfText(text))) : 0;
    }
    void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr hFont, litehtml::web_color color,
                   const litehtml::position& pos) override
    {
        const PainterFont* f = fontOf(hFont);
        if (!f || !text) return;
        // The handle is the address that draw() passed in.
        auto& gc = *reinterpret_cast<GraphicsContext*>(hdc);
        Color c = colorOf(color);
        double w = f->font.widthOfText(text);
        gc.drawText(text, Rect(pos.x, pos.y, w + 1, pos.height), f->font, c);
        // The line is a sixteenth of the font size thick but at least 1, so size 16 gives 1 and
        // size 32 gives 2.
        auto line = [&](double y) {
            gc.setFillColor(c);
            gc.fillRect(Rect(pos.x, y, w, std::max(1.0, f->font.pointSize() / 16)));
        };
        // The same baseline as drawText uses, so the lines keep their distance from the letters:
        // the underline one below it, the strike a third of the ascender above.
        double baseline = pos.y + f->font.ascender();
        if (f->underline) line(baseline + 1);
        if (f->strike) line(baseline - f->font.ascender() / 3);
    }
    // Multiplies before dividing, because 96 / 72 alone would be 1 in whole numbers. 12 points
    // give 16 pixels; 10 give 13, the fraction being dropped.
    int pt_to_px(int pt) const override { return pt * 96 / 72; }
    int get_default_font_size() const override { return 16; }
    const litehtml::tchar_t* get_default_font_name() const override { return "System"; }

    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override
    {
        auto& gc = *reinterpret_cast<GraphicsContext*>(hdc);
        const auto& p = marker.pos;
        gc.setFillColor(colorOf(marker.color));
        gc.setStrokeColor(colorOf(marker.color));
        switch (marker.marker_type) {
        case litehtml::list_style_type_circle:
            gc.setLineWidth(1);
            gc.beginPath();
            // A stroke lies half on either side of its path, so the half point inset keeps the
            // ring inside the marker box: in a box from 0 to 8 the path runs from 0.5 to 7.5 and
            // the line covers 0 to 8.
            gc.addEllipseInRect(Rect(p.x + 0.5, p.y + 0.5, p.width - 1, p.height - 1));
            gc.strokePath();
            break;
        case litehtml::list_style_type_square:
            gc.fillRect(Rect(p.x, p.y, p.width, p.height));
            break;
        case litehtml::list_style_type_decimal:
        case litehtml::list_style_type_decimal_leading_zero:
        case litehtml::list_style_type_lower_alpha:
        case litehtml::list_style_type_lower_latin:
        case litehtml::list_style_type_upper_alpha:
        case litehtml::list_style_type_upper_latin: {
            const PainterFont* f = fontOf(marker.font);
            if (!f) break;
            std::string text = std::to_string(marker.index) + ".";
            // Letters reach just from 1 to 26. Item 3 becomes "c." or "C.", while item 27 keeps
            // the number and shows "27.".
            if (marker.marker_type != litehtml::list_style_type_decimal &&
                marker.marker_type != litehtml::list_style_type_decimal_leading_zero && marker.index >= 1 &&
                marker.index <= 26) {
                bool upper = marker.marker_type == litehtml::list_style_type_upper_alpha ||
                             marker.marker_type == litehtml::list_style_type_upper_latin;
                text = std::string(1, static_cast<char>((upper ? 'A' : 'a') + marker.index - 1)) + ".";
            }
            double w = f->font.widthOfText(text);
            // Centres the line of text on the height of the marker box.
            double top = p.y + p.height / 2.0 - f->font.lineHeight() / 2;
            // The text ends at the right edge of the box and grows to the left, so the dots of
            // "9." and "10." line up.
            gc.drawText(text, Rect(p.x + p.width - w, top, w + 1, f->font.lineHeight()), f->font, colorOf(marker.color));
            break;
        }
        case litehtml::list_style_type_none:
            break;
        // Discs, and the styles without a case above, get a filled dot.
        default:
            gc.fillEllipseInRect(Rect(p.x, p.y, p.width, p.height));
            break;
        }
    }

    // Layout asks for an image's size and painting asks for the image again, so results are cached
    // under the resolved address; two spellings of one address share an entry.
    std::shared_ptr<Image> imageFor(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl)
    {
        if (!src || !*src) return nullptr;
        std::string address = resolve(src, baseurl);
        auto it = m_images.find(address);
        if (it != m_images.end()) return it->second;
        std::shared_ptr<Image> image;
        auto url = fd::Url::fromString(address);
        // Other kinds of address are not loaded and stay null.
        if (url && url->isFileUrl()) image = Image::imageWithContentsOfFile(url->path());
        // Failures are stored as well, so a missing file is not looked for on each repaint.
        m_images[address] = image;
        return image;
    }
    void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool) override { imageFor(src, baseurl); }
    void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz) override
    {
        auto image = imageFor(src, baseurl);
        // The size in points serves as litehtml's pixels. An image that could not be loaded takes
        // no room unless the document gives it a size.
        sz.width = image ? static_cast<int>(std::lround(image->size().width)) : 0;
        sz.height = image ? static_cast<int>(std::lround(image->size().height)) : 0;
    }
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override
    {
        auto& gc = *reinterpret_cast<GraphicsContext*>(hdc);
        const auto& clip = bg.clip_box;
        // The colour goes first, since the image is painted over it; a fully transparent one needs
        // no fill.
        if (bg.color.alpha) {
            gc.setFillColor(colorOf(bg.color));
            gc.fillRect(Rect(clip.x, clip.y, clip.width, clip.height));
        }
        if (bg.image.empty()) return;
        auto image = imageFor(bg.image.c_str(), bg.baseurl.c_str());
        if (!image) return;
        // The clip keeps an image larger than the box from spilling out of it, and must end here
        // or it would cut off whatever is drawn next.
        gc.saveGState();
        gc.clipToRect(Rect(clip.x, clip.y, clip.width, clip.height));
        gc.drawImage(*image, Rect(bg.position_x, bg.position_y, bg.image_size.width, bg.image_size.height));
        gc.restoreGState();
    }
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b, const litehtml::position& pos, bool) override
    {
        auto& gc = *reinterpret_cast<GraphicsContext*>(hdc);
        // Visible styles are all painted as a solid strip in the border's colour.
        auto side = [&](const litehtml::border& border, Rect r) {
            if (border.width <= 0 || border.style == litehtml::border_style_none ||
                border.style == litehtml::border_style_hidden)
                return;
            gc.setFillColor(colorOf(border.color));
            gc.fillRect(r);
        };
        // The strips lie inside `pos` and overlap at the corners. Left and right are painted last,
        // so the corners take their colours.
        side(b.top, Rect(pos.x, pos.y, pos.width, b.top.width));
        side(b.bottom, Rect(pos.x, pos.y + pos.height - b.bottom.width, pos.width, b.bottom.width));
        side(b.left, Rect(pos.x, pos.y, b.left.width, pos.height));
        side(b.right, Rect(pos.x + pos.width - b.right.width, pos.y, b.right.width, pos.height));
    }

    void set_caption(const litehtml::tchar_t*) override {}
    void set_base_url(const litehtml::tchar_t* base) override
    {
        // A relative base is resolved against the present one, which the null argument selects.
        // Addresses resolved earlier are not revisited.
        if (base && *base) m_base = resolve(base, nullptr);
    }
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr&) override
    {
        // Kept as litehtml passes it, without going through resolve(), so linkAt may answer a
        // relative address.
        if (url && *url) clicked = url;
    }
    void set_cursor(const litehtml::tchar_t*) override {}
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override
    {
        for (auto& c : text) {
            // The text is UTF-8, so bytes from 0x80 up belong to longer characters and must stay
            // as they are. The unsigned value also matters because toupper and tolower are
            // undefined for negative ones.
            unsigned char u = static_cast<unsigned char>(c);
            if (tt == litehtml::text_transform_uppercase && u < 0x80) c = static_cast<char>(std::toupper(u));
            if (tt == litehtml::text_transform_lowercase && u < 0x80) c = static_cast<char>(std::tolower(u));
        }
    }
    // Nothing is fetched: style sheets other than the document's own stay out.
    void import_css(litehtml::tstring&, const litehtml::tstring&, litehtml::tstring&) override {}
    void set_clip(const litehtml::position&, const litehtml::border_radiuses&, bool, bool) override {}
    void del_clip() override {}
    // The width follows the layout, while the height is fixed and does not depend on the view.
    void get_client_rect(litehtml::position& client) const override { client = litehtml::position(0, 0, width, 100000); }
    std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t*, const litehtml::string_map&,
                                                      const std::shared_ptr<litehtml::document>&) override
    {
        // Null tells litehtml to create its own element for the tag.
        return nullptr;
    }
    void get_media_features(litehtml::media_features& media) const override
    {
        media.type = litehtml::media_type_screen;
        // Media queries see the layout width, which is 0 until the first layout.
        media.width = media.device_width = width;
        media.height = media.device_height = 568;
        media.color = 8;
        media.monochrome = 0;
        media.color_index = 256;
        media.resolution = 96;
    }
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override
    {
        language = "en";
        culture.clear();
    }

private:
    // Starts as the painter's base address and changes when the document names its own.
    std::string m_base;
    std::vector<PainterFont> m_fonts;
    std::map<std::string, std::shared_ptr<Image>> m_images;
};

HtmlPainter::HtmlPainter(const std::string& html, const std::string& baseUrl)
    : m_container(std::make_unique<Container>(baseUrl))
{
    // The document keeps plain pointers to the container and the shared context, so both must
    // outlive it. Parsing already calls back into the container, which is therefore built first.
    // Null-terminated input is expected, so the text ends at its first zero byte.
    m_container->document = litehtml::document::createFromUTF8(html.c_str(), m_container.get(), &sharedContext());
}

HtmlPainter::~HtmlPainter()
{
    // The document's elements hold fonts of the container: the document goes first.
    if (m_container) m_container->document.reset();
}

// Answers the height of the document at this width, or 0 without a document. Widths are floored
// and at least 1, so 320.7 lays out as 320 and the content never exceeds the space by a fraction.
double HtmlPainter::layout(double width)
{
    auto& c = *m_container;
    if (!c.document) return 0;
    int w = std::max(1, static_cast<int>(std::floor(width)));
    // Layout is the costly step, so a repeated width answers with the height already known. The
    // width is stored before rendering because the container reports it to litehtml during the
    // layout.
    if (w != c.width) {
        c.width = w;
        c.document->render(w);
    }
    return c.document->height();
}

void HtmlPainter::draw(GraphicsContext& context, const Rect& clip)
{
    auto& c = *m_container;
    if (!c.document || c.width == 0) return;
    // Widens the clip to whole pixels. A clip at 10.5 that is 20 wide ends at 30.5; it becomes 10
    // with width 21 and ends at 31, where without the extra one it would stop at 30 and miss the
    // last strip.
    litehtml::position area(static_cast<int>(std::floor(clip.x())), static_cast<int>(std::floor(clip.y())),
                            static_cast<int>(std::ceil(clip.width())) + 1, static_cast<int>(std::ceil(clip.height())) + 1);
    // The context travels as a number and must stay alive for the length of this call; the
    // callbacks do not keep it.
    c.document->draw(reinterpret_cast<litehtml::uint_ptr>(&context), 0, 0, &area);
}

// Answers the address of the link at `p`, in the document's coordinates, or an empty string where
// there is none.
std::string HtmlPainter::linkAt(Point p)
{
    auto& c = *m_container;
    if (!c.document || c.width == 0) return {};
    // Otherwise a point outside any link would report the previous one.
    c.clicked.clear();
    int x = static_cast<int>(std::floor(p.x));
    int y = static_cast<int>(std::floor(p.y));
    litehtml::position::vector redraw;
    // The order is that of a real click: moving there makes litehtml find the element under the
    // point, and the release is what triggers on_anchor_click. Nothing is scrolled here, so the
    // document and window positions are the same.
    c.document->on_mouse_over(x, y, x, y, redraw);
    c.document->on_lbutton_down(x, y, x, y, redraw);
    c.document->on_lbutton_up(x, y, x, y, redraw);
    // Takes back the hover state, so that looking up a link does not leave it styled as pointed
    // at. The areas to redraw are collected but not used.
    c.document->on_mouse_leave(redraw);
    return c.clicked;
}

}  // namespace talvo::platform::ui
