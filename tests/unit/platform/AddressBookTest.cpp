// The vCard address-book store: write and read back, cards of other programs, corrupt files,
// concurrent savers.
#include "platform/AddressBook.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/TestSupport.h"

namespace
{

using norvi::addressbook::AddressBook;
using norvi::addressbook::Group;
using norvi::addressbook::LabeledValue;
using norvi::addressbook::Person;
using norvi::test::readFile;
using norvi::test::TempDir;

// The trailing slash lets fixture file names be appended directly.
const std::string kFixtures = NORVI_TEST_FIXTURE_DIR "/addressbook/";

// Loads a book and reports a failed load with lastError as a non-fatal expectation, so the caller
// still gets the book back by value.
AddressBook
loaded(const std::string& path)
{
    AddressBook book(path);
    EXPECT_EQ(book.load(), norvi::kStatusOk) << book.lastError();
    return book;
}

// Linear search by last name. The returned pointer points into persons and is valid only while
// that vector is alive and unchanged; nullptr when no one matches.
const Person*
byLastName(const std::vector<Person>& persons, std::string_view last)
{
    for (const Person& p : persons)
        if (p.lastName == last)
            return &p;
    return nullptr;
}

TEST(AddressBook, WritesAndReadsBackPersonsGroupsAndOwnCard)
{
    TempDir dir;
    // The "sub" folder does not exist yet; save has to create it.
    std::string path = dir.file("sub/contacts.vcf"); // the folder is made on save
    AddressBook book(path);
    // A store file that does not exist loads as an empty book with kStatusOk.
    ASSERT_EQ(book.load(), norvi::kStatusOk) << "a missing store is an empty book";

    Person ann;
    ann.firstName = "Ann";
    // The comma, semicolon and backslash are characters vCard escapes. Their round trip is checked
    // after reloading.
    ann.lastName = "Lee, Jr.; the 2nd";
    ann.organization = "Lee\\Partners";
    ann.phones = {
        {"work-fax", "+1 (585) 555-0100"}, {"work", "555-0101"}, {"Cabin \"North\"", "555-0102"}};
    ann.emails = {{"work", "ann@example.com"}};
    // A custom property must be registered with addPersonProperty before a person carrying it can
    // be added; until then addPerson returns kStatusBadInput.
    ann.setCustomProperty("com.norvi.mailbox", "Box 7\nsecond line");
    EXPECT_EQ(book.addPerson(ann), norvi::kStatusBadInput)
        << "the mailbox property is not known yet";
    ASSERT_FALSE(book.hasPersonProperty("com.norvi.mailbox"));
    ASSERT_EQ(book.addPersonProperty("com.norvi.mailbox"), norvi::kStatusOk);
    ASSERT_EQ(book.addPerson(ann), norvi::kStatusOk);
    // addPerson writes the generated uid back into ann, with the "urn:uuid:" prefix.
    EXPECT_TRUE(ann.uid.starts_with("urn:uuid:")) << ann.uid;

    Person acme;
    acme.organization = "Acme";
    acme.isCompany = true;
    acme.phones = {{"other-fax", "555-0199"}};
    ASSERT_EQ(book.addPerson(acme), norvi::kStatusOk);
    EXPECT_NE(acme.uid, ann.uid);
    Person duplicate;
    duplicate.uid = acme.uid;
    // A person whose uid is already in the book is refused.
    EXPECT_EQ(book.addPerson(duplicate), norvi::kStatusBadInput) << "a uid is used once";

    Group g;
    g.name = "Partners, all";
    ASSERT_EQ(book.addGroup(g), norvi::kStatusOk);
    ASSERT_EQ(book.addMember(g.uid, acme.uid), norvi::kStatusOk);
    ASSERT_EQ(book.addMember(g.uid, ann.uid), norvi::kStatusOk);
    // A repeated member is kept once; the reloaded group lists exactly acme then ann.
    ASSERT_EQ(book.addMember(g.uid, ann.uid), norvi::kStatusOk) << "adding twice keeps one";
    EXPECT_EQ(book.addMember(g.uid, "urn:uuid:gone"), norvi::kStatusNotFound);
    ASSERT_EQ(book.setOwnCard(acme.uid), norvi::kStatusOk);
    // Only one own card exists; setting it again moves the mark from acme to ann.
    ASSERT_EQ(book.setOwnCard(ann.uid), norvi::kStatusOk) << "the mark moves";
    EXPECT_TRUE(book.hasUnsavedChanges());
    ASSERT_EQ(book.save(), norvi::kStatusOk) << book.lastError();
    EXPECT_FALSE(book.hasUnsavedChanges());

    // stat is zero-initialised before the call, and the saved file must be readable and writable
    // by its owner only (mode 0600).
    struct stat st
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "contacts are private";
    std::string text = readFile(path);
    // Lines end in CRLF, and the label "work-fax" is written as TYPE=work,fax. The custom name is
    // written upper-case with dots turned into dashes under an X- prefix, and its newline is
    // escaped as \n. A company is written with KIND:org.
    EXPECT_NE(text.find("\r\nTEL;TYPE=work,fax:+1 (585) 555-0100\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nX-COM-NORVI-MAILBOX:Box 7\\nsecond line\r\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\r\nKIND:org\r\n"), std::string::npos) << text;

    AddressBook again = loaded(path);
    std::vector<Person> persons = again.persons();
    ASSERT_EQ(persons.size(), 2u);
    const Person* a = byLastName(persons, "Lee, Jr.; the 2nd");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->uid, ann.uid);
    EXPECT_EQ(a->firstName, "Ann");
    // With no full name given, fullName is built as first name, a space, then last name.
    EXPECT_EQ(a->fullName, "Ann Lee, Jr.; the 2nd");
    EXPECT_EQ(a->organization, "Lee\\Partners");
    EXPECT_FALSE(a->isCompany);
    EXPECT_EQ(a->phones, ann.phones);
    EXPECT_EQ(a->emails, ann.emails);
    ASSERT_TRUE(a->customProperty("com.norvi.mailbox"));
    // Property lookup ignores case and treats '.' and '-' alike, so both spellings find the same
    // value.
    EXPECT_EQ(*a->customProperty("COM-NORVI-MAILBOX"), "Box 7\nsecond line")
        << "names ignore case, . is -";
    // A reloaded book learns its custom property names from the cards, without addPersonProperty.
    EXPECT_TRUE(again.hasPersonProperty("com.norvi.mailbox")) << "known from the cards";

