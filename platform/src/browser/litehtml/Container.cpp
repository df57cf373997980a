/*
 * Implements the litehtml document container on GDI: fonts become heap Font records that wrap an
 * HFONT and are measured on a private memory DC, and every draw call reads the Canvas that
 * litehtml passes as its hdc handle. With a null dc a Canvas only records text runs; draw_text
 * numbers each run it sees, so the Canvas's selection range highlights runs by ordinal. Clips
 * pushed by set_clip apply to each later draw call through EnterClip until del_clip pops them.
 * Pictures come from the PictureSource by an address resolved against the base URL, and Picture
 * turns a decoded image into a premultiplied DIB kept selected in its own DC for AlphaBlend.
 */
#include "browser/litehtml/Container.h"

#include "browser/Url.h"

#include "platform/CodePage.h"

#include <algorithm>
#include <cctype>

namespace platform::browser {

namespace {

// The handle litehtml holds for a font: create_font allocates it with new, and delete_font frees
// both it and its HFONT.
struct Font {
    HFONT font = nullptr;
    unsigned decoration = 0;
};

COLORREF ColorOf(const litehtml::web_color& c) { return RGB(c.red, c.green, c.blue); }

// A null pointer gives an empty string, so callers can treat it like "".
std::u16string Wide(const char* text) { return text ? Utf8ToUtf16(text) : std::u16string(); }

// The face for a CSS font-family list: its first family, mapped onto the
// few faces the font layer has (pages name fonts this machine lacks; any
// other name takes the lobby's SimSun).
std::u16string FaceOf(const char* list) {
    // A null list acts as empty, and with no comma find gives npos so substr keeps the whole
    // string. Only the first family counts: "Foo, Arial" falls through to 宋体.
    std::string faces = list ? list : "";
    std::string first = faces.substr(0, faces.find(','));
    std::string lower;
    // Quotes and spaces are dropped and letters lowered, so "'Microsoft YaHei', sans-serif"
    // becomes "microsoftyahei" and maps to 黑体.
    for (char c : first)
        if (c != '"' && c != '\'' && !std::isspace(static_cast<unsigned char>(c)))
            lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The Chinese names are UTF-8 bytes, which tolower leaves unchanged in the default C locale,
    // so they match as written.
    static const struct {
        const char* name;
        const char16_t* face;
    } kFaces[] = {
        {"arial", u"Arial"},         {"tahoma", u"Arial"},
        {"verdana", u"Arial"},       {"helvetica", u"Arial"},
        {"sans-serif", u"Arial"},    {"timesnewroman", u"Times New Roman"},
        {"times", u"Times New Roman"}, {"couriernew", u"Courier New"},
        {"courier", u"Courier New"}, {"monospace", u"Courier New"},
        {"黑体", u"黑体"},           {"simhei", u"黑体"},
        {"微软雅黑", u"黑体"},       {"microsoftyahei", u"黑体"},
    };
    for (const auto& f : kFaces)
        if (lower == f.name) return f.face;
    return u"宋体";
}

}  // namespace

std::unique_ptr<Picture> Picture::FromImage(const BrowserImage& image) {
    // Rejects empty pictures, sides above 8192 and a pixel count that disagrees with the size,
    // which bounds the DIB at 64M pixels.
    if (image.width <= 0 || image.height <= 0 || image.width > 8192 || image.height > 8192 ||
        image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
        return nullptr;
    std::unique_ptr<Picture> picture(new Picture);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = image.width;
    // A negative height makes the DIB top-down, so pixels[i] lands at the same index in the bits
    // with no row flipping.
    info.bmiHeader.biHeight = -image.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    picture->m_bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // On failure the unique_ptr frees the picture; m_dc is still null, so the destructor only
    // deletes the bitmap if one was made.
    if (!picture->m_bitmap || !bits) return nullptr;
    auto* out = static_cast<uint32_t*>(bits);
    // Each pixel is read as ARGB with alpha in the top byte and premultiplied, as AlphaBlend with
    // AC_SRC_ALPHA expects: 0x80FF0000 gives a=128, r=255*128/255=128, so 0x80800000.
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        const uint32_t p = image.pixels[i];
        const uint32_t a = p >> 24;
        const uint32_t r = ((p >> 16) & 0xFF) * a / 255;
        const uint32_t g = ((p >> 8) & 0xFF) * a / 255;
        const uint32_t b = (p & 0xFF) * a / 255;
        out[i] = (a << 24) | (r << 16) | (g << 8) | b;
    }
    picture->m_width = image.width;
    picture->m_height = image.height;
    // The bitmap stays selected in its own DC for the picture's life; the destructor reselects
    // m_previous first so the bitmap is free when it is deleted.
    picture->m_dc = CreateCompatibleDC(nullptr);
    picture->m_previous = SelectObject(picture->m_dc, picture->m_bitmap);
    return picture;
}

Picture::~Picture() {
    if (m_dc) {
        SelectObject(m_dc, m_previous);
        DeleteDC(m_dc);
    }
    if (m_bitmap) DeleteObject(m_bitmap);
}

void Picture::Draw(HDC dc, int x, int y, int width, int height) const {
    if (width <= 0 || height <= 0) return;
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // The whole source is stretched over the target; constant alpha 255 leaves only per-pixel
    // alpha.
    AlphaBlend(dc, x, y, width, height, m_dc, 0, 0, m_width, m_height, blend);
}

Container::Container(PictureSource* pictures, ClickHandler onClick)
    : m_pictures(pictures), m_onClick(std::move(onClick)), m_measure(CreateCompatibleDC(nullptr)) {}

Container::~Container() { DeleteDC(m_measure); }

litehtml::uint_ptr Container::create_font(const char* faceName, int size, int weight, litehtml::font_style italic,
                                          unsigned int decoration, litehtml::font_metrics* fm) {
    auto* font = new Font;
    font->decoration = decoration;
    const std::u16string face = FaceOf(faceName);
    // The negative height asks GDI for character height in pixels rather than cell height, at
    // least 1; underline and strike-through come from the decoration flags, so GDI draws them with
    // the text.
    font->font = CreateFontW(-std::max(1, size), 0, 0, 0, weight, italic == litehtml::fontStyleItalic,
                             (decoration & litehtml::font_decoration_underline) != 0,
                             (decoration & litehtml::font_decoration_linethrough) != 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                             face.c_str());
    if (fm) {
        HGDIOBJ old = SelectObject(m_measure, font->font);
        TEXTMETRICW tm{};
        GetTextMetricsW(m_measure, &tm);
        SelectObject(m_measure, old);
        fm->ascent = tm.tmAscent;
        fm->descent = tm.tmDescent;
        fm->height = tm.tmHeight;
        // There is no x-height metric here, so it is taken as half the ascent, at least 1.
        fm->x_height = std::max(1, static_cast<int>(tm.tmAscent) / 2);
        // Spaces are drawn too, so selections and copies keep them.
        fm->draw_spaces = true;
    }
    return reinterpret_cast<litehtml::uint_ptr>(font);
}

void Container::delete_font(litehtml::uint_ptr handle) {
    auto* font = reinterpret_cast<Font*>(handle);
    if (!font) return;
    DeleteObject(font->font);
    delete font;
}

int Container::text_width(const char* text, litehtml::uint_ptr handle) {
    auto* font = reinterpret_cast<Font*>(handle);
    const std::u16string wide = Wide(text);
    // A null font or empty text measures 0 without touching the DC.
    if (!font || wide.empty()) return 0;
    HGDIOBJ old = SelectObject(m_measure, font->font);
    SIZE size{};
    GetTextExtentPoint32W(m_measure, wide.c_str(), static_cast<int>(wide.size()), &size);
    SelectObject(m_measure, old);
    return size.cx;
}

void Container::draw_text(litehtml::uint_ptr hdc, const char* text, litehtml::uint_ptr handle,
                          litehtml::web_color color, const litehtml::position& pos) {
    auto* canvas = reinterpret_cast<Canvas*>(hdc);
    auto* font = reinterpret_cast<Font*>(handle);
    if (!canvas || !font) return;
    // The ordinal advances before the early returns below, so empty runs and recording passes are
    // counted too and a run's index in the record matches the ordinal used for highlighting when
    // the same document is drawn again.
    const int ordinal = canvas->ordinal++;
    const std::u16string wide = Wide(text);
    const RECT box{pos.x, pos.y, pos.x + pos.width, pos.y + pos.height};
    if (canvas->record) canvas->record->push_back({wide, box});
    if (!canvas->dc || wide.empty()) return;
    // The range is half-open; the default of -1 and -1 selects nothing.
    const bool selected = ordinal >= canvas->selectFirst && ordinal < canvas->selectLast;
    // EnterClip returns 0 when there is no clip, and then nothing is restored.
    const int saved = EnterClip(canvas->dc);
    if (selected) FillBox(canvas->dc, box, GetSysColor(COLOR_HIGHLIGHT));
    HGDIOBJ old = SelectObject(canvas->dc, font->font);
    SetBkMode(canvas->dc, TRANSPARENT);
    SetTextColor(canvas->dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : ColorOf(color));
    TextOutW(canvas->dc, pos.x, pos.y, wide.c_str(), static_cast<int>(wide.size()));
    SelectObject(canvas->dc, old);
    if (saved) RestoreDC(canvas->dc, saved);
}

void Container::draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) {
    auto* canvas = reinterpret_cast<Canvas*>(hdc);
    if (!canvas || !canvas->dc || marker.marker_type == litehtml::list_style_type_none) return;
    // Every list style but none draws the same filled square, half the smaller side and at least 2
    // px, centred: a 12x8 box gives size 4 at offsets 4 and 2.
    const int size = std::max(2, std::min(marker.pos.width, marker.pos.height) / 2);
    const int x = marker.pos.x + (marker.pos.width - size) / 2;
    const int y = marker.pos.y + (marker.pos.height - size) / 2;
    FillBox(canvas->dc, RECT{x, y, x + size, y + size}, ColorOf(marker.color));
}

