// The document container litehtml draws through: fonts and text from the
// platform's GDI, boxes and pictures into the device context of a Canvas.
//
// The container resolves nothing on its own: pictures come from a
// PictureSource the back end supplies (which decides what may be loaded),
// and link clicks go to its click handler.
#pragma once

#include "platform/Browser.h"
#include "platform/PlatformApi.h"
#include "platform/Gdi.h"

#include <litehtml.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::browser {

// A picture ready to draw: a premultiplied 32-bit DIB section.
class Picture {
public:
    static std::unique_ptr<Picture> FromImage(const BrowserImage& image);
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    int width() const { return m_width; }
    int height() const { return m_height; }
    // Draws the picture stretched to the rectangle.
    void Draw(HDC dc, int x, int y, int width, int height) const;

private:
    Picture() = default;
    int m_width = 0;
    int m_height = 0;
    HBITMAP m_bitmap = nullptr;
    HDC m_dc = nullptr;
    HGDIOBJ m_previous = nullptr;
};

class PictureSource {
public:
    virtual ~PictureSource() = default;
    // The picture at an absolute address, or null (not allowed, not loaded
    // yet, or not decodable). Called while a document is parsed and drawn.
    virtual const Picture* PictureAt(const std::string& url) = 0;
};

// One piece of text as drawn: what selection and copying work on.
struct TextRun {
    std::u16string text;
    RECT box;
};

// What a draw call writes to: a device context, or (dc null) a record of
// the text runs. Runs [selectFirst, selectLast) of the document are drawn
// highlighted.
struct Canvas {
    HDC dc = nullptr;
    std::vector<TextRun>* record = nullptr;
    int selectFirst = -1;
    int selectLast = -1;
    int ordinal = 0;
};

// Exported for the chat-page benchmark only; not part of the layer's interface.
class PLATFORM_API Container final : public litehtml::document_container {
public:
    using ClickHandler = std::function<void(const std::string& url)>;
    Container(PictureSource* pictures, ClickHandler onClick);
    ~Container();
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    void SetViewport(int width, int height) {
        m_viewWidth = width;
        m_viewHeight = height;
    }
    void SetBaseUrl(const std::string& url) { m_baseUrl = url; }
    const std::string& BaseUrl() const { return m_baseUrl; }
    const std::string& Caption() const { return m_caption; }
    // The cursor the page asked for over its current element ("pointer"...).
    const std::string& Cursor() const { return m_cursor; }

    litehtml::uint_ptr create_font(const char* faceName, int size, int weight, litehtml::font_style italic,
                                   unsigned int decoration, litehtml::font_metrics* fm) override;
    void delete_font(litehtml::uint_ptr font) override;
    int text_width(const char* text, litehtml::uint_ptr font) override;
    void draw_text(litehtml::uint_ptr hdc, const char* text, litehtml::uint_ptr font, litehtml::web_color color,
                   const litehtml::position& pos) override;
    int pt_to_px(int pt) const override { return pt * 96 / 72; }
    int get_default_font_size() const override { return 12; }
    const char* get_default_font_name() const override { return "SimSun"; }
    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
    void load_image(const char* src, const char* baseurl, bool redraw_on_ready) override;
    void get_image_size(const char* src, const char* baseurl, litehtml::size& sz) override;
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& draw_pos,
                      bool root) override;
    void set_caption(const char* caption) override { m_caption = caption ? caption : ""; }
    void set_base_url(const char* base_url) override;
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const char* url, const litehtml::element::ptr& el) override;
    void set_cursor(const char* cursor) override { m_cursor = cursor ? cursor : ""; }
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
    void import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl) override;
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& radius, bool valid_x,
                  bool valid_y) override;
    void del_clip() override;
    void get_client_rect(litehtml::position& client) const override;
    std::shared_ptr<litehtml::element> create_element(const char*, const litehtml::string_map&,
                                                      const std::shared_ptr<litehtml::document>&) override {
        return nullptr;
    }
    void get_media_features(litehtml::media_features& media) const override;
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;

private:
    std::string Resolve(const char* src, const char* baseurl) const;
    void FillBox(HDC dc, const RECT& r, COLORREF color) const;
    // Applies the innermost clip for one drawing call.
    int EnterClip(HDC dc) const;

    PictureSource* m_pictures;
    ClickHandler m_onClick;
    HDC m_measure = nullptr;
    int m_viewWidth = 0;
    int m_viewHeight = 0;
    std::string m_baseUrl;
    std::string m_caption;
    std::string m_cursor;
    std::vector<litehtml::position> m_clips;
};

// The colour a browser fills its whole view with: the root element's
// background colour, else the body's, else white.
COLORREF CanvasColor(const litehtml::document::ptr& doc);

// The default look of HTML elements, shared by every document.
PLATFORM_API const char* MasterStylesheet();

}  // namespace platform::browser
