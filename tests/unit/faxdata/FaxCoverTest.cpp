// The fax cover page: memory consumers, section text and order, page sizes, wrapping, watermarks.
#include "faxdata/FaxCover.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "faxdata/DataConsumer.h"
#include "tests/support/CoverTestSupport.h"
#include "tests/support/TestSupport.h"

namespace
{

using namespace norvi::faxdata;
using norvi::kStatusOk;
using norvi::test::CoverTexts;
using norvi::test::GrayImage;
using norvi::test::TempDir;

// A test that renders or inspects a PDF needs all four command-line tools. If any is missing,
// REQUIRE_TOOLS skips the test instead of failing it.
bool
haveTools()
{
    return norvi::test::haveProgram("pdftotext") && norvi::test::haveProgram("pdftoppm") &&
           norvi::test::haveProgram("pdfinfo") && norvi::test::haveProgram("pdffonts");
}

// The macro expands to an unbraced if, so it must stand alone as a statement at the top of a test.
#define REQUIRE_TOOLS()                                                                            \
    if (!haveTools())                                                                              \
    GTEST_SKIP() << "poppler-utils not installed"

// Dark-pixel bounds of a rendered page, in points up from the bottom edge.
struct Ink
{
    // The bounds start inverted: left and bottom very large, right and top at -1. The first dark
    // pixel therefore sets all four, and a page with no dark pixel keeps right at -1, which is
    // what empty() tests.
    int left = 1 << 30, right = -1, bottom = 1 << 30, top = -1;
    bool
    empty() const
    {
        return right < 0;
    }
    double
    centreX() const
    {
        // Bounds are inclusive pixel indices, so one is added to reach the far edge. For example,
        // left 10 and right 19 cover pixels 10 to 19, whose centre is 15.0.
        return (left + right + 1) / 2.0;
    }
    double
    centreY() const
    {
        return (bottom + top + 1) / 2.0;
    }
};

// A pixel counts as ink when its gray is below the threshold. The default of 128 takes solid marks
// only, while 250 also catches faint anti-aliased edges.
Ink
inkBounds(const GrayImage& image, int threshold = 128)
{
    Ink ink;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++)
            if (image.at(x, y) < threshold)
            {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.bottom = std::min(ink.bottom, y);
                ink.top = std::max(ink.top, y);
            }
    return ink;
}

TEST(MemoryConsumer, GrowsAndReadsBackExactlyWhatWasWritten)
{
    DataConsumer consumer;
    ASSERT_EQ(CreateMemoryConsumer(1, consumer), kStatusOk);
    std::string written;
    // Three hundred pieces of 1 to 17 bytes each, appended one by one, force the buffer to grow
    // many times from its initial size of 1.
    for (int i = 0; i < 300; i++)
    {
        std::string piece(static_cast<std::size_t>(i % 17 + 1), static_cast<char>('a' + i % 26));
        ASSERT_EQ(consumer.putBytes(piece.data(), piece.size()), piece.size());
        written += piece;
    }
    auto* info = static_cast<MemoryInfo*>(consumer.info());
    EXPECT_GE(info->size, written.size() + 1) << "one byte to spare";
    // x & (x - 1) is zero only for a power of two (or zero), so a buffer doubled from 1 passes.
    // For example, 4096 passes and 3000 does not.
    EXPECT_EQ(info->size & (info->size - 1), 0u) << "grown by doubling from 1, got " << info->size;

    DataProvider provider;
    ASSERT_EQ(CreateMemoryProvider(consumer, provider), kStatusOk);
    // The consumer is released before reading, so the reads below only work if the provider holds
    // the buffer on its own.
    consumer.reset(); // the provider keeps the buffer alive

    std::string read;
    char buf[7];
    std::size_t n;
    // Reading 7 bytes at a time until getBytes returns 0 must give back exactly the written bytes
    // and nothing of the spare capacity.
    while ((n = provider.getBytes(buf, sizeof(buf))) > 0)
        read.append(buf, n);
    EXPECT_EQ(read, written) << "no byte past the written length";

    // After rewinding, skipping 10 and reading 3 returns bytes 10 to 12. An oversized skip is
    // clipped to the bytes left (size - 13), after which reads return 0.
    provider.rewind();
    EXPECT_EQ(provider.skipForward(10), 10);
    ASSERT_EQ(provider.getBytes(buf, 3), 3u);
    EXPECT_EQ(std::string(buf, 3), written.substr(10, 3));
    EXPECT_EQ(provider.skipForward(1 << 30), static_cast<off_t>(written.size() - 13));
    EXPECT_EQ(provider.getBytes(buf, sizeof(buf)), 0u);
}

