// No Qt here: libwmf's headers define macros (U8, U16, ...) that clash with Qt's, and a
// wmf_free that clashes with libuemf's (whose checks are in metafile_records.cpp).
#include "report/qt/metafile.h"

#include "report/qt/metafile_records.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

extern "C" {
#include <emf2svg.h>
}
#include <libwmf/api.h>
#include <libwmf/defs.h>
#include <libwmf/ipa.h>
#include <libwmf/macro.h>
#include <libwmf/svg.h>

#include "platform/cp1252.h"

namespace korvant::reportqt {

namespace {

// What libwmf may allocate for one picture at most.
constexpr std::size_t kPlayerMemoryLimit = 256u * 1024 * 1024;

TMetafileSvg Failed(const char* fault) {
    TMetafileSvg out;
    out.Fault = fault;
    return out;
}

// libwmf's allocations through a budget: each block carries its size in front of it.
struct TBudget {
    std::size_t Used = 0;
};

constexpr std::size_t kBlockHeader = alignof(std::max_align_t);

void* BudgetMalloc(void* context, std::size_t size) {
    auto* budget = static_cast<TBudget*>(context);
    if (size > kPlayerMemoryLimit - budget->Used) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(size + kBlockHeader));
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof size);
    budget->Used += size;
    return block + kBlockHeader;
}

void BudgetFree(void* context, void* mem) {
    if (!mem) return;
    auto* budget = static_cast<TBudget*>(context);
    auto* block = static_cast<unsigned char*>(mem) - kBlockHeader;
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    budget->Used -= size;
    std::free(block);
}

void* BudgetRealloc(void* context, void* mem, std::size_t size) {
    if (!mem) return BudgetMalloc(context, size);
    auto* budget = static_cast<TBudget*>(context);
    auto* block = static_cast<unsigned char*>(mem) - kBlockHeader;
    std::size_t old = 0;
    std::memcpy(&old, block, sizeof old);
    if (size > old && size - old > kPlayerMemoryLimit - budget->Used) return nullptr;
    auto* grown = static_cast<unsigned char*>(std::realloc(block, size + kBlockHeader));
    if (!grown) return nullptr;
    std::memcpy(grown, &size, sizeof size);
    budget->Used = budget->Used - old + size;
    return grown + kBlockHeader;
}

// The SVG libwmf writes, kept to the cap (its own memory stream grows 256 bytes at a time).
struct TSvgText {
    std::string Text;
    bool Overflow = false;
    std::size_t Limit = kMetafileByteLimit;
};

int PutSvg(char* str, void* context) {
    auto* svg = static_cast<TSvgText*>(context);
    const std::size_t n = std::strlen(str);
    if (svg->Overflow || n > svg->Limit - svg->Text.size()) {
        svg->Overflow = true;
        return EOF;
    }
    svg->Text.append(str, n);
    return 0;
}

int ResetSvg(void* context) {
    auto* svg = static_cast<TSvgText*>(context);
    svg->Text.clear();
    svg->Overflow = false;
    return 0;
}

// The longest text string drawn (bytes, before escaping).
constexpr std::size_t kTextLimit = 16 * 1024;

// libwmf prints into a buffer of its own and, when a print does not fit, grows the buffer and
// prints again with the argument list already used up, which reads garbage. So the buffer is
// grown first to hold the longest print: a text string of kTextLimit escaped and in UTF-8 (at
// most six times as long) with its element around it.
bool PrintRoom(wmfAPI* api) {
    while (api->string_buffer.length < kTextLimit * 6 + 4096)
        if (wmf_strbuf_grow(api) == 0) return false;
    return true;
}

// Device coordinates of libwmf to those of its SVG (as its SVG device maps them).
struct TSvgMap {
    double X0 = 0, Y0 = 0, Sx = 1, Sy = 1;
    bool Valid = false;
    double X(double x) const { return (x - X0) * Sx; }
    double Y(double y) const { return (y - Y0) * Sy; }
};

TSvgMap MapOf(wmfAPI* api) {
    const wmf_svg_t* device = WMF_SVG_GetData(api);
    TSvgMap m;
    const double spanX = device->bbox.BR.x - device->bbox.TL.x;
    const double spanY = device->bbox.BR.y - device->bbox.TL.y;
    if (!(spanX > 0) || !(spanY > 0)) return m;
    m = {device->bbox.TL.x, device->bbox.TL.y, device->width / spanX, device->height / spanY, true};
    return m;
}