void Container::load_image(const char* src, const char* baseurl, bool) {
    // Only warms the picture source; the picture itself is fetched again when sized or drawn.
    if (src && *src) m_pictures->PictureAt(Resolve(src, baseurl));
}

void Container::get_image_size(const char* src, const char* baseurl, litehtml::size& sz) {
    // Pictures the source does not give have size 0 by 0.
    sz.width = sz.height = 0;
    if (!src || !*src) return;
    if (const Picture* picture = m_pictures->PictureAt(Resolve(src, baseurl))) {
        sz.width = picture->width();
        sz.height = picture->height();
    }
}

void Container::draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) {
    auto* canvas = reinterpret_cast<Canvas*>(hdc);
    if (!canvas || !canvas->dc) return;
    const int saved = EnterClip(canvas->dc);
    const litehtml::position& clip = bg.clip_box;
    // The root's colour fills the whole view, as a browser's canvas does.
    if (bg.color.alpha > 0 && bg.is_root)
        FillBox(canvas->dc, RECT{0, 0, m_viewWidth, m_viewHeight}, ColorOf(bg.color));
    else if (bg.color.alpha > 0)
        FillBox(canvas->dc, RECT{clip.x, clip.y, clip.x + clip.width, clip.y + clip.height}, ColorOf(bg.color));
    if (!bg.image.empty()) {
        const Picture* picture = m_pictures->PictureAt(Resolve(bg.image.c_str(), bg.baseurl.c_str()));
        if (picture && bg.image_size.width > 0 && bg.image_size.height > 0) {
            const int w = bg.image_size.width, h = bg.image_size.height;
            const bool repeatX = bg.repeat == litehtml::background_repeat_repeat ||
                                 bg.repeat == litehtml::background_repeat_repeat_x;
            const bool repeatY = bg.repeat == litehtml::background_repeat_repeat ||
                                 bg.repeat == litehtml::background_repeat_repeat_y;
            // The picture's place comes as page coordinates already.
            const int originX = bg.position_x;
            const int originY = bg.position_y;
            int startX = originX, startY = originY;
            // Tiling starts one tile edge left of the clip so the first tile covers it: origin 10,
            // clip.x 0, width 8 gives 10-(10/8+1)*8 = -6, then tiles at -6, 2, 10.
            if (repeatX) startX = originX - ((originX - clip.x) / w + 1) * w;
            if (repeatY) startY = originY - ((originY - clip.y) / h + 1) * h;
            // A separate save so the picture's clip is undone before the outer one from EnterClip.
            const int saveClip = SaveDC(canvas->dc);
            IntersectClipRect(canvas->dc, clip.x, clip.y, clip.x + clip.width, clip.y + clip.height);
            for (int y = startY; y < clip.y + clip.height; y += h) {
                for (int x = startX; x < clip.x + clip.width; x += w) {
                    // Tiles wholly left of or above the clip are skipped.
                    if (x + w > clip.x && y + h > clip.y) picture->Draw(canvas->dc, x, y, w, h);
                    // Without repeat one tile is drawn, at the origin.
                    if (!repeatX) break;
                }
                if (!repeatY) break;
            }
            RestoreDC(canvas->dc, saveClip);
        }
    }
    if (saved) RestoreDC(canvas->dc, saved);
}

