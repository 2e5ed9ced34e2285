// The colour preview's pixel pipeline: blending sample images, the colour correction's preview
// profile, the six colour adjustments and the gamut factor, for every pixel of a picture.
//
// Two implementations give the same bytes: a plain one, a pixel at a time with
// the branches of the method, and a fast one that runs four pixels at once in
// vector registers, where every branch becomes a selection between values
// computed with the very same single-precision operations in the same order.
// Selecting a value does not change it and each operation is rounded the same
// way in a vector lane as in a scalar register, so the results are identical.
#include "imaging/preview/MimicPipeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace norvi::imaging
{

namespace
{

// The preview profiles: k, then red, green, blue, cyan, magenta, yellow.
constexpr std::array<PreviewProfile, kPreviewProfileCount> kProfiles = {{
    {0.0f, 0.8f, 0.1f, 0.05f, 0.1f, 0.7f, 0.3f, 0.2f, 0.1f, 0.65f, 0.1f, 0.6f, 0.8f, 0.8f, 0.1f,
     0.6f, 0.9f, 0.9f, 0.0f},
    {0.2f, 0.93f, 0.0f, 0.0f, 0.0f, 0.9f, 0.1f, 0.0f, 0.11f, 0.9f, 0.0f, 0.87f, 0.99f, 0.96f, 0.0f,
     0.77f, 1.0f, 1.0f, 0.0f},
    {-0.05f, 0.93f, 0.0f, 0.0f, 0.0f, 0.9f, 0.1f, 0.0f, 0.11f, 0.9f, 0.0f, 0.87f, 0.99f, 0.96f,
     0.0f, 0.77f, 1.0f, 1.0f, 0.0f},
    {0.0f, 0.92f, 0.0f, 0.02f, 0.0f, 0.8f, 0.3f, 0.0f, 0.23f, 0.71f, 0.0f, 0.81f, 0.98f, 0.98f,
     0.0f, 0.74f, 1.0f, 1.0f, 0.0f},
    {0.0f, 0.9f, 0.0f, 0.0f, 0.0f, 0.8f, 0.25f, 0.0f, 0.22f, 0.7f, 0.0f, 0.8f, 0.98f, 0.98f, 0.0f,
     0.75f, 1.0f, 1.0f, 0.0f},
    {0.0f, 0.9f, 0.02f, 0.0f, 0.0f, 0.8f, 0.2f, 0.0f, 0.0f, 0.8f, 0.0f, 0.93f, 0.98f, 0.98f, 0.0f,
     0.8f, 1.0f, 1.0f, 0.0f},
    {0.2f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f,
     1.0f, 1.0f, 0.0f},
    {-0.2f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f,
     1.0f, 1.0f, 1.0f, 0.0f},
    {0.0f, 0.3f, 0.3f, 0.3f, 0.59f, 0.59f, 0.59f, 0.11f, 0.11f, 0.11f, 0.7f, 0.7f, 0.7f, 0.41f,
     0.41f, 0.41f, 0.89f, 0.89f, 0.89f},
    {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f,
     1.0f, 1.0f, 0.0f},
}};

// The colour-correction table: choice keyword to preview profile.
struct CorrectionProfile
{
    std::string_view keyword;
    int profile;
};

constexpr std::array<CorrectionProfile, 25> kCorrectionProfiles = {{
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
    {"CC_2", 9},
    {"CC_3", 9},
    {"CC_4", 9},
    {"CC_5", 9},
    {"CC_6", 9},
    {"CC_7", 9},
    {"CC_8", 9},
    {"CC_9", 9},
    {"CC_10", 9},
    {"UPS", 9},
    {"", 9},
}};

constexpr float kInverse255 = 0.00392156862745098f; // 1 / 255, as the blend's scale

// --- The plain pipeline ----------------------------------------------------------------------

// The smaller / larger of two values, the first on a tie (as std::min / std::max).
inline float
smaller(float a, float b)
{
    return b < a ? b : a;
}

inline float
larger(float a, float b)
{
    return a < b ? b : a;
}

// A channel limited to 0 ... 1 (a value that is not a number becomes 0), as a byte.
inline std::uint8_t
channelByte(float x)
{
    float limited = !(x > 0.0f) ? 0.0f : (x > 1.0f ? 1.0f : x);
    return static_cast<std::uint8_t>(static_cast<std::int32_t>(limited * 255.0f + 0.5f));
}

// The gamut factor as the pipeline uses it: 0 ... 1, and 1 for a value that is not a number.
inline float
limitedGamut(float gamut)
{
    if (std::isnan(gamut))
        return 1.0f;
    return std::clamp(gamut, 0.0f, 1.0f);
}

// The weights limited to 0 ... 256, and the base weight of the baseline.
struct Weights
{
    std::array<std::int32_t, kMaxMimicWeights> effect{}; // in 1/256 units
    std::int32_t base = kMimicWeightUnit;                // 256 minus their sum
};

Weights
limitedWeights(const int* weights, int weightCount)
{
    Weights w;
    for (int k = 0; k < weightCount; k++)
    {
        w.effect[static_cast<std::size_t>(k)] = std::clamp(weights[k], 0, kMimicWeightUnit);
        w.base -= w.effect[static_cast<std::size_t>(k)];
    }
    return w;
}

// One pixel's blended channel: the rounded weighted sum, limited to a byte's range.
inline std::int32_t
blendChannel(const std::uint8_t* const* sources, std::size_t offset, const Weights& w,
             int weightCount)
{
    std::int32_t sum = 128 + w.base * sources[weightCount][offset];
    for (int k = 0; k < weightCount; k++)
        sum += w.effect[static_cast<std::size_t>(k)] * sources[k][offset];
    return std::clamp(sum >> 8, 0, 255);
}

// Whether the pipeline can run: every source there, 0 to 3 weights, whole output pixels.
bool
usableArguments(const std::uint8_t* const* sources, const int* weights, int weightCount,
                const std::uint8_t* output, std::size_t outputStep)
{
    if (!sources || !output || weightCount < 0 || weightCount > kMaxMimicWeights ||
        (weightCount > 0 && !weights) || outputStep < 4)
        return false;
    for (int k = 0; k <= weightCount; k++)
        if (!sources[k])
            return false;
    return true;
}

} // namespace

const PreviewProfile&
previewProfile(int index)
{
    if (index < 0 || index >= kPreviewProfileCount)
        index = kDefaultPreviewProfile;
    return kProfiles[static_cast<std::size_t>(index)];
}

int
colorCorrectionProfile(std::string_view keyword)
{
    for (const CorrectionProfile& entry : kCorrectionProfiles)
        if (!entry.keyword.empty() && entry.keyword == keyword)
            return entry.profile;
    return kDefaultPreviewProfile;
}

ColorAdjustments
limitedAdjustments(const ColorAdjustments& a)
{
    auto limit = [](float x) { return std::isnan(x) ? 0.0f : std::clamp(x, -1.0f, 1.0f); };
    return {limit(a.lightness), limit(a.contrast),     limit(a.saturation),
            limit(a.cyanRed),   limit(a.magentaGreen), limit(a.yellowBlue)};
}

ColorAdjustments
adjustmentsFromSliders(int lightness, int saturation, int contrast, int cyanRed, int magentaGreen,
                       int yellowBlue, bool blackAndWhite)
{
    ColorAdjustments a;
    a.lightness = static_cast<float>(lightness) / 30.0f;
    a.contrast = static_cast<float>(contrast) / 30.0f;
    if (!blackAndWhite)
    {
        a.saturation = static_cast<float>(saturation) / 30.0f;
        a.cyanRed = static_cast<float>(cyanRed) / -30.0f;
        a.magentaGreen = static_cast<float>(magentaGreen) / -30.0f;
        a.yellowBlue = static_cast<float>(yellowBlue) / -30.0f;
    }
    return limitedAdjustments(a);
}

void
processMimicDataPerPixel(const std::uint8_t* const* sources, std::size_t sourceStep,
                         const int* weights, int weightCount, const std::uint8_t* alpha,
                         std::size_t alphaStep, const PreviewProfile* profile,
                         const ColorAdjustments* adjustments, float gamut, std::uint8_t* output,
                         std::size_t outputStep, std::size_t count)
{
    if (!usableArguments(sources, weights, weightCount, output, outputStep))
        return;
    const Weights w = limitedWeights(weights, weightCount);
    const float q = limitedGamut(gamut);
    ColorAdjustments adj;
    if (adjustments)
        adj = limitedAdjustments(*adjustments);

    for (std::size_t p = 0; p < count; p++)
    {
        const std::size_t at = p * sourceStep;

        // Blend the effects into the baseline.
        float r = static_cast<float>(blendChannel(sources, at, w, weightCount)) * kInverse255;
        float g = static_cast<float>(blendChannel(sources, at + 1, w, weightCount)) * kInverse255;
        float b = static_cast<float>(blendChannel(sources, at + 2, w, weightCount)) * kInverse255;

        // The profile: the tone curve, then the colour rebuilt from the
        // printer's renderings of the primary of the largest channel and the
        // secondary of the two largest.
        if (profile)
        {
            const PreviewProfile& pr = *profile;
            const float k = pr[kProfileTone];
            r = r * (1.0f + k - k * r);
            g = g * (1.0f + k - k * g);
            b = b * (1.0f + k - k * b);
            float mx, md, mn;
            const float* primary;
            const float* secondary;
            if (r >= g && r >= b)
            {
                mx = r;
                primary = &pr[kProfileRed];
                if (g >= b)
                {
                    md = g, mn = b;
                    secondary = &pr[kProfileYellow];
                }
                else
                {
                    md = b, mn = g;
                    secondary = &pr[kProfileMagenta];
                }
            }
            else if (g >= b)
            {
                mx = g;
                primary = &pr[kProfileGreen];
                if (r >= b)
                {
                    md = r, mn = b;
                    secondary = &pr[kProfileYellow];
                }
                else
                {
                    md = b, mn = r;
                    secondary = &pr[kProfileCyan];
                }
            }
            else
            {
                mx = b;
                primary = &pr[kProfileBlue];
                if (r >= g)
                {
                    md = r, mn = g;
                    secondary = &pr[kProfileMagenta];
                }
                else
                {
                    md = g, mn = r;
                    secondary = &pr[kProfileCyan];
                }
            }
            r = mn + (md - mn) * secondary[0] + (mx - md) * primary[0];
            g = mn + (md - mn) * secondary[1] + (mx - md) * primary[1];
            b = mn + (md - mn) * secondary[2] + (mx - md) * primary[2];
        }

        // Inks.
        float c = 1.0f - r;
        float m = 1.0f - g;
        float y = 1.0f - b;

        if (adjustments)
        {
            // Lightness and contrast on the mean ink.
            const float e = (c + m + y) / 3.0f;
            const float f = e * (1.0f - adj.lightness + adj.lightness * e);
            const float kc = adj.contrast;
            float i;
            if (kc <= 0.0f)
                i = f * (1.0f + kc * (-4.0f * f * f + 6.0f * f - 2.0f));
            else if (f <= 0.5f)
                i = f * (1.0f + kc * (4.0f * f * f - 1.0f));
            else
                i = kc * (4.0f * f * f * f - 12.0f * f * f + 12.0f * f - 3.0f) + f * (1.0f - kc);

            // Saturation: the deviations from the mean, scaled so that the
            // farthest reaches no further than 0 or 1.
            const float dc = c - e;
            const float dm = m - e;
            const float dy = y - e;
            float j = 0.0f;
            if (0.0f < i && i < 1.0f)
            {
                const float u = -smaller(smaller(dc, dm), dy) / i;
                const float v = larger(larger(dc, dm), dy) / (1.0f - i);
                j = larger(u, v);
            }
            if (j > 0.0f)
            {
                const float s = adj.saturation;
                const float t = smaller(1.0f, j);
                const float n = s <= 0.0f ? (s + 1.0f) * t
                                          : ((((4.0f - t) * t - 6.0f) * t + 3.0f) * s + 1.0f) * t;
                j = n / j;
            }

            // The balances, one per ink.
            c = j * dc + i;
            m = j * dm + i;
            y = j * dy + i;
            c = c * (1.0f + adj.cyanRed - adj.cyanRed * c);
            m = m * (1.0f + adj.magentaGreen - adj.magentaGreen * m);
            y = y * (1.0f + adj.yellowBlue - adj.yellowBlue * y);
        }

        // Gamut compression, then back to red, green and blue bytes.
        const float qa = q * q - q;
        const float qb = 2.0f * q - q * q;
        c = c * (qa * c + qb);
        m = m * (qa * m + qb);
        y = y * (qa * y + qb);
        std::uint8_t* out = output + p * outputStep;
        out[0] = channelByte(1.0f - c);
        out[1] = channelByte(1.0f - m);
        out[2] = channelByte(1.0f - y);
        out[3] = alpha ? alpha[p * alphaStep] : 255;
    }
}

// --- The fast pipeline: four or eight pixels per step -----------------------------------------

namespace
{

// Single-precision and 32-bit integer vectors of N lanes.  Sixteen-byte
// vectors are plain SSE2; thirty-two-byte ones are used only inside the
// AVX2 entry below, which is called only on processors that have it.
template <int N> struct Lanes
{
    typedef float F __attribute__((vector_size(N * 4)));
    typedef std::int32_t I __attribute__((vector_size(N * 4)));
    typedef std::uint32_t U __attribute__((vector_size(N * 4)));
};

// The helpers are always inlined into the two entries below, so no vector
// ever crosses a call; the compilers' note on the calling convention of 32-byte
// vectors without AVX does not apply.
#define NORVI_LANE_FN static inline __attribute__((always_inline))
#pragma GCC diagnostic ignored "-Wpsabi"

template <class F>
NORVI_LANE_FN F
splat(float x)
{
    F v = {};
    return v + x;
}

// Lanes of a where mask is set (all bits), else lanes of b.
template <class F, class I>
NORVI_LANE_FN F
select(const I& mask, const F& a, const F& b)
{
    return mask ? a : b;
}

// The smaller and larger of each pair of lanes, written as the comparison
// the plain code makes (b < a ? b : a): one minimum or maximum instruction,
// with the same lane for equal values, signed zeros and not-a-number.
template <class F>
NORVI_LANE_FN F
smallerOf(const F& a, const F& b)
{
    return b < a ? b : a;
}

template <class F>
NORVI_LANE_FN F
largerOf(const F& a, const F& b)
{
    return a < b ? b : a;
}

// The profile's rendering of one channel, from the largest channel's primary
// and the two largest channels' secondary.
template <class F, class I>
NORVI_LANE_FN F
profileChannel(const PreviewProfile& pr, std::size_t ch, const F& mn, const F& md, const F& mx,
               const I& rMax, const I& gMax, const I& yellow, const I& magenta)
{
    F primary =
        select(rMax, splat<F>(pr[kProfileRed + ch]),
               select(gMax, splat<F>(pr[kProfileGreen + ch]), splat<F>(pr[kProfileBlue + ch])));
    F secondary = select(
        yellow, splat<F>(pr[kProfileYellow + ch]),
        select(magenta, splat<F>(pr[kProfileMagenta + ch]), splat<F>(pr[kProfileCyan + ch])));
    return mn + (md - mn) * secondary + (mx - md) * primary;
}

// The loops over images and channels are written out by the template
// arguments (the weight count, the channel), each step an always-inlined
// call, so the pixels and channels stay in registers whatever the compiler
// makes of loops.

// Channel ch (0 red, 1 green, 2 blue) of little-endian pixels, 0 ... 255.
template <class I, class U, unsigned ch>
NORVI_LANE_FN I
channelOf(const U& px)
{
    return reinterpret_cast<I>((px >> (ch * 8)) & 0xffu);
}

// Channel ch of the blend of images 0 ... weightCount - 1 and the baseline
// (image weightCount), rounded, limited to 0 ... 255, scaled to 0 ... 1.
// Integer sums: the order of the terms does not change them.
template <class F, class I, class U, unsigned ch, int... k>
NORVI_LANE_FN F
blendChannel(const U* px, const Weights& w, std::integer_sequence<int, k...>)
{
    constexpr int weightCount = sizeof...(k);
    I sum = channelOf<I, U, ch>(px[weightCount]) * w.base + 128;
    ((sum += channelOf<I, U, ch>(px[k]) * w.effect[static_cast<std::size_t>(k)]), ...);
    sum = sum >> 8;
    sum &= ~(sum < 0);
    const I above = sum > 255;
    sum = (sum & ~above) | (above & 255);
    return __builtin_convertvector(sum, F) * kInverse255;
}

// The N pixels at at of each image 0 ... sizeof...(k) - 1.
template <class U, int... k>
NORVI_LANE_FN void
loadPixels(U* px, const std::uint8_t* const* sources, std::size_t at,
           std::integer_sequence<int, k...>)
{
    (std::memcpy(&px[k], sources[k] + at * 4, sizeof(U)), ...);
}

// A channel limited to 0 ... 1 (not-a-number to 0), as bytes in place ch.
template <class F, class I, class U, unsigned ch>
NORVI_LANE_FN U
channelBytes(const F& x)
{
    const F one = splat<F>(1.0f);
    F limited = select(~(x > 0.0f), splat<F>(0.0f), select(x > 1.0f, one, x));
    I bytes = __builtin_convertvector(limited * 255.0f + 0.5f, I);
    return reinterpret_cast<U>(bytes) << (ch * 8);
}

// N pixels from sources (weightCount effects and the baseline, step 4) to out (step 4).
template <int N, int weightCount>
NORVI_LANE_FN void
processLanes(const std::uint8_t* const* sources, std::size_t at, const Weights& w,
             const PreviewProfile* profile, const ColorAdjustments* adj, float q, std::uint8_t* out)
{
    using F = typename Lanes<N>::F;
    using I = typename Lanes<N>::I;
    using U = typename Lanes<N>::U;

    // Blend: the channels of the little-endian pixels, weighted, rounded and limited.
    U px[kMaxMimicWeights + 1];
    loadPixels(px, sources, at, std::make_integer_sequence<int, weightCount + 1>{});
    constexpr auto effects = std::make_integer_sequence<int, weightCount>{};
    F r = blendChannel<F, I, U, 0>(px, w, effects);
    F g = blendChannel<F, I, U, 1>(px, w, effects);
    F b = blendChannel<F, I, U, 2>(px, w, effects);
    const F one = splat<F>(1.0f);

    if (profile)
    {
        const PreviewProfile& pr = *profile;
        const F k = splat<F>(pr[kProfileTone]);
        r = r * (one + k - k * r);
        g = g * (one + k - k * g);
        b = b * (one + k - k * b);
        const I rMax = (r >= g) & (r >= b);
        const I gMax = ~rMax & (g >= b);
        const I bMax = ~rMax & ~gMax;
        const I yellow = (rMax & (g >= b)) | (gMax & (r >= b));
        const I magenta = (rMax & ~(g >= b)) | (bMax & (r >= g));
        const F mx = largerOf(largerOf(r, g), b);
        const F mn = smallerOf(smallerOf(r, g), b);
        const F md = largerOf(smallerOf(r, g), smallerOf(largerOf(r, g), b));
        F nr = profileChannel(pr, 0, mn, md, mx, rMax, gMax, yellow, magenta);
        F ng = profileChannel(pr, 1, mn, md, mx, rMax, gMax, yellow, magenta);
        F nb = profileChannel(pr, 2, mn, md, mx, rMax, gMax, yellow, magenta);
        r = nr, g = ng, b = nb;
    }

    F c = one - r;
    F m = one - g;
    F y = one - b;

    if (adj)
    {
        const F lightness = splat<F>(adj->lightness);
        const F e = (c + m + y) / 3.0f;
        const F f = e * (one - lightness + lightness * e);
        const float kc = adj->contrast;
        const F kv = splat<F>(kc);
        F i;
        if (kc <= 0.0f)
            i = f * (one + kv * (-4.0f * f * f + 6.0f * f - 2.0f));
        else
        {
            F low = f * (one + kv * (4.0f * f * f - one));
            F high = kv * (4.0f * f * f * f - 12.0f * f * f + 12.0f * f - 3.0f) + f * (one - kv);
            i = select(f <= 0.5f, low, high);
        }

        const F dc = c - e;
        const F dm = m - e;
        const F dy = y - e;
        const F u = -smallerOf(smallerOf(dc, dm), dy) / i;
        const F v = largerOf(largerOf(dc, dm), dy) / (one - i);
        const F zero = splat<F>(0.0f);
        F j = select((zero < i) & (i < one), largerOf(u, v), zero);
        const float s = adj->saturation;
        const F t = smallerOf(one, j);
        const F n =
            s <= 0.0f ? (s + 1.0f) * t : ((((4.0f - t) * t - 6.0f) * t + 3.0f) * s + one) * t;
        j = select(j > zero, n / j, j);

        c = j * dc + i;
        m = j * dm + i;
        y = j * dy + i;
        const F cr = splat<F>(adj->cyanRed);
        const F mg = splat<F>(adj->magentaGreen);
        const F yb = splat<F>(adj->yellowBlue);
        c = c * (one + cr - cr * c);
        m = m * (one + mg - mg * m);
        y = y * (one + yb - yb * y);
    }

    // Gamut, then bytes: each channel limited to 0 ... 1 (not-a-number to 0).
    const float qa = q * q - q;
    const float qb = 2.0f * q - q * q;
    c = c * (qa * c + qb);
    m = m * (qa * m + qb);
    y = y * (qa * y + qb);
    U packed = {};
    packed |= 0xff000000u;
    packed |= channelBytes<F, I, U, 0>(one - c) | channelBytes<F, I, U, 1>(one - m) |
              channelBytes<F, I, U, 2>(one - y);
    std::memcpy(out + at * 4, &packed, sizeof packed);
}

// The whole groups of N pixels from at up to count (the caller keeps count
// short of the last pixel, whose fourth byte may lie outside the pictures).
// Returns the index after the last group done.
template <int N>
NORVI_LANE_FN std::size_t
processGroups(const std::uint8_t* const* sources, const Weights& w, int weightCount,
              const PreviewProfile* profile, const ColorAdjustments* adj, float q,
              std::uint8_t* output, std::size_t at, std::size_t count)
{
    // Local copies of what the loop reads: the output is written through a
    // byte pointer, which may alias anything the caller passed, so with the
    // caller's objects every group would load them and recompute what
    // follows from them.  Locals whose address stays in this frame cannot be
    // written through it, so their derived values are made once.
    const Weights weights = w;
    std::array<const std::uint8_t*, kMaxMimicWeights + 1> from{};
    for (int k = 0; k <= weightCount; k++)
        from[static_cast<std::size_t>(k)] = sources[k];
    PreviewProfile pr{};
    if (profile)
        pr = *profile;
    ColorAdjustments adjustments;
    if (adj)
        adjustments = *adj;
    const PreviewProfile* prp = profile ? &pr : nullptr;
    const ColorAdjustments* adjp = adj ? &adjustments : nullptr;
    switch (weightCount)
    {
    case 0:
        for (; at + N <= count; at += N)
            processLanes<N, 0>(from.data(), at, weights, prp, adjp, q, output);
        break;
    case 1:
        for (; at + N <= count; at += N)
            processLanes<N, 1>(from.data(), at, weights, prp, adjp, q, output);
        break;
    case 2:
        for (; at + N <= count; at += N)
            processLanes<N, 2>(from.data(), at, weights, prp, adjp, q, output);
        break;
    default:
        for (; at + N <= count; at += N)
            processLanes<N, 3>(from.data(), at, weights, prp, adjp, q, output);
        break;
    }
    return at;
}

std::size_t
processGroupsSSE2(const std::uint8_t* const* sources, const Weights& w, int weightCount,
                  const PreviewProfile* profile, const ColorAdjustments* adj, float q,
                  std::uint8_t* output, std::size_t at, std::size_t count)
{
    return processGroups<4>(sources, w, weightCount, profile, adj, q, output, at, count);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define NORVI_HAVE_AVX2_PATH 1
__attribute__((target("avx2"))) std::size_t
processGroupsAVX2(const std::uint8_t* const* sources, const Weights& w, int weightCount,
                  const PreviewProfile* profile, const ColorAdjustments* adj, float q,
                  std::uint8_t* output, std::size_t at, std::size_t count)
{
    return processGroups<8>(sources, w, weightCount, profile, adj, q, output, at, count);
}
#endif

} // namespace

void
process_mimic_data(const std::uint8_t* const* sources, std::size_t sourceStep, const int* weights,
                   int weightCount, const std::uint8_t* alpha, std::size_t alphaStep,
                   const PreviewProfile* profile, const ColorAdjustments* adjustments, float gamut,
                   std::uint8_t* output, std::size_t outputStep, std::size_t count)
{
    if (!usableArguments(sources, weights, weightCount, output, outputStep))
        return;

    // The vector path reads and writes whole 4-byte pixels; other layouts, and
    // the last pixels of a picture, take the plain path.
    std::size_t done = 0;
    if (sourceStep == 4 && outputStep == 4)
    {
        const Weights w = limitedWeights(weights, weightCount);
        const float q = limitedGamut(gamut);
        ColorAdjustments adj;
        if (adjustments)
            adj = limitedAdjustments(*adjustments);
        const ColorAdjustments* adjusted = adjustments ? &adj : nullptr;
        // The last pixel is read only to its third byte: keep the vector
        // loads (all four bytes) inside the pictures.
        const std::size_t safe = count > 0 ? count - 1 : 0;
#ifdef NORVI_HAVE_AVX2_PATH
        static const bool avx2 = __builtin_cpu_supports("avx2");
        if (avx2)
            done =
                processGroupsAVX2(sources, w, weightCount, profile, adjusted, q, output, 0, safe);
#endif
        done = processGroupsSSE2(sources, w, weightCount, profile, adjusted, q, output, done, safe);
        if (alpha)
            for (std::size_t p = 0; p < done; p++)
                output[p * 4 + 3] = alpha[p * alphaStep];
    }
    if (done < count)
    {
        std::array<const std::uint8_t*, kMaxMimicWeights + 1> rest{};
        for (int k = 0; k <= weightCount; k++)
            rest[static_cast<std::size_t>(k)] = sources[k] + done * sourceStep;
        processMimicDataPerPixel(rest.data(), sourceStep, weights, weightCount,
                                 alpha ? alpha + done * alphaStep : nullptr, alphaStep, profile,
                                 adjustments, gamut, output + done * outputStep, outputStep,
                                 count - done);
    }
}

} // namespace norvi::imaging