void Put(wmfAPI* api, const std::string& text) {
    wmfStream* out = WMF_SVG_GetData(api)->out;
    std::string copy = text;  // sputs takes a char*
    out->sputs(copy.data(), out->context);
}

std::string Num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", std::isfinite(v) ? v : 0.0);
    return buf;
}

std::string Colour(const wmfRGB* c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c->r, c->g, c->b);
    return buf;
}

// The text elements in the text colour. Markup starts at each '<': the text in between is
// escaped.
std::string WithOwnColours(std::string elements, wmfDC* dc) {
    std::string out;
    std::size_t at = 0;
    while (at < elements.size()) {
        std::size_t next = elements.find('<', at + 1);
        if (next == std::string::npos) next = elements.size();
        std::string part = elements.substr(at, next - at);
        const std::size_t style = part.find("style=\"");
        const std::size_t styleEnd = style == std::string::npos ? style : part.find('"', style + 7);
        const std::size_t fill = style == std::string::npos ? style : part.find("fill:", style);
        if (fill != std::string::npos && fill < styleEnd && part.compare(0, 5, "<text") == 0) {
            const std::size_t value = fill + 5;
            std::size_t end = part.find_first_of(";\"", value);
            if (end == std::string::npos) end = part.size();
            part.replace(value, end - value, Colour(WMF_DC_TEXTCOLOR(dc)));
        }
        out += part;
        at = next;
    }
    return out;
}

// libwmf's SVG device writes the text of a metafile as it stands, so '<' and '&' would be read
// as markup and the Windows-1252 letters are no UTF-8; the text goes to it escaped and in UTF-8.
// The player has measured and placed the text before the device sees it.
void (*svgDrawText)(wmfAPI*, wmfDrawText_t*) = nullptr;

void DrawEscapedText(wmfAPI* api, wmfDrawText_t* text) {
    if (!text->str) return;
    std::string escaped;
    // No picture needs a longer string, and libwmf prints each in one go (see PrintRoom).
    std::size_t n = 0;
    for (const char* c = text->str; *c && n < kTextLimit; ++c, ++n) {
        switch (*c) {
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '&': escaped += "&amp;"; break;
            default:
                // XML allows no control characters but tab and line ends
                if (static_cast<unsigned char>(*c) < 0x20 && *c != '\t' && *c != '\n' && *c != '\r')
                    escaped += ' ';
                else
                    escaped += *c;
        }
    }
    escaped = platform::cp1252ToUtf8(escaped);
    char* original = text->str;
    text->str = escaped.data();
    // The device's elements are caught to give them their own colours (see Style).
    wmf_svg_t* device = WMF_SVG_GetData(api);
    wmfStream* out = device->out;
    TSvgText caught;
    caught.Limit = kTextLimit * 6 + 4096;
    wmfStream catcher{&caught, PutSvg, ResetSvg};
    device->out = &catcher;
    svgDrawText(api, text);
    device->out = out;
    text->str = original;
    if (caught.Overflow) return;
    out->sputs(WithOwnColours(caught.Text, text->dc).data(), out->context);
}

// The pen and (for closed shapes) the brush of the drawing state, in their own colours: libwmf's
// SVG device rounds every colour to the nearest of the SVG colour names.
std::string Style(wmfAPI* api, wmfDC* dc, bool closed) {
    const TSvgMap m = MapOf(api);
    std::string style = " style=\"";
    wmfBrush* brush = WMF_DC_BRUSH(dc);
    if (!closed || WMF_BRUSH_STYLE(brush) == BS_NULL) {
        style += "fill:none; ";
    } else {
        style += "fill:" + Colour(WMF_BRUSH_COLOR(brush)) + "; ";
        style += WMF_DC_POLYFILL(dc) == WINDING ? "fill-rule:nonzero; " : "fill-rule:evenodd; ";
    }
    wmfPen* pen = WMF_DC_PEN(dc);
    const unsigned style_ = WMF_PEN_STYLE(pen);
    if (style_ == PS_NULL) return style + "stroke:none\"";
    const double width =
        std::max(0.0, (WMF_PEN_WIDTH(pen) * m.Sx + WMF_PEN_HEIGHT(pen) * m.Sy) / 2);
    style += "stroke:" + Colour(WMF_PEN_COLOR(pen)) + "; stroke-width:" + Num(width) + "; ";
    const std::string w = Num(width), w2 = Num(width * 2), w10 = Num(width * 10);
    switch (style_) {
        case PS_DASH: style += "stroke-dasharray:" + w10 + " " + w10 + "; "; break;
        case PS_DOT:
        case PS_ALTERNATE: style += "stroke-dasharray:" + w + " " + w2 + "; "; break;
        case PS_DASHDOT:
            style += "stroke-dasharray:" + w10 + " " + w2 + " " + w + " " + w2 + "; ";
            break;
        case PS_DASHDOTDOT:
            style += "stroke-dasharray:" + w10 + " " + w2 + " " + w + " " + w2 + " " + w + " " +
                     w2 + "; ";
            break;
        default: break;
    }
    const unsigned cap = WMF_PEN_ENDCAP(pen), join = WMF_PEN_JOIN(pen);
    style += cap == PS_ENDCAP_ROUND    ? "stroke-linecap:round; "
             : cap == PS_ENDCAP_SQUARE ? "stroke-linecap:square; "
                                       : "stroke-linecap:butt; ";
    style += join == PS_JOIN_ROUND   ? "stroke-linejoin:round\""
             : join == PS_JOIN_BEVEL ? "stroke-linejoin:bevel\""
                                     : "stroke-linejoin:miter\"";
    return style;
}

