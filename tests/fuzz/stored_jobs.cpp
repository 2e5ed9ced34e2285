// Fuzz target: a printer's stored-jobs page through the parser and the extraction of both lists,
// then the print-with list's arrow buttons on what came out.
#include <cstdint>
#include <string_view>

#include "jobtype/StoredJobs.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace norvi::jobtype;
    norvi::fuzz::silenceDiagnostics();

    std::string_view page(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<norvi::printer::XMLTree> tree = norvi::printer::xmlTreeCreateWithData(page, "");
    JobList personal, shared;
    extractStoredJobs(tree.get(), kPersonalJobsElement, personal);
    extractStoredJobs(tree.get(), kSharedJobsElement, shared);

    // No stored job may pass for the document being printed: one without a number of its own
    // is listed unnumbered and never joins the print-with list.
    JobList printWith = {JobEntry{"This Document", kThisDocumentID}};
    std::int32_t selection = 0;
    for (const JobList* list : {&personal, &shared})
        for (const JobEntry& job : *list)
        {
            if (job.numbered == (job.id == kThisDocumentID))
                __builtin_trap();
            (void)applyArrowButton(printWith, &selection, ArrowButton::kAdd, &job);
            (void)applyArrowButton(printWith, &selection, ArrowButton::kUp, nullptr);
            for (const JobEntry& added : printWith)
                if (!added.numbered)
                    __builtin_trap();
        }
    // Removing everything leaves exactly the document being printed.
    for (std::size_t i = 0; i < personal.size() + shared.size() + 1; i++)
    {
        selection = static_cast<std::int32_t>(printWith.size()) - 1;
        if (printWith[static_cast<std::size_t>(selection)].id == kThisDocumentID && selection > 0)
            (void)applyArrowButton(printWith, &selection, ArrowButton::kUp, nullptr);
        selection = static_cast<std::int32_t>(printWith.size()) - 1;
        (void)applyArrowButton(printWith, &selection, ArrowButton::kRemove, nullptr);
    }
    if (printWith.size() != 1 || printWith.front().id != kThisDocumentID)
        __builtin_trap();
    return 0;
}
