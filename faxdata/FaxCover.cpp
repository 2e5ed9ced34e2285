// The fax cover page: a one-page PDF with sender, recipients, notes and an optional cover image.
#include "faxdata/FaxCover.h"

#include <cairo-pdf.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "platform/Diagnostics.h"
#include "platform/FileUtil.h"

namespace norvi::faxdata
{

namespace
{

// Owner for a C handle: frees it with the library's own function.
template <auto FreeFunction> struct Free
{
    template <typename T>
    void
    operator()(T* handle) const
    {
        FreeFunction(handle);
    }
};

using CairoPtr = std::unique_ptr<cairo_t, Free<cairo_destroy>>;
using SurfacePtr = std::unique_ptr<cairo_surface_t, Free<cairo_surface_destroy>>;
using FontOptionsPtr = std::unique_ptr<cairo_font_options_t, Free<cairo_font_options_destroy>>;
using PixbufPtr = std::unique_ptr<GdkPixbuf, Free<g_object_unref>>;
using LoaderPtr = std::unique_ptr<GdkPixbufLoader, Free<g_object_unref>>;
using FontDescPtr = std::unique_ptr<PangoFontDescription, Free<pango_font_description_free>>;
using AttrListPtr = std::unique_ptr<PangoAttrList, Free<pango_attr_list_unref>>;
using PatternPtr = std::unique_ptr<FcPattern, Free<FcPatternDestroy>>;
using ObjectSetPtr = std::unique_ptr<FcObjectSet, Free<FcObjectSetDestroy>>;
using FontSetPtr = std::unique_ptr<FcFontSet, Free<FcFontSetDestroy>>;
using ErrorPtr = std::unique_ptr<GError, Free<g_error_free>>;
using GCharPtr = std::unique_ptr<char, Free<g_free>>;

//
// The text styles, created on first use and kept for the life of the
// process: a font map of our own (so a host's fonts and caches are left
// alone, and everything is freed at exit), one Pango context at 72 dots per
// inch (so sizes are in points) with resolution-independent metrics, a
// layout per style and one for the watermark.
//
struct CoverStyles
{
    PangoFontMap* fontMap = nullptr;
    PangoContext* context = nullptr;
    PangoLayout* regular = nullptr;
    PangoLayout* bold = nullptr;
    PangoLayout* watermark = nullptr;