void DrawRectangle(wmfAPI* api, wmfDrawRectangle_t* r) {
    const TSvgMap m = MapOf(api);
    if (!m.Valid) return;
    const double x = m.X(r->TL.x), y = m.Y(r->TL.y);
    std::string e = "<rect x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" width=\"" +
                    Num(m.X(r->BR.x) - x) + "\" height=\"" + Num(m.Y(r->BR.y) - y) + "\"";
    if (r->width > 0 && r->height > 0)
        e += " rx=\"" + Num(r->width * m.Sx / 2) + "\" ry=\"" + Num(r->height * m.Sy / 2) + "\"";
    Put(api, e + Style(api, r->dc, true) + "/>\n");
}

void DrawEllipse(wmfAPI* api, wmfDrawArc_t* a) {
    const TSvgMap m = MapOf(api);
    if (!m.Valid) return;
    const double l = m.X(a->TL.x), t = m.Y(a->TL.y), r = m.X(a->BR.x), b = m.Y(a->BR.y);
    Put(api, "<ellipse cx=\"" + Num((l + r) / 2) + "\" cy=\"" + Num((t + b) / 2) + "\" rx=\"" +
                 Num((r - l) / 2) + "\" ry=\"" + Num((b - t) / 2) + "\"" + Style(api, a->dc, true) +
                 "/>\n");
}

std::string Points(const TSvgMap& m, const wmfD_Coord* pt, unsigned count) {
    std::string points;
    for (unsigned i = 0; i < count; ++i)
        points += Num(m.X(pt[i].x)) + "," + Num(m.Y(pt[i].y)) + " ";
    return points;
}

void DrawPolyline(wmfAPI* api, wmfPolyLine_t* p, bool closed) {
    const TSvgMap m = MapOf(api);
    if (!m.Valid || !p->pt || p->count < 2) return;
    Put(api, std::string(closed ? "<polygon" : "<polyline") + " points=\"" +
                 Points(m, p->pt, p->count) + "\"" + Style(api, p->dc, closed) + "/>\n");
}

void DrawPolyline(wmfAPI* api, wmfPolyLine_t* p) { DrawPolyline(api, p, false); }
void DrawPolygon(wmfAPI* api, wmfPolyLine_t* p) { DrawPolyline(api, p, true); }

void DrawPolyPolygon(wmfAPI* api, wmfPolyPoly_t* p) {
    const TSvgMap m = MapOf(api);
    if (!m.Valid || !p->pt || !p->count) return;
    std::string d;
    for (unsigned i = 0; i < p->npoly; ++i) {
        if (!p->pt[i] || p->count[i] < 2) continue;
        d += "M " + Points(m, p->pt[i], p->count[i]) + "Z ";
    }
    if (d.empty()) return;
    Put(api, "<path d=\"" + d + "\"" + Style(api, p->dc, true) + "/>\n");
}

void DrawLine(wmfAPI* api, wmfDrawLine_t* l) {
    const TSvgMap m = MapOf(api);
    if (!m.Valid) return;
    Put(api, "<line x1=\"" + Num(m.X(l->from.x)) + "\" y1=\"" + Num(m.Y(l->from.y)) + "\" x2=\"" +
                 Num(m.X(l->to.x)) + "\" y2=\"" + Num(m.Y(l->to.y)) + "\"" +
                 Style(api, l->dc, false) + "/>\n");
}