TEST(MemoryConsumer, RefusesGrowthPastTheAddressSpace)
{
    DataConsumer consumer;
    ASSERT_EQ(CreateMemoryConsumer(16, consumer), kStatusOk);
    auto* info = static_cast<MemoryInfo*>(consumer.info());
    // With position 8, adding SIZE_MAX - 4 bytes would overflow size_t, so the put must write
    // nothing instead of wrapping to a small size.
    info->position = 8;
    EXPECT_EQ(MemoryConsumerPutBytes(info, "x", SIZE_MAX - 4), 0u);
    // A negative descriptor is refused with kStatusBadInput.
    EXPECT_EQ(CreateFileConsumer(-1, consumer), norvi::kStatusBadInput);
}

TEST(FaxCover, ConsumerThatFailsGivesAnIoError)
{
    // A consumer whose put callback accepts no bytes makes drawing fail with an I/O error. A
    // default-constructed consumer with no callbacks fails with kStatusFailed instead.
    DataConsumer failing(
        nullptr, DataConsumerCallbacks{
                     [](void*, const void*, std::size_t) -> std::size_t { return 0; }, nullptr});
    EXPECT_EQ(DrawFaxCover(failing, coverPageRect(1), nullptr, "Ann", nullptr, nullptr, nullptr,
                           nullptr, nullptr),
              norvi::kStatusIoError);
    DataConsumer none;
    EXPECT_EQ(DrawFaxCover(none, coverPageRect(1), nullptr, "Ann", nullptr, nullptr, nullptr,
                           nullptr, nullptr),
              norvi::kStatusFailed);
}

TEST(FaxCover, SectionsFollowEachOtherWithTheirLabels)
{
    REQUIRE_TOOLS();
    TempDir dir;
    CoverTexts t;
    t.fromLabel = "From:";
    t.sender = "Ann Example\nExample Works\nPhone : 555 0100\n";
    t.toLabel = "To:";
    t.recipients = "Bob One, , Carol Two";
    t.notesLabel = "Notes:";
    t.notes = "Please call back.";
    ASSERT_EQ(norvi::test::drawCoverToFile(dir.file("c.pdf"), coverPageRect(1), t, nullptr),
              kStatusOk);
    std::string text = norvi::test::pdfText(dir.file("c.pdf"));

    // Each expected string is searched for from the end of the previous match, so the loop proves
    // order as well as presence. The empty entry in the recipients list is kept as written.
    std::size_t at = 0;
    for (const char* expected : {"From:", "Ann Example", "Example Works", "Phone : 555 0100",
                                 "To:", "Bob One, , Carol Two", "Notes:", "Please call back."})
    {
        std::size_t found = text.find(expected, at);
        ASSERT_NE(found, std::string::npos)
            << "\"" << expected << "\" after offset " << at << " in:\n"
            << text;
        at = found + std::strlen(expected);
    }

    // The first line's top lies just below 103 points from the top edge.
    GrayImage page = norvi::test::renderGray(dir.file("c.pdf"), dir.path());
    Ink ink = inkBounds(page);
    ASSERT_FALSE(ink.empty());
    EXPECT_EQ(ink.left, 31) << "text starts at the text box's left edge (anti-aliasing aside)";
    // Size 1 pages are 792 points tall, so the first line's top must fall between 689 and 685
    // points up from the bottom.
    EXPECT_LE(ink.top, 792 - 103);
    EXPECT_GE(ink.top, 792 - 103 - 4);
}

TEST(FaxCover, LabelsWithoutTextsAreNotDrawn)
{
    REQUIRE_TOOLS();
    TempDir dir;
    CoverTexts t;
    t.fromLabel = "From:";
    // An empty sender and a null recipients list both drop their labels, while notes with text
    // keep theirs.
    t.sender = "";
    t.toLabel = "To:";
    t.recipients = nullptr;
    t.notesLabel = "Notes:";
    t.notes = "Only notes";
    ASSERT_EQ(norvi::test::drawCoverToFile(dir.file("c.pdf"), coverPageRect(1), t, nullptr),
              kStatusOk);
    std::string text = norvi::test::pdfText(dir.file("c.pdf"));
    EXPECT_EQ(text.find("From:"), std::string::npos) << text;
    EXPECT_EQ(text.find("To:"), std::string::npos) << text;
    EXPECT_NE(text.find("Notes:"), std::string::npos) << text;
    EXPECT_NE(text.find("Only notes"), std::string::npos) << text;
}

