// The loadable cover renderer: draws a cover page request into a PDF file descriptor.
#include "filter/CoverRenderer.h"

#include <new>

#include "faxdata/FaxCover.h"

using norvi::filter::CoverRenderRequest;

//
// 'NorviRenderFaxCover()' - Draw one cover page; the module's only export.
//
// Returns DrawFaxCover's status, kStatusBadInput for a request of another
// version, or kStatusFailed when drawing threw.
//
extern "C" __attribute__((visibility("default"))) int
NorviRenderFaxCover(const CoverRenderRequest* r) noexcept
{
    namespace faxdata = norvi::faxdata;
    if (!r || r->version != norvi::filter::kCoverRequestVersion)
        return norvi::kStatusBadInput;
    try
    {
        faxdata::DataConsumer consumer;
        if (faxdata::CreateFileConsumer(r->fd, consumer) != norvi::kStatusOk)
            return norvi::kStatusIoError;
        return faxdata::DrawFaxCover(consumer, r->page, r->fromLabel, r->senderText, r->toLabel,
                                     r->recipientText, r->notesLabel, r->notesText, r->watermark);
    }
    catch (...)
    {
        return norvi::kStatusFailed;
    }
}