// An arc of the ellipse in TL..BR from the ray through `start` to that through `end`, both from
// the centre. The player hands the rays over so that the arc goes clockwise on the page from
// `start` (the metafile's counterclockwise from its first ray). Pies close to the centre, chords
// straight back to the start.
enum class TArcKind { kArc, kPie, kChord };

void DrawArc(wmfAPI* api, wmfDrawArc_t* a, TArcKind kind) {
    const TSvgMap m = MapOf(api);
    if (!m.Valid) return;
    const double l = m.X(a->TL.x), t = m.Y(a->TL.y), r = m.X(a->BR.x), b = m.Y(a->BR.y);
    const double cx = (l + r) / 2, cy = (t + b) / 2, rx = std::abs(r - l) / 2,
                 ry = std::abs(b - t) / 2;
    if (!(rx > 0) || !(ry > 0)) return;
    // Angles on the unit circle the ellipse is stretched from (the y axis points down).
    const double from = std::atan2(a->start.y * m.Sy / ry, a->start.x * m.Sx / rx);
    const double to = std::atan2(a->end.y * m.Sy / ry, a->end.x * m.Sx / rx);
    constexpr double kTurn = 6.283185307179586;
    double sweep = std::fmod(to - from + 2 * kTurn, kTurn);
    if (!(sweep > 1e-9)) sweep = kTurn;  // the same ray twice: the whole ellipse
    const auto x = [&](double angle) { return cx + rx * std::cos(angle); };
    const auto y = [&](double angle) { return cy + ry * std::sin(angle); };
    // SVG cannot draw a whole ellipse as one arc, so it goes in two halves.
    const double mid = from + sweep / 2;
    std::string d = "M " + Num(x(from)) + "," + Num(y(from));
    for (const double end : {mid, from + sweep})
        d += " A " + Num(rx) + "," + Num(ry) + " 0 0 1 " + Num(x(end)) + "," + Num(y(end));
    if (kind == TArcKind::kPie) d += " L " + Num(cx) + "," + Num(cy) + " Z";
    if (kind == TArcKind::kChord) d += " Z";
    Put(api, "<path d=\"" + d + "\"" + Style(api, a->dc, kind != TArcKind::kArc) + "/>\n");
}

void DrawArc(wmfAPI* api, wmfDrawArc_t* a) { DrawArc(api, a, TArcKind::kArc); }
void DrawPie(wmfAPI* api, wmfDrawArc_t* a) { DrawArc(api, a, TArcKind::kPie); }
void DrawChord(wmfAPI* api, wmfDrawArc_t* a) { DrawArc(api, a, TArcKind::kChord); }

// libwmf's SVG device gives a bitmap both its place and a transform to that place, so it lands
// far too large; the bitmap is written here in its place alone.
void DrawBitmap(wmfAPI* api, wmfBMP_Draw_t* draw) {
    wmf_svg_t* device = WMF_SVG_GetData(api);
    if (!device->out || !draw->bmp.data) return;
    const double spanX = device->bbox.BR.x - device->bbox.TL.x;
    const double spanY = device->bbox.BR.y - device->bbox.TL.y;
    if (!(spanX > 0) || !(spanY > 0)) return;
    const double sx = device->width / spanX, sy = device->height / spanY;
    const double x = (draw->pt.x - device->bbox.TL.x) * sx;
    const double y = (draw->pt.y - device->bbox.TL.y) * sy;
    const double w = draw->crop.w * draw->pixel_width * sx;
    const double h = draw->crop.h * draw->pixel_height * sy;
    char head[200];
    std::snprintf(head, sizeof head,
                  "<image x=\"%.3f\" y=\"%.3f\" width=\"%.3f\" height=\"%.3f\" "
                  "preserveAspectRatio=\"none\" xlink:href=\"data:image/png;base64,",
                  x, y, w, h);
    device->out->sputs(head, device->out->context);
    wmf_ipa_bmp_b64(api, draw, device->out);
    char tail[] = "\"/>\n";
    device->out->sputs(tail, device->out->context);
}

// libuemf (which libemf2svg loads) exports a wmf_free of its own. libwmf calls its own only when
// libwmflite comes first in the process's lookup order, as the link order of report_qt has it;
// otherwise no Windows metafile is played rather than one crashing the program.
bool PlayerFreesWithItsOwn() {
    static const bool own = [] {
        void* f = dlsym(RTLD_DEFAULT, "wmf_free");
        Dl_info info{};
        return f && dladdr(f, &info) != 0 && info.dli_fname &&
               std::strstr(info.dli_fname, "libwmflite") != nullptr;
    }();
    return own;
}

}  // namespace

