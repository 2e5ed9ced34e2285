// Helpers for the fax cover tests: environment overrides, external tools, rendered pages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "faxdata/FaxCover.h"
#include "tests/support/ScopedEnv.h"

namespace norvi::test
{

// A text as one single-quoted shell word.
std::string shellQuote(std::string_view text);

// Run a shell command; its standard output (standard error is dropped).
std::string runCommand(const std::string& command);

// Whether a program is on PATH.
bool haveProgram(const char* name);

//
// 'CoverTexts' - The texts of a cover page; null for absent.
//
struct CoverTexts
{
    const char* fromLabel = nullptr;
    const char* sender = nullptr;
    const char* toLabel = nullptr;
    const char* recipients = nullptr;
    const char* notesLabel = nullptr;
    const char* notes = nullptr;
};

// Draw a cover into a memory consumer and read it back as a PDF file at
// path.  Returns DrawFaxCover's status.
Status drawCoverToFile(const std::string& path, const faxdata::Rect& page, const CoverTexts& texts,
                       faxdata::WatermarkRecord* watermark);

// The text of a PDF (pdftotext, in reading order).
std::string pdfText(const std::string& path);

//
// 'GrayImage' - A page rendered to 8-bit gray, one pixel per point at 72 dpi.
// Rows run from the top of the page down.
//
struct GrayImage
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    // The pixel at x points from the left and y points up from the bottom edge.
    int at(int x, int yFromBottom) const;
};

// Render the first page of a PDF with pdftoppm; empty on failure.
GrayImage renderGray(const std::string& pdfPath, const std::string& workDir);

// Write a solid-colour picture (RGB or RGBA PNG) of the given pixel size.
bool writeSolidPng(const std::string& path, int width, int height, std::uint8_t gray);

} // namespace norvi::test