TEST(FaxCover, PageSizeFollowsTheSizeOption)
{
    REQUIRE_TOOLS();
    struct Case
    {
        std::int32_t size;
        const char* expected;
    } cases[] = {
        {1, "612 x 792 pts"}, {2, "595 x 842 pts"}, {0, "595 x 842 pts"}, {7, "595 x 842 pts"}};
    for (const Case& c : cases)
    {
        TempDir dir;
        ASSERT_EQ(
            norvi::test::drawCoverToFile(dir.file("c.pdf"), coverPageRect(c.size), {}, nullptr),
            kStatusOk);
        std::string info =
            norvi::test::runCommand("pdfinfo " + norvi::test::shellQuote(dir.file("c.pdf")));
        EXPECT_NE(info.find(c.expected), std::string::npos)
            << "size " << c.size << ": got " << info << ", expected " << c.expected;
        EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;

        // Nothing but white on a cover without texts or image.
        GrayImage page = norvi::test::renderGray(dir.file("c.pdf"), dir.path());
        ASSERT_GT(page.width, 0);
        // The darkest pixel being 255 means the page is blank.
        EXPECT_EQ(*std::min_element(page.pixels.begin(), page.pixels.end()), 255);
    }
}

TEST(FaxCover, LongNotesStopAtTheBottomMargin)
{
    REQUIRE_TOOLS();
    for (std::int32_t size : {1, 2})
    {
        TempDir dir;
        std::string notes;
        // Two hundred numbered lines are more than a page holds at either size, so the notes must
        // be cut off.
        for (int i = 1; i <= 200; i++)
            notes += "Line " + std::to_string(i) + "\n";
        CoverTexts t;
        t.notes = notes.c_str();
        Rect pageRect = coverPageRect(size);
        ASSERT_EQ(norvi::test::drawCoverToFile(dir.file("c.pdf"), pageRect, t, nullptr), kStatusOk);

        // Lines 1 to k are there, in order, and nothing after k.
        std::string text = norvi::test::pdfText(dir.file("c.pdf"));
        int last = 0;
        while (text.find("Line " + std::to_string(last + 1) + "\n") != std::string::npos)
            last++;
        EXPECT_GT(last, 40) << text;
        EXPECT_LT(last, 200);
        // The loop already shows last + 1 is missing. Checking last + 2 as well guards against a
        // later line drawn after a gap.
        EXPECT_EQ(text.find("Line " + std::to_string(last + 2) + "\n"), std::string::npos);

        // The last line ends above the margin, and another would not fit.
        GrayImage page = norvi::test::renderGray(dir.file("c.pdf"), dir.path());
        Ink ink = inkBounds(page, 250);
        ASSERT_FALSE(ink.empty());
        // The threshold of 250 counts faint edges as ink, which allows one pixel below the
        // 31-point margin. A bottom of 48 or more would leave room that the message calls space
        // for another line.
        EXPECT_GE(ink.bottom, 30) << "ink below the 31-point margin";
        EXPECT_LT(ink.bottom, 31 + 14 + 3) << "room left for another line";
    }
}

TEST(FaxCover, HugeAndMalformedTextsAreCutNotFatal)
{
    REQUIRE_TOOLS();
    TempDir dir;
    // Two megabytes in one paragraph with invalid UTF-8 and NUL-free control bytes.
    std::string huge;
    // The loop grows the notes to at least 2u << 20 = 2,097,152 bytes. The sender is one
    // 1000-character word, which has to be broken across lines.
    while (huge.size() < (2u << 20))
        huge += "word\xff\xfe\x01 lang\xc3\xa9 ";
    std::string unbroken(1000, 'W'); // one word over many lines
    CoverTexts t;
    t.fromLabel = "From:";
    t.sender = unbroken.c_str();
    t.notes = huge.c_str();
    ASSERT_EQ(norvi::test::drawCoverToFile(dir.file("c.pdf"), coverPageRect(1), t, nullptr),
              kStatusOk);
    std::string text = norvi::test::pdfText(dir.file("c.pdf"));
    // Drawing still succeeds, the long word's letters appear, and the valid UTF-8 sequence after
    // "lang" survives next to the invalid bytes.
    EXPECT_NE(text.find("WWWWWWWWWW"), std::string::npos);
    EXPECT_NE(text.find("lang\xc3\xa9"), std::string::npos);
}

