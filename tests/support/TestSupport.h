// Helpers shared by the unit tests: temporary folders and files.
#pragma once

#include <string>
#include <string_view>

#include "platform/Diagnostics.h"

namespace norvi::test
{

//
// 'TempDir' - A fresh folder under TMPDIR, removed with its contents when destroyed.
//
class TempDir
{
  public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();
    const std::string&
    path() const
    {
        return path_;
    }
    std::string
    file(std::string_view name) const
    {
        return path_ + "/" + std::string(name);
    }

  private:
    std::string path_;
};

// Whole-file helpers; they fail the current test on errors.
void writeFile(const std::string& path, std::string_view contents);
std::string readFile(const std::string& path);

// What a program started in the background writes to path, once it holds at
// least lines complete lines (waiting at most about 10 s: a loaded machine
// may take seconds to start it); what it holds by then otherwise.  Writers
// that append with the shell create the file before they write, so the file
// being there is not enough.
std::string waitForLines(const std::string& path, std::size_t lines = 1);

// A UDP port on loopback that was free a moment ago (bound to port 0 and
// released); 0 when none could be had.
unsigned freeUdpPort();

// An XML property list with arrays nested `levels` deep (closed or left open).
std::string nestedPlist(std::size_t levels, bool closed = true);

//
// 'HostileFile' - Files someone else may plant where the project reads:
// each must be refused quickly, never block, and never be replaced.
//
enum class HostileFile
{
    OverSizeCap, // a sparse regular file one byte over the given cap
    Corrupt,     // a property list cut off in the middle
    Deep,        // a property list nested 200,000 levels (1.4 MB)
    QuotedDeep,  // 200,000 levels behind a quoted "/>" that looks like an empty element (4.4 MB)
    Crowded,     // a property list of 100,000 empty dictionaries (0.7 MB)
    Fifo,        // a named pipe nobody writes to
    Folder,      // a folder in place of the file
};
const char* hostileFileName(HostileFile kind);
inline constexpr HostileFile kHostileFiles[] = {
    HostileFile::OverSizeCap, HostileFile::Corrupt, HostileFile::Deep,  HostileFile::QuotedDeep,
    HostileFile::Crowded,     HostileFile::Fifo,    HostileFile::Folder};

// Plant one at path (its folder must exist); sizeCap is for OverSizeCap.
void plantHostileFile(const std::string& path, HostileFile kind, std::size_t sizeCap);

// What is at path: its type and, for a regular file, every byte (a FIFO is not opened).
std::string fileSnapshot(const std::string& path);

// Bytes as printable text for failure messages (non-printing bytes as \xNN).
std::string printable(std::string_view bytes);

//
// 'CapturedLog' - While it lives, every diagnostic (debug ones included) is
// kept as the spooler would see it ("WARNING: text\n") instead of written.
//
class CapturedLog
{
  public:
    CapturedLog();
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;
    ~CapturedLog();

    std::string text() const;

  private:
    LogSink previous_;
};

} // namespace norvi::test
