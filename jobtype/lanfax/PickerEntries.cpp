// The address-book picker's entries: one fax recipient per phone value of each person, by group.
#include "jobtype/lanfax/PickerEntries.h"

#include <QString>

#include <unordered_map>

#include "faxdata/FaxOptionKeys.h"

namespace norvi::lanfax
{

void
RecipientNamesFromPerson(const addressbook::Person& person, faxdata::OptionalText& firstName,
                         faxdata::OptionalText& lastName)
{
    // A company card is listed under its organisation; the last name is reset so that no value the
    // caller passed in survives.
    if (person.isCompany)
    {
        firstName = person.organization;
        lastName.reset();
        return;
    }
    firstName = person.firstName;
    lastName = person.lastName;
}

PickerEntries
buildPickerEntries(const addressbook::AddressBook& book, const std::string& allEntriesName,
                   const std::function<std::string(const std::string&)>& localizeLabel)
{
    PickerEntries entries;
    entries.groupNames.push_back(allEntriesName);
    // operator[] creates the empty list, so the "All Entries" key exists even when no person has a
    // phone.
    entries.byGroup[allEntriesName];

    // Which groups list each person, from one pass over the groups.
    std::unordered_map<std::string, std::vector<std::string>> groupsOfPerson;
    for (const addressbook::Group& group : book.groups())
    {
        // Groups with the same name share one key, and only the first adds to groupNames, so
        // groupNames stays in step with the keys of byGroup.
        if (entries.byGroup.find(group.name) == entries.byGroup.end())
        {
            entries.groupNames.push_back(group.name);
            entries.byGroup[group.name];
        }
        for (const std::string& member : group.members)
        {
            std::vector<std::string>& names = groupsOfPerson[member];
            // A person in two groups of the same name is recorded once under that name, so that
            // group does not list their recipients twice.
            if (std::find(names.begin(), names.end(), group.name) == names.end())
                names.push_back(group.name);
        }
    }

    std::map<std::string, std::string> labelCache; // localised labels, asked once each
    // The reference stays valid because std::map nodes do not move when later labels are added. A
    // null localizeLabel keeps the raw label.
    auto label = [&](const std::string& raw) -> const std::string& {
        auto found = labelCache.find(raw);
        if (found == labelCache.end())
            found = labelCache.emplace(raw, localizeLabel ? localizeLabel(raw) : raw).first;
        return found->second;
    };

    for (const addressbook::Person& person : book.persons())
    {
        if (person.phones.empty())
            continue;
        faxdata::OptionalText first, last;
        RecipientNamesFromPerson(person, first, last);
        const std::string* mailbox = person.customProperty(faxdata::kComNorviMailboxProperty);

        // These pointers into byGroup stay valid because every group key was created above and map
        // elements do not move.
        std::vector<std::vector<faxdata::FaxRecipientRef>*> targets{
            &entries.byGroup[allEntriesName]};
        if (auto found = groupsOfPerson.find(person.uid); found != groupsOfPerson.end())
            for (const std::string& name : found->second)
                targets.push_back(&entries.byGroup[name]);

        // A person with two phones in one group gives four recipients: two in "All Entries" and
        // two in the group. Each recipient's fax number is its own phone, but its phone number is
        // always the person's first phone.
        for (auto* target : targets)
            for (const addressbook::LabeledValue& phone : person.phones)
            {
                faxdata::FaxRecipientRef r =
                    faxdata::FaxRecipient::create(first, last, phone.value);
                r->setFaxNumberLabel(label(phone.label));
                r->setUID(person.uid);
                r->setOrganization(person.organization);
                if (!person.emails.empty())
                    r->setEmailAddress(person.emails.front().value);
                r->setPhoneNumber(person.phones.front().value);
                if (mailbox)
                    r->setMailbox(*mailbox);
                target->push_back(std::move(r));
            }
    }
    return entries;
}

namespace
{

bool
beginsWith(const faxdata::OptionalText& text, const QString& search)
{
    // Absent text never matches.
    return text && QString::fromStdString(*text).startsWith(search, Qt::CaseInsensitive);
}

} // namespace

bool
recipientMatchesSearch(const faxdata::FaxRecipient& r, std::string_view search)
{
    if (search.empty())
        return true;
    // A string_view need not end in a null, so its length is passed explicitly.
    QString s = QString::fromUtf8(search.data(), static_cast<qsizetype>(search.size()));
    return beginsWith(r.lastName(), s) || beginsWith(r.firstName(), s) ||
           beginsWith(r.faxNumber(), s) || beginsWith(r.faxNumberLabel(), s);
}

} // namespace norvi::lanfax
