// Helpers shared by the unit tests: temporary folders and files.
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/FileUtil.h"
#include <sys/stat.h>

namespace norvi::test
{

TempDir::TempDir()
{
    // An empty TMPDIR is treated like an unset one and falls back to /tmp.
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/norvi-test-XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern is copied into a writable
    // NUL-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // On failure the test is marked failed, but construction still goes on.
    if (!::mkdtemp(name.data()))
        ADD_FAILURE() << "mkdtemp failed for " << pattern;
    path_ = name.data();
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code overload keeps a missing or half-removed folder from throwing out of the
    // destructor.
    std::filesystem::remove_all(path_, ec);
}

void
writeFile(const std::string& path, std::string_view contents)
{
    // trunc replaces any earlier contents and binary keeps bytes unchanged. The stream state
    // checked after the write also catches a failed open.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!f)
        ADD_FAILURE() << "cannot write " << path;
}

std::string
readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    // A file that cannot be opened fails the test and yields an empty string, so the caller
    // carries on with no contents.
    if (!f)
    {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string
waitForLines(const std::string& path, std::size_t lines)
{
    std::string text;
    // Polls up to 1000 times, 10 ms apart, rereading the whole file each time and counting
    // newlines, so an unfinished last line is not counted. On timeout it returns the last text
    // read, which may be empty.
    for (int i = 0; i < 1000; i++)
    {
        std::ifstream f(path, std::ios::binary);
        if (f)
        {
            std::ostringstream s;
            s << f.rdbuf();
            text = s.str();
            if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines)
                return text;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return text;
}

std::string
nestedPlist(std::size_t levels, bool closed)
{
    std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (std::size_t i = 0; i < levels; i++)
        xml += "<array>";
    xml += "<string>x</string>";
    // With closed false, the arrays and the plist are left open, so the document ends
    // mid-structure. With levels 0, the plist holds one string.
    for (std::size_t i = 0; closed && i < levels; i++)
        xml += "</array>";
    return xml + (closed ? "</plist>" : "");
}

const char*
hostileFileName(HostileFile kind)
{
    switch (kind)
    {
    case HostileFile::OverSizeCap: return "over the size cap";
    case HostileFile::Corrupt: return "corrupt";
    case HostileFile::Deep: return "nested 200,000 levels";
    case HostileFile::QuotedDeep: return "nested behind quoted empty-element marks";
    case HostileFile::Crowded: return "100,000 empty dictionaries";
    case HostileFile::Fifo: return "a FIFO";
    case HostileFile::Folder: return "a folder";
    }
    // Reached only for a value outside the listed enumerators.
    return "?";
}

void
plantHostileFile(const std::string& path, HostileFile kind, std::size_t sizeCap)
{
    switch (kind)
    {
    case HostileFile::OverSizeCap:
        writeFile(path, "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict></dict></plist>");
        // resize_file pads the small valid plist with zero bytes to exactly sizeCap + 1, so only
        // its size can make a reader refuse it.
        std::filesystem::resize_file(path, sizeCap + 1);
        break;
    case HostileFile::Corrupt:
        writeFile(path, "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>DRAFT</key>");
        break;
    case HostileFile::Deep: writeFile(path, nestedPlist(200'000)); break;
    case HostileFile::QuotedDeep: {
        std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>x</key>";
        for (int i = 0; i < 200'000; i++)
            xml += "<array a=\"/>\">";
        for (int i = 0; i < 200'000; i++)
            xml += "</array>";
        writeFile(path, xml + "</dict></plist>");
        break;
    }
    case HostileFile::Crowded: {
        std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><array>";
        for (int i = 0; i < 100'000; i++)
            xml += "<dict/>";
        writeFile(path, xml + "</array></plist>");
        break;
    }
    case HostileFile::Fifo:
        // The pipe is created but never opened for writing, so a reader that opens it would wait
        // for a writer.
        if (::mkfifo(path.c_str(), 0644) != 0)
            ADD_FAILURE() << "mkfifo " << path;
        break;
    case HostileFile::Folder: std::filesystem::create_directory(path); break;
    }
}

std::string
fileSnapshot(const std::string& path)
{
    struct stat st
    {
    };
    // lstat does not follow a symbolic link, so a link is reported as "other". FIFOs and folders
    // are classified without being opened, so taking a snapshot never blocks.
    if (::lstat(path.c_str(), &st) != 0)
        return "missing";
    if (S_ISFIFO(st.st_mode))
        return "fifo";
    if (S_ISDIR(st.st_mode))
        return "folder";
    if (!S_ISREG(st.st_mode))
        return "other";
    // A regular file's snapshot includes its size and every byte, so any rewrite shows up as a
    // different snapshot.
    return "file " + std::to_string(st.st_size) + ": " + readFile(path);
}

std::string
printable(std::string_view bytes)
{
    std::string out;
    for (unsigned char c : bytes)
    {
        // A newline shows as \n, printable ASCII as itself, and any other byte as \xNN in
        // uppercase hex; a tab becomes \x09.
        if (c == '\n')
            out += "\\n";
        else if (c >= 0x20 && c < 0x7F)
            out += static_cast<char>(c);
        else
        {
            char hex[8];
            std::snprintf(hex, sizeof(hex), "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

unsigned
freeUdpPort()
{
    // Binding to port 0 lets the kernel pick a free port, which getsockname reads back. The socket
    // closes when s leaves scope, so another process may take the port before the caller binds it.
    FileDescriptor s(::socket(AF_INET, SOCK_DGRAM, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (!s.valid() || ::bind(s.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(s.get(), reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return 0;
    return ntohs(a.sin_port);
}

namespace
{

// One buffer shared by every CapturedLog, so a second live instance clears it and appends to it as
// well.
std::string gCaptured;

void
captureLine(LogLevel level, std::string_view message)
{
    // Any level other than Debug, Info and Warning is labelled ERROR.
    const char* prefix = level == LogLevel::Debug     ? "DEBUG: "
                         : level == LogLevel::Info    ? "INFO: "
                         : level == LogLevel::Warning ? "WARNING: "
                                                      : "ERROR: ";
    gCaptured.append(prefix).append(message).append("\n");
}

} // namespace

// The sink in place beforehand is saved here and put back by the destructor. Instances must
// therefore end in the reverse order of creation for the original sink to come back.
CapturedLog::CapturedLog() : previous_(setLogSink(captureLine))
{
    gCaptured.clear();
}

CapturedLog::~CapturedLog()
{
    setLogSink(previous_);
}

std::string
CapturedLog::text() const
{
    // Returns a copy, so lines logged later do not change a string already taken.
    return gCaptured;
}

} // namespace norvi::test
