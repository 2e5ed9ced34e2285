// The address-book picker's entries: one fax recipient per phone value of each person, by group.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "faxdata/FaxRecipient.h"
#include "platform/AddressBook.h"

namespace norvi::lanfax
{

//
// 'PickerEntries' - Recipients offered by the picker.  groupNames lists the
// keys of byGroup: the "All Entries" name first (every person), then the
// address book's groups in book order.
//
struct PickerEntries
{
    std::vector<std::string> groupNames;                                  // "All Entries" first
    std::map<std::string, std::vector<faxdata::FaxRecipientRef>> byGroup; // recipients per group
};

//
// 'RecipientNamesFromPerson()' - The first and last name a person is listed
// under: a company card gives its organisation and no last name.
//
void RecipientNamesFromPerson(const addressbook::Person& person, faxdata::OptionalText& firstName,
                              faxdata::OptionalText& lastName);

//
// 'buildPickerEntries()' - The entries of a loaded book: for every person
// with at least one phone value, one recipient per phone value (fax number =
// the value, label = localizeLabel(value's label)), with the person's uid,
// organisation, first e-mail, first phone and mailbox, appended to "All
// Entries" and to each group that lists the person.  Groups of the same name
// share one key.  Runs in time linear in the book's size.
//
PickerEntries
buildPickerEntries(const addressbook::AddressBook& book, const std::string& allEntriesName,
                   const std::function<std::string(const std::string&)>& localizeLabel);

//
// 'recipientMatchesSearch()' - Whether the last name, first name, fax number
// or fax number label begins with the search text, ignoring case.  An empty
// search matches everything.
//
bool recipientMatchesSearch(const faxdata::FaxRecipient& recipient, std::string_view search);

} // namespace norvi::lanfax
