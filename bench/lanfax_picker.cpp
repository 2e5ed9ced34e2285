// Times the LAN fax address-book picker on a vCard file: reading the book and building the
// picker's entries, and opening the picker window offscreen until its lists are filled.
// Usage: lanfax_picker_bench BOOK.vcf BUNDLE-FOLDER RUNS
// Prints: "<best entries ms> <best window ms> <entries>".
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "jobtype/lanfax/LANFax.h"
#include "jobtype/lanfax/PickerEntries.h"
#include "platform/AddressBook.h"

namespace
{

double
millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

} // namespace

int
main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: %s BOOK.vcf BUNDLE RUNS\n", argv[0]);
        return 2;
    }
    ::setenv("NORVI_ADDRESS_BOOK", argv[1], 1);
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    auto bundle = norvi::Bundle::open(argv[2]);
    int runs = std::max(1, std::atoi(argv[3]));

    double bestEntries = 1e18, bestWindow = 1e18;
    std::size_t count = 0;
    for (int run = 0; run < runs; run++)
    {
        auto start = std::chrono::steady_clock::now();
        norvi::addressbook::AddressBook book;
        if (book.load() != norvi::kStatusOk)
            return 1;
        norvi::lanfax::PickerEntries entries =
            norvi::lanfax::buildPickerEntries(book, "All Entries", nullptr);
        bestEntries = std::min(bestEntries, millisecondsSince(start));
        count = entries.byGroup["All Entries"].size();

        // The window: from the call until its event loop runs with the lists filled.
        norvi::faxdata::FaxRecipientList list;
        double shown = 0;
        start = std::chrono::steady_clock::now();
        QTimer::singleShot(0, [&] {
            shown = millisecondsSince(start);
            if (QWidget* w = QApplication::activeModalWidget())
                for (QPushButton* b : w->findChildren<QPushButton*>())
                    if (b->property("command").toString() == "not!")
                        b->click();
        });
        (void)norvi::lanfax::RunModalFaxABPicker(bundle.get(), list);
        bestWindow = std::min(bestWindow, shown);
    }
    std::printf("%.1f %.1f %zu\n", bestEntries, bestWindow, count);
    return 0;
}
