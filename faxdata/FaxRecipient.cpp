// Fax recipients and recipient lists: their ticket form and helpers (their address-book links
// are in FaxRecipientAddressBook.cpp).
#include "faxdata/FaxRecipient.h"

#include <algorithm>
#include <utility>

#include "faxdata/FaxOptionKeys.h"

namespace norvi::faxdata
{

namespace
{

OptionalText
textAt(const plist::Value* dict, std::string_view key)
{
    // The string is copied out. Any other result from the lookup leaves the field unset.
    if (const std::string* s = plist::findString(dict, key))
        return *s;
    return std::nullopt;
}

void
putText(plist::Dictionary& d, std::string_view key, const OptionalText& v)
{
    // Unset fields are left out of the dictionary rather than written as empty text, so
    // fromTicket() tells unset and empty apart again.
    if (v)
        d.emplace(std::string(key), plist::Value(*v));
}

} // namespace

//
// Handles.
//

FaxRecipientRef::FaxRecipientRef(FaxRecipient* adopted)
    : recipient_(adopted), held_(adopted ? 1 : 0)
{
}

// The copy holds exactly one count, however many the source handle holds.
FaxRecipientRef::FaxRecipientRef(const FaxRecipientRef& other) : recipient_(other.recipient_)
{
    if (recipient_)
    {
        recipient_->count_++;
        held_ = 1;
    }
}

// The source is left empty with no counts, so its destructor gives nothing back.
FaxRecipientRef::FaxRecipientRef(FaxRecipientRef&& other) noexcept
    : recipient_(std::exchange(other.recipient_, nullptr)), held_(std::exchange(other.held_, 0))
{
}

FaxRecipientRef&
FaxRecipientRef::operator=(const FaxRecipientRef& other)
{
    // The copy takes its count before this handle gives back its own. Assigning a handle to
    // itself, with a count of 1, goes 1 to 2 to 1 and never frees the recipient.
    FaxRecipientRef copy(other); // take the new count before giving back the old ones
    *this = std::move(copy);
    return *this;
}

FaxRecipientRef&
FaxRecipientRef::operator=(FaxRecipientRef&& other) noexcept
{
    // Without this guard, reset() would drop this handle's counts and then adopt the now-empty
    // pointer.
    if (this != &other)
    {
        reset();
        recipient_ = std::exchange(other.recipient_, nullptr);
        held_ = std::exchange(other.held_, 0);
    }
    return *this;
}

FaxRecipientRef::~FaxRecipientRef()
{
    reset();
}

void
FaxRecipientRef::reset()
{
    // Each release() lowers held_. The loop ends when release() clears recipient_ at held_ 0, so a
    // handle holding 3 counts calls release() three times.
    while (recipient_)
        release();
}

int
FaxRecipientRef::retain()
{
    if (!recipient_)
        return 0;
    held_++;
    // held_ rises with count_, so reset() later gives this extra count back too.
    return ++recipient_->count_;
}

int
FaxRecipientRef::release()
{
    if (!recipient_)
        return 0;
    held_--;
    // The recipient is deleted at count 0. The pointer is cleared only once this handle holds no
    // counts, so counts held by other handles are never given back here.
    int count = --recipient_->count_;
    if (count == 0)
        delete recipient_;
    if (held_ == 0)
        recipient_ = nullptr;
    return count;
}

int
FaxRecipientRetain(FaxRecipientRef& recipient)
{
    return recipient.retain();
}

int
FaxRecipientRelease(FaxRecipientRef& recipient)
{
    return recipient.release();
}

//
// Recipients.
//

FaxRecipientRef
FaxRecipient::create()
{
    // The private constructor adopts the count_ of 1 the new recipient starts with, giving the
    // handle held_ 1.
    return FaxRecipientRef(new FaxRecipient());
}

FaxRecipientRef
FaxRecipient::create(OptionalText firstName, OptionalText lastName, OptionalText faxNumber)
{
    FaxRecipientRef r = create();
    r->setFirstName(std::move(firstName));
    r->setLastName(std::move(lastName));
    r->setFaxNumber(std::move(faxNumber));
    return r;
}

FaxRecipientRef
FaxRecipient::createFromTicket(const plist::Value* ticket)
{
    FaxRecipientRef r = create();
    r->fromTicket(ticket);
    return r;
}

FaxRecipientRef
FaxRecipient::createCopy(const FaxRecipient& other)
{
    // Only the nine fields, uid included, are copied. The new recipient keeps its own count of 1.
    FaxRecipientRef r = create();
    *r = other;
    return r;
}

FaxRecipient&
FaxRecipient::operator=(const FaxRecipient& other)
{
    if (this != &other)
    {
        setFirstName(other.firstName_);
        setLastName(other.lastName_);
        setFaxNumber(other.faxNumber_);
        setFaxNumberLabel(other.faxNumberLabel_);
        setOrganization(other.organization_);
        setPhoneNumber(other.phoneNumber_);
        setEmailAddress(other.emailAddress_);
        setMailbox(other.mailbox_);
        setUID(other.uid_);
    }
    return *this;
}

void
FaxRecipient::fromTicket(const plist::Value* ticket)
{
    // Every field is reassigned, so a key missing from the ticket clears a value set earlier.
    setFirstName(textAt(ticket, kFirstNameKey));
    setLastName(textAt(ticket, kLastNameKey));
    setFaxNumber(textAt(ticket, kFaxNumberKey));
    setFaxNumberLabel(textAt(ticket, kFaxNumberLabelKey));
    setOrganization(textAt(ticket, kOrganizationKey));
    setPhoneNumber(textAt(ticket, kPhoneNumberKey));
    setEmailAddress(textAt(ticket, kEmailAddressKey));
    setMailbox(textAt(ticket, kMailboxKey));
    setUID(textAt(ticket, kUIDKey));
}

plist::Value
FaxRecipient::toTicket() const
{
    plist::Dictionary d;
    putText(d, kFirstNameKey, firstName_);
    putText(d, kLastNameKey, lastName_);
    putText(d, kFaxNumberKey, faxNumber_);
    putText(d, kFaxNumberLabelKey, faxNumberLabel_);
    putText(d, kOrganizationKey, organization_);
    putText(d, kPhoneNumberKey, phoneNumber_);
    putText(d, kEmailAddressKey, emailAddress_);
    putText(d, kMailboxKey, mailbox_);
    putText(d, kUIDKey, uid_);
    return plist::Value(std::move(d));
}

//
// Lists.
//

FaxRecipientList::FaxRecipientList(const plist::Value* ticket)
{
    fromTicket(ticket);
}

FaxRecipientList::FaxRecipientList(const FaxRecipientList& other)
{
    // Each element is a new recipient whose only count is held by this list. Edits through one
    // list never reach the other.
    items_.reserve(other.items_.size());
    for (const FaxRecipientRef& r : other.items_)
        items_.push_back(FaxRecipient::createCopy(*r));
}

FaxRecipientList&
FaxRecipientList::operator=(const FaxRecipientList& other)
{
    if (this != &other)
    {
        // The copy is built first, so the list keeps its elements if copying stops partway.
        FaxRecipientList copy(other);
        items_ = std::move(copy.items_);
    }
    return *this;
}

FaxRecipientRef
FaxRecipientList::recipientAtIndex(std::size_t index) const
{
    // The returned handle takes its own count, so the recipient outlives a later removal from the
    // list.
    return index < items_.size() ? items_[index] : FaxRecipientRef();
}

bool
FaxRecipientList::removeAtIndex(std::size_t index)
{
    if (index >= items_.size())
        return false;
    // Erasing destroys the list's handle and gives back its count. The recipient is deleted only
    // if no other handle holds it.
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

bool
FaxRecipientList::remove(const FaxRecipientRef& recipient)
{
    // Elements are matched by pointer identity through FaxRecipientRef::operator==, not by field
    // values.
    auto it = std::find(items_.begin(), items_.end(), recipient);
    if (!recipient || it == items_.end())
        return false;
    items_.erase(it);
    return true;
}

bool
FaxRecipientList::insertAtIndex(const FaxRecipientRef& recipient, std::size_t index)
{
    if (!recipient || index > items_.size())
        return false;
    // The vector stores a copy of the handle, so the list takes its own count. An index equal to
    // the size appends.
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), recipient);
    return true;
}