    ~CoverStyles()
    {
        for (PangoLayout* l : {regular, bold, watermark})
            if (l)
                g_object_unref(l);
        if (context)
            g_object_unref(context);
        if (fontMap)
            g_object_unref(fontMap);
    }
};

//
// 'newTextLayout()' - A layout for left-aligned, unjustified text that breaks
// lines between words and inside a word only when the word alone is wider
// than the line, without inserting hyphens.
//
PangoLayout*
newTextLayout(PangoContext* context, bool bold, double size)
{
    PangoLayout* layout = pango_layout_new(context);
    FontDescPtr desc(pango_font_description_new());
    pango_font_description_set_family(desc.get(), "Sans");
    pango_font_description_set_weight(desc.get(), bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(desc.get(), size * PANGO_SCALE);
    pango_layout_set_font_description(layout, desc.get());
    pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
    pango_layout_set_justify(layout, FALSE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    AttrListPtr attrs(pango_attr_list_new());
    pango_attr_list_insert(attrs.get(), pango_attr_insert_hyphens_new(FALSE));
    pango_layout_set_attributes(layout, attrs.get());
    return layout;
}

CoverStyles*
coverStyles()
{
    static std::unique_ptr<CoverStyles> styles;
    if (styles)
        return styles.get();

    auto made = std::make_unique<CoverStyles>();
    made->fontMap = pango_cairo_font_map_new();
    if (!made->fontMap)
        return nullptr;
    made->context = pango_font_map_create_context(made->fontMap);
    if (!made->context)
        return nullptr;
    pango_cairo_context_set_resolution(made->context, 72);
    FontOptionsPtr options(cairo_font_options_create());
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(made->context, options.get());

    made->regular = newTextLayout(made->context, false, kCoverFontSize);
    made->bold = newTextLayout(made->context, true, kCoverFontSize);
    made->watermark = pango_layout_new(made->context);
    if (!made->regular || !made->bold || !made->watermark)
        return nullptr;
    pango_layout_set_alignment(made->watermark, PANGO_ALIGN_LEFT);
    pango_layout_set_justify(made->watermark, FALSE);
    styles = std::move(made);
    return styles.get();
}

//
// 'validUtf8()' - The text with every byte that is not part of valid UTF-8
// replaced by U+FFFD, as the layout takes only valid UTF-8.
//
std::string
validUtf8(std::string_view text)
{
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return std::string(text);
    GCharPtr fixed(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
    return fixed ? std::string(fixed.get()) : std::string();
}

// A piece of text that ends on a UTF-8 character boundary.
std::string_view
utf8Prefix(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    std::size_t n = maxBytes;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        n--;
    return text.substr(0, n > 0 ? n : maxBytes);
}

// Pango units (1/1024 point) to 16.16 fixed point.
Fixed
fixedFromPango(int units)
{
    return static_cast<Fixed>(units) * 64;
}

//
// 'drawSection()' - One cover section at the pen: the label (bold) and the text.
//
void
drawSection(cairo_t* context, const Rect& textBox, Fixed& penX, Fixed& penY, const char* label,
            const char* text)
{
    CoverStyles* styles = coverStyles();
    if (!styles || !context)
        return;
    Fixed lineWidth = fixedFromPoints(textBox.width);
    if (label)
        RenderWrappingText(styles->bold, context, textBox, validUtf8(label), penX, penY, lineWidth);
    RenderWrappingText(styles->regular, context, textBox, validUtf8(text ? text : ""), penX, penY,
                       lineWidth);
}

cairo_status_t
writeToConsumer(void* closure, const unsigned char* data, unsigned int length)
{
    auto* consumer = static_cast<DataConsumer*>(closure);
    return consumer->putBytes(data, length) == length ? CAIRO_STATUS_SUCCESS
                                                      : CAIRO_STATUS_WRITE_ERROR;
}

//
// 'fontDescriptionForPostScriptName()' - The installed face whose PostScript
// name is the given one, as a Pango font description; the default sans-serif
// face when none is installed under that name.
//
FontDescPtr
fontDescriptionForPostScriptName(std::string_view psName)
{
    FontDescPtr desc(pango_font_description_new());
    pango_font_description_set_family(desc.get(), "Sans");
    if (psName.empty())
        return desc;

    std::string name(psName);
    PatternPtr pattern(FcPatternCreate());
    ObjectSetPtr objects(FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_SLANT, FC_WIDTH, nullptr));
    if (!pattern || !objects ||
        !FcPatternAddString(pattern.get(), FC_POSTSCRIPT_NAME,
                            reinterpret_cast<const FcChar8*>(name.c_str())))
        return desc;
    FontSetPtr fonts(FcFontList(nullptr, pattern.get(), objects.get()));
    if (!fonts || fonts->nfont < 1)
        return desc;

    FcPattern* face = fonts->fonts[0];
    FcChar8* family = nullptr;
    if (FcPatternGetString(face, FC_FAMILY, 0, &family) == FcResultMatch && family)
        pango_font_description_set_family(desc.get(), reinterpret_cast<const char*>(family));
    // Weights are stored as integers, or as doubles for variable faces.
    double weight = -1;
    int intWeight = 0;
    if (FcPatternGetInteger(face, FC_WEIGHT, 0, &intWeight) == FcResultMatch)
        weight = intWeight;
    else if (FcPatternGetDouble(face, FC_WEIGHT, 0, &weight) != FcResultMatch)
        weight = -1;
    if (weight >= 0)
    {
        double ot = FcWeightToOpenTypeDouble(weight);
        if (ot > 0)
            pango_font_description_set_weight(desc.get(),
                                              static_cast<PangoWeight>(std::lround(ot)));
    }
    int slant = FC_SLANT_ROMAN;
    if (FcPatternGetInteger(face, FC_SLANT, 0, &slant) == FcResultMatch)
        pango_font_description_set_style(desc.get(), slant == FC_SLANT_ITALIC ? PANGO_STYLE_ITALIC
                                                     : slant == FC_SLANT_OBLIQUE
                                                         ? PANGO_STYLE_OBLIQUE
                                                         : PANGO_STYLE_NORMAL);
    int width = FC_WIDTH_NORMAL;
    if (FcPatternGetInteger(face, FC_WIDTH, 0, &width) == FcResultMatch)
    {
        static const struct
        {
            int fc;
            PangoStretch pango;
        } kStretch[] = {{FC_WIDTH_ULTRACONDENSED, PANGO_STRETCH_ULTRA_CONDENSED},
                        {FC_WIDTH_EXTRACONDENSED, PANGO_STRETCH_EXTRA_CONDENSED},
                        {FC_WIDTH_CONDENSED, PANGO_STRETCH_CONDENSED},
                        {FC_WIDTH_SEMICONDENSED, PANGO_STRETCH_SEMI_CONDENSED},
                        {FC_WIDTH_NORMAL, PANGO_STRETCH_NORMAL},
                        {FC_WIDTH_SEMIEXPANDED, PANGO_STRETCH_SEMI_EXPANDED},
                        {FC_WIDTH_EXPANDED, PANGO_STRETCH_EXPANDED},
                        {FC_WIDTH_EXTRAEXPANDED, PANGO_STRETCH_EXTRA_EXPANDED},
                        {FC_WIDTH_ULTRAEXPANDED, PANGO_STRETCH_ULTRA_EXPANDED}};
        for (const auto& s : kStretch)
            if (s.fc == width)
                pango_font_description_set_stretch(desc.get(), s.pango);
    }
    return desc;
}

float
unitComponent(float c)
{
    return std::isfinite(c) ? std::clamp(c, 0.0f, 1.0f) : 0.0f;
}

//
// 'drawTextWatermark()' - The text, rotated by the record's angle, with the
// centre of its ink rectangle on the page centre moved by the offsets.
//
void
drawTextWatermark(cairo_t* context, const Rect& page, WatermarkRecord& record)
{
    CoverStyles* styles = coverStyles();
    if (!styles)
        return;
    PangoLayout* layout = styles->watermark;

    FontDescPtr desc = fontDescriptionForPostScriptName(watermarkText(record.fontName));
    std::int32_t size = std::clamp(record.fontSize, kMinWatermarkFontSize, kMaxWatermarkFontSize);
    pango_font_description_set_absolute_size(desc.get(), static_cast<double>(size) * PANGO_SCALE);
    pango_layout_set_font_description(layout, desc.get());
    std::string text = validUtf8(watermarkText(record.text));
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));

    // The ink rectangle relative to the first baseline's start, y down, then
    // the bounds of that rectangle turned by the angle (counter-clockwise on
    // the page, so clockwise in y-down terms).
    PangoRectangle ink{};
    pango_layout_get_extents(layout, &ink, nullptr);
    double baseline = pango_layout_get_baseline(layout) / double(PANGO_SCALE);
    double x0 = ink.x / double(PANGO_SCALE), y0 = ink.y / double(PANGO_SCALE) - baseline;
    double x1 = x0 + ink.width / double(PANGO_SCALE), y1 = y0 + ink.height / double(PANGO_SCALE);
    double radians = -static_cast<double>(record.angle % 360) * std::numbers::pi / 180.0;
    double cs = std::cos(radians), sn = std::sin(radians);
    double left = HUGE_VAL, right = -HUGE_VAL, top = HUGE_VAL, bottom = -HUGE_VAL;
    for (auto [px, py] :
         std::initializer_list<std::pair<double, double>>{{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}})
    {
        double rx = px * cs - py * sn, ry = px * sn + py * cs;
        left = std::min(left, rx);
        right = std::max(right, rx);
        top = std::min(top, ry);
        bottom = std::max(bottom, ry);
    }

    double xOffset = std::isfinite(record.xOffset) ? record.xOffset : 0.0;
    double yOffset = std::isfinite(record.yOffset) ? record.yOffset : 0.0;
    double x = page.x + page.width / 2 + 72 * xOffset - (left + right) / 2;
    double y = page.y + page.height / 2 + 72 * yOffset + (top + bottom) / 2;

    cairo_save(context);
    cairo_translate(context, x, y);
    cairo_scale(context, 1, -1);
    cairo_rotate(context, radians);
    cairo_set_source_rgba(context, unitComponent(record.wellColorRed),
                          unitComponent(record.wellColorGreen), unitComponent(record.wellColorBlue),
                          unitComponent(record.wellColorAlpha));
    cairo_move_to(context, 0, -baseline);
    pango_cairo_show_layout(context, layout);
    cairo_restore(context);

    record.xPos = std::round(x);
    record.yPos = std::round(y);
}

std::uint32_t
bigEndian(const std::uint8_t* p, std::size_t bytes)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < bytes; i++)
        v = v << 8 | p[i];
    return v;
}

} // namespace

