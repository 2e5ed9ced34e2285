// Fax recipients: helpers, counting handles, lists, ticket forms and address-book links.
#include "faxdata/FaxRecipient.h"

#include <gtest/gtest.h>

#include "faxdata/FaxOptionKeys.h"
#include "platform/AddressBook.h"
#include "tests/support/TestSupport.h"

namespace
{

using namespace norvi::faxdata;
using norvi::addressbook::AddressBook;
using norvi::addressbook::LabeledValue;
using norvi::plist::Value;

// Each case runs a number through CopyDialingStringFromFaxNumber and keeps only dialing
// characters. For "+1 (585) 555-0100 x2", the plus, spaces, parentheses, hyphens and lower-case x
// are dropped. The pieces 1, 585, 555, 0100 and 2 are then joined as "158555501002". Letter case
// matters: "S" and upper-case A to D pass, while "s" and lower-case a to d do not.
TEST(FaxRecipient, CopyDialingStringFromFaxNumber)
{
    struct Case
    {
        const char* name;
        const char* number;
        const char* expected;
    } cases[] = {
        {"punctuation and extension letters dropped", "+1 (585) 555-0100 x2", "158555501002"},
        {"dialling characters kept", "9,555*12#", "9,555*12#"},
        {"upper-case S kept, lower-case s dropped", "5s5S5", "55S5"},
        {"whole alphabet", "0123456789*#=:!,/S$<>ABCD", "0123456789*#=:!,/S$<>ABCD"},
        {"lower-case tone letters dropped", "abcd", ""},
        {"quotes and line ends cannot pass", "\"5\";\n%%X", "5"},
        {"non-ASCII digits dropped",
         "\xEF\xBC\x91"
         "2",
         "2"},
        {"empty", "", ""},
    };
    // Streaming c.name into each expectation makes a failing row report which rule broke.
    for (const Case& c : cases)
        EXPECT_EQ(CopyDialingStringFromFaxNumber(c.number), c.expected) << c.name;
}

// DisplayNameFromRecipient puts one space between the names only when both are present. An empty
// first name behaves like an unset one, so ("", "Lee") gives "Lee" and not " Lee".
TEST(FaxRecipient, DisplayNameFromRecipient)
{
    struct Case
    {
        const char* name;
        OptionalText first, last;
        const char* expected;
    } cases[] = {
        {"both", "Ann", "Lee", "Ann Lee"},
        {"only a last name: no leading space", std::nullopt, "Lee", "Lee"},
        {"only a first name: no trailing space", "Ann", std::nullopt, "Ann"},
        {"empty first name counts as missing", "", "Lee", "Lee"},
        {"neither", std::nullopt, std::nullopt, ""},
    };
    // Every recipient gets fax number "1", which plays no part in the expected names.
    for (const Case& c : cases)
        EXPECT_EQ(DisplayNameFromRecipient(*FaxRecipient::create(c.first, c.last, "1")), c.expected)
            << c.name;
}

// CreateLANFaxSenderInformation writes name, organization, e-mail, phone and fax in that order,
// one line each, every line ending in a newline. Phone and fax take the form "label : value", so
// "Phone" and "1" give "Phone : 1". An empty field drops its whole line, so all-empty input gives
// an empty string.
TEST(FaxRecipient, CreateLANFaxSenderInformation)
{
    struct Case
    {
        const char* name;
        const char *n, *org, *email, *phone, *fax;
        const char* expected;
    } cases[] = {
        {"name and phone only", "A", "", "", "1", "", "A\nPhone : 1\n"},
        {"everything", "A", "Org", "a@x", "1", "2", "A\nOrg\na@x\nPhone : 1\nFax : 2\n"},
        {"fax without phone", "", "", "", "", "2", "Fax : 2\n"},
        {"nothing", "", "", "", "", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            CreateLANFaxSenderInformation(c.n, c.org, c.email, "Phone", c.phone, "Fax", c.fax),
            c.expected)
            << c.name;
}

// create starts the count at 1. retain on the handle and FaxRecipientRetain each add one and
// return the new total. heldCounts reports how many of those counts this handle owns: 3 here, one
// from create and two from retains.
TEST(FaxRecipient, HandlesCountAndNeverFreeTwice)
{
    FaxRecipientRef r = FaxRecipient::create("Ann", "Lee", "1");
    EXPECT_EQ(r->retainCount(), 1);
    EXPECT_EQ(r.retain(), 2);
    EXPECT_EQ(FaxRecipientRetain(r), 3);
    EXPECT_EQ(r.heldCounts(), 3);
    {
        // Copying a handle adds a count, taking it from 3 to 4. Moving transfers that count, which
        // empties the source and leaves the total at 4.
        FaxRecipientRef copy = r;
        EXPECT_EQ(r->retainCount(), 4);
        FaxRecipientRef moved = std::move(copy);
        EXPECT_FALSE(copy);
        EXPECT_EQ(r->retainCount(), 4);
    }
    EXPECT_EQ(r->retainCount(), 3) << "a destroyed handle gives its count back";

    FaxRecipientList list;
    // The list takes its own count, separate from the three held by r, giving 4.
    ASSERT_TRUE(list.append(r));
    EXPECT_EQ(r->retainCount(), 4);
    // Each release gives back one of r's own three counts. After the third, r owns none and goes
    // empty, while the list's count keeps the recipient at 1.
    EXPECT_EQ(r.release(), 3);
    EXPECT_EQ(FaxRecipientRelease(r), 2);
    EXPECT_EQ(r.release(), 1) << "the list still holds one";
    EXPECT_FALSE(r) << "a handle that holds no count lets go of the recipient";
    EXPECT_EQ(r.release(), 0) << "releasing more than was held does nothing";
    // FaxRecipientRelease on an emptied handle likewise changes nothing and returns 0.
    EXPECT_EQ(FaxRecipientRelease(r), 0);

    // recipientAtIndex hands back a new handle that takes its own count, so the list and fromList
    // together make 2.
    FaxRecipientRef fromList = list.recipientAtIndex(0);
    EXPECT_EQ(fromList->retainCount(), 2);
    // removeAll returns the list's count, which leaves only fromList's.
    list.removeAll();
    EXPECT_EQ(fromList->retainCount(), 1);
    EXPECT_EQ(fromList.release(), 0) << "destroyed at zero (the sanitizer build checks the free)";
    // An index past the end yields an empty handle rather than failing.
    EXPECT_FALSE(list.recipientAtIndex(0));

    // Assignment to itself keeps the recipient alive.
    FaxRecipientRef self = FaxRecipient::create();
    // Through the alias, self = alias is a true self-assignment. If assignment released the old
    // count before taking the new one, the count would reach zero here, and the check that it
    // stays at 1 covers that order.
    FaxRecipientRef& alias = self;
    self = alias;
    EXPECT_EQ(self->retainCount(), 1);
}

// insertAtIndex accepts any index from 0 up to the current count, so index 2 appends to a list of
// 2. It refuses 3 on that same list and refuses an empty handle. remove matches the very object,
// not an equal copy.
TEST(FaxRecipientList, EditingByIndexAndIdentity)
{
    FaxRecipientRef a = FaxRecipient::create("A", std::nullopt, "1");
    FaxRecipientRef b = FaxRecipient::create("B", std::nullopt, "2");
    // createCopy gives a separate recipient with a's fields, so identity and field equality can be
    // told apart.
    FaxRecipientRef twinOfA = FaxRecipient::createCopy(*a);
    FaxRecipientList list;
    EXPECT_TRUE(list.append(a));
    EXPECT_TRUE(list.insertAtIndex(b, 0));
    EXPECT_FALSE(list.insertAtIndex(b, 3)) << "past the end";
    EXPECT_FALSE(list.append(FaxRecipientRef())) << "an empty handle";
    EXPECT_TRUE(list.insertAtIndex(twinOfA, 2));
    // After these edits the order is b, a, twinOfA.
    ASSERT_EQ(list.count(), 3u);
    EXPECT_EQ(list.recipientAtIndex(0), b);

    EXPECT_TRUE(list.remove(twinOfA)) << "by identity";
    EXPECT_EQ(list.recipientAtIndex(1), a) << "the equal-looking a stays";
    // twinOfA is already gone, so a second remove finds nothing.
    EXPECT_FALSE(list.remove(twinOfA));
    // With two recipients left, index 2 is out of range.
    EXPECT_FALSE(list.removeAtIndex(2));
    EXPECT_TRUE(list.removeAtIndex(0));
    EXPECT_EQ(list.count(), 1u);
}

// containsRecipient compares first name, last name and fax number exactly. Letter case and
// punctuation in the number both count. An unset field matches only an unset field and never an
// empty text.
TEST(FaxRecipientList, ContainsRecipient)
{
    FaxRecipientList list;
    list.append(FaxRecipient::create("Ann", "Lee", "555-0100"));
    list.append(FaxRecipient::create(std::nullopt, "Org", "1"));
    struct Case
    {
        const char* name;
        OptionalText first, last, fax;
        bool expected;
    } cases[] = {
        {"same three fields", "Ann", "Lee", "555-0100", true},
        {"first name differs only in case", "ann", "Lee", "555-0100", false},
        {"other fax number", "Ann", "Lee", "5550100", false},
        {"unset equals unset", std::nullopt, "Org", "1", true},
        {"empty is not unset", "", "Org", "1", false},
        {"set is not unset", "Ann", "Lee", std::nullopt, false},
    };
    for (const Case& c : cases)
    {
        FaxRecipientRef r = FaxRecipient::create(c.first, c.last, c.fax);
        // Organization and UID are set on the probe to show they take no part in the match.
        r->setOrganization("ignored");
        r->setUID("ignored");
        EXPECT_EQ(list.containsRecipient(*r), c.expected) << c.name;
    }
}

// Sets all nine ticket fields: first name, last name and fax number through create, plus the six
// setters below. Other tests use it to check that every field is carried.
FaxRecipientRef
fullRecipient()
{
    FaxRecipientRef r = FaxRecipient::create("Ann", "Lee", "+1 (585) 555-0100");
    r->setFaxNumberLabel("work-fax");
    r->setOrganization("Lee & Co");
    r->setPhoneNumber("555-0101");
    r->setEmailAddress("ann@example.com");
    r->setMailbox("Box 7");
    r->setUID("urn:uuid:1");
    return r;
}

// toTicket writes only fields that are set, so fullRecipient gives nine keys. fromTicket clears
// every field before reading, so each case starts from a full recipient and still ends with only
// what its ticket holds.
TEST(FaxRecipient, TicketForms)
{
    // A recipient: exactly the set fields, back to the same fields.
    Value full = fullRecipient()->toTicket();
    EXPECT_EQ(full.asDictionary()->size(), 9u);
    EXPECT_EQ(*norvi::plist::findString(&full, kMailboxKey), "Box 7");
    FaxRecipientRef back = FaxRecipient::createFromTicket(&full);
    EXPECT_EQ(back->toTicket(), full);

    // A value of the wrong type, such as an integer fax number or a boolean UID, leaves the field
    // unset rather than converted. An empty string still counts as set.
    struct Case
    {
        const char* name;
        Value ticket;
        Value expected; // toTicket() after fromTicket()
    } cases[] = {
        {"only a fax number", Value(norvi::plist::Dictionary{{"FaxNumber", Value("1")}}),
         Value(norvi::plist::Dictionary{{"FaxNumber", Value("1")}})},
        {"empty text is set", Value(norvi::plist::Dictionary{{"FirstName", Value("")}}),
         Value(norvi::plist::Dictionary{{"FirstName", Value("")}})},
        {"values of other types are unset",
         Value(
             norvi::plist::Dictionary{{"FaxNumber", Value::int64(5550100)}, {"UID", Value(true)}}),
         Value::dictionary()},
        {"unknown keys are ignored", Value(norvi::plist::Dictionary{{"Other", Value("x")}}),
         Value::dictionary()},
        {"not a dictionary", Value("x"), Value::dictionary()},
    };
    for (const Case& c : cases)
    {
        FaxRecipientRef r = fullRecipient();
        r->fromTicket(&c.ticket);
        EXPECT_EQ(r->toTicket(), c.expected)
            << c.name << ": got " << norvi::plist::toXml(r->toTicket());
    }

    // A list: an array in order; elements that are not dictionaries are skipped.
    Value array(norvi::plist::Array{full, Value("junk"),
                                    Value(norvi::plist::Dictionary{{"LastName", Value("Two")}})});
    // Building a list from an array keeps dictionary elements in order and skips the rest. Three
    // elements give two recipients, with the "Two" entry at index 1.
    FaxRecipientList list(&array);
    ASSERT_EQ(list.count(), 2u);
    EXPECT_EQ(list.recipientAtIndex(1)->lastName(), "Two");
    // The list's ticket is the array of each recipient's ticket, which reproduces both
    // dictionaries and leaves out "junk".
    EXPECT_EQ(list.toTicket(), Value(norvi::plist::Array{full, array.asArray()->at(2)}));

    Value empty = Value::array();
    // fromTicket replaces the list's contents and returns how many recipients it read. An empty
    // array clears the list, and a null pointer also leaves it empty and returns 0.
    EXPECT_EQ(list.fromTicket(&empty), 0u);
    EXPECT_EQ(list.count(), 0u);
    EXPECT_EQ(list.fromTicket(nullptr), 0u);
    EXPECT_EQ(list.toTicket(), Value::array());
}

// Copy construction and assignment both build new recipients with equal fields instead of sharing
// handles, so edits on a copy never reach the source. Assignment also drops the recipient the
// target held before, so it ends with 2 and not 3.
TEST(FaxRecipientList, CopiesAreDeep)
{
    FaxRecipientList source;
    source.append(fullRecipient());
    source.append(FaxRecipient::create("B", std::nullopt, "2"));
    FaxRecipientList copy(source);
    FaxRecipientList assigned;
    assigned.append(FaxRecipient::create());
    assigned = source;

    for (FaxRecipientList* l : {&copy, &assigned})
    {
        ASSERT_EQ(l->count(), 2u);
        EXPECT_EQ(l->toTicket(), source.toTicket()) << "all nine fields copied";
        EXPECT_NE(l->recipientAtIndex(0), source.recipientAtIndex(0)) << "new recipients";
        l->recipientAtIndex(0)->setFaxNumber("999");
        l->recipientAtIndex(1)->setUID("changed");
    }
    EXPECT_EQ(source.recipientAtIndex(0)->faxNumber(), "+1 (585) 555-0100");
    EXPECT_EQ(source.recipientAtIndex(1)->uid(), std::nullopt);
    FaxRecipientRef first = source.recipientAtIndex(0);
    // A count of 2 shows the copies took no count on the source's recipient.
    EXPECT_EQ(first->retainCount(), 2)
        << "the source list and this handle; no count from the copies";
}

// commitToAddressBook writes the recipient into the book as a person and assigns a uid when it had
// none. abRecord then finds the person by that uid, and a second AddressBook reading the same file
// shows it was saved.
TEST(FaxRecipient, CommitToAddressBook)
{
    norvi::test::TempDir dir;
    AddressBook book(dir.file("contacts.vcf"));
    ASSERT_EQ(book.load(), norvi::kStatusOk);

    FaxRecipientRef r = fullRecipient();
    r->setUID(std::nullopt);
    EXPECT_FALSE(r->abRecord(book)) << "no uid, no record";
    ASSERT_TRUE(r->commitToAddressBook(book)) << book.lastError();
    ASSERT_TRUE(r->uid());

    AddressBook reread(dir.file("contacts.vcf"));
    ASSERT_EQ(reread.load(), norvi::kStatusOk);
    std::optional<norvi::addressbook::Person> p = r->abRecord(reread);
    ASSERT_TRUE(p) << "saved under the uid";
    EXPECT_EQ(p->firstName, "Ann");
    EXPECT_EQ(p->lastName, "Lee") << "the last name is kept too";
    EXPECT_EQ(p->organization, "Lee & Co");
    // The fax number is stored as a phone under its own label, "work-fax", the phone number under
    // "work", and the mailbox as a custom property.
    EXPECT_EQ(p->phones,
              (std::vector<LabeledValue>{{"work-fax", "+1 (585) 555-0100"}, {"work", "555-0101"}}));
    EXPECT_EQ(p->emails, (std::vector<LabeledValue>{{"work", "ann@example.com"}}));
    ASSERT_TRUE(p->customProperty(kComNorviMailboxProperty));
    EXPECT_EQ(*p->customProperty(kComNorviMailboxProperty), "Box 7");

    // Only what is set: no phone, no e-mail, no mailbox property.
    FaxRecipientRef bare = FaxRecipient::create(std::nullopt, "Bare", "1");
    // Committing into reread, a book already loaded from the file, adds the new person beside the
    // one saved before.
    ASSERT_TRUE(bare->commitToAddressBook(reread));
    p = bare->abRecord(reread);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->phones, (std::vector<LabeledValue>{{"work-fax", "1"}}));
    EXPECT_TRUE(p->emails.empty() && p->customProperties.empty() && !p->organization);
}

// A failed save makes commitToAddressBook return false, leave the uid unset and take the added
// person back out of the book in memory. saveAsABGroupWithName rolls back the same way, leaving no
// persons and no group.
TEST(FaxRecipient, FailedCommitLeavesRecipientAndBookUnchanged)
{
    norvi::test::TempDir dir;
    norvi::test::writeFile(dir.file("file"), "");
    AddressBook book(dir.file("file") + "/contacts.vcf"); // its folder is a file: saving fails
    // Loading reports kStatusIoError here, yet the book stays usable in memory, so the writes are
    // tried and must fail cleanly.
    ASSERT_EQ(book.load(), norvi::kStatusIoError);

    FaxRecipientRef r = fullRecipient();
    r->setUID(std::nullopt);
    EXPECT_FALSE(r->commitToAddressBook(book));
    EXPECT_EQ(r->uid(), std::nullopt);
    EXPECT_TRUE(book.persons().empty()) << "the unsaved person is taken back";

    FaxRecipientList list;
    list.append(r);
    EXPECT_FALSE(list.saveAsABGroupWithName("G", book));
    EXPECT_EQ(r->uid(), std::nullopt);
    EXPECT_TRUE(book.persons().empty() && book.groups().empty());
}

// saveAsABGroupWithName commits each distinct recipient, then saves a group of their uids. A uid
// that already names a person is kept, a uid naming no card gets a new card and uid, and a
// recipient listed twice becomes one person.
TEST(FaxRecipientList, SaveAsABGroupWithName)
{
    norvi::test::TempDir dir;
    AddressBook book(dir.file("contacts.vcf"));
    ASSERT_EQ(book.load(), norvi::kStatusOk);

    FaxRecipientRef known = FaxRecipient::create("Known", "One", "1");
    ASSERT_TRUE(known->commitToAddressBook(book));
    std::string knownUid = *known->uid();
    FaxRecipientRef stale = FaxRecipient::create("Stale", "Two", "2");
    stale->setUID("urn:uuid:no-such-card");
    FaxRecipientRef fresh = FaxRecipient::create("Fresh", "Three", "3");

    FaxRecipientList list;
    list.append(known);
    list.append(stale);
    list.append(fresh);
    list.append(fresh); // listed twice: one person
    ASSERT_TRUE(list.saveAsABGroupWithName("Fax partners", book)) << book.lastError();

    EXPECT_EQ(known->uid(), knownUid) << "a recipient already in the book is not added again";
    ASSERT_TRUE(stale->uid() && fresh->uid());
    EXPECT_NE(stale->uid(), "urn:uuid:no-such-card") << "a uid whose card is gone gets a new card";

    AddressBook reread(dir.file("contacts.vcf"));
    ASSERT_EQ(reread.load(), norvi::kStatusOk);
    EXPECT_EQ(reread.persons().size(), 3u);
    ASSERT_EQ(reread.groups().size(), 1u);
    norvi::addressbook::Group g = reread.groups()[0];
    EXPECT_EQ(g.name, "Fax partners");
    // Members follow list order with the repeat folded in, so four list entries give three uids.
    EXPECT_EQ(g.members, (std::vector<std::string>{knownUid, *stale->uid(), *fresh->uid()}));
}

} // namespace
