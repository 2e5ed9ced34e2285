// Throughput of the colour preview's pixel pipeline against Little CMS on the same pixels.
//
// For each picture size (the adjustments dialog's, and a large buffer) it times, best of
// several runs in processor time of this one thread:
//   - process_mimic_data as the dialog runs it (three effect images, a press profile, all six
//     adjustments, a gamut below 1) and as the pane runs it (no adjustments);
//   - the plain per-pixel code of the same pipeline;
//   - cmsDoTransform with an 8-bit RGBA-to-RGBA transform from sRGB to a wide-gamut RGB
//     profile (perceptual, default flags: Little CMS precomputes its device link).
// and prints megapixels per second and the pipeline's ratio against Little CMS.
#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "imaging/preview/ColorPreview.h"
#include "imaging/preview/MimicPipeline.h"
#include "platform/Diagnostics.h"

using namespace norvi::imaging;

namespace
{

double
processorSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Best megapixels per second of runs runs of fn over pixels pixels (repeat times each).
template <class Fn>
double
best(int runs, int repeat, std::size_t pixels, Fn fn)
{
    double bestSeconds = 1e30;
    for (int r = 0; r < runs; r++)
    {
        double t0 = processorSeconds();
        for (int i = 0; i < repeat; i++)
            fn();
        bestSeconds = std::min(bestSeconds, (processorSeconds() - t0) / repeat);
    }
    return static_cast<double>(pixels) / bestSeconds / 1e6;
}

} // namespace

int
main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s RESOURCE-FOLDER [RUNS]\n", argv[0]);
        return 2;
    }
    const std::string resources = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    // sRGB to a wide-gamut RGB (primaries of a common wide-gamut space, gamma 2.2).
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE wide = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsHTRANSFORM transform =
        cmsCreateTransform(srgb, TYPE_RGBA_8, wide, TYPE_RGBA_8, INTENT_PERCEPTUAL, 0);
    if (!transform)
    {
        norvi::logText(norvi::LogLevel::Error, "no Little CMS transform");
        return 1;
    }

    struct Size
    {
        const char* name;
        int width;
        int height;
        int repeat;
    } sizes[] = {{"dialog 230x334", kLargePreviewWidth, kLargePreviewHeight, 40},
                 {"large 2048x2048", 2048, 2048, 1}};

    std::printf("%-16s %10s %10s %10s %10s %8s\n", "pixels", "dialog", "pane", "per-pixel",
                "LittleCMS", "ratio");
    std::printf("%-16s %10s %10s %10s %10s %8s\n", "", "Mpx/s", "Mpx/s", "Mpx/s", "Mpx/s",
                "dlg/lcms");
    for (const Size& s : sizes)
    {
        // The sample page's four pictures at this size.
        std::array<std::vector<std::uint8_t>, kSampleImageCount> images;
        for (std::size_t i = 0; i < kSampleImageCount; i++)
            if (LoadMimicImage(resources + "/" + sampleImageName(static_cast<SampleImage>(i), true),
                               s.width, s.height, &images[i]) != norvi::kStatusOk)
            {
                norvi::logf(norvi::LogLevel::Error, "cannot load the sample pictures from %s",
                            resources.c_str());
                return 1;
            }
        const std::size_t pixels = static_cast<std::size_t>(s.width) * s.height;
        const std::array<const std::uint8_t*, 4> sources = {images[0].data(), images[1].data(),
                                                            images[2].data(), images[3].data()};
        const std::array<int, 3> weights = {24, 40, 160};
        const ColorAdjustments adjustments{0.2f, 0.3f, 0.5f, -0.2f, 0.1f, 0.4f};
        std::vector<std::uint8_t> out(pixels * 4);
        std::vector<std::uint8_t> lcmsOut(pixels * 4);

        double dialog = best(runs, s.repeat, pixels, [&] {
            process_mimic_data(sources.data(), 4, weights.data(), 3, nullptr, 0, &previewProfile(3),
                               &adjustments, 0.9f, out.data(), 4, pixels);
        });
        double pane = best(runs, s.repeat, pixels, [&] {
            process_mimic_data(sources.data(), 4, weights.data(), 3, nullptr, 0, &previewProfile(3),
                               nullptr, 0.9f, out.data(), 4, pixels);
        });
        double plain = best(runs, s.repeat, pixels, [&] {
            processMimicDataPerPixel(sources.data(), 4, weights.data(), 3, nullptr, 0,
                                     &previewProfile(3), &adjustments, 0.9f, out.data(), 4, pixels);
        });
        double lcms = best(runs, s.repeat, pixels, [&] {
            cmsDoTransform(transform, images[kBaselineImage].data(), lcmsOut.data(),
                           static_cast<cmsUInt32Number>(pixels));
        });
        std::printf("%-16s %10.1f %10.1f %10.1f %10.1f %8.2f\n", s.name, dialog, pane, plain, lcms,
                    dialog / lcms);
    }
    cmsDeleteTransform(transform);
    cmsCloseProfile(wide);
    cmsCloseProfile(srgb);
    cmsFreeToneCurve(gamma);
    return 0;
}
