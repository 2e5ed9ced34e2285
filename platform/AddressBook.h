// The user's address book: persons, groups and the own card in one vCard file.
//
// The store is the vCard file of the paths registry (AddressBookFile,
// overridable with NORVI_ADDRESS_BOOK).  Every card of the file is kept as
// read, so cards of other programs keep their properties when the book is
// saved; persons and groups are typed views over the cards.
//
// Changes are made in memory and remembered.  save() takes the store's lock
// ("<file>.lock", flock, bounded wait), reads the file again, applies this
// book's changes on top of what is there (whole cards, by UID), and replaces
// the file atomically (temporary file and rename).  Two processes saving at
// once therefore neither corrupt the file nor drop each other's new cards.  A
// file that cannot be read as vCard text is never overwritten.
//
// vCard form of the typed fields:
//   UID                  the record's unique id ("urn:uuid:..." for new cards)
//   FN, N                full name; N is family;given;;; (first and last name)
//   ORG                  organization (first component)
//   KIND                 "org" marks a company card, "group" a group
//   TEL, EMAIL           labelled values; the label is carried by TYPE (below)
//                        or, for other labels, by the parameter X-LABEL
//   MEMBER               a group's members, each the UID of a card
//   X-NORVI-OWN-CARD     "TRUE" on the user's own card
//   custom properties    text properties named by a reverse-domain name such as
//                        "com.norvi.mailbox", written as "X-" followed by the
//                        name in upper case with dots as dashes
//                        ("X-COM-NORVI-MAILBOX"); names therefore compare
//                        without regard to case, and "." and "-" are the same
//
// Standard labels and their TYPE values (TEL / EMAIL):
//   work      work,voice / work      work-fax  work,fax
//   home      home,voice / home      home-fax  home,fax
//   mobile    cell                   pager     pager
//   other     voice / (none)         other-fax fax
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Status.h"
#include "platform/VCard.h"

namespace norvi::addressbook
{

inline constexpr std::string_view kWorkLabel = "work";
inline constexpr std::string_view kWorkFaxLabel = "work-fax";
inline constexpr std::string_view kHomeLabel = "home";
inline constexpr std::string_view kHomeFaxLabel = "home-fax";
inline constexpr std::string_view kMobileLabel = "mobile";
inline constexpr std::string_view kPagerLabel = "pager";
inline constexpr std::string_view kOtherLabel = "other";
inline constexpr std::string_view kOtherFaxLabel = "other-fax";

inline constexpr std::string_view kOwnCardProperty = "X-NORVI-OWN-CARD";
inline constexpr std::string_view kCustomLabelParameter = "X-LABEL";

// Largest store file read, in bytes.
inline constexpr std::size_t kMaxStoreBytes = 32u << 20;

struct LabeledValue // one value of a multi-value property (phones, e-mail)
{
    std::string label; // a standard label above, or the user's own text
    std::string value; // the number or address as entered
    bool operator==(const LabeledValue&) const = default;
};

struct Person // a person or company card
{
    std::string uid;                         // unique id; set by AddressBook::addPerson
    std::optional<std::string> firstName;    // given name
    std::optional<std::string> lastName;     // family name
    std::optional<std::string> fullName;     // FN as stored; made from the names when unset
    std::optional<std::string> organization; // company
    bool isCompany = false;                  // the card stands for the organization
    std::vector<LabeledValue> phones;        // TEL values, fax numbers included
    std::vector<LabeledValue> emails;        // EMAIL values
    std::map<std::string, std::string, std::less<>> customProperties; // by vCard name

    // Value of a custom property by its name ("com.norvi.mailbox"); null when unset.
    const std::string* customProperty(std::string_view name) const;
    void setCustomProperty(std::string_view name, std::string value);

