// The address-book links of fax recipients and recipient lists: a recipient's person, and
// recipients and lists saved into the user's book.  Apart from FaxRecipient.cpp so that only
// what edits the book (the LAN fax dialogs) links the address book; the filter does not.
#include "faxdata/FaxRecipient.h"

#include <string>
#include <utility>
#include <vector>

#include "faxdata/FaxOptionKeys.h"
#include "platform/AddressBook.h"

namespace norvi::faxdata
{

using addressbook::AddressBook;
using addressbook::Person;

namespace
{

// The address-book person for a recipient (without uid).
Person
personFromRecipient(const FaxRecipient& r)
{
    Person p;
    p.firstName = r.firstName();
    p.lastName = r.lastName();
    if (r.faxNumber())
        p.phones.push_back({std::string(addressbook::kWorkFaxLabel), *r.faxNumber()});
    if (r.phoneNumber())
        p.phones.push_back({std::string(addressbook::kWorkLabel), *r.phoneNumber()});
    if (r.emailAddress())
        p.emails.push_back({std::string(addressbook::kWorkLabel), *r.emailAddress()});
    p.organization = r.organization();
    if (r.mailbox())
        p.setCustomProperty(kComNorviMailboxProperty, *r.mailbox());
    return p;
}

// Add a recipient's person to the book (not saved); its new uid on success.
std::optional<std::string>
addPersonFor(const FaxRecipient& r, AddressBook& book)
{
    if (r.mailbox() && !book.hasPersonProperty(kComNorviMailboxProperty) &&
        book.addPersonProperty(kComNorviMailboxProperty) != kStatusOk)
        return std::nullopt;
    Person p = personFromRecipient(r);
    if (book.addPerson(p) != kStatusOk)
        return std::nullopt;
    return p.uid;
}

// Take back records added to a book whose save failed.
void
rollBack(AddressBook& book, const std::vector<std::string>& uids)
{
    for (auto it = uids.rbegin(); it != uids.rend(); ++it)
        (void)book.removeRecord(*it);
}

} // namespace

std::optional<Person>
FaxRecipient::abRecord(const AddressBook& book) const
{
    if (!uid_)
        return std::nullopt;
    return book.person(*uid_);
}

bool
FaxRecipient::commitToAddressBook(AddressBook& book)
{
    std::optional<std::string> uid = addPersonFor(*this, book);
    if (!uid)
        return false;
    if (book.save() != kStatusOk)
    {
        rollBack(book, {*uid});
        return false;
    }
    setUID(std::move(uid));
    return true;
}

bool
FaxRecipientList::saveAsABGroupWithName(std::string_view name, AddressBook& book)
{
    addressbook::Group group;
    group.name = std::string(name);
    if (book.addGroup(group) != kStatusOk)
        return false;

    // Every record added here, to take back on failure; and the new uid of
    // each recipient that had no person yet (a recipient listed twice gets one).
    std::vector<std::string> added{group.uid};
    std::vector<std::pair<FaxRecipient*, std::string>> newUids;
    for (const FaxRecipientRef& r : items_)
    {
        std::optional<std::string> uid;
        for (const auto& [who, id] : newUids)
            if (who == r.get())
                uid = id;
        if (!uid && r->uid() && book.person(*r->uid()))
            uid = r->uid();
        if (!uid)
        {
            uid = addPersonFor(*r, book);
            if (!uid)
            {
                rollBack(book, added);
                return false;
            }
            added.push_back(*uid);
            newUids.emplace_back(r.get(), *uid);
        }
        if (book.addMember(group.uid, *uid) != kStatusOk)
        {
            rollBack(book, added);
            return false;
        }
    }

    if (book.save() != kStatusOk)
    {
        rollBack(book, added);
        return false;
    }
    for (auto& [who, id] : newUids)
        who->setUID(id);
    return true;
}

} // namespace norvi::faxdata