bool
FaxRecipientList::append(const FaxRecipientRef& recipient)
{
    return insertAtIndex(recipient, items_.size());
}

bool
FaxRecipientList::containsRecipient(const FaxRecipient& recipient) const
{
    // Only these three fields are compared: unset equals only unset, and two recipients differing
    // only in phone or organization still match.
    return std::any_of(items_.begin(), items_.end(), [&](const FaxRecipientRef& r) {
        return r->firstName() == recipient.firstName() && r->lastName() == recipient.lastName() &&
               r->faxNumber() == recipient.faxNumber();
    });
}

plist::Value
FaxRecipientList::toTicket() const
{
    plist::Array a;
    a.reserve(items_.size());
    for (const FaxRecipientRef& r : items_)
        a.push_back(r->toTicket());
    return plist::Value(std::move(a));
}

std::size_t
FaxRecipientList::fromTicket(const plist::Value* ticket)
{
    // The list is emptied first, so a null or non-array ticket leaves it empty and returns 0.
    items_.clear();
    if (const plist::Array* a = ticket ? ticket->asArray() : nullptr)
        for (const plist::Value& element : *a)
            if (element.isDictionary())
                items_.push_back(FaxRecipient::createFromTicket(&element));
    return items_.size();
}

//
// Free functions.
//

std::string
CopyDialingStringFromFaxNumber(std::string_view faxNumber)
{
    std::string out;
    // Only characters in the dialling alphabet are kept, so "+1 (555) 123-4567" becomes
    // "15551234567". A lowercase "s" is dropped, since only "S" is listed.
    for (char c : faxNumber)
        if (kDialingAlphabet.find(c) != std::string_view::npos)
            out += c;
    return out;
}

std::string
CreateLANFaxSenderInformation(std::string_view name, std::string_view organization,
                              std::string_view email, std::string_view phoneLabel,
                              std::string_view phone, std::string_view faxLabel,
                              std::string_view fax)
{
    std::string out;
    // Empty parts leave no blank line: name "Ann" with empty organization and e-mail gives
    // "Ann\n".
    for (std::string_view line : {name, organization, email})
        if (!line.empty())
        {
            out += line;
            out += '\n';
        }
    auto labelled = [&](std::string_view label, std::string_view number) {
        // An empty number drops the whole line. An empty label with a number still gives " :
        // 123\n".
        if (number.empty())
            return;
        out += label;
        out += " : ";
        out += number;
        out += '\n';
    };
    labelled(phoneLabel, phone);
    labelled(faxLabel, fax);
    return out;
}

std::string
DisplayNameFromRecipient(const FaxRecipient& recipient)
{
    // value_or("") makes an unset name and an empty name behave alike.
    std::string first = recipient.firstName().value_or("");
    const std::string last = recipient.lastName().value_or("");
    if (first.empty())
        return last;
    if (last.empty())
        return first;
    // For example, "Ann" and "Lee" give "Ann Lee".
    return first + " " + last;
}

} // namespace norvi::faxdata