    // Picks whichever of the two persons is not ann, whatever their order.
    const Person* c = &persons[0] == a ? &persons[1] : &persons[0];
    EXPECT_TRUE(c->isCompany);
    EXPECT_EQ(c->fullName, "Acme") << "a card without names is named after its organization";
    EXPECT_EQ(c->phones, (std::vector<LabeledValue>{{"other-fax", "555-0199"}}));

    ASSERT_EQ(again.groups().size(), 1u);
    Group back = again.groups()[0];
    EXPECT_EQ(back.name, "Partners, all");
    EXPECT_EQ(back.members, (std::vector<std::string>{acme.uid, ann.uid}));
    ASSERT_EQ(again.groupMembers(back).size(), 2u);
    ASSERT_TRUE(again.ownCard());
    EXPECT_EQ(again.ownCard()->uid, ann.uid);

    // Removing the same uid twice gives kStatusNotFound the second time.
    ASSERT_EQ(again.removeRecord(acme.uid), norvi::kStatusOk);
    EXPECT_EQ(again.removeRecord(acme.uid), norvi::kStatusNotFound);
    ASSERT_EQ(again.save(), norvi::kStatusOk);
    EXPECT_EQ(loaded(path).persons().size(), 1u);
}

TEST(AddressBook, ReadsVCard3CardsOfOtherProgramsAndKeepsWhatItDoesNotKnow)
{
    TempDir dir;
    std::string path = dir.file("contacts.vcf");
    std::filesystem::copy_file(kFixtures + "people-3.0.vcf", path);
    AddressBook book = loaded(path);

    std::vector<Person> persons = book.persons();
    ASSERT_EQ(persons.size(), 2u);
    const Person& m = persons[0];
    EXPECT_EQ(m.firstName, "J\xC3\xBCrgen");
    EXPECT_EQ(m.lastName, "M\xC3\xBCller");
    EXPECT_EQ(m.organization, "M\xC3\xBCller & S\xC3\xB6hne, Feinmechanik");
    EXPECT_EQ(m.phones, (std::vector<LabeledValue>{{"work-fax", "+49 (30) 555-0199"},
                                                   {"work", "+49 30 555-0100"},
                                                   {"mobile", "+49 170 555 0101"},
                                                   {"home-fax", "030 555 0102"}}));
    EXPECT_EQ(m.emails, (std::vector<LabeledValue>{{"work", "juergen@example.com"}}));
    // Extension properties that carry parameters are not turned into custom properties, yet they
    // are still written back on save.
    EXPECT_TRUE(m.customProperties.empty())
        << "extension properties with parameters are not custom";
    const Person& acme = persons[1];
    // An empty N leaves both optional names unset rather than empty.
    EXPECT_FALSE(acme.firstName || acme.lastName) << "an empty N leaves the names unset";
    EXPECT_EQ(acme.phones, (std::vector<LabeledValue>{{"work-fax", "1 (800) 555-0199"}}));

    // Cards without UID get ids that are the same on every load and kept on save.
    ASSERT_FALSE(m.uid.empty());
    EXPECT_EQ(loaded(path).persons()[0].uid, m.uid);
    EXPECT_NE(acme.uid, m.uid);
    Group g;
    g.name = "Lieferanten";
    ASSERT_EQ(book.addGroup(g), norvi::kStatusOk);
    ASSERT_EQ(book.addMember(g.uid, m.uid), norvi::kStatusOk);
    ASSERT_EQ(book.save(), norvi::kStatusOk) << book.lastError();

    std::string text = readFile(path);
    // Folded lines continue after CRLF and a space. Removing every such sequence rejoins them, so
    // whole lines can be searched for.
    for (std::size_t fold; (fold = text.find("\r\n ")) != std::string::npos;)
        text.erase(fold, 3); // unfolded, to find whole lines
    // The version, product id, unknown property with a parameter, grouped item1.ADR and escaped
    // NOTE must all be written back byte for byte.
    for (const char* kept :
         {"VERSION:3.0\r\n", "PRODID:-//Hand Made//Fixture 3.0//EN\r\n",
          "X-CUSTOM-THING;X-SOURCE=legacy:keep me\r\n",
          "item1.ADR;TYPE=WORK:;;Hauptstra\xC3\x9F"
          "e 1;Berlin;;10115;Deutschland\r\n",
          "NOTE:Erste Zeile\\nzweite Zeile mit Komma\\, Semikolon\\; und Backslash \\\\ Ende"})
        EXPECT_NE(text.find(kept), std::string::npos) << "lost: " << kept << "\n" << text;
    AddressBook after = loaded(path);
    ASSERT_EQ(after.groups().size(), 1u);
    ASSERT_EQ(after.groupMembers(after.groups()[0]).size(), 1u);
    EXPECT_EQ(after.groupMembers(after.groups()[0])[0].lastName, "M\xC3\xBCller");
}

