// The preview pipeline: golden pixels worked out apart from the code (golden_pixels.py beside
// this file prints the table), the fast path against the plain per-pixel code on random pixels
// with every profile, the colour-correction table and the slider scale.
#include "imaging/preview/MimicPipeline.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <random>
#include <vector>

namespace
{

using namespace norvi::imaging;

using RGB = std::array<int, 3>;

// One row of the golden table: the images, weights, profile index, adjustments and gamut handed to
// both pipeline paths, and the RGB every output pixel must have.
struct GoldenCase
{
    const char* name;
    // An effect's weight applies to the same index here; the "three effects blended" row fits
    // baseline + Σ weight·(effect − baseline)/256, e.g. red 100 + (32·155 − 64·100 − 16·100)/256 ≈
    // 88.
    std::vector<RGB> effects; // blended into the baseline by the weights
    RGB baseline;
    std::vector<int> weights;                    // 1/256 units, one per effect
    // Index for previewProfile(); a negative value passes a null profile pointer instead (see the
    // test below).
    int profile;                                 // -1: no profile
    std::optional<ColorAdjustments> adjustments; // lightness, contrast, saturation, balances
    // The rows fit 255 − gamut·(255 − v) with the gamut capped at 1: black at 0.5 gives 127.5, so
    // 128, and 0 turns any pixel white.
    float gamut;
    // Only the colour bytes are compared with this; the alpha byte of every output pixel is
    // checked separately against 255.
    RGB expected;
};

// Rows printed by golden_pixels.py.
const GoldenCase kGoldenCases[] = {
    {"baseline passes through", {}, {200, 100, 50}, {}, 9, std::nullopt, 1.0f, {200, 100, 50}},
    {"no profile passes through", {}, {13, 250, 77}, {}, -1, std::nullopt, 1.0f, {13, 250, 77}},
    {"black-and-white red is grey 0.3", {}, {255, 0, 0}, {}, 8, std::nullopt, 1.0f, {77, 77, 77}},
    {"black-and-white yellow is grey 0.89",
     {},
     {255, 255, 0},
     {},
     8,
     std::nullopt,
     1.0f,
     {227, 227, 227}},
    {"press profile renders cyan", {}, {0, 255, 255}, {}, 0, std::nullopt, 1.0f, {26, 153, 204}},
    {"press profile mixes orange", {}, {255, 128, 0}, {}, 0, std::nullopt, 1.0f, {217, 128, 6}},
    {"press profile, blue above red", {}, {90, 20, 200}, {}, 3, std::nullopt, 1.0f, {89, 45, 150}},
    {"tone curve lightens mid grey",
     {},
     {128, 128, 128},
     {},
     7,
     std::nullopt,
     1.0f,
     {115, 115, 115}},
    {"tone curve darkens mid grey",
     {},
     {128, 128, 128},
     {},
     1,
     std::nullopt,
     1.0f,
     {141, 141, 141}},
    {"quarter weight of white over black",
     {{255, 255, 255}},
     {0, 0, 0},
     {64},
     9,
     std::nullopt,
     1.0f,
     {64, 64, 64}},
    {"three effects blended",
     {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
     {100, 100, 100},
     {32, 64, 16},
     9,
     std::nullopt,
     1.0f,
     {88, 120, 72}},
    {"weights above 256 stay in range (high)",
     {{255, 255, 255}, {255, 255, 255}},
     {0, 0, 0},
     {200, 200},
     9,
     std::nullopt,
     1.0f,
     {255, 255, 255}},
    {"weights above 256 stay in range (low)",
     {{0, 0, 0}, {0, 0, 0}},
     {255, 255, 255},
     {200, 200},
     9,
     std::nullopt,
     1.0f,
     {0, 0, 0}},
    {"gamut 0 is white", {}, {10, 20, 30}, {}, 9, std::nullopt, 0.0f, {255, 255, 255}},
    {"gamut 0.5 halves black", {}, {0, 0, 0}, {}, 9, std::nullopt, 0.5f, {128, 128, 128}},
    {"gamut above 1 acts as 1", {}, {40, 90, 160}, {}, 9, std::nullopt, 3.0f, {40, 90, 160}},
    {"lightness +1 darkens grey",
     {},
     {128, 128, 128},
     {},
     9,
     ColorAdjustments{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
     1.0f,
     {192, 192, 192}},
    {"lightness -1 lightens grey",
     {},
     {128, 128, 128},
     {},
     9,
     ColorAdjustments{-1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
     1.0f,
     {64, 64, 64}},
    {"contrast +1, light grey",
     {},
     {180, 180, 180},
     {},
     9,
     ColorAdjustments{0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f},
     1.0f,
     {229, 229, 229}},
    {"contrast +1, dark grey",
     {},
     {60, 60, 60},
     {},
     9,
     ColorAdjustments{0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f},
     1.0f,
     {13, 13, 13}},
    {"contrast -1, dark grey",
     {},
     {60, 60, 60},
     {},
     9,
     ColorAdjustments{0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f},
     1.0f,
     {109, 109, 109}},
    {"saturation -1 makes grey",
     {},
     {255, 0, 0},
     {},
     9,
     ColorAdjustments{0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f},
     1.0f,
     {85, 85, 85}},
    {"saturation +1 on a dull colour",
     {},
     {150, 110, 100},
     {},
     9,
     ColorAdjustments{0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f},
     1.0f,
     {206, 91, 63}},
    {"saturation +0.5 on a dull colour",
     {},
     {150, 110, 100},
     {},
     9,
     ColorAdjustments{0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f},
     1.0f,
     {178, 101, 81}},
    {"balances at their limits",
     {},
     {128, 128, 128},
     {},
     9,
     ColorAdjustments{0.0f, 0.0f, 0.0f, 1.0f, -1.0f, 0.5f},
     1.0f,
     {64, 192, 96}},
    {"white stays white under adjustments",
     {},
     {255, 255, 255},
     {},
     9,
     ColorAdjustments{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
     1.0f,
     {255, 255, 255}},
    {"black stays black under adjustments",
     {},
     {0, 0, 0},
     {},
     9,
     ColorAdjustments{-1.0f, 1.0f, 1.0f, -1.0f, -1.0f, -1.0f},
     1.0f,
     {0, 0, 0}},
    {"everything at once",
     {{250, 40, 10}, {20, 200, 90}},
     {120, 60, 200},
     {40, 20},
     3,
     ColorAdjustments{0.3f, -0.4f, 0.6f, 0.2f, -0.3f, 0.1f},
     0.85f,
     {160, 90, 174}},
};

// Every case through both paths, on enough copies of its pixel that the fast
// path's vector groups and its plain tail both see it.
TEST(MimicPipeline, GoldenPixels)
{
    // 19 is no multiple of 4 or 8 (19 = 2·8 + 3), so pixels are left over after whole vector
    // groups.
    constexpr std::size_t kCopies = 19;
    for (const GoldenCase& c : kGoldenCases)
    {
        // One RGBA image per effect, plus the baseline image last, at index weights.size(); the
        // pipeline takes the baseline from that position.
        std::vector<std::vector<std::uint8_t>> images(c.effects.size() + 1);
        for (std::size_t p = 0; p < kCopies; p++)
        {
            for (std::size_t k = 0; k < c.effects.size(); k++)
                for (int v : c.effects[k])
                    images[k].push_back(static_cast<std::uint8_t>(v));
            for (int v : c.baseline)
                images.back().push_back(static_cast<std::uint8_t>(v));
            // Alpha is opaque in every source, and no alpha source is passed, so each output alpha
            // byte is expected to be 255.
            for (auto& image : images)
                image.push_back(255);
        }
        std::vector<const std::uint8_t*> sources;
        for (const auto& image : images)
            sources.push_back(image.data());
        // The address of the table entry is passed, so the entry outlives the call.
        const PreviewProfile* profile = c.profile < 0 ? nullptr : &previewProfile(c.profile);
        const ColorAdjustments* adjustments = c.adjustments ? &*c.adjustments : nullptr;
        const int count = static_cast<int>(c.weights.size());

        for (bool fast : {true, false})
        {
            // Filled with 7 so a pixel the call leaves unwritten fails the colour comparison.
            std::vector<std::uint8_t> out(kCopies * 4, 7);
            (fast ? process_mimic_data : processMimicDataPerPixel)(
                sources.data(), 4, c.weights.data(), count, nullptr, 0, profile, adjustments,
                c.gamut, out.data(), 4, kCopies);
            for (std::size_t p = 0; p < kCopies; p++)
            {
                RGB got = {out[p * 4], out[p * 4 + 1], out[p * 4 + 2]};
                // ASSERT stops at the first wrong pixel, so a broken case reports once instead of
                // 19 times per path.
                ASSERT_EQ(got, c.expected)
                    << c.name << (fast ? " (fast path)" : " (per pixel)") << ", pixel " << p
                    << ": got " << got[0] << "," << got[1] << "," << got[2] << ", expected "
                    << c.expected[0] << "," << c.expected[1] << "," << c.expected[2];
                EXPECT_EQ(out[p * 4 + 3], 255) << c.name;
            }
        }
    }
}

// Random pixels, weights and gamuts through every profile (and none) with
// adjustments of every sign, their limits and beyond: both paths give the same bytes.
TEST(MimicPipeline, FastPathMatchesThePerPixelCode)
{
    // A fixed seed makes the random pixels, weights and gamuts the same on each run, so a mismatch
    // can be reproduced.
    std::mt19937 random(4500);
    // Not a multiple of the vector width: with eight lanes, one group of four
    // (the SSE2 path) and the last pixel (the plain path) are left.
    constexpr std::size_t kPixels = 4101;
    // Four sources: up to three effect images and, at index 3, the baseline.
    std::array<std::vector<std::uint8_t>, 4> images;
    for (auto& image : images)
    {
        image.resize(kPixels * 4);
        for (auto& byte : image)
            byte = static_cast<std::uint8_t>(random());
    }
    // Flat and grey pixels too, where ties decide the profile's colours.
    for (std::size_t p = 0; p < 64; p++)
        for (auto& image : images)
        {
            // The first 64 pixels of every image get red = green = v with v = 0, 4, …, 252; blue
            // is v for odd p (a grey) and 255 − v for even p.
            std::uint8_t v = static_cast<std::uint8_t>(p * 4);
            image[p * 4] = image[p * 4 + 1] = v;
            image[p * 4 + 2] = static_cast<std::uint8_t>(p % 2 ? v : 255 - v);
        }
    const std::array<const std::uint8_t*, 4> sources = {images[0].data(), images[1].data(),
                                                        images[2].data(), images[3].data()};
    // One byte per pixel, matching the alpha step of 1 passed below.
    std::vector<std::uint8_t> alpha(kPixels);
    for (auto& byte : alpha)
        byte = static_cast<std::uint8_t>(random());

    const std::vector<std::optional<ColorAdjustments>> adjustments = {
        std::nullopt,
        ColorAdjustments{},
        ColorAdjustments{0.3f, -0.5f, 0.7f, 0.2f, -0.4f, 1.0f},
        ColorAdjustments{-1, 1, -1, 1, -1, -1},
        ColorAdjustments{1, -1, 1, -1, 1, 1},
        ColorAdjustments{0.05f, 0.6f, -0.3f, 0, 0, 0},
        ColorAdjustments{4, -9, 2, -3, 7, -5}, // beyond the limits
    };
    // Negative weights and sums above 256 (three weights of 140 give 420) are both possible, which
    // makes the paths' clamping agree.
    std::uniform_int_distribution<int> weight(-20, 140);
    // Gamuts below 0 and above 1 are drawn too, outside the range the golden rows use.
    std::uniform_real_distribution<float> gamut(-0.2f, 1.2f);
    // Starts at −1 so the null-profile case is compared as well as each listed profile.
    for (int profileIndex = -1; profileIndex < kPreviewProfileCount; profileIndex++)
        for (const auto& adj : adjustments)
        {
            const std::array<int, 3> weights = {weight(random), weight(random), weight(random)};
            const float q = gamut(random);
            const PreviewProfile* profile =
                profileIndex < 0 ? nullptr : &previewProfile(profileIndex);
            const ColorAdjustments* a = adj ? &*adj : nullptr;
            // Every number of effect images (the last ones, then the baseline).
            for (int effects = 0; effects <= 3; effects++)
                for (const std::uint8_t* alphaSource :
                     {static_cast<const std::uint8_t*>(nullptr),
                      static_cast<const std::uint8_t*>(alpha.data())})
                {
                    // With k effects the pointer starts k images before the baseline: for k = 1 it
                    // points at images[2], so images[2] is the effect and images[3] the baseline.
                    const std::uint8_t* const* from = sources.data() + (3 - effects);
                    std::vector<std::uint8_t> fast(kPixels * 4), plain(kPixels * 4);
                    // Both outputs start zeroed and are compared byte for byte, alpha included.
                    process_mimic_data(from, 4, weights.data(), effects, alphaSource, 1, profile, a,
                                       q, fast.data(), 4, kPixels);
                    processMimicDataPerPixel(from, 4, weights.data(), effects, alphaSource, 1,
                                             profile, a, q, plain.data(), 4, kPixels);
                    for (std::size_t i = 0; i < fast.size(); i++)
                    {
                        ASSERT_EQ(fast[i], plain[i])
                            << "profile " << profileIndex << ", " << effects
                            << " effect images, pixel " << i / 4 << ", byte " << i % 4 << ": fast "
                            << int(fast[i]) << ", per pixel " << int(plain[i]);
                    }
                    if (alphaSource)
                    {
                        // With an alpha source given, the test expects its byte for a pixel, here
                        // pixel 100, to become that pixel's output alpha.
                        EXPECT_EQ(fast[4 * 100 + 3], alpha[100]);
                    }
                }
        }
}

// Each case must leave the output untouched on both paths; the call is refused outright, not half
// done.
TEST(MimicPipeline, RefusesWhatItCannotRead)
{
    const std::array<std::uint8_t, 8> pixel = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::array<const std::uint8_t*, 5> sources = {pixel.data(), pixel.data(), pixel.data(),
                                                        pixel.data(), pixel.data()};
    // With one weight the baseline is the second pointer, which is null here.
    const std::array<const std::uint8_t*, 2> withNull = {pixel.data(), nullptr};
    // Zero weights keep any refusal down to the arguments under test, not the blending.
    const std::array<int, 4> weights = {0, 0, 0, 0};
    struct Case
    {
        const char* name;
        const std::uint8_t* const* sources;
        int weightCount;
        std::size_t outputStep;
    } cases[] = {
        {"null sources", nullptr, 0, 4},
        {"a null baseline", withNull.data(), 1, 4},
        {"four weights", sources.data(), 4, 4},
        {"a negative weight count", sources.data(), -1, 4},
        {"an output step below 4", sources.data(), 0, 3},
    };
    for (const Case& c : cases)
        for (bool fast : {true, false})
        {
            std::array<std::uint8_t, 8> out{};
            out.fill(9);
            (fast ? process_mimic_data : processMimicDataPerPixel)(
                c.sources, 4, weights.data(), c.weightCount, nullptr, 0, nullptr, nullptr, 1.0f,
                out.data(), c.outputStep, 2);
            // Every byte still 9 means neither path wrote anything.
            EXPECT_EQ(out, (std::array<std::uint8_t, 8>{9, 9, 9, 9, 9, 9, 9, 9})) << c.name;
        }
}

// Keywords map to profile indices by exact match: lower-case "bw", a trailing space, an empty
// string or an unknown name all get 9, the same as "Automatic".
TEST(MimicPipeline, ColorCorrectionTable)
{
    const std::pair<const char*, int> cases[] = {
        {"Automatic", 9},
        {"OC_sRGB", 9},
        {"OC_VividColor", 7},
        {"OC_LCDDisplay", 6},
        {"None", 9},
        {"PC_SWOPPress", 3},
        {"PC_EuroscalePress", 4},
        {"PC_CommercialPress", 5},
        {"PC_SNAPPress", 0},
        {"PC_JapanColor", 5},
        {"PC_ISOCoated", 2},
        {"PC_ISOUncoated", 1},
        {"BW", 8},
        {"CC_1", 9},
        {"CC_10", 9},
        {"UPS", 9},
        {"", 9},
        {"bw", 9},
        {"PC_SWOPPress ", 9},
        {"Sepia", 9},
    };
    for (const auto& [keyword, profile] : cases)
        EXPECT_EQ(colorCorrectionProfile(keyword), profile) << "'" << keyword << "'";
    // Grey from pure red is 0.3 · 255 = 76.5, so 77 in the golden table.
    EXPECT_EQ(previewProfile(8)[kProfileRed], 0.3f);
    // Indices outside the table (−1 and 10 here) read as profile 9.
    EXPECT_EQ(previewProfile(-1), previewProfile(9));
    EXPECT_EQ(previewProfile(10), previewProfile(9));
}

// Sliders run from −30 to 30 and map to −1…1 by dividing by 30, clamped; the three balances change
// sign.
TEST(MimicPipeline, SliderScale)
{
    struct Case
    {
        const char* name;
        // Slider order differs from the ColorAdjustments field order (lightness, contrast,
        // saturation, balances), so "half way" puts saturation −15 → −0.5 and contrast 6 → 0.2.
        std::array<int, 6> sliders; // lightness, saturation, contrast, the three balances
        bool blackAndWhite;
        ColorAdjustments expected;
    } cases[] = {
        {"neutral", {0, 0, 0, 0, 0, 0}, false, {0, 0, 0, 0, 0, 0}},
        {"upper limits", {30, 30, 30, 30, 30, 30}, false, {1, 1, 1, -1, -1, -1}},
        {"lower limits", {-30, -30, -30, -30, -30, -30}, false, {-1, -1, -1, 1, 1, 1}},
        {"beyond the limits", {45, -99, 31, -31, 1000, -1000}, false, {1, 1, -1, 1, -1, 1}},
        {"half way", {15, -15, 6, 0, 0, 0}, false, {0.5f, 0.2f, -0.5f, 0, 0, 0}},
        {"black and white", {15, 30, -30, 30, 30, 30}, true, {0.5f, -1, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        const auto& s = c.sliders;
        ColorAdjustments got =
            adjustmentsFromSliders(s[0], s[1], s[2], s[3], s[4], s[5], c.blackAndWhite);
        // Float comparison within a few ulps, since 6/30 is not exact in binary.
        EXPECT_FLOAT_EQ(got.lightness, c.expected.lightness) << c.name;
        EXPECT_FLOAT_EQ(got.contrast, c.expected.contrast) << c.name;
        EXPECT_FLOAT_EQ(got.saturation, c.expected.saturation) << c.name;
        EXPECT_FLOAT_EQ(got.cyanRed, c.expected.cyanRed) << c.name;
        EXPECT_FLOAT_EQ(got.magentaGreen, c.expected.magentaGreen) << c.name;
        EXPECT_FLOAT_EQ(got.yellowBlue, c.expected.yellowBlue) << c.name;
    }
}

} // namespace