    bool operator==(const Person&) const = default;
};

struct Group // a group card
{
    std::string uid;                  // unique id; set by AddressBook::addGroup
    std::string name;                 // the group's name (FN)
    std::vector<std::string> members; // member UIDs, in order
    bool operator==(const Group&) const = default;
};

//
// 'customPropertyVCardName()' - The vCard property name of a custom property
// ("com.norvi.mailbox" gives "X-COM-NORVI-MAILBOX"); empty when the name holds
// characters other than letters, digits, ".", "-" and "_".
//
std::string customPropertyVCardName(std::string_view name);

//
// 'personFromCard()', 'groupFromCard()' - Typed views of one card.
//
Person personFromCard(const vcard::Card& card);
Group groupFromCard(const vcard::Card& card);
bool isGroupCard(const vcard::Card& card);

//
// 'AddressBook' - One vCard store, loaded into memory.
//
class AddressBook
{
  public:
    // The book at the registry's path, or at the given file.  Nothing is read
    // until load().
    AddressBook();
    explicit AddressBook(std::string path);

    const std::string&
    path() const
    {
        return path_;
    }

    //
    // 'load()' - Read the store.  A missing file is an empty book.
    //
    // Returns kStatusOk, kStatusBadInput (not vCard text; see lastError()) or
    // kStatusIoError.  On failure the book is empty; save() reads the file
    // again and fails as long as it stays unreadable, so it is left alone.
    // Cards without a UID are given one made from their contents, stable
    // while the card is unchanged and written with the card on save().
    //
    [[nodiscard]] Status load();

    // Why the last load() or save() failed, for diagnostics.
    const std::string&
    lastError() const
    {
        return lastError_;
    }

    // Readers.  Persons are the cards that are not groups, in file order.
    std::vector<Person> persons() const;
    std::vector<Group> groups() const;
    std::optional<Person> person(std::string_view uid) const;
    std::optional<Group> group(std::string_view uid) const;
    std::optional<Person> ownCard() const;
    // The persons a group lists, in its order; members that are gone are skipped.
    std::vector<Person> groupMembers(const Group& group) const;

    // Custom text properties of persons.  A property is known once it was added
    // here or some person card carries it.
    bool hasPersonProperty(std::string_view name) const;
    [[nodiscard]] Status addPersonProperty(std::string_view name);

    //
    // 'addPerson()' - Add a person card; an empty uid is given a new one.
    //
    // Returns kStatusOk, or kStatusBadInput when the uid is taken or a custom
    // property is unknown.  The change is kept in memory until save().
    //
    [[nodiscard]] Status addPerson(Person& person);

    //
    // 'addGroup()' - Add a group card; an empty uid is given a new one.
    //
    [[nodiscard]] Status addGroup(Group& group);

    //
    // 'addMember()' - Add a person to a group (once).  kStatusNotFound when
    // either record does not exist.
    //
    [[nodiscard]] Status addMember(std::string_view groupUid, std::string_view personUid);

    //
    // 'setOwnCard()' - Mark a person card as the user's own card.
    //
    [[nodiscard]] Status setOwnCard(std::string_view uid);

    //
    // 'removeRecord()' - Remove a person or group card.  kStatusNotFound when
    // no card has that uid.
    //
    [[nodiscard]] Status removeRecord(std::string_view uid);

    bool
    hasUnsavedChanges() const
    {
        return !changes_.empty();
    }

    //
    // 'save()' - Write the changes to the store (see the file comment).
    //
    // Returns kStatusOk; kStatusBadInput when the file on disk is not vCard
    // text; kStatusIoError when the lock, the read or the write fails.
    // Unsaved changes stay in memory after a failure.
    //
    [[nodiscard]] Status save();

  private:
    struct Change
    {
        std::string uid;                 // the card changed
        std::optional<vcard::Card> card; // its new form; nothing when removed
    };

    vcard::Card* findCard(std::string_view uid);
    const vcard::Card* findCard(std::string_view uid) const;
    void remember(std::string uid, const vcard::Card* card);

    std::string path_;
    std::vector<vcard::Card> cards_;
    std::vector<Change> changes_;
    std::set<std::string, std::less<>> addedProperties_; // vCard names
    std::string lastError_;
};

//
// 'newUID()' - A fresh random "urn:uuid:..." id (version 4).
//
std::string newUID();

} // namespace norvi::addressbook