// Here the file itself supplies the group, the own card and the custom property; no calls register
// them.
TEST(AddressBook, ReadsVCard4CardsGroupsOwnCardAndMailbox)
{
    AddressBook book = loaded(kFixtures + "people-4.0.vcf");
    std::vector<Person> persons = book.persons();
    ASSERT_EQ(persons.size(), 2u);
    const Person& asa = persons[0];
    // The full name is folded in the middle of a multibyte character and must still come back
    // whole.
    EXPECT_EQ(asa.fullName, "\xC3\x85sa \xC3\x98"
                            "deg\xC3\xA5rd")
        << "folded inside a character";
    EXPECT_EQ(asa.firstName, "\xC3\x85sa");
    EXPECT_EQ(asa.organization, "Nordlys AS") << "folded with a tab";
    EXPECT_EQ(asa.phones, (std::vector<LabeledValue>{{"work-fax", "+47-22-55-01-99"},
                                                     {"work", "+47-22-55-01-00"},
                                                     {"Hytta \"fjellet\"", "+47 61 55 01 02"}}));
    EXPECT_EQ(asa.emails, (std::vector<LabeledValue>{{"home", "asa@example.no"}}));
    ASSERT_TRUE(asa.customProperty("com.norvi.mailbox"));
    EXPECT_EQ(*asa.customProperty("com.norvi.mailbox"), "Boks 7");
    EXPECT_TRUE(book.hasPersonProperty("com.norvi.mailbox"));
    EXPECT_FALSE(book.hasPersonProperty("com.norvi.other"));

    ASSERT_TRUE(book.ownCard());
    EXPECT_EQ(book.ownCard()->uid, asa.uid);
    ASSERT_EQ(book.groups().size(), 1u);
    Group g = book.groups()[0];
    EXPECT_EQ(g.name, "Fjordkontoret");
    std::vector<Person> members = book.groupMembers(g);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[1].lastName, "Nordmann");
    // Person and group lookups are kept apart: a group's uid gives no person, and a person's uid
    // gives no group.
    EXPECT_EQ(book.person(g.uid), std::nullopt) << "a group is not a person";
    EXPECT_EQ(book.group(asa.uid), std::nullopt);
}

