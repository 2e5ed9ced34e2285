// The colour preview's pixel pipeline: blending sample images, the colour correction's preview
// profile, the six colour adjustments and the gamut factor, for every pixel of a picture.
//
// Nothing here draws or allocates; the tests and the benchmark run it without a display.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace norvi::imaging
{

// A preview profile: a tone factor k, then the RGB (0 to 1) in which the
// printer renders pure red, green, blue, cyan, magenta and yellow.
inline constexpr std::size_t kPreviewProfileSize = 19;
using PreviewProfile = std::array<float, kPreviewProfileSize>;

// Offsets of the parts of a profile.
inline constexpr std::size_t kProfileTone = 0;
inline constexpr std::size_t kProfileRed = 1;
inline constexpr std::size_t kProfileGreen = 4;
inline constexpr std::size_t kProfileBlue = 7;
inline constexpr std::size_t kProfileCyan = 10;
inline constexpr std::size_t kProfileMagenta = 13;
inline constexpr std::size_t kProfileYellow = 16;

inline constexpr int kPreviewProfileCount = 10;
inline constexpr int kDefaultPreviewProfile = 9; // renders every colour as it is

//
// 'previewProfile()' - Profile number index (0 to 9); profile 9 for any
// other number.
//
const PreviewProfile& previewProfile(int index);

//
// 'colorCorrectionProfile()' - The preview profile of a colour-correction
// choice keyword ("PC_SWOPPress" is 3, "BW" is 8, ...); 9 for keywords that
// are not in the colour-correction table.
//
int colorCorrectionProfile(std::string_view keyword);

//
// 'ColorAdjustments' - The six adjustments of the colour adjustments dialog,
// each -1 to 1 (0 changes nothing).  Laid out as the pipeline reads them.
//
struct ColorAdjustments
{
    float lightness = 0;    // > 0 darkens the mid tones (more ink), < 0 lightens them
    float contrast = 0;     // > 0 steepens the tone curve around the middle
    float saturation = 0;   // > 0 pushes the inks apart, -1 makes grey
    float cyanRed = 0;      // > 0 more cyan ink
    float magentaGreen = 0; // > 0 more magenta ink
    float yellowBlue = 0;   // > 0 more yellow ink
};

//
// 'limitedAdjustments()' - The adjustments limited to -1 ... 1 (a value that
// is not a number becomes 0).
//
ColorAdjustments limitedAdjustments(const ColorAdjustments& adjustments);

//
// 'adjustmentsFromSliders()' - The adjustments for the six sliders' values
// (-30 ... 30 each; lightness, saturation, contrast, cyan-red,
// magenta-green, yellow-blue): lightness, contrast and saturation are the
// value / 30, the balances the value / -30, all limited to -1 ... 1.  For a
// black-and-white slot saturation and the balances are 0.
//
ColorAdjustments adjustmentsFromSliders(int lightness, int saturation, int contrast, int cyanRed,
                                        int magentaGreen, int yellowBlue, bool blackAndWhite);

// Images the pipeline blends at most: three effect images and the baseline.
inline constexpr int kMaxMimicWeights = 3;

// Weights are in 1/256 units; each is limited to 0 ... 256.
inline constexpr int kMimicWeightUnit = 256;

//
// 'process_mimic_data()' - Compute count output pixels.
//
// sources holds weightCount effect images and then the baseline: for each,
// the first pixel's red byte, with green and blue in the next two bytes, one
// pixel every sourceStep bytes.  weights (weightCount values, at most 3, in
// 1/256 units) blend the effects into the baseline with the base weight 256
// minus their sum.  alpha (may be null) gives a byte per pixel every
// alphaStep bytes that is copied to each output pixel's fourth byte (255
// without one).  profile and adjustments may be null (not applied).  gamut is
// limited to 0 ... 1 (1 when it is not a number).  output receives red,
// green, blue and the fourth byte, one pixel every outputStep bytes
// (outputStep at least 4).
//
// Returns nothing; null sources or output, or a weight count outside 0 ... 3,
// compute nothing.  Blended values are limited to 0 ... 255 (weights summing
// above 256 would leave that range) and every output channel to 0 ... 1
// before it becomes a byte.
//
void process_mimic_data(const std::uint8_t* const* sources, std::size_t sourceStep,
                        const int* weights, int weightCount, const std::uint8_t* alpha,
                        std::size_t alphaStep, const PreviewProfile* profile,
                        const ColorAdjustments* adjustments, float gamut, std::uint8_t* output,
                        std::size_t outputStep, std::size_t count);

//
// 'processMimicDataPerPixel()' - The same pipeline written plainly, one
// pixel at a time with the branches as they are described; the fast path of
// process_mimic_data gives the same bytes.  Kept for the tests and the benchmark.
//
void processMimicDataPerPixel(const std::uint8_t* const* sources, std::size_t sourceStep,
                              const int* weights, int weightCount, const std::uint8_t* alpha,
                              std::size_t alphaStep, const PreviewProfile* profile,
                              const ColorAdjustments* adjustments, float gamut,
                              std::uint8_t* output, std::size_t outputStep, std::size_t count);

} // namespace norvi::imaging