void Container::draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders,
                             const litehtml::position& p, bool) {
    auto* canvas = reinterpret_cast<Canvas*>(hdc);
    if (!canvas || !canvas->dc) return;
    const int saved = EnterClip(canvas->dc);
    // Every visible style is drawn as a solid box of the border's width; the sides overlap at the
    // corners.
    auto side = [&](const litehtml::border& b, RECT r) {
        if (b.width <= 0 || b.style == litehtml::border_style_none || b.style == litehtml::border_style_hidden) return;
        FillBox(canvas->dc, r, ColorOf(b.color));
    };
    const int right = p.x + p.width, bottom = p.y + p.height;
    side(borders.top, RECT{p.x, p.y, right, p.y + borders.top.width});
    side(borders.bottom, RECT{p.x, bottom - borders.bottom.width, right, bottom});
    side(borders.left, RECT{p.x, p.y, p.x + borders.left.width, bottom});
    side(borders.right, RECT{right - borders.right.width, p.y, right, bottom});
    if (saved) RestoreDC(canvas->dc, saved);
}

void Container::set_base_url(const char* base_url) {
    // A new base is resolved against the current one, so a relative base stacks on it; null or
    // empty is ignored.
    if (base_url && *base_url) m_baseUrl = ResolveUrl(m_baseUrl, base_url);
}

