// Helpers shared by the unit tests: temporary folders and files.
#pragma once

#include <string>
#include <string_view>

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

// A UDP port on loopback that was free a moment ago (bound to port 0 and
// released); 0 when none could be had.
unsigned freeUdpPort();

// Bytes as printable text for failure messages (non-printing bytes as \xNN).
std::string printable(std::string_view bytes);

} // namespace norvi::test