// A watermark record for a picture file.
WatermarkRecord
pictureRecord(const std::string& path, std::int32_t density, std::int32_t scale)
{
    // Value-initialised, so every field not set here is zero.
    WatermarkRecord w{};
    copyWatermarkText(w.fileName, "square.png");
    copyWatermarkText(w.filePath, path);
    w.density = density;
    w.scale = scale;
    // A nonzero offset is set so the centring checks in the density test can show that pictures do
    // not use it.
    w.xOffset = 3; // pictures ignore offsets
    return w;
}

TEST(FaxCoverWatermark, PictureDensityIsItsOpacityAndScaleItsSize)
{
    REQUIRE_TOOLS();
    TempDir dir;
    // A solid 100 x 100 picture whose density 100 render reads as gray 0 at the page centre.
    ASSERT_TRUE(norvi::test::writeSolidPng(dir.file("square.png"), 100, 100, 0));
    struct Case
    {
        std::int32_t density, scale;
        int centre;   // gray at the page centre
        int inside40; // gray 40 points right of the centre
        int tolerance;
    } cases[] = {
        {0, 100, 255, 255, 0}, {100, 100, 0, 0, 0}, {50, 100, 127, 127, 3},
        {100, 50, 0, 255, 0},  {250, 100, 0, 0, 0}, {-5, 100, 255, 255, 0},
    };
    for (const Case& c : cases)
    {
        WatermarkRecord w = pictureRecord(dir.file("square.png"), c.density, c.scale);
        ASSERT_EQ(norvi::test::drawCoverToFile(dir.file("c.pdf"), coverPageRect(1), {}, &w),
                  kStatusOk);
        GrayImage page = norvi::test::renderGray(dir.file("c.pdf"), dir.path());
        // A width of 612 for a 612-point page means one pixel per point, so (306, 396) is the page
        // centre.
        ASSERT_EQ(page.width, 612);
        EXPECT_NEAR(page.at(306, 396), c.centre, c.tolerance)
            << "density " << c.density << " scale " << c.scale;
        EXPECT_NEAR(page.at(346, 396), c.inside40, c.tolerance)
            << "density " << c.density << " scale " << c.scale;
        if (c.density == 100)
        {
            Ink ink = inkBounds(page);
            // The expected side is the 100-point picture scaled by percent. For example, scale 50
            // gives 50 points.
            int side = 100 * c.scale / 100;
            EXPECT_NEAR(ink.right - ink.left + 1, side, 1);
            EXPECT_NEAR(ink.centreX(), 306, 1) << "centred; the offset is not used";
            EXPECT_NEAR(ink.centreY(), 396, 1);
        }
    }
}

TEST(FaxCoverWatermark, TextIsCentredOnThePageCentreMovedByItsOffsets)
{
    REQUIRE_TOOLS();
    struct Case
    {
        float xOffset, yOffset;
        std::int32_t angle;
        double centreX, centreY; // expected ink centre, points
        bool tall;               // ink taller than wide
    } cases[] = {
        {0, 0, 0, 306, 396, false}, {1, 0, 0, 378, 396, false},   {0, -1.5f, 0, 306, 288, false},
        {0, 0, 90, 306, 396, true}, {-1, 1, 45, 234, 468, false},
    };
    for (const Case& c : cases)
    {
        TempDir dir;
        WatermarkRecord w{};
        copyWatermarkText(w.text, "CONFIDENTIAL");
        copyWatermarkText(w.fontName, "DejaVuSans-Bold");
        w.isText = 1;
        w.fontSize = 40;
        w.density = 100;
        w.wellColorAlpha = 1; // black
        w.xOffset = c.xOffset;
        w.yOffset = c.yOffset;
        w.angle = c.angle;
        ASSERT_EQ(norvi::test::drawCoverToFile(dir.file("c.pdf"), coverPageRect(1), {}, &w),
                  kStatusOk);
        Ink ink = inkBounds(norvi::test::renderGray(dir.file("c.pdf"), dir.path()));
        ASSERT_FALSE(ink.empty());
        EXPECT_NEAR(ink.centreX(), c.centreX, 2) << "offsets " << c.xOffset << "," << c.yOffset;
        EXPECT_NEAR(ink.centreY(), c.centreY, 2) << "offsets " << c.xOffset << "," << c.yOffset;
        EXPECT_EQ(ink.top - ink.bottom > ink.right - ink.left, c.tall) << "angle " << c.angle;

        // The drawn origin is kept, in whole points.
        EXPECT_EQ(w.xPos, std::round(w.xPos));
        EXPECT_GT(w.xPos, 0);
        EXPECT_GT(w.yPos, 0);
    }
}