PictureHeader
readPictureHeader(const std::uint8_t* data, std::size_t size)
{
    PictureHeader h;
    static constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 8 && std::equal(kPngSignature, kPngSignature + 8, data))
    {
        // The first chunk is IHDR: length, type, then width and height.
        h.format = PictureFormat::kPng;
        if (size < 24)
            return h;
        if (bigEndian(data + 8, 4) < 8 ||
            std::string_view(reinterpret_cast<const char*>(data + 12), 4) != "IHDR")
        {
            h.format = PictureFormat::kUnsupported;
            return h;
        }
        h.width = bigEndian(data + 16, 4);
        h.height = bigEndian(data + 20, 4);
        h.complete = true;
        return h;
    }
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
    {
        // Walk the marker segments up to the first start-of-frame marker
        // (C0 to CF without DHT C4, JPG C8 and DAC CC), which holds the size.
        h.format = PictureFormat::kJpeg;
        std::size_t at = 2;
        while (at + 4 <= size)
        {
            if (data[at] != 0xFF)
            {
                h.format = PictureFormat::kUnsupported;
                return h;
            }
            std::uint8_t marker = data[at + 1];
            if (marker == 0xFF)
            {
                at++; // fill byte
                continue;
            }
            if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            {
                at += 2; // markers without a segment
                continue;
            }
            if (marker == 0xD9 || marker == 0xDA)
            {
                h.format = PictureFormat::kUnsupported; // image data before any frame size
                return h;
            }
            std::size_t length = bigEndian(data + at + 2, 2);
            if (length < 2)
            {
                h.format = PictureFormat::kUnsupported;
                return h;
            }
            bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                         marker != 0xCC;
            if (frame)
            {
                if (at + 9 > size)
                    return h;
                h.height = bigEndian(data + at + 5, 2);
                h.width = bigEndian(data + at + 7, 2);
                h.complete = true;
                return h;
            }
            at += 2 + length;
        }
        return h;
    }
    // Too short to tell, or another format.
    h.format = size < 8 ? PictureFormat::kUnknownYet : PictureFormat::kUnsupported;
    return h;
}

