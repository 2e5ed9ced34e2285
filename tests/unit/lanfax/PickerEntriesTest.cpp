// The address-book picker's entries: who is offered, under which names, groups and labels, and
// which entries a search text keeps.
#include <gtest/gtest.h>

#include "jobtype/lanfax/PickerEntries.h"
#include "tests/support/TestSupport.h"

namespace
{

using namespace norvi;
namespace fd = norvi::faxdata;

// Renders each recipient as "display name|fax number|fax label|mailbox", with an absent field as
// an empty string, so a whole group can be compared as one vector of strings; Carla's
// "…|<work-fax>|17" is the only row here with a mailbox.
std::vector<std::string>
rows(const std::vector<fd::FaxRecipientRef>& recipients)
{
    std::vector<std::string> out;
    for (const fd::FaxRecipientRef& r : recipients)
        out.push_back(fd::DisplayNameFromRecipient(*r) + "|" + r->faxNumber().value_or("") + "|" +
                      r->faxNumberLabel().value_or("") + "|" + r->mailbox().value_or(""));
    return out;
}

// tests/fixtures/lanfax-contacts.vcf: a company card, a person with three numbers, a group of
// two, a person without a phone (never offered) and the own card.
TEST(PickerEntries, OnePerPhoneValueByGroupCompaniesByOrganization)
{
    addressbook::AddressBook book(std::string(NORVI_TEST_FIXTURES) + "/lanfax-contacts.vcf");
    ASSERT_EQ(book.load(), kStatusOk);
    // The label callback wraps each label in angle brackets, so every expected "<…>" shows that a
    // label went through the callback: "work-fax" comes back as "<work-fax>".
    lanfax::PickerEntries entries = lanfax::buildPickerEntries(
        book, "Everyone", [](const std::string& label) { return "<" + label + ">"; });
    // The all-entries group takes the name given to buildPickerEntries and comes first, ahead of
    // the book's own group.
    EXPECT_EQ(entries.groupNames, (std::vector<std::string>{"Everyone", "Sales"}));
    // Bob Roe gives three rows, one per phone value, each with its own label; the person without a
    // phone gives none; the company card is listed under "Acme Tools"; the own card is offered
    // too.
    EXPECT_EQ(rows(entries.byGroup["Everyone"]),
              (std::vector<std::string>{
                  "Ann Lee|+1 585 555 0101|<work-fax>|", "Bob Roe|555 0102|<work-fax>|",
                  "Bob Roe|555 0202|<home-fax>|", "Bob Roe|555 0302|<mobile>|",
                  "Carla Diaz|555 0103|<work-fax>|17", "Dan Dunn|555 0104|<work-fax>|",
                  "Acme Tools|555 0105|<work-fax>|", "Sam Sender|555 0900|<work>|"}));
    // A group lists only its members, in the same order and row form as in the all-entries group.
    EXPECT_EQ(rows(entries.byGroup["Sales"]),
              (std::vector<std::string>{"Carla Diaz|555 0103|<work-fax>|17",
                                        "Dan Dunn|555 0104|<work-fax>|"}));
    // Beyond the row fields, an entry keeps the card's uid, organization and e-mail address.
    const fd::FaxRecipientRef& ann = entries.byGroup["Everyone"].front();
    EXPECT_EQ(ann->uid(), "urn:uuid:aaaaaaaa-0000-4000-8000-000000000001");
    EXPECT_EQ(ann->organization(), "Lee Print");
    EXPECT_EQ(ann->emailAddress(), "ann@example.test");
    // Index 3 is Bob's mobile row (555 0302), yet phoneNumber() gives the card's first phone
    // value, 555 0102.
    EXPECT_EQ(entries.byGroup["Everyone"][3]->phoneNumber(), "555 0102"); // the first phone value
}

TEST(PickerEntries, SearchMatchesBeginningsIgnoringCase)
{
    fd::FaxRecipientRef r = fd::FaxRecipient::create("Carla", "Diaz", "555 0103");
    r->setFaxNumberLabel("work fax");
    struct Case
    {
        const char* search;
        bool matches;
    } cases[] = {{"", true},     {"dI", true},   {"CAR", true},   {"555 01", true},
                 {"WORK", true}, {"iaz", false}, {"0103", false}, {"Diaz Carla", false}};
    for (const Case& c : cases)
        EXPECT_EQ(lanfax::recipientMatchesSearch(*r, c.search), c.matches) << c.search;
}

TEST(PickerEntries, ThousandsOfCardsAndAnEmptyBook)
{
    test::TempDir dir;
    std::string text;
    // Each card is a person with one work fax number, so each of the 3000 cards gives exactly one
    // entry.
    for (int i = 0; i < 3000; i++)
        text += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Person" + std::to_string(i) +
                ";Some;;;\r\nTEL;TYPE=work,fax:555 " + std::to_string(i) + "\r\nEND:VCARD\r\n";
    test::writeFile(dir.file("big.vcf"), text);
    addressbook::AddressBook big(dir.file("big.vcf"));
    ASSERT_EQ(big.load(), kStatusOk);
    // A null label callback is accepted.
    EXPECT_EQ(lanfax::buildPickerEntries(big, "All", nullptr).byGroup["All"].size(), 3000u);

    // A book file that does not exist still loads with kStatusOk and has no cards.
    addressbook::AddressBook none(dir.file("missing.vcf"));
    ASSERT_EQ(none.load(), kStatusOk);
    lanfax::PickerEntries empty = lanfax::buildPickerEntries(none, "All", nullptr);
    // Even an empty book offers the all-entries group, with no entries in it.
    EXPECT_EQ(empty.groupNames, (std::vector<std::string>{"All"}));
    EXPECT_TRUE(empty.byGroup["All"].empty());
}

} // namespace
