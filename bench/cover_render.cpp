// Cover render timing: draws the same cover page N times into memory and once into a file.
// Usage: cover_render COUNT OUT.pdf   Prints the first draw's and the mean later draw's time.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "faxdata/DataConsumer.h"
#include "faxdata/FaxCover.h"

using namespace norvi::faxdata;

namespace
{

std::string notes;

bool
drawOnce(DataConsumer& consumer)
{
    return DrawFaxCover(consumer, coverPageRect(1),
                        "From:", "Ann Example\nExample Works\nPhone : 555 0100\n",
                        "To:", "Bob One, Carol Two, Dan Three", "Notes:", notes.c_str(),
                        nullptr) == norvi::kStatusOk;
}

} // namespace

int
main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    int count = std::atoi(argv[1]);
    for (int i = 0; i < 20; i++)
        notes += "Please find the signed contract attached; call me back when you have read it. ";

    using Clock = std::chrono::steady_clock;
    double first = 0, later = 0;
    for (int i = 0; i < count; i++)
    {
        DataConsumer consumer;
        if (CreateMemoryConsumer(65536, consumer) != norvi::kStatusOk)
            return 1;
        auto t0 = Clock::now();
        if (!drawOnce(consumer))
            return 1;
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        (i == 0 ? first : later) += ms;
    }
    int fd = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    DataConsumer file;
    if (fd < 0 || CreateFileConsumer(fd, file) != norvi::kStatusOk || !drawOnce(file))
        return 1;
    ::close(fd);
    std::printf("%.3f %.3f\n", first, count > 1 ? later / (count - 1) : first);
    return 0;
}
