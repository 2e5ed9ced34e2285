// The colour preview pictures: the sample images, the model's blend settings in "Mimics.xml",
// and the preview records of the pane and the colour adjustments dialog.
#include "imaging/preview/ColorPreview.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "pde-common/printer/XMLTree.h"

namespace norvi::imaging
{

namespace
{

// Sample pictures larger than this on a side are refused.
constexpr int kMaxPreviewSide = 4096;

struct SurfaceCloser
{
    void
    operator()(cairo_surface_t* surface) const
    {
        cairo_surface_destroy(surface);
    }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceCloser>;

struct ContextCloser
{
    void
    operator()(cairo_t* cr) const
    {
        cairo_destroy(cr);
    }
};
using Context = std::unique_ptr<cairo_t, ContextCloser>;

// A settings number read as an integer: truncated and limited to the int range.
std::optional<int>
settingInteger(const plist::Value* dict, std::string_view key)
{
    const plist::Value* v = dict->find(key);
    std::optional<double> number = v ? v->asReal() : std::nullopt;
    if (!number || std::isnan(*number))
        return std::nullopt;
    // Clamping before the cast keeps the conversion to int defined: 3.9 gives 3, -2.7 gives -2,
    // and 1e12 gives the largest int.
    double limited =
        std::clamp(std::trunc(*number), static_cast<double>(std::numeric_limits<int>::min()),
                   static_cast<double>(std::numeric_limits<int>::max()));
    return static_cast<int>(limited);
}

} // namespace

std::string
sampleImageName(SampleImage image, bool large)
{
    static constexpr std::array<const char*, kSampleImageCount> kRoles = {
        "Graininess", "EnhcImages", "EnhcGraphics", "Baseline"};
    std::string name = large ? "230x334_" : "128x186_";
    // An index past the last role falls back to the baseline picture; for example, index 0 with
    // large set gives "230x334_Graininess.png".
    name += kRoles[image < kSampleImageCount ? image : kBaselineImage];
    name += ".png";
    return name;
}

MimicSettings
mimicSettings(const plist::Value* mimics, std::string_view model, std::string_view outputMode)
{
    MimicSettings settings;
    if (!mimics || !mimics->isDictionary())
        return settings;

    // The model's entry, through one alias; the root when there is none.
    const plist::Value* entry = mimics->find(model);
    // A string entry names another model and is followed once; if that lookup is not a dictionary,
    // the root dictionary is used instead.
    if (entry && entry->isString())
        entry = mimics->find(*entry->asString());
    if (!entry || !entry->isDictionary())
        entry = mimics;

    const plist::Value* mode = entry->find(outputMode);
    // With no dictionary for the output mode, every setting keeps its MimicSettings default.
    if (!mode || !mode->isDictionary())
        return settings;
    // The gamut is kept as a real number, while the three weights below are truncated to integers.
    if (const plist::Value* gamut = mode->find(kMimicGamut))
        if (std::optional<double> number = gamut->asReal())
            settings.gamut = static_cast<float>(*number);
    if (std::optional<int> v = settingInteger(mode, kMimicGraininess))
        settings.graininess = *v;
    if (std::optional<int> v = settingInteger(mode, kMimicGraphicsEnhancement))
        settings.graphicsEnhancement = *v;
    if (std::optional<int> v = settingInteger(mode, kMimicImageEnhancement))
        settings.imageEnhancement = *v;
    return settings;
}

Status
LoadMimicImage(const std::string& path, int width, int height, std::vector<std::uint8_t>* pixels)
{
    if (!pixels)
        return kStatusBadInput;
    pixels->clear();
    // Both sides must be 1 to 4096 pixels, which keeps the byte count below from growing without
    // bound.
    if (width <= 0 || height <= 0 || width > kMaxPreviewSide || height > kMaxPreviewSide)
        return kStatusBadInput;

    Surface image(cairo_image_surface_create_from_png(path.c_str()));
    // Clearing first means every early failure below leaves the caller with an empty vector, which
    // InitializeColorCorrectionImage treats as a missing sample.
    if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS)
        return kStatusNotFound;
    const int sourceWidth = cairo_image_surface_get_width(image.get());
    const int sourceHeight = cairo_image_surface_get_height(image.get());
    if (sourceWidth <= 0 || sourceHeight <= 0)
        return kStatusNotFound;