// Each corrupt file must fail to load with kStatusBadInput, and lastError gives the path, the line
// number and the reason. The book still accepts edits, but save refuses: the file's bytes stay
// unchanged and the changes stay marked unsaved.
TEST(AddressBook, CorruptStoreIsReportedAndNeverOverwritten)
{
    struct Case
    {
        const char* file;
        const char* error; // end of lastError() after the path
    } cases[] = {
        {"corrupt-unterminated-quote.vcf", ":4: unterminated quoted parameter value"},
        {"corrupt-truncated.vcf", ":3: card not ended"},
        {"corrupt-latin1.vcf", ":3: not UTF-8 at column 12"},
    };
    for (const Case& c : cases)
    {
        TempDir dir;
        std::string path = dir.file("contacts.vcf");
        std::filesystem::copy_file(kFixtures + c.file, path);
        std::string before = readFile(path);

        AddressBook book(path);
        EXPECT_EQ(book.load(), norvi::kStatusBadInput) << c.file;
        EXPECT_EQ(book.lastError(), path + c.error) << c.file;
        EXPECT_TRUE(book.persons().empty()) << c.file;

        Person p;
        p.firstName = "New";
        ASSERT_EQ(book.addPerson(p), norvi::kStatusOk) << c.file;
        EXPECT_EQ(book.save(), norvi::kStatusBadInput) << c.file;
        EXPECT_EQ(readFile(path), before) << c.file << ": the unreadable store was replaced";
        EXPECT_TRUE(book.hasUnsavedChanges()) << c.file;
    }

    // A folder where the store should be.
    TempDir dir;
    // A directory at the store's path must fail to load.
    AddressBook folder(dir.path());
    EXPECT_NE(folder.load(), norvi::kStatusOk);

    // Files planted in the store's place: refused without blocking, never replaced.
    ::alarm(20); // a FIFO opened blocking would hang here
    for (norvi::test::HostileFile kind : norvi::test::kHostileFiles)
    {
        const char* name = norvi::test::hostileFileName(kind);
        std::string path = dir.file("planted.vcf");
        std::filesystem::remove_all(path);
        // Each kind of planted file is made at the store size limit. A byte snapshot taken before
        // and after shows it is never replaced.
        norvi::test::plantHostileFile(path, kind, norvi::addressbook::kMaxStoreBytes);
        std::string before = norvi::test::fileSnapshot(path);
        AddressBook book(path);
        EXPECT_NE(book.load(), norvi::kStatusOk) << name;
        Person p;
        p.firstName = "New";
        ASSERT_EQ(book.addPerson(p), norvi::kStatusOk) << name;
        EXPECT_NE(book.save(), norvi::kStatusOk) << name;
        EXPECT_EQ(norvi::test::fileSnapshot(path), before) << name;
    }
    ::alarm(0);
}

// Both books load the same empty store. b saves after a, and b's book then holds a's card too, so
// the second save merges rather than overwriting.
TEST(AddressBook, SaversMergeTheirChangesInsteadOfOverwriting)
{
    TempDir dir;
    std::string path = dir.file("contacts.vcf");
    AddressBook a = loaded(path);
    AddressBook b = loaded(path);
    Person pa, pb;
    pa.lastName = "FromA";
    pb.lastName = "FromB";
    ASSERT_EQ(a.addPerson(pa), norvi::kStatusOk);
    ASSERT_EQ(b.addPerson(pb), norvi::kStatusOk);
    ASSERT_EQ(a.save(), norvi::kStatusOk);
    ASSERT_EQ(b.save(), norvi::kStatusOk);
    EXPECT_EQ(b.persons().size(), 2u) << "b sees a's card after saving";
    EXPECT_EQ(loaded(path).persons().size(), 2u);
}

// Three forked children each run 12 fresh load, add and save cycles, each with a unique last name
// "P<i>-<k>". The final count of 36 shows that no save was lost or broke the file.
TEST(AddressBook, ConcurrentProcessesNeverCorruptTheStore)
{
    TempDir dir;
    std::string path = dir.file("contacts.vcf");
    constexpr int kProcesses = 3, kSavesEach = 12;
    pid_t children[kProcesses];
    for (int i = 0; i < kProcesses; i++)
    {
        children[i] = ::fork();
        ASSERT_GE(children[i], 0);
        if (children[i] == 0)
        {
            int failures = 0;
            for (int k = 0; k < kSavesEach; k++)
            {
                AddressBook book(path);
                Person p;
                p.lastName = "P" + std::to_string(i) + "-" + std::to_string(k);
                if (book.load() != norvi::kStatusOk || book.addPerson(p) != norvi::kStatusOk ||
                    book.save() != norvi::kStatusOk)
                    failures++;
            }
            ::_exit(failures);
        }
    }
    // Every child is reaped; a child that was killed or reported failures fails the test.
    for (pid_t child : children)
    {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a child's save failed";
    }
    EXPECT_EQ(loaded(path).persons().size(), static_cast<std::size_t>(kProcesses * kSavesEach));
}

} // namespace