void Container::on_anchor_click(const char* url, const litehtml::element::ptr&) {
    // No baseurl is passed, so the link resolves against the document's base.
    if (url && m_onClick) m_onClick(Resolve(url, nullptr));
}

// Works bytewise on UTF-8, so only ASCII letters change, and capitalize raises just the first byte
// of the whole text.
void Container::transform_text(litehtml::tstring& text, litehtml::text_transform tt) {
    if (tt == litehtml::text_transform_uppercase) {
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    } else if (tt == litehtml::text_transform_lowercase) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (tt == litehtml::text_transform_capitalize && !text.empty()) {
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    }
}

void Container::import_css(litehtml::tstring& text, const litehtml::tstring&, litehtml::tstring&) {
    // Outside style sheets are not fetched: pages are drawn with their own
    // <style> blocks and the defaults.
    text.clear();
}

// Radii and the valid flags are ignored: every clip is a plain rectangle.
void Container::set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool, bool) {
    m_clips.push_back(pos);
}

void Container::del_clip() {
    // Unmatched pops are ignored rather than popping an empty stack.
    if (!m_clips.empty()) m_clips.pop_back();
}

void Container::get_client_rect(litehtml::position& client) const {
    // The view size comes only from SetViewport.
    client = litehtml::position(0, 0, m_viewWidth, m_viewHeight);
}

void Container::get_media_features(litehtml::media_features& media) const {
    media.type = litehtml::media_type_screen;
    media.width = m_viewWidth;
    media.height = m_viewHeight;
    media.device_width = GetSystemMetrics(SM_CXSCREEN);
    media.device_height = GetSystemMetrics(SM_CYSCREEN);
    // Fixed screen traits at 96 dpi, matching pt_to_px.
    media.color = 8;
    media.monochrome = 0;
    media.color_index = 256;
    media.resolution = 96;
}

void Container::get_language(litehtml::tstring& language, litehtml::tstring& culture) const {
    language = "zh";
    culture = "CN";
}

COLORREF CanvasColor(const litehtml::document::ptr& doc) {
    litehtml::element::ptr root = doc ? doc->root() : nullptr;
    if (!root) return RGB(255, 255, 255);
    // The root is tried first, then body; a missing body is skipped and white is the fallback.
    for (const litehtml::element::ptr& el : {root, root->select_one("body")}) {
        if (!el) continue;
        const litehtml::background* bg = el->get_background(true);
        if (bg && bg->m_color.alpha > 0) return ColorOf(bg->m_color);
    }
    return RGB(255, 255, 255);
}

std::string Container::Resolve(const char* src, const char* baseurl) const {
    // The element's baseurl is resolved against the document base first, then src against the
    // result.
    std::string base = baseurl && *baseurl ? ResolveUrl(m_baseUrl, baseurl) : m_baseUrl;
    return ResolveUrl(base, src ? src : "");
}

void Container::FillBox(HDC dc, const RECT& r, COLORREF color) const {
    // A brush is made for each fill and freed at once, so no GDI objects accumulate.
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

int Container::EnterClip(HDC dc) const {
    // Only the innermost clip is applied; outer clips on the stack do not narrow it.
    if (m_clips.empty()) return 0;
    const int saved = SaveDC(dc);
    const litehtml::position& c = m_clips.back();
    IntersectClipRect(dc, c.x, c.y, c.x + c.width, c.y + c.height);
    return saved;
}

}  // namespace platform::browser
