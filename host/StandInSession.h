// The stand-in print session: printers from CUPS or a given PPD, and the three tickets.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/PrintSystem.h"

namespace norvi::host
{

struct PrinterSpec // a queue the dialog can print to
{
    std::string name;         // queue name
    std::string ppdPath;      // its PPD file (for CUPS queues fetched on selection)
    std::string deviceURI;    // its device URI
    bool cupsQueue = false;   // printed through cupsd, else through the filter run locally
    std::string printerURI{}; // the printer's device URI named by the administrator, or empty
    std::string ppdSource{};  // a print server's queue whose PPD stands in for the queue's own
};

using PPDPresets = std::vector<std::pair<std::string, std::string>>; // PPD keyword -> choice

// Ticket reference numbers stored in the session data.
inline constexpr std::int32_t kPrintSettingsReference = 1;
inline constexpr std::int32_t kPageFormatReference = 2;
inline constexpr std::int32_t kPrinterInfoReference = 3;

//
// 'StandInSession' - The dialog's print session.  It answers the session
// calls of the plug-ins, holds the tickets as property-list dictionaries and
// hands out reference numbers for them in its data.
//
class StandInSession final : public PrintSession
{
  public:
    StandInSession(std::vector<PrinterSpec> printers, std::size_t current);
    StandInSession(const StandInSession&) = delete;
    StandInSession& operator=(const StandInSession&) = delete;
    virtual ~StandInSession() = default;

    //
    // 'resetTickets()' - Fresh tickets for the current printer: print
    // settings with the job name and the presets in its PPD dictionary, page
    // format with the paper of the PPD (its default, or the PageSize preset),
    // printer info with the queue's name, device URI and PPD.
    //
    void resetTickets(const std::string& jobName, const PPDPresets& presets);

    //
    // 'selectPrinter()' - Make another printer current (tickets are not reset).
    //
    bool selectPrinter(std::size_t index);

    void setData(const std::string& key, plist::Value value); // extra session data
    void
    setNumberUp(int pages)
    {
        numberUp_ = pages;
    } // N-up of the tickets made from now on
    void removeData(const std::string& key);

    plist::Value&
    printSettings()
    {
        return printSettings_;
    }
    plist::Value&
    pageFormat()
    {
        return pageFormat_;
    }
    plist::Value&
    printerInfo()
    {
        return printerInfo_;
    }
    const std::vector<PrinterSpec>&
    printers() const
    {
        return printers_;
    }
    PrinterSpec&
    currentSpec()
    {
        return printers_[current_];
    }
    std::size_t
    currentIndex() const
    {
        return current_;
    }

    // PrintSession
    Status data(std::string_view key, plist::Value& out) const noexcept override;
    Printer* currentPrinter() noexcept override;
    Status printerNames(std::vector<std::string>& names,
                        std::int32_t& current) const noexcept override;
    plist::Value* ticketForReference(std::int32_t reference) noexcept override;
    SharedAnswers*
    sharedAnswers() noexcept override
    {
        return &answers_;
    }
    void
    notePrinterAnswers(int delta) noexcept override
    {
        pendingAnswers_ += delta;
    }
    // How many panes are still waiting for their printer's answers.
    int
    pendingPrinterAnswers() const
    {
        return pendingAnswers_;
    }

  private:
    class QueuePrinter final : public Printer
    {
      public:
        explicit QueuePrinter(const PrinterSpec* spec) : spec_(spec) {}
        virtual ~QueuePrinter() = default;
        const std::string&
        name() const noexcept override
        {
            return spec_->name;
        }
        Status descriptionURL(std::string_view type, std::string& url) const noexcept override;
        Status deviceURI(std::string& uri) const noexcept override;
        Status namedPrinterURI(std::string& uri) const noexcept override;
        void
        setSpec(const PrinterSpec* spec)
        {
            spec_ = spec;
        }

      private:
        const PrinterSpec* spec_;
    };

    std::vector<PrinterSpec> printers_;
    std::size_t current_;
    int numberUp_ = 1; // pages per sheet side; above 1 the print settings carry the N-up flag
    QueuePrinter printer_;
    std::map<std::string, plist::Value, std::less<>> data_;
    plist::Value printSettings_ = plist::Value::dictionary();
    plist::Value pageFormat_ = plist::Value::dictionary();
    plist::Value printerInfo_ = plist::Value::dictionary();
    SharedAnswers answers_;  // about the printers, kept while the session lives
    int pendingAnswers_ = 0; // panes still waiting for their printer's answers
};

//
// 'paperRectForPPD()' - The paper rectangle of the PPD's marked page size
// (its default, or the preset "PageSize"), in points; US Letter when the PPD
// does not open.
//
PMRect paperRectForPPD(const std::string& ppdPath, const PPDPresets& presets);

//
// 'cupsPrinters()' - The CUPS destinations (name and device URI; their PPDs
// are fetched with fetchCupsPPD) and the index of the default one
// (kNoDefaultPrinter when there is none).
//
// Returns kStatusOk (possibly with none), or kStatusFailed when cupsd cannot
// be reached.
//
inline constexpr std::size_t kNoDefaultPrinter = static_cast<std::size_t>(-1);
[[nodiscard]] Status cupsPrinters(std::vector<PrinterSpec>& out, std::size_t& defaultIndex);

//
// 'isNorviPPD()' - The PPD at path is one of this suite's (its manufacturer
// is Norvi); false when it cannot be read.
//
bool isNorviPPD(const std::string& path);

//
// 'isSuitePPD()' - The PPD at path is one of this suite's with its options:
// made by Norvi and offering at least one option whose keyword starts with
// "NRV" (a driverless queue's generated PPD may name the maker but has none
// of them); false when it cannot be read.
//
bool isSuitePPD(const std::string& path);

//
// 'findSuitePPD()' - Give the printer a PPD of this suite for the panes: its
// own (a CUPS queue's is fetched when it has none yet), or, for a CUPS queue
// without one (driverless, raw) whose device URI forwards to a print
// server's queue, the PPD of that queue, downloaded from the server within
// kPrintServerPPDTimeLimit (spec.ppdSource then names the server's queue).
// Every file downloaded is added to fetched; the caller removes them.
//
// Returns true, or false with the reason, in the user's terms, in reason.
//
inline constexpr int kPrintServerPPDTimeLimitMs = 5000;
bool findSuitePPD(PrinterSpec& spec, std::vector<std::string>& fetched, std::string& reason);

//
// 'fetchCupsPPD()' - Download a queue's PPD into a temporary file and store
// its path in the printer record.  The caller removes the file.
//
[[nodiscard]] Status fetchCupsPPD(PrinterSpec& spec);

} // namespace norvi::host