namespace
{

//
// 'readCheckedHeader()' - Read a picture file's first bytes from fd into head
// until its format and pixel size are known, and check them: PNG or JPEG, of
// a non-empty size of at most kMaxWatermarkPicturePixels.  ended tells
// whether the whole file was read.  Returns kStatusOk, kStatusIoError for a
// read error, or kStatusBadInput with the reason in why.
//
Status
readCheckedHeader(int fd, std::vector<std::uint8_t>& head, PictureHeader& header, bool& ended,
                  std::string& why)
{
    std::vector<std::uint8_t> buf(65536);
    ended = false;
    while (!header.complete && header.format != PictureFormat::kUnsupported && !ended &&
           head.size() < kMaxPictureHeaderBytes)
    {
        ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return kStatusIoError;
        ended = n == 0;
        head.insert(head.end(), buf.data(), buf.data() + n);
        header = readPictureHeader(head.data(), head.size());
    }
    if (header.format == PictureFormat::kUnsupported || header.format == PictureFormat::kUnknownYet)
    {
        why = kAcceptedPictureFormats;
        return kStatusBadInput;
    }
    if (!header.complete || header.width == 0 || header.height == 0 ||
        std::uint64_t{header.width} * header.height > kMaxWatermarkPicturePixels)
    {
        char text[128];
        std::snprintf(text, sizeof text, "%u x %u pixels, at most %llu allowed", header.width,
                      header.height, static_cast<unsigned long long>(kMaxWatermarkPicturePixels));
        why = text;
        return kStatusBadInput;
    }
    return kStatusOk;
}

//
// 'loadPicture()' - Decode a picture file.  The file must be a regular file
// (opened without blocking, so a pipe or device is refused) of at most
// kMaxWatermarkPictureBytes, in PNG or JPEG; its size is read from its
// header before any byte reaches the decoder, so a picture over
// kMaxWatermarkPicturePixels is refused before anything is allocated for
// it.  Anything else gives null, with the reason on standard error.
//
PixbufPtr
loadPicture(const char* path)
{
    FileDescriptor fd;
    struct stat st
    {
    };
    if (openRegularFile(path, O_RDONLY, fd, &st) != kStatusOk ||
        static_cast<std::uint64_t>(st.st_size) > kMaxWatermarkPictureBytes)
        return nullptr;

    // The header first: read until the format and the pixel size are known.
    std::vector<std::uint8_t> head;
    PictureHeader header;
    std::vector<guchar> buf(65536);
    bool ended = false;
    std::string why;
    if (Status checked = readCheckedHeader(fd.get(), head, header, ended, why);
        checked != kStatusOk)
    {
        if (checked == kStatusBadInput)
            logf(LogLevel::Warning, "cover picture %s is not drawn: %s", path, why.c_str());
        return nullptr;
    }

    // Only the decoder of that format, and the size checked once more when
    // the decoder reads it.
    GError* rawError = nullptr;
    LoaderPtr loader(gdk_pixbuf_loader_new_with_type(
        header.format == PictureFormat::kPng ? "png" : "jpeg", &rawError));
    ErrorPtr typeError(rawError);
    rawError = nullptr;
    if (!loader)
        return nullptr;
    bool tooLarge = false;
    auto onSize = +[](GdkPixbufLoader*, int width, int height, gpointer flag) {
        if (width <= 0 || height <= 0 ||
            static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) >
                kMaxWatermarkPicturePixels)
            *static_cast<bool*>(flag) = true;
    };
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(onSize), &tooLarge);

    std::uint64_t total = head.size();
    bool ok =
        gdk_pixbuf_loader_write(loader.get(), head.data(), head.size(), &rawError) && !tooLarge;
    while (ok && !ended)
    {
        ssize_t n = ::read(fd.get(), buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            ok = n == 0;
            break;
        }
        total += static_cast<std::uint64_t>(n);
        if (total > kMaxWatermarkPictureBytes ||
            !gdk_pixbuf_loader_write(loader.get(), buf.data(), static_cast<gsize>(n), &rawError) ||
            tooLarge)
            ok = false;
    }
    ErrorPtr writeError(rawError);
    rawError = nullptr;
    gboolean closed = gdk_pixbuf_loader_close(loader.get(), &rawError);
    ErrorPtr closeError(rawError);
    if (!ok || !closed || tooLarge)
        return nullptr;

    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!pixbuf)
        return nullptr;
    g_object_ref(pixbuf);
    return PixbufPtr(pixbuf);
}

