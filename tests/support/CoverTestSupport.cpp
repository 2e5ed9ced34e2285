// Helpers for the fax cover tests: environment overrides, external tools, rendered pages.
#include "tests/support/CoverTestSupport.h"

#include "platform/LeakSuppressions.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "faxdata/DataConsumer.h"
#include "tests/support/TestSupport.h"

namespace norvi::test
{

// Wraps the whole text in single quotes, inside which the shell takes every byte literally except
// a quote. Each quote therefore closes the word, adds an escaped quote and reopens it, so it's
// becomes 'it'\''s'.
std::string
shellQuote(std::string_view text)
{
    std::string q = "'";
    for (char c : text)
    {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

std::string
runCommand(const std::string& command)
{
    std::string out;
    // The unique_ptr's deleter is pclose, so the child is waited for on every return path.
    // Standard error goes to /dev/null, so only standard output is collected. A failed popen gives
    // an empty string, the same as a command that prints nothing.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen((command + " 2>/dev/null").c_str(), "r"),
                                               ::pclose);
    if (!pipe)
        return out;
    char buf[4096];
    std::size_t n;
    // Reads in 4096-byte chunks until fread returns 0 at the end of the child's output.
    while ((n = std::fread(buf, 1, sizeof(buf), pipe.get())) > 0)
        out.append(buf, n);
    return out;
}

bool
haveProgram(const char* name)
{
    // command -v exits with 0 only when the shell can find the name, and all its output is
    // discarded.
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

Status
drawCoverToFile(const std::string& path, const faxdata::Rect& page, const CoverTexts& texts,
                faxdata::WatermarkRecord* watermark)
{
    using namespace faxdata;
    // The cover is drawn into an in-memory consumer, then a provider made from that consumer
    // yields the same bytes back for writing to disk.
    DataConsumer consumer;
    if (CreateMemoryConsumer(4096, consumer) != kStatusOk)
        return kStatusFailed;
    Status st = DrawFaxCover(consumer, page, texts.fromLabel, texts.sender, texts.toLabel,
                             texts.recipients, texts.notesLabel, texts.notes, watermark);
    DataProvider provider;
    if (CreateMemoryProvider(consumer, provider) != kStatusOk)
        return kStatusFailed;
    // The consumer is reset only after the provider has been created from it, while it still holds
    // the drawn data.
    consumer.reset();
    std::string pdf;
    char buf[1000];
    std::size_t n;
    while ((n = provider.getBytes(buf, sizeof(buf))) > 0)
        pdf.append(buf, n);
    writeFile(path, pdf);
    // The file is written whatever DrawFaxCover returned, and the drawing status is returned
    // rather than a write result; writeFile reports write errors by failing the test.
    return st;
}

std::string
pdfText(const std::string& path)
{
    return runCommand("pdftotext " + shellQuote(path) + " -");
}

int
GrayImage::at(int x, int yFromBottom) const
{
    // Turns the bottom-up y into a top-down row: on a page 792 points high, yFromBottom 0 is row
    // 791. Coordinates off the page give -1, which no 8-bit pixel can equal.
    int row = height - 1 - yFromBottom;
    if (x < 0 || x >= width || row < 0 || row >= height)
        return -1;
    return pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
}

GrayImage
renderGray(const std::string& pdfPath, const std::string& workDir)
{
    GrayImage image;
    std::string root = workDir + "/page";
    // With -singlefile, pdftoppm writes root.pgm with no page-number suffix. Its exit status is
    // not checked; a missing or malformed file is caught by the parse below.
    runCommand("pdftoppm -gray -r 72 -singlefile " + shellQuote(pdfPath) + " " + shellQuote(root));
    std::string pgm = readFile(root + ".pgm");
    int width = 0, height = 0, maxval = 0, consumed = 0;
    // Only a binary PGM (P5) with maxval 255 is accepted, so each pixel is one byte. %n records
    // how many header characters were read: "P5 612 792 255" gives consumed 14, so pixels start at
    // 15.
    if (std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &width, &height, &maxval, &consumed) != 3 ||
        maxval != 255 || width <= 0 || height <= 0)
        return image;
    std::size_t start = static_cast<std::size_t>(consumed) + 1; // one whitespace byte
    std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // A short file leaves the image empty rather than partly filled.
    if (pgm.size() < start + size)
        return image;
    image.width = width;
    image.height = height;
    image.pixels.assign(pgm.begin() + static_cast<std::ptrdiff_t>(start),
                        pgm.begin() + static_cast<std::ptrdiff_t>(start + size));
    return image;
}

bool
writeSolidPng(const std::string& path, int width, int height, std::uint8_t gray)
{
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    if (!pixbuf)
        return false;
    // gdk_pixbuf_fill takes 0xRRGGBBAA, so the gray byte goes into red, green and blue with full
    // alpha: gray 0x80 gives 0x808080FF.
    gdk_pixbuf_fill(pixbuf, static_cast<guint32>(gray) << 24 | static_cast<guint32>(gray) << 16 |
                                static_cast<guint32>(gray) << 8 | 0xFF);
    gboolean ok = gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
    // The pixbuf is released whether or not the save succeeded.
    g_object_unref(pixbuf);
    return ok;
}

} // namespace norvi::test