TMetafileSvg PlayWindowsMetafile(const std::string& bytes) {
    if (bytes.size() > kMetafileByteLimit) return Failed("Metafilen er for stor");
    const std::size_t length = WindowsRecordsLength(bytes);
    if (length == 0) return Failed("Metafilen er skadet");
    if (!PlayerFreesWithItsOwn()) return Failed("Metafilen kan ikke vises");

    TMetafileSvg out;
    const TTwipSize size = WindowsHeaderSize(bytes);
    out.Width = size.Width;
    out.Height = size.Height;

    TBudget budget;
    wmfAPI_Options options{};
    options.context = &budget;
    options.malloc = BudgetMalloc;
    options.realloc = BudgetRealloc;
    options.free = BudgetFree;
    options.function = wmf_svg_function;
    const unsigned long flags = WMF_OPT_ALLOC | WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL |
                                WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    wmfAPI* api = nullptr;
    if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
        if (api) wmf_api_destroy(api);
        return Failed("Metafilen kan ikke vises");
    }
    if (!PrintRoom(api)) {
        wmf_api_destroy(api);
        return Failed("Metafilen kan ikke vises");
    }
    auto* functions = static_cast<wmfFunctionReference*>(api->function_reference);
    svgDrawText = functions->draw_text;  // the same SVG device for every picture
    functions->draw_text = DrawEscapedText;
    functions->bmp_draw = DrawBitmap;
    functions->draw_rectangle = DrawRectangle;
    functions->draw_ellipse = DrawEllipse;
    functions->poly_line = DrawPolyline;
    functions->draw_polygon = DrawPolygon;
    functions->draw_polypolygon = DrawPolyPolygon;
    functions->draw_line = DrawLine;
    functions->draw_arc = DrawArc;
    functions->draw_pie = DrawPie;
    functions->draw_chord = DrawChord;
    std::string data = bytes.substr(0, length);  // libwmf reads through a non-const pointer
    wmf_error_t err = wmf_mem_open(api, reinterpret_cast<unsigned char*>(data.data()),
                                   static_cast<long>(data.size()));
    wmfD_Rect box{};
    float width = 0, height = 0;
    if (err == wmf_E_None) err = wmf_scan(api, 0, &box);
    if (err == wmf_E_None) err = wmf_size(api, &width, &height);
    if (err == wmf_E_None && !(width >= 1 && height >= 1 && width < 1e6f && height < 1e6f))
        err = wmf_E_BadFormat;
    TSvgText text;
    wmfStream stream{&text, PutSvg, ResetSvg};
    if (err == wmf_E_None) {
        wmf_svg_t* device = WMF_SVG_GetData(api);
        device->out = &stream;
        device->bbox = box;
        device->width = static_cast<unsigned>(width);
        device->height = static_cast<unsigned>(height);
        device->flags |= WMF_SVG_INLINE_IMAGES;  // never image files beside it
        err = wmf_play(api, 0, &box);
    }
    if (err == wmf_E_InsMem || text.Overflow)
        out.Fault = "Metafilen er for stor";
    else if (err != wmf_E_None || text.Text.empty())
        out.Fault = "Metafilen kan ikke vises";
    else
        out.Svg = std::move(text.Text);
    wmf_api_destroy(api);
    return out;
}

TMetafileSvg PlayEnhancedMetafile(const std::string& bytes) {
    if (bytes.size() > kMetafileByteLimit) return Failed("Metafilen er for stor");
    const std::size_t length = EnhancedRecordsLength(bytes);
    if (length == 0) return Failed("Metafilen er skadet");

    TMetafileSvg out;
    const TTwipSize size = EnhancedFrameSize(bytes);
    out.Width = size.Width;
    out.Height = size.Height;

    std::string data = bytes.substr(0, length);
    KeepTextFromFontFiles(data);
    generatorOptions options{};
    char nameSpace[] = "";
    options.nameSpace = nameSpace;
    options.verbose = false;
    options.emfplus = false;  // the records libuemf checks, not the EMF+ ones inside comments
    options.svgDelimiter = true;
    char* svg = nullptr;
    std::size_t svgLength = 0;
    const int ok = emf2svg(data.data(), data.size(), &svg, &svgLength, &options);
    if (ok && svg && svgLength > 0 && svgLength <= kMetafileByteLimit)
        out.Svg.assign(svg, svgLength);
    else
        out.Fault =
            svgLength > kMetafileByteLimit ? "Metafilen er for stor" : "Metafilen kan ikke vises";
    std::free(svg);
    return out;
}

}  // namespace korvant::reportqt