//
// 'surfaceFromPixbuf()' - The picture as a cairo image (premultiplied ARGB).
//
SurfacePtr
surfaceFromPixbuf(GdkPixbuf* pixbuf)
{
    int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
    int channels = gdk_pixbuf_get_n_channels(pixbuf);
    bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels != (alpha ? 4 : 3))
        return nullptr;

    SurfacePtr surface(cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
                                                  width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    cairo_surface_flush(surface.get());
    const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
    int srcStride = gdk_pixbuf_get_rowstride(pixbuf);
    unsigned char* dst = cairo_image_surface_get_data(surface.get());
    int dstStride = cairo_image_surface_get_stride(surface.get());
    for (int row = 0; row < height; row++)
    {
        const guchar* s = src + static_cast<std::ptrdiff_t>(row) * srcStride;
        auto* d =
            reinterpret_cast<std::uint32_t*>(dst + static_cast<std::ptrdiff_t>(row) * dstStride);
        for (int col = 0; col < width; col++, s += channels)
        {
            std::uint32_t a = alpha ? s[3] : 255;
            auto premultiply = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            d[col] = a << 24 | premultiply(s[0]) << 16 | premultiply(s[1]) << 8 | premultiply(s[2]);
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

//
// 'drawPictureWatermark()' - The picture at scale percent of its pixel size in
// points, centred on the page.
//
void
drawPictureWatermark(cairo_t* context, const Rect& page, const WatermarkRecord& record)
{
    if (record.scale <= 0)
        return;
    PixbufPtr pixbuf = loadPicture(record.filePath);
    if (!pixbuf)
        return;
    SurfacePtr image = surfaceFromPixbuf(pixbuf.get());
    if (!image)
        return;

    double factor = record.scale / 100.0;
    double pixelsWide = gdk_pixbuf_get_width(pixbuf.get());
    double pixelsHigh = gdk_pixbuf_get_height(pixbuf.get());
    double width = pixelsWide * factor, height = pixelsHigh * factor;
    double x = page.x + (page.width - width) / 2;
    double y = page.y + (page.height - height) / 2;

    // The image's rows run down the page: place its top-left corner and flip.
    cairo_save(context);
    cairo_translate(context, x, y + height);
    cairo_scale(context, factor, -factor);
    cairo_set_source_surface(context, image.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(context), CAIRO_FILTER_GOOD);
    cairo_rectangle(context, 0, 0, pixelsWide, pixelsHigh);
    cairo_fill(context);
    cairo_restore(context);
}

} // namespace

Status
checkPictureFile(const char* path, PictureHeader* header, std::string* why)
{
    std::string reason;
    FileDescriptor fd;
    struct stat st
    {
    };
    Status result = kStatusOk;
    if (!path || openRegularFile(path, O_RDONLY, fd, &st) != kStatusOk)
    {
        reason = "it cannot be opened as a file";
        result = kStatusNotFound;
    }
    else if (static_cast<std::uint64_t>(st.st_size) > kMaxWatermarkPictureBytes)
    {
        reason = "it is larger than " + std::to_string(kMaxWatermarkPictureBytes >> 20) + " MB";
        result = kStatusBadInput;
    }
    else
    {
        std::vector<std::uint8_t> head;
        PictureHeader read;
        bool ended = false;
        result = readCheckedHeader(fd.get(), head, read, ended, reason);
        if (result == kStatusIoError)
            reason = "it cannot be read";
        if (header)
            *header = read;
    }
    if (why)
        *why = result == kStatusOk ? std::string() : reason;
    return result;
}

Rect
coverTextBox(const Rect& page)
{
    return Rect{page.x + kCoverMargin, page.y + kCoverMargin, page.width - 2 * kCoverMargin,
                page.height - 2 * kCoverMargin};
}

bool
watermarkHasImage(const WatermarkRecord* watermark)
{
    return watermark && (watermark->text[0] != '\0' || watermark->fileName[0] != '\0');
}

void
RenderWrappingText(PangoLayout* layout, cairo_t* context, const Rect& textBox,
                   std::string_view text, Fixed& penX, Fixed& penY, Fixed lineWidth)
{
    if (!layout || !context || lineWidth <= 0)
        return;
    pango_layout_set_width(layout, lineWidth / 64);
    const Fixed bottom = fixedFromPoints(textBox.y);

    // Lay out a piece of the text at a time.  When the piece ends before the
    // text does, its last line may break differently once more text follows,
    // so that line is laid out again at the start of the next piece.
    while (!text.empty())
    {
        std::string_view piece = utf8Prefix(text, kCoverLayoutChunk);
        bool cut = piece.size() < text.size();
        pango_layout_set_text(layout, piece.data(), static_cast<int>(piece.size()));

        std::size_t consumed = piece.size();
        for (GSList* item = pango_layout_get_lines_readonly(layout); item; item = item->next)
        {
            auto* line = static_cast<PangoLayoutLine*>(item->data);
            GSList* next = item->next;
            if (cut && !next && line->start_index > 0)
            {
                consumed = static_cast<std::size_t>(line->start_index);
                break;
            }

            PangoRectangle logical{};
            pango_layout_line_get_extents(line, nullptr, &logical);
            Fixed ascent = fixedFromPango(-logical.y);
            Fixed descent = fixedFromPango(logical.y + logical.height);
            Fixed baseline = penY - ascent;
            if (baseline - descent < bottom)
                return; // the rest of the text does not fit

            cairo_save(context);
            cairo_translate(context, pointsFromFixed(penX), pointsFromFixed(baseline));
            cairo_scale(context, 1, -1);
            cairo_move_to(context, 0, 0);
            pango_cairo_show_layout_line(context, line);
            cairo_restore(context);
            penY = baseline - descent;
        }
        text.remove_prefix(consumed);
    }
}

void
DrawFaxCoverSender(cairo_t* context, const Rect& textBox, Fixed& penX, Fixed& penY,
                   const char* label, const char* text)
{
    drawSection(context, textBox, penX, penY, label, text);
}

void
DrawFaxCoverRecipients(cairo_t* context, const Rect& textBox, Fixed& penX, Fixed& penY,
                       const char* label, const char* text)
{
    drawSection(context, textBox, penX, penY, label, text);
}

void
DrawFaxCoverNotes(cairo_t* context, const Rect& textBox, Fixed& penX, Fixed& penY,
                  const char* label, const char* text)
{
    drawSection(context, textBox, penX, penY, label, text);
}

void
DrawFaxCoverWatermark(cairo_t* context, const Rect& page, WatermarkRecord* watermark)
{
    if (!context || !watermarkHasImage(watermark))
        return;
    if (watermark->text[0] != '\0')
        drawTextWatermark(context, page, *watermark);
    else
        drawPictureWatermark(context, page, *watermark);
}

Status
DrawFaxCover(DataConsumer& consumer, const Rect& page, const char* fromLabel,
             const char* senderText, const char* toLabel, const char* recipientText,
             const char* notesLabel, const char* notesText, WatermarkRecord* watermark)
{
    CoverStyles* styles = coverStyles();
    if (!styles)
        return kStatusFailed;
    if (!consumer.valid() || !(page.width > 0 && page.height > 0))
        return kStatusFailed;

    SurfacePtr surface(
        cairo_pdf_surface_create_for_stream(writeToConsumer, &consumer, page.width, page.height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return kStatusFailed;
    CairoPtr context(cairo_create(surface.get()));
    if (cairo_status(context.get()) != CAIRO_STATUS_SUCCESS)
        return kStatusFailed;

    // Bind the layouts to this page, then turn the y axis up from the page's
    // bottom edge and paint the page white.
    pango_cairo_update_context(context.get(), styles->context);
    for (PangoLayout* l : {styles->regular, styles->bold, styles->watermark})
        pango_layout_context_changed(l);
    cairo_translate(context.get(), -page.x, page.height + page.y);
    cairo_scale(context.get(), 1, -1);
    cairo_set_source_rgb(context.get(), 1, 1, 1);
    cairo_rectangle(context.get(), page.x, page.y, page.width, page.height);
    cairo_fill(context.get());

    // The sections, in black (near enough), from the start height down.
    Rect textBox = coverTextBox(page);
    Fixed penX = fixedFromPoints(textBox.x);
    Fixed penY = fixedFromPoints(textBox.y + textBox.height - kCoverTopSpace);
    cairo_set_source_rgb(context.get(), kCoverTextGray, kCoverTextGray, kCoverTextGray);
    if (senderText && *senderText)
        DrawFaxCoverSender(context.get(), textBox, penX, penY, fromLabel, senderText);
    penY -= fixedFromPoints(kCoverSectionGap);
    if (recipientText && *recipientText)
        DrawFaxCoverRecipients(context.get(), textBox, penX, penY, toLabel, recipientText);
    penY -= fixedFromPoints(kCoverSectionGap);
    if (notesText && *notesText)
        DrawFaxCoverNotes(context.get(), textBox, penX, penY, notesLabel, notesText);

    // The cover image over everything, with the density as its opacity.
    if (watermarkHasImage(watermark))
    {
        double alpha = std::clamp(watermark->density, 0, 100) / 100.0;
        cairo_push_group(context.get());
        DrawFaxCoverWatermark(context.get(), page, watermark);
        cairo_pop_group_to_source(context.get());
        cairo_paint_with_alpha(context.get(), alpha);
    }

    cairo_show_page(context.get());
    context.reset();
    cairo_surface_finish(surface.get());
    return cairo_surface_status(surface.get()) == CAIRO_STATUS_SUCCESS ? kStatusOk : kStatusIoError;
}

} // namespace norvi::faxdata