    // Scale the image onto a transparent picture of the wanted size.
    Surface picture(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(picture.get()) != CAIRO_STATUS_SUCCESS)
        return kStatusOutOfMemory;
    {
        // The cairo context lives in its own scope, so it is destroyed before the surface is
        // flushed and its pixels are read.
        Context cr(cairo_create(picture.get()));
        // Each axis is scaled on its own, so the aspect ratio is not kept; for example, a 460x668
        // source drawn into 230x334 is scaled by 0.5 on both axes.
        cairo_scale(cr.get(), static_cast<double>(width) / sourceWidth,
                    static_cast<double>(height) / sourceHeight);
        cairo_set_source_surface(cr.get(), image.get(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_GOOD);
        cairo_paint(cr.get());
    }
    cairo_surface_flush(picture.get());

    // Cairo keeps premultiplied ARGB in native-endian 32-bit words: as bytes R, G, B, A.
    const unsigned char* data = cairo_image_surface_get_data(picture.get());
    const int stride = cairo_image_surface_get_stride(picture.get());
    pixels->resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    std::uint8_t* out = pixels->data();
    for (int row = 0; row < height; row++)
    {
        // Rows are found through the stride, because cairo may pad a row beyond width times 4
        // bytes.
        const unsigned char* line = data + static_cast<std::ptrdiff_t>(row) * stride;
        for (int x = 0; x < width; x++, out += 4)
        {
            std::uint32_t word;
            std::memcpy(&word, line + x * 4, sizeof word);
            // Alpha sits in the top byte of the word, so the shifts give red, green and blue, with
            // alpha last; the colour bytes are left premultiplied.
            out[0] = static_cast<std::uint8_t>(word >> 16);
            out[1] = static_cast<std::uint8_t>(word >> 8);
            out[2] = static_cast<std::uint8_t>(word);
            out[3] = static_cast<std::uint8_t>(word >> 24);
        }
    }
    return kStatusOk;
}

Status
InitializeColorCorrectionImage(PreviewRecord* record, const PreviewSetup& setup)
{
    if (!record)
        return kStatusBadInput;
    // Buffers from any earlier setup are released first, so a failure further down leaves the
    // record with no pictures.
    ReleaseColorCorrectionImage(record);
    record->dialog = setup.large;
    record->width = setup.large ? kLargePreviewWidth : kSmallPreviewWidth;
    record->height = setup.large ? kLargePreviewHeight : kSmallPreviewHeight;
    record->settings = MimicSettings();
    record->profile = kDefaultPreviewProfile;

    // A sample that fails to load is simply left empty here; only the baseline is required.
    for (std::size_t i = 0; i < kSampleImageCount; i++)
    {
        std::string path =
            setup.resourceFolder + "/" + sampleImageName(static_cast<SampleImage>(i), setup.large);
        (void)LoadMimicImage(path, record->width, record->height, &record->samples[i]);
    }
    const std::vector<std::uint8_t>& baseline = record->samples[kBaselineImage];
    // Without a baseline picture there is nothing to draw, so the record is emptied and the
    // function reports kStatusNotFound.
    if (baseline.empty())
    {
        ReleaseColorCorrectionImage(record);
        return kStatusNotFound;
    }
    // Missing samples are filled with a copy of the baseline, so all four sources have the same
    // size when they are blended.
    for (std::size_t i = 0; i < kBaselineImage; i++)
        if (record->samples[i].empty())
            record->samples[i] = baseline;
    // The output buffer gets the baseline's byte count, which is width times height times 4.
    record->output.assign(baseline.size(), 0);

    // Only the small pane record reads the model's settings from "Mimics.xml"; a large dialog
    // record keeps the default MimicSettings.
    if (!setup.large)
    {
        std::optional<plist::Value> mimics =
            printer::MyGetPropertyList(setup.resourceFolder, kMimicsResource);
        record->settings =
            mimicSettings(mimics ? &*mimics : nullptr, setup.model, setup.outputMode);
    }
    // When there is no colour choice, the profile for "BW" is used.
    record->profile = colorCorrectionProfile(setup.colorChoice.value_or("BW"));
    return kStatusOk;
}

void
ReleaseColorCorrectionImage(PreviewRecord* record)
{
    if (!record)
        return;
    for (std::vector<std::uint8_t>& samples : record->samples)
        std::vector<std::uint8_t>().swap(samples);
    std::vector<std::uint8_t>().swap(record->output);
}

void
computeColorCorrectionImage(PreviewRecord* record, const ColorAdjustments* adjustments)
{
    // A null record, or one whose hasOutput() is false, is left unchanged.
    if (!record || !record->hasOutput())
        return;
    const std::array<const std::uint8_t*, kSampleImageCount> sources = {
        record->samples[kGraininessImage].data(), record->samples[kEnhancedImagesImage].data(),
        record->samples[kEnhancedGraphicsImage].data(), record->samples[kBaselineImage].data()};
    const std::array<int, 3> weights = {record->settings.graininess,
                                        record->settings.imageEnhancement,
                                        record->settings.graphicsEnhancement};
    // Four sample pointers and three weights are passed, in the order graininess, image
    // enhancement, graphics enhancement. The adjustments are passed only for a dialog record, so
    // the pane's picture ignores them.
    process_mimic_data(
        sources.data(), 4, weights.data(), 3, nullptr, 0, &previewProfile(record->profile),
        record->dialog ? adjustments : nullptr, record->settings.gamut, record->output.data(), 4,
        static_cast<std::size_t>(record->width) * static_cast<std::size_t>(record->height));
}

} // namespace norvi::imaging