TEST(FaxCoverWatermark, FontIsFoundByPostScriptNameWithAFallback)
{
    REQUIRE_TOOLS();
    struct Case
    {
        const char* fontName;
        const char* expectedFont;
    } cases[] = {{"DejaVuSerif-Bold", "DejaVuSerif-Bold"},
                 {"DejaVuSansMono", "DejaVuSansMono"},
                 {"NoSuchFont-Regular", "DejaVuSans"},
                 {"", "DejaVuSans"}};
    for (const Case& c : cases)
    {
        TempDir dir;
        WatermarkRecord w{};
        copyWatermarkText(w.text, "Draft");
        copyWatermarkText(w.fontName, c.fontName);
        w.fontSize = 30;
        w.density = 100;
        w.wellColorAlpha = 1;
        ASSERT_EQ(norvi::test::drawCoverToFile(dir.file("c.pdf"), coverPageRect(2), {}, &w),
                  kStatusOk);
        std::string fonts =
            norvi::test::runCommand("pdffonts " + norvi::test::shellQuote(dir.file("c.pdf")));
        // The "+" in front of the name and the space after it require an exact name, so
        // "DejaVuSans" does not match the line for DejaVuSansMono.
        EXPECT_NE(fonts.find(std::string("+") + c.expectedFont + " "), std::string::npos)
            << "font name \"" << c.fontName << "\": got\n"
            << fonts;
    }
}

