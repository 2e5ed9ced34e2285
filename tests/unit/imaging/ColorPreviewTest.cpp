// The preview records: the models' blend settings in "Mimics.xml" (aliases, the root as the
// fallback), the sample images loaded and scaled, the substitute for a missing one, and the
// picture computed from them.
#include "imaging/preview/ColorPreview.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TestSupport.h"

namespace
{

using namespace norvi;
using namespace norvi::imaging;

std::string
resources()
{
    // The resource directory comes from the NORVI_IMAGING_RESOURCES build definition.
    return NORVI_IMAGING_RESOURCES;
}

plist::Value
mimicsFixture()
{
    // Model 4500 has its own modes; 4550 is an alias of it; 4600 names a key
    // that does not exist; the root carries modes for every other model.
    std::optional<plist::Value> v = plist::fromXml(R"(<?xml version="1.0"?>
<plist version="1.0"><dict>
  <key>4500</key><dict>
    <key>Normal</key><dict><key>Gamut</key><real>0.9</real><key>Graininess</key><integer>20</integer>
      <key>ImageEnhancement</key><integer>30</integer><key>GraphicsEnhancement</key><integer>40</integer></dict>
    <key>Photo</key><dict><key>ImageEnhancement</key><real>99.9</real></dict>
    <key>Odd</key><string>not a dictionary</string>
  </dict>
  <key>4550</key><string>4500</string>
  <key>4600</key><string>9999</string>
  <key>Normal</key><dict><key>Gamut</key><real>0.5</real><key>Graininess</key><integer>-7</integer></dict>
</dict></plist>)");
    // A parse failure is reported here, and an empty Value is returned so that the cases still
    // run.
    EXPECT_TRUE(v);
    return v.value_or(plist::Value());
}

// Lookup goes to the model's own dictionary first. A string entry there is followed once as an
// alias, and a model not found, directly or through the alias, falls back to the root. The mode
// entry must be a dictionary. A real stored in an integer field is truncated, so 99.9 gives 99,
// and fields that are absent keep their defaults.
TEST(ColorPreview, MimicSettingsByModelAliasAndRoot)
{
    const plist::Value mimics = mimicsFixture();
    struct Case
    {
        const char* name;
        const char* model;
        const char* mode;
        MimicSettings expected;
    } cases[] = {
        {"the model's own mode", "4500", "Normal", {0.9f, 20, 30, 40}},
        {"a real read as an integer, the rest default", "4500", "Photo", {1.0f, 0, 99, 0}},
        {"a mode the model lacks", "4500", "Draft", {}},
        {"a mode entry that is no dictionary", "4500", "Odd", {}},
        {"one alias followed", "4550", "Normal", {0.9f, 20, 30, 40}},
        {"an alias to a missing key searches the root", "4600", "Normal", {0.5f, -7, 0, 0}},
        {"an unknown model searches the root", "0000", "Normal", {0.5f, -7, 0, 0}},
        {"nothing anywhere", "0000", "Photo", {}},
    };
    for (const Case& c : cases)
    {
        MimicSettings got = mimicSettings(&mimics, c.model, c.mode);
        EXPECT_FLOAT_EQ(got.gamut, c.expected.gamut) << c.name;
        EXPECT_EQ(got.graininess, c.expected.graininess) << c.name;
        EXPECT_EQ(got.imageEnhancement, c.expected.imageEnhancement) << c.name;
        EXPECT_EQ(got.graphicsEnhancement, c.expected.graphicsEnhancement) << c.name;
    }
    // No mimics, or mimics that are not a dictionary, give the default settings.
    EXPECT_FLOAT_EQ(mimicSettings(nullptr, "4500", "Normal").gamut, 1.0f);
    plist::Value notADictionary("4500");
    EXPECT_EQ(mimicSettings(&notADictionary, "4500", "Normal").graininess, 0);
}

TEST(ColorPreview, TheShippedMimicsAndImagesLoad)
{
    // The optional holds an empty Value from the start, so *mimics can be passed to readFile to
    // fill.
    std::optional<plist::Value> mimics = plist::Value();
    ASSERT_EQ(plist::readFile(resources() + "/" + kMimicsResource, *mimics), kStatusOk);
    MimicSettings photo = mimicSettings(&*mimics, "4500", "Photo");
    EXPECT_GT(photo.imageEnhancement, 0);
    EXPECT_LE(photo.gamut, 1.0f);

    for (bool large : {false, true})
        for (std::size_t i = 0; i < kSampleImageCount; i++)
        {
            const int width = large ? kLargePreviewWidth : kSmallPreviewWidth;
            const int height = large ? kLargePreviewHeight : kSmallPreviewHeight;
            std::string name = sampleImageName(static_cast<SampleImage>(i), large);
            std::vector<std::uint8_t> pixels;
            ASSERT_EQ(LoadMimicImage(resources() + "/" + name, width, height, &pixels), kStatusOk)
                << name;
            // The pixels are RGBA, four bytes per pixel, at exactly the requested size.
            ASSERT_EQ(pixels.size(), static_cast<std::size_t>(width * height * 4)) << name;
            // The page's corner is paper (white but for the grain), opaque.
            EXPECT_GE(pixels[0], i == kGraininessImage ? 200 : 255) << name;
            EXPECT_EQ(pixels[3], 255) << name;
        }
    EXPECT_EQ(sampleImageName(kEnhancedGraphicsImage, true), "230x334_EnhcGraphics.png");
    EXPECT_EQ(sampleImageName(kBaselineImage, false), "128x186_Baseline.png");
}

TEST(ColorPreview, LoadScalesAndRefuses)
{
    // The vector starts non-empty so the test can see that a failed load clears it.
    std::vector<std::uint8_t> pixels = {1, 2, 3};
    EXPECT_EQ(LoadMimicImage(resources() + "/none.png", 10, 10, &pixels), kStatusNotFound);
    EXPECT_TRUE(pixels.empty());
    // A file that exists but is not a PNG also reports kStatusNotFound.
    EXPECT_EQ(LoadMimicImage(resources() + "/" + kMimicsResource, 10, 10, &pixels), kStatusNotFound)
        << "not a PNG";
    // A zero width, a height of 5000 and a null output all give kStatusBadInput.
    EXPECT_EQ(LoadMimicImage(resources() + "/128x186_Baseline.png", 0, 10, &pixels),
              kStatusBadInput);
    EXPECT_EQ(LoadMimicImage(resources() + "/128x186_Baseline.png", 10, 5000, &pixels),
              kStatusBadInput);
    EXPECT_EQ(LoadMimicImage(resources() + "/128x186_Baseline.png", 10, 10, nullptr),
              kStatusBadInput);
    // The target size need not keep the image's proportions: 230x334 scales to 23x33.
    ASSERT_EQ(LoadMimicImage(resources() + "/230x334_Baseline.png", 23, 33, &pixels), kStatusOk);
    EXPECT_EQ(pixels.size(), 23u * 33u * 4u);
}

TEST(ColorPreview, RecordsAndTheirSubstitutes)
{
    // The shipped pictures: the pane's record at its size, weights from Mimics.xml.
    PreviewRecord pane;
    // The fields are the resource directory, the large flag, the model, the mode and the colour
    // choice. The small size yields the pane's 128x186 record with its weights read from the
    // mimics.
    PreviewSetup setup{resources(), false, "4500", "Photo", std::string("PC_SWOPPress")};
    ASSERT_EQ(InitializeColorCorrectionImage(&pane, setup), kStatusOk);
    EXPECT_FALSE(pane.dialog);
    EXPECT_EQ(pane.output.size(), static_cast<std::size_t>(128 * 186 * 4));
    EXPECT_EQ(pane.profile, 3);
    EXPECT_GT(pane.settings.imageEnhancement, 0);

    // The dialog's record keeps weights 0 and gamut 1; no colour means "BW".
    PreviewRecord dialog;
    setup.large = true;
    setup.colorChoice.reset();
    ASSERT_EQ(InitializeColorCorrectionImage(&dialog, setup), kStatusOk);
    EXPECT_TRUE(dialog.dialog);
    // The large size yields the dialog's record. Without a colour choice, profile 8 is used.
    EXPECT_EQ(dialog.profile, 8);
    EXPECT_EQ(dialog.settings.imageEnhancement, 0);
    EXPECT_FLOAT_EQ(dialog.settings.gamut, 1.0f);

    // Only a baseline: the effects stand in as the baseline, and with the
    // neutral settings the picture is the baseline itself.
    test::TempDir dir;
    // Only the small baseline image is copied, so every effect image is missing from the
    // directory.
    std::filesystem::copy_file(resources() + "/128x186_Baseline.png",
                               dir.file("128x186_Baseline.png"));
    PreviewRecord partial;
    ASSERT_EQ(InitializeColorCorrectionImage(
                  &partial, {dir.path(), false, "4500", "Normal", std::string("Automatic")}),
              kStatusOk);
    // Every sample indexed below kBaselineImage must hold a copy of the baseline.
    for (std::size_t i = 0; i < kBaselineImage; i++)
        EXPECT_EQ(partial.samples[i], partial.samples[kBaselineImage]) << i;
    // All samples are the same, so even strong weights must reproduce the baseline in every colour
    // channel. Alpha, at every fourth byte, is left out of the comparison.
    partial.settings = {1.0f, 120, 60, 30};
    computeColorCorrectionImage(&partial, nullptr);
    const std::vector<std::uint8_t>& base = partial.samples[kBaselineImage];
    std::size_t differing = 0;
    for (std::size_t i = 0; i < base.size(); i++)
        if (i % 4 != 3 && partial.output[i] != base[i])
            differing++;
    EXPECT_EQ(differing, 0u);

    // Without a baseline there is no picture.
    std::filesystem::remove(dir.file("128x186_Baseline.png"));
    // With the baseline gone, initialisation fails and the record holds no output. Computing on it
    // afterwards must do nothing.
    EXPECT_EQ(InitializeColorCorrectionImage(&partial, {dir.path(), false, "", "", std::nullopt}),
              kStatusNotFound);
    EXPECT_FALSE(partial.hasOutput());
    computeColorCorrectionImage(&partial, nullptr); // nothing to do, nothing breaks

    // Adjustments change only the dialog's picture.
    ColorAdjustments darker{1, 0, 0, 0, 0, 0};
    std::vector<std::uint8_t> before = pane.output;
    computeColorCorrectionImage(&pane, nullptr);
    std::vector<std::uint8_t> plain = pane.output;
    computeColorCorrectionImage(&pane, &darker);
    // The pane's record renders the same picture with or without adjustments, while the dialog's
    // record changes.
    EXPECT_EQ(pane.output, plain) << "the pane's picture ignores adjustments";
    computeColorCorrectionImage(&dialog, nullptr);
    plain = dialog.output;
    computeColorCorrectionImage(&dialog, &darker);
    EXPECT_NE(dialog.output, plain);

    // Release drops the output and the samples alike.
    ReleaseColorCorrectionImage(&pane);
    EXPECT_FALSE(pane.hasOutput());
    EXPECT_TRUE(pane.samples[kBaselineImage].empty());
}

} // namespace
