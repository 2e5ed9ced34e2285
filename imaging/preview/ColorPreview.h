// The colour preview pictures: the sample images, the model's blend settings in "Mimics.xml",
// and the preview records of the pane and the colour adjustments dialog.
//
// Nothing here draws on the screen: a record holds the output pixels, which
// the pane's drawing code shows.  The tests run without a display.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/preview/MimicPipeline.h"
#include "platform/PropertyList.h"
#include "platform/Status.h"

namespace norvi::imaging
{

// Picture sizes (pixels) of the pane's preview and of the dialog's.
inline constexpr int kSmallPreviewWidth = 128;
inline constexpr int kSmallPreviewHeight = 186;
inline constexpr int kLargePreviewWidth = 230;
inline constexpr int kLargePreviewHeight = 334;

// The resource with the models' blend settings, and its keys.
inline constexpr const char* kMimicsResource = "Mimics.xml";
inline constexpr const char* kMimicGamut = "Gamut";
inline constexpr const char* kMimicGraininess = "Graininess";
inline constexpr const char* kMimicGraphicsEnhancement = "GraphicsEnhancement";
inline constexpr const char* kMimicImageEnhancement = "ImageEnhancement";

// The sample images, in the order the pipeline blends them (the baseline last).
enum SampleImage : std::size_t
{
    kGraininessImage,
    kEnhancedImagesImage,
    kEnhancedGraphicsImage,
    kBaselineImage,
    kSampleImageCount,
};

//
// 'sampleImageName()' - The resource name of a sample image at a size:
// "128x186_Baseline.png", "230x334_EnhcGraphics.png", ...
//
std::string sampleImageName(SampleImage image, bool large);

//
// 'MimicSettings' - How a printer model renders an output mode: the blend
// weights of the effect images and the gamut factor.
//
struct MimicSettings
{
    float gamut = 1.0f;          // gamut compression, 0 ... 1
    int graininess = 0;          // weight of the graininess image, 1/256 units
    int imageEnhancement = 0;    // weight of the enhanced-images image
    int graphicsEnhancement = 0; // weight of the enhanced-graphics image
};

//
// 'mimicSettings()' - The settings for a model and an output-mode keyword in
// the "Mimics.xml" root dictionary: the model's entry is a dictionary keyed
// by output mode, or a string naming another root key (one alias is
// followed).  Without a usable entry the root itself is searched for the
// output mode.  Values that are present replace the defaults; numbers are
// read as integers (truncated, limited to the int range) except the gamut.
//
MimicSettings mimicSettings(const plist::Value* mimics, std::string_view model,
                            std::string_view outputMode);

//
// 'LoadMimicImage()' - The PNG file at path drawn into a new buffer of
// width x height pixels in 8-bit RGBA (alpha premultiplied, last), the image
// scaled to that size.
//
// Returns kStatusNotFound when the file does not load as a PNG,
// kStatusBadInput for a size that is not positive or above 4096, else 0.
// *pixels is cleared first.
//
[[nodiscard]] Status LoadMimicImage(const std::string& path, int width, int height,
                                    std::vector<std::uint8_t>* pixels);

//
// 'PreviewRecord' - One preview picture: its sample images at the
// picture's size, its settings and its output pixels.
//
struct PreviewRecord
{
    bool dialog = false; // the dialog's record: the adjustments apply
    int width = 0;       // pixels
    int height = 0;      // pixels
    std::array<std::vector<std::uint8_t>, kSampleImageCount>
        samples;                          // RGBA, width x height each (SampleImage order)
    std::vector<std::uint8_t> output;     // RGB and an ignored fourth byte per pixel; empty: none
    MimicSettings settings;               // weights and gamut
    int profile = kDefaultPreviewProfile; // the colour correction's preview profile

    bool
    hasOutput() const
    {
        return !output.empty();
    }
};

//
// 'PreviewSetup' - What a record is built from.
//
struct PreviewSetup
{
    std::string resourceFolder;             // the plug-in's resources (sample images, Mimics.xml)
    bool large = false;                     // the dialog's size and record
    std::string model;                      // the printer's model number ("4500")
    std::string outputMode;                 // the current OutputMode choice keyword
    std::optional<std::string> colorChoice; // the slot's colour keyword; none means "BW"
};

//
// 'InitializeColorCorrectionImage()' - Build a record: load the four sample
// images of the size, allocate the output, take the blend settings of the
// model and output mode from "Mimics.xml" (the pane's record only; the
// dialog's keeps weights 0 and gamut 1) and the profile of the colour.
//
// A missing effect image is replaced by the baseline, so its weight changes
// nothing; without the baseline there is no picture and the record has no
// output.  Returns 0, or kStatusNotFound when the baseline is missing.
//
Status InitializeColorCorrectionImage(PreviewRecord* record, const PreviewSetup& setup);

//
// 'ReleaseColorCorrectionImage()' - Drop the record's pixel buffers.
//
void ReleaseColorCorrectionImage(PreviewRecord* record);

//
// 'computeColorCorrectionImage()' - Run the pipeline over the record's
// samples into its output: the adjustments (may be null) apply only to the
// dialog's record.  Nothing happens for a record without output.
//
void computeColorCorrectionImage(PreviewRecord* record, const ColorAdjustments* adjustments);

} // namespace norvi::imaging
