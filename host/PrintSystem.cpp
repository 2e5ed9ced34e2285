// The print system as plug-ins see it: print session, printers and tickets.
#include "host/PrintSystem.h"

namespace norvi::host
{

namespace
{

// The value under key of a ticket; null with a status when there is none.
const plist::Value*
item(PMTicketRef ticket, std::string_view key, Status& st)
{
    // A null ticket and a ticket that is not a dictionary both give kStatusInvalidTicket. st is
    // set on every path, so callers can read it whenever the result is null.
    if (!ticket || !ticket->isDictionary())
    {
        st = kStatusInvalidTicket;
        return nullptr;
    }
    const plist::Value* v = ticket->find(key);
    // A key that is present gives kStatusOk whatever its type. Each typed reader below checks the
    // type itself and reports a mismatch as kStatusTicketValueUnreadable.
    st = v ? kStatusOk : kStatusKeyNotFound;
    return v;
}

Status
setItem(PMTicketRef ticket, std::string_view key, plist::Value value)
{
    // A ticket that is some other property-list value also gives null here, so a write never turns
    // it into a dictionary. An existing value under key is replaced whole, not merged.
    plist::Dictionary* d = ticket ? ticket->asDictionary() : nullptr;
    if (!d)
        return kStatusInvalidTicket;
    (*d)[std::string(key)] = std::move(value);
    return kStatusOk;
}

} // namespace

Status
PMSessionGetDataFromSession(PMPrintSession session, std::string_view key, plist::Value* out)
{
    // A null out pointer is reported as kStatusInvalidSession too. A missing key gets its status
    // from the session's own data().
    if (!session || !out)
        return kStatusInvalidSession;
    return session->data(key, *out);
}

Status
PMSessionGetCurrentPrinter(PMPrintSession session, PMPrinter* out)
{
    // out is cleared before the checks, so every failure leaves it null. That includes a session
    // with no current printer, which also reports kStatusInvalidSession.
    if (out)
        *out = nullptr;
    if (!session || !out)
        return kStatusInvalidSession;
    *out = session->currentPrinter();
    return *out ? kStatusOk : kStatusInvalidSession;
}

Status
PMSessionCreatePrinterList(PMPrintSession session, std::vector<std::string>* names,
                           std::int32_t* currentIndex)
{
    if (!session || !names || !currentIndex)
        return kStatusInvalidSession;
    // Both outputs are reset before the session is asked. A reused vector therefore starts empty,
    // and the index stays -1 unless the session sets one.
    names->clear();
    *currentIndex = -1;
    return session->printerNames(*names, *currentIndex);
}

Status
sessionTicketForReference(PMPrintSession session, std::int32_t reference, PMTicketRef* out)
{
    *out = nullptr;
    if (!session)
        return kStatusInvalidSession;
    *out = session->ticketForReference(reference);
    // A reference the session does not know leaves out null and gives kStatusInvalidTicket.
    return *out ? kStatusOk : kStatusInvalidTicket;
}

SharedAnswers*
sessionSharedAnswers(PMPrintSession session)
{
    return session ? session->sharedAnswers() : nullptr;
}

Status
PMPrinterGetDescriptionURL(PMPrinter printer, std::string_view descriptionType, std::string* url)
{
    if (!printer || !url)
        return kStatusInvalidSession;
    // The string is emptied first, so a printer that writes nothing leaves it empty rather than
    // holding an earlier value.
    url->clear();
    return printer->descriptionURL(descriptionType, *url);
}

Status
PMPrinterGetDeviceURI(PMPrinter printer, std::string* uri)
{
    if (!printer || !uri)
        return kStatusInvalidSession;
    uri->clear();
    return printer->deviceURI(*uri);
}

Status
printerNamedPrinterURI(PMPrinter printer, std::string* uri)
{
    if (!printer || !uri)
        return kStatusInvalidSession;
    uri->clear();
    return printer->namedPrinterURI(*uri);
}

const std::string*
PMPrinterGetName(PMPrinter printer)
{
    // The pointer refers to the string that name() returns a reference to, so it is valid only
    // while that string is.
    return printer ? &printer->name() : nullptr;
}

Status
PMTicketGetPPDDict(PMTicketRef ticket, plist::Dictionary** out)
{
    *out = nullptr;
    plist::Dictionary* d = ticket ? ticket->asDictionary() : nullptr;
    if (!d)
        return kStatusInvalidTicket;
    // operator[] creates the entry when it is absent, and any value of another type there is
    // overwritten with an empty dictionary. So this call can change the ticket even when the
    // caller only reads.
    plist::Value& ppd = (*d)[std::string(kPPDDictKey)];
    if (!ppd.isDictionary())
        ppd = plist::Value::dictionary();
    *out = ppd.asDictionary();
    return kStatusOk;
}

Status
PMTicketGetCFString(PMTicketRef ticket, std::string_view key, std::string* out)
{
    out->clear();
    Status st;
    const plist::Value* v = item(ticket, key, st);
    if (!v)
        return st;
    // A value of another type stays distinct from a missing key, and out stays empty.
    if (!v->asString())
        return kStatusTicketValueUnreadable;
    *out = *v->asString();
    return kStatusOk;
}

Status
PMTicketGetBoolean(PMTicketRef ticket, std::string_view key, bool* out)
{
    *out = false;
    Status st;
    const plist::Value* v = item(ticket, key, st);
    if (!v)
        return st;
    // On any failure out stays false, so a caller that ignores the status reads false.
    if (!v->asBoolean())
        return kStatusTicketValueUnreadable;
    *out = *v->asBoolean();
    return kStatusOk;
}

Status
PMTicketGetCFDictionary(PMTicketRef ticket, std::string_view key, plist::Value* out)
{
    *out = plist::Value::dictionary();
    Status st;
    const plist::Value* v = item(ticket, key, st);
    if (!v)
        return st;
    // Because out was preset to an empty dictionary, a failed read still leaves the caller a
    // dictionary.
    if (!v->isDictionary())
        return kStatusTicketValueUnreadable;
    *out = *v;
    return kStatusOk;
}

Status
PMTicketGetCFArray(PMTicketRef ticket, std::string_view key, plist::Value* out)
{
    *out = plist::Value::array();
    Status st;
    const plist::Value* v = item(ticket, key, st);
    if (!v)
        return st;
    // As with dictionaries, a failed read leaves out as an empty array.
    if (!v->isArray())
        return kStatusTicketValueUnreadable;
    *out = *v;
    return kStatusOk;
}

Status
PMTicketGetPMRect(PMTicketRef ticket, std::string_view key, PMRect* out)
{
    *out = PMRect{};
    Status st;
    const plist::Value* v = item(ticket, key, st);
    if (!v)
        return st;
    // A rectangle is stored as the array [top, left, bottom, right].
    const plist::Array* a = v->asArray();
    // The element order matches PMTicketSetPMRect: a stored [10, 20, 300, 400] reads as top 10,
    // left 20, bottom 300, right 400. Any other length fails and leaves out all zero.
    if (!a || a->size() != 4)
        return kStatusTicketValueUnreadable;
    double n[4];
    for (std::size_t i = 0; i < 4; i++)
    {
        auto r = (*a)[i].asReal();
        // One element that asReal() rejects discards the elements already read and fails the whole
        // call.
        if (!r)
            return kStatusTicketValueUnreadable;
        n[i] = *r;
    }
    *out = PMRect{n[0], n[1], n[2], n[3]};
    return kStatusOk;
}

Status
PMTicketSetPMRect(PMTicketRef ticket, std::string_view key, const PMRect& rect)
{
    // top, left, bottom, right are written in that order, which is the layout PMTicketGetPMRect
    // reads back.
    return setItem(ticket, key,
                   plist::Value(plist::Array{plist::Value(rect.top), plist::Value(rect.left),
                                             plist::Value(rect.bottom), plist::Value(rect.right)}));
}

Status
PMTicketGetTicket(PMTicketRef ticket, std::string_view key, PMTicketRef* out)
{
    *out = nullptr;
    if (!ticket || !ticket->isDictionary())
        return kStatusInvalidTicket;
    // Unlike item(), this hands back a mutable pointer into the parent ticket, so edits to the
    // nested ticket land in the parent.
    plist::Value* v = ticket->find(key);
    if (!v)
        return kStatusKeyNotFound;
    if (!v->isDictionary())
        return kStatusTicketValueUnreadable;
    *out = v;
    return kStatusOk;
}

Status
PMTicketSetCFDictionary(PMTicketRef ticket, std::string_view /*creator*/, std::string_view key,
                        const plist::Value& dictionary, bool /*locked*/)
{
    // The creator and lock flag are ignored. Only the value's type is checked, and the new value
    // replaces any existing one under key.
    if (!dictionary.isDictionary())
        return kStatusBadInput;
    return setItem(ticket, key, dictionary);
}

Status
PMTicketSetCFArray(PMTicketRef ticket, std::string_view /*creator*/, std::string_view key,
                   const plist::Value& array, bool /*locked*/)
{
    if (!array.isArray())
        return kStatusBadInput;
    return setItem(ticket, key, array);
}

bool
PMTicketContainsItem(PMTicketRef ticket, std::string_view key)
{
    // Any value type counts as present, unlike the typed readers. A null ticket answers false.
    return ticket && ticket->find(key) != nullptr;
}

} // namespace norvi::host