// A PNG whose header claims a huge image and that holds no pixel data.
std::string
hugePngHeader()
{
    // A bitwise CRC-32. The term 0u - (crc & 1u) is all ones only when the low bit is set, so the
    // constant is XORed in only then.
    auto crc32 = [](const std::string& bytes) {
        std::uint32_t crc = 0xFFFFFFFFu;
        for (unsigned char b : bytes)
        {
            crc ^= b;
            for (int k = 0; k < 8; k++)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return crc ^ 0xFFFFFFFFu;
    };
    auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    // The IHDR chunk holds a 30000 x 30000 size, and its checksum is computed over the chunk type
    // and data. The header is therefore well formed and carries no pixel data.
    std::string ihdr = "IHDR" + be32(30000) + be32(30000) + std::string("\x08\x06\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + ihdr + be32(crc32(ihdr));
}

TEST(FaxCoverWatermark, UnreadablePicturesLeaveThePageWhite)
{
    REQUIRE_TOOLS();
    TempDir dir;
    norvi::test::writeFile(dir.file("garbage.png"), "this is not a picture");
    norvi::test::writeFile(dir.file("huge.png"), hugePngHeader());
    ASSERT_EQ(::mkfifo(dir.file("fifo.png").c_str(), 0600), 0);
    // A path one character shorter than kWatermarkFilePathSize, filling the record's path field.
    std::string longPath = "/" + std::string(kWatermarkFilePathSize - 2, 'p');

    // A missing file, a directory, a FIFO, garbage bytes, an oversized header, the longest path
    // and an empty path must each still give a successful draw and a blank page.
    for (const std::string& path :
         {dir.file("missing.png"), dir.path(), dir.file("fifo.png"), dir.file("garbage.png"),
          dir.file("huge.png"), longPath, std::string()})
    {
        WatermarkRecord w = pictureRecord(path, 100, 100);
        ASSERT_EQ(norvi::test::drawCoverToFile(dir.file("c.pdf"), coverPageRect(1), {}, &w),
                  kStatusOk)
            << path.substr(0, 80);
        GrayImage page = norvi::test::renderGray(dir.file("c.pdf"), dir.path());
        ASSERT_GT(page.width, 0);
        EXPECT_EQ(*std::min_element(page.pixels.begin(), page.pixels.end()), 255)
            << path.substr(0, 80);
    }
}

// A JPEG whose start-of-frame segment claims width x height and that holds no pixel data,
// after an application segment of `padding` bytes.
std::string
jpegHeader(std::uint16_t width, std::uint16_t height, std::size_t padding = 16)
{
    // Segment lengths are big-endian and count their own two length bytes, hence padding + 2.
    auto be16 = [](std::size_t v) {
        return std::string{static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    std::string app = "\xFF\xE0" + be16(padding + 2) + std::string(padding, 'J');
    std::string sof = std::string("\xFF\xC0", 2) + be16(17) + "\x08" + be16(height) + be16(width) +
                      std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
    return std::string("\xFF\xD8", 2) + app + sof + "\xFF\xD9";
}

// ru_maxrss is the process's peak resident size, reported in kilobytes on Linux. It never falls,
// so a difference between two readings is how far the peak rose.
long
peakResidentKilobytes()
{
    struct rusage usage
    {
    };
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(FaxCoverWatermark, PictureHeadersAreReadBeforeAnyDecoding)
{
    // A header cut short keeps its recognised format but reports incomplete with zero size. Bytes
    // too few to identify give kUnknownYet, and formats outside PNG and JPEG give kUnsupported.
    struct Case
    {
        const char* name;
        std::string bytes;
        PictureFormat format;
        std::uint32_t width, height;
        bool complete;
    } cases[] = {
        {"PNG", hugePngHeader(), PictureFormat::kPng, 30000, 30000, true},
        {"PNG cut inside IHDR", hugePngHeader().substr(0, 20), PictureFormat::kPng, 0, 0, false},
        {"JPEG after an application segment", jpegHeader(640, 480, 3000), PictureFormat::kJpeg, 640,
         480, true},
        {"JPEG cut before its frame", jpegHeader(640, 480).substr(0, 12), PictureFormat::kJpeg, 0,
         0, false},
        {"JPEG with scan data before any frame", std::string("\xFF\xD8\xFF\xDA\x00\x02", 6),
         PictureFormat::kUnsupported, 0, 0, false},
        {"SVG", "<svg xmlns=\"http://www.w3.org/2000/svg\"><filter id=\"f\"/></svg>",
         PictureFormat::kUnsupported, 0, 0, false},
        {"GIF", "GIF89a\x01\x02\x01\x02", PictureFormat::kUnsupported, 0, 0, false},
        {"too short to tell", "\x89PN", PictureFormat::kUnknownYet, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        PictureHeader h = readPictureHeader(reinterpret_cast<const std::uint8_t*>(c.bytes.data()),
                                            c.bytes.size());
        EXPECT_EQ(h.format, c.format) << c.name;
        EXPECT_EQ(h.complete, c.complete) << c.name;
        EXPECT_EQ(h.width, c.width) << c.name;
        EXPECT_EQ(h.height, c.height) << c.name;
    }
}

// Pictures over the pixel limit, and formats the cover does not take, are
// refused before the decoder allocates anything, and say why.
TEST(FaxCoverWatermark, OversizedAndUnacceptedPicturesAreRefusedBeforeDecoding)
{
    // Nothing is rendered here, so this test does not need the command-line tools.
    TempDir dir;
    norvi::test::writeFile(dir.file("huge.png"), hugePngHeader());
    norvi::test::writeFile(dir.file("huge.jpg"), jpegHeader(60000, 60000));
    norvi::test::writeFile(dir.file("filters.svg"),
                           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30000\" "
                           "height=\"30000\"><filter id=\"b\"><feGaussianBlur "
                           "stdDeviation=\"900\"/></filter><rect width=\"30000\" "
                           "height=\"30000\" filter=\"url(#b)\"/></svg>");
    struct Case
    {
        const char* file;
        const char* reason;
    } cases[] = {
        {"huge.png", "30000 x 30000 pixels"},
        {"huge.jpg", "60000 x 60000 pixels"},
        {"filters.svg", kAcceptedPictureFormats},
    };
    // Even at one byte per pixel, 30000 x 30000 is 900 million bytes, far above the 64 MiB (64 *
    // 1024 KB) growth allowed. A decode of either huge picture would therefore push the peak past
    // the limit.
    long before = peakResidentKilobytes();
    for (const Case& c : cases)
    {
        WatermarkRecord w = pictureRecord(dir.file(c.file), 100, 100);
        testing::internal::CaptureStderr();
        ASSERT_EQ(norvi::test::drawCoverToFile(dir.file("c.pdf"), coverPageRect(1), {}, &w),
                  kStatusOk)
            << c.file;
        std::string err = testing::internal::GetCapturedStderr();
        // Each refusal still draws the cover successfully, and it names the pixel size or the
        // accepted formats on standard error.
        EXPECT_NE(err.find(c.reason), std::string::npos) << c.file << ": " << err;
    }
    EXPECT_LT(peakResidentKilobytes() - before, 64 * 1024) << "kilobytes more at the peak";
}

} // namespace
