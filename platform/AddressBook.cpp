// The user's address book: persons, groups and the own card in one vCard file.
#include "platform/AddressBook.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

#include "platform/AsciiCase.h"
#include "platform/FileUtil.h"
#include "platform/Paths.h"
#include "platform/Uuid.h"

namespace norvi::addressbook
{

namespace
{

using vcard::Card;
using vcard::Parameter;
using vcard::Property;

// Waiting for another process's save: at most kLockTries times kLockWaitMicros.
constexpr int kLockTries = 100;
// Together with kLockTries this caps the wait for another saver at 100 × 50000 µs, that is 5
// seconds, before save() gives up.
constexpr useconds_t kLockWaitMicros = 50000;

// Turns an empty N or ORG component into an absent field rather than an empty string.
std::optional<std::string>
nonEmpty(std::string s)
{
    if (s.empty())
        return std::nullopt;
    return s;
}

// The uid of a card: its UID as written (URIs carry no escapes).
std::string
uidOf(const Card& card)
{
    // The raw value is used, not text(). An empty result means "no id", which assignMissingUids
    // fills in and findCard never matches.
    const Property* p = card.find("UID");
    return p ? p->value : std::string();
}

Property
textProperty(std::string_view name, std::string_view text)
{
    // The text is escaped here, so callers pass plain text and readers get it back through text().
    Property p;
    p.name = std::string(name);
    p.value = vcard::escapeText(text);
    return p;
}

Property
typedProperty(std::string_view name, std::vector<std::string> types, std::string_view text)
{
    Property p = textProperty(name, text);
    // A TYPE parameter is added only when there are types, so an empty list yields a bare
    // property.
    if (!types.empty())
        p.parameters.push_back(Parameter{"TYPE", std::move(types)});
    return p;
}

// TEL and EMAIL properties for a labelled value.
Property
phoneProperty(const LabeledValue& v)
{
    // Each built-in label maps to a TYPE list that phoneLabel maps back to the same label. For
    // example kWorkFaxLabel gives TYPE=work,fax, which phoneLabel reads as fax plus work and
    // returns kWorkFaxLabel. Any other label is stored in the custom-label parameter, which
    // phoneLabel checks first.
    const std::string_view l = v.label;
    if (l == kWorkLabel)
        return typedProperty("TEL", {"work", "voice"}, v.value);
    if (l == kWorkFaxLabel)
        return typedProperty("TEL", {"work", "fax"}, v.value);
    if (l == kHomeLabel)
        return typedProperty("TEL", {"home", "voice"}, v.value);
    if (l == kHomeFaxLabel)
        return typedProperty("TEL", {"home", "fax"}, v.value);
    if (l == kMobileLabel)
        return typedProperty("TEL", {"cell"}, v.value);
    if (l == kPagerLabel)
        return typedProperty("TEL", {"pager"}, v.value);
    if (l == kOtherLabel)
        return typedProperty("TEL", {"voice"}, v.value);
    if (l == kOtherFaxLabel)
        return typedProperty("TEL", {"fax"}, v.value);
    Property p = textProperty("TEL", v.value);
    p.parameters.push_back(Parameter{std::string(kCustomLabelParameter), {v.label}});
    return p;
}

Property
emailProperty(const LabeledValue& v)
{
    // The other label gets no TYPE at all, which emailLabel reads back as kOtherLabel. Any unknown
    // label goes into the custom-label parameter.
    if (v.label == kWorkLabel)
        return typedProperty("EMAIL", {"work"}, v.value);
    if (v.label == kHomeLabel)
        return typedProperty("EMAIL", {"home"}, v.value);
    if (v.label == kOtherLabel)
        return textProperty("EMAIL", v.value);
    Property p = textProperty("EMAIL", v.value);
    p.parameters.push_back(Parameter{std::string(kCustomLabelParameter), {v.label}});
    return p;
}

std::optional<std::string>
customLabel(const Property& p)
{
    const Parameter* label = p.parameter(kCustomLabelParameter);
    // An empty custom label is ignored, so the TYPE-based mapping decides instead.
    if (label && !label->values.empty() && !label->values[0].empty())
        return label->values[0];
    return std::nullopt;
}

std::string
phoneLabel(const Property& p)
{
    // The custom label wins over TYPE. After that, cell and pager are tested before fax, and home
    // and work are tested last.
    if (auto l = customLabel(p))
        return *l;
    if (p.hasType("cell"))
        return std::string(kMobileLabel);
    if (p.hasType("pager"))
        return std::string(kPagerLabel);
    // Home is tested before work, so TYPE=home,work,fax reads as kHomeFaxLabel.
    if (p.hasType("fax"))
        return std::string(p.hasType("home")   ? kHomeFaxLabel
                           : p.hasType("work") ? kWorkFaxLabel
                                               : kOtherFaxLabel);
    if (p.hasType("home"))
        return std::string(kHomeLabel);
    if (p.hasType("work"))
        return std::string(kWorkLabel);
    return std::string(kOtherLabel);
}

std::string
emailLabel(const Property& p)
{
    if (auto l = customLabel(p))
        return *l;
    if (p.hasType("work"))
        return std::string(kWorkLabel);
    if (p.hasType("home"))
        return std::string(kHomeLabel);
    return std::string(kOtherLabel);
}

// A phone number as text: tel: URIs lose their scheme.
std::string
phoneValue(const Property& p)
{
    std::string v = p.text();
    // The scheme is matched without regard to case, so "TEL:+1 555" becomes "+1 555".
    if (v.size() >= 4 && equalsIgnoringCase(std::string_view(v).substr(0, 4), "tel:"))
        v.erase(0, 4);
    return v;
}

bool
isOwnCard(const Card& card)
{
    const Property* p = card.find(kOwnCardProperty);
    // A card is the own card only when the marker's text equals TRUE in any letter case.
    return p && equalsIgnoringCase(p->text(), "TRUE");
}

std::string
kindOf(const Card& card)
{
    const Property* p = card.find("KIND");
    return p ? p->text() : std::string();
}

// A full name for a card that has none: the names, else the organization.
std::string
formattedName(const Person& p)
{
    // A set fullName is returned even when it is empty. Otherwise first "Ann" and last "Lee" give
    // "Ann Lee", last "Lee" alone gives "Lee", and with neither name the organization or an empty
    // string is used.
    if (p.fullName)
        return *p.fullName;
    std::string name = p.firstName.value_or("");
    if (p.lastName && !p.lastName->empty())
        name += (name.empty() ? "" : " ") + *p.lastName;
    if (name.empty())
        name = p.organization.value_or("");
    return name;
}

Card
cardFromPerson(const Person& p)
{
    Card c;
    // The card is built from scratch, so N always has five components with only last and first
    // filled. KIND=org is written only for companies. Custom properties are written under their
    // map keys, which are already vCard names.
    c.properties.push_back(Property{"", "VERSION", {}, "4.0"});
    c.properties.push_back(Property{"", "UID", {}, p.uid});
    c.properties.push_back(textProperty("FN", formattedName(p)));
    Property n;
    n.name = "N";
    n.value =
        vcard::joinComponents({p.lastName.value_or(""), p.firstName.value_or(""), "", "", ""});
    c.properties.push_back(std::move(n));
    if (p.organization)
        c.properties.push_back(textProperty("ORG", *p.organization));
    if (p.isCompany)
        c.properties.push_back(Property{"", "KIND", {}, "org"});
    for (const LabeledValue& v : p.phones)
        c.properties.push_back(phoneProperty(v));
    for (const LabeledValue& v : p.emails)
        c.properties.push_back(emailProperty(v));
    for (const auto& [name, value] : p.customProperties)
        c.properties.push_back(textProperty(name, value));
    return c;
}

Card
cardFromGroup(const Group& g)
{
    Card c;
    c.properties.push_back(Property{"", "VERSION", {}, "4.0"});
    c.properties.push_back(Property{"", "UID", {}, g.uid});
    c.properties.push_back(Property{"", "KIND", {}, "group"});
    c.properties.push_back(textProperty("FN", g.name));
    // Member entries are written unescaped, exactly as stored, so memberMatches later compares
    // against the same text.
    for (const std::string& m : g.members)
        c.properties.push_back(Property{"", "MEMBER", {}, m});
    return c;
}

// FNV-1a, for ids made from a card's contents.
std::uint64_t
fnv1a(std::string_view s)
{
    // These are the standard 64-bit FNV offset basis and prime.
    std::uint64_t h = 14695981039346656037ull;
    for (char c : s)
    {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

// Give every card without a UID one made from its text and its place among
// equal cards, so the same file always yields the same ids.
void
assignMissingUids(std::vector<Card>& cards)
{
    // The hash is computed before a UID is added. seen counts repeats per hash, so two identical
    // cards without a UID get suffixes -0 and -1. Stable ids matter because save() rereads the
    // file and matches changes to cards by uid.
    std::map<std::uint64_t, int> seen;
    for (Card& card : cards)
    {
        if (!uidOf(card).empty())
            continue;
        std::uint64_t h = fnv1a(vcard::serialize({card}));
        char id[64];
        std::snprintf(id, sizeof(id), "urn:norvi:card:%016llx-%d",
                      static_cast<unsigned long long>(h), seen[h]++);
        // This removes a UID that is present but empty, which uidOf also reports as missing, so
        // the card does not end up with two UIDs.
        card.removeAll("UID");
        card.properties.push_back(Property{"", "UID", {}, id});
    }
}

bool
memberMatches(std::string_view member, std::string_view uid)
{
    // A member may name a card by its bare uid or by "urn:uuid:" plus the uid. For example, member
    // "urn:uuid:abc" matches uid "abc". The reverse does not match: a member "abc" does not match
    // uid "urn:uuid:abc".
    constexpr std::string_view kUrnUuid = "urn:uuid:";
    if (member == uid)
        return true;
    return member.size() == kUrnUuid.size() + uid.size() &&
           member.substr(0, kUrnUuid.size()) == kUrnUuid && member.substr(kUrnUuid.size()) == uid;
}

// Read and parse a store file; a missing file has no cards.
Status
readStore(const std::string& path, std::vector<Card>& cards, std::string& error)
{
    // A missing file counts as an empty store. BadInput is passed through unchanged and every
    // other read failure becomes IoError. Parse errors report the line from the parser.
    std::string text;
    Status st = readWholeFile(path, text, kMaxStoreBytes);
    if (st == kStatusNotFound)
    {
        cards.clear();
        return kStatusOk;
    }
    if (st != kStatusOk)
    {
        error = path + ": cannot read (" + statusName(st) + ")";
        return st == kStatusBadInput ? kStatusBadInput : kStatusIoError;
    }
    vcard::ParseError pe;
    if (vcard::parse(text, cards, pe) != kStatusOk)
    {
        error = path + ":" + std::to_string(pe.line) + ": " + pe.reason;
        return kStatusBadInput;
    }
    assignMissingUids(cards);
    return kStatusOk;
}

} // namespace

std::string
customPropertyVCardName(std::string_view name)
{
    // An empty result marks an invalid name, and every caller checks for it. For example
    // "my.field_2" gives "X-MY-FIELD_2", while "a b" gives "" because of the space.
    if (name.empty())
        return {};
    std::string out = "X-";
    for (char c : name)
    {
        if (c >= 'a' && c <= 'z')
            out += asciiToUpper(c);
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
            out += c;
        else if (c == '.')
            out += '-';
        else
            return {};
    }
    return out;
}

const std::string*
Person::customProperty(std::string_view name) const
{
    // An invalid name maps to "", which is never a key, so the lookup returns nullptr.
    auto it = customProperties.find(customPropertyVCardName(name));
    return it == customProperties.end() ? nullptr : &it->second;
}

void
Person::setCustomProperty(std::string_view name, std::string value)
{
    std::string key = customPropertyVCardName(name);
    // Invalid names are dropped without any error.
    if (!key.empty())
        customProperties[key] = std::move(value);
}

bool
isGroupCard(const Card& card)
{
    // KIND is compared without regard to case. A card with no KIND is treated as a person.
    return equalsIgnoringCase(kindOf(card), "group");
}

Person
personFromCard(const Card& card)
{
    Person p;
    p.uid = uidOf(card);
    if (const Property* fn = card.find("FN"))
        p.fullName = fn->text();
    if (const Property* n = card.find("N"))
    {
        // Only the first two N components, last then first, are read.
        std::vector<std::string> c = n->components();
        p.lastName = nonEmpty(c[0]);
        if (c.size() > 1)
            p.firstName = nonEmpty(c[1]);
    }
    if (const Property* org = card.find("ORG"))
        p.organization = nonEmpty(org->components()[0]);
    p.isCompany = equalsIgnoringCase(kindOf(card), "org");
    for (const Property* tel : card.findAll("TEL"))
        p.phones.push_back({phoneLabel(*tel), phoneValue(*tel)});
    for (const Property* email : card.findAll("EMAIL"))
        p.emails.push_back({emailLabel(*email), email->text()});

    // Custom properties: extension properties without parameters, first of each name.
    for (const Property& prop : card.properties)
        if (prop.name.starts_with("X-") && prop.parameters.empty() && prop.name != kOwnCardProperty)
            p.customProperties.emplace(prop.name, prop.text());
    return p;
}

Group
groupFromCard(const Card& card)
{
    Group g;
    g.uid = uidOf(card);
    if (const Property* fn = card.find("FN"))
        g.name = fn->text();
    for (const Property* m : card.findAll("MEMBER"))
        g.members.push_back(m->value);
    return g;
}

std::string
newUID()
{
    // The lowercase "urn:uuid:" form is one that memberMatches also accepts from member entries.
    return "urn:uuid:" + asciiLowerCase(Uuid::random().toString());
}

AddressBook::AddressBook() : AddressBook(paths::path(paths::PathId::AddressBookFile)) {}

AddressBook::AddressBook(std::string path) : path_(std::move(path)) {}

Status
AddressBook::load()
{
    // On failure cards_ is emptied rather than left half-filled. Pending entries in changes_ are
    // kept.
    lastError_.clear();
    Status st = readStore(path_, cards_, lastError_);
    if (st != kStatusOk)
        cards_.clear();
    return st;
}

std::vector<Person>
AddressBook::persons() const
{
    std::vector<Person> out;
    for (const Card& c : cards_)
        if (!isGroupCard(c))
            out.push_back(personFromCard(c));
    return out;
}

std::vector<Group>
AddressBook::groups() const
{
    std::vector<Group> out;
    for (const Card& c : cards_)
        if (isGroupCard(c))
            out.push_back(groupFromCard(c));
    return out;
}

const Card*
AddressBook::findCard(std::string_view uid) const
{
    if (uid.empty())
        return nullptr;
    // This is a linear scan that returns the first card with the uid. An empty uid never matches.
    for (const Card& c : cards_)
        if (uidOf(c) == uid)
            return &c;
    return nullptr;
}

Card*
AddressBook::findCard(std::string_view uid)
{
    // The const overload does the search. Casting the result back is sound because this object is
    // not const here.
    return const_cast<Card*>(std::as_const(*this).findCard(uid));
}

std::optional<Person>
AddressBook::person(std::string_view uid) const
{
    const Card* c = findCard(uid);
    if (!c || isGroupCard(*c))
        return std::nullopt;
    return personFromCard(*c);
}

std::optional<Group>
AddressBook::group(std::string_view uid) const
{
    const Card* c = findCard(uid);
    if (!c || !isGroupCard(*c))
        return std::nullopt;
    return groupFromCard(*c);
}

std::optional<Person>
AddressBook::ownCard() const
{
    // Only the first marked person is returned. setOwnCard clears the marker from every other card
    // in this book.
    for (const Card& c : cards_)
        if (!isGroupCard(c) && isOwnCard(c))
            return personFromCard(c);
    return std::nullopt;
}

std::vector<Person>
AddressBook::groupMembers(const Group& g) const
{
    std::vector<Person> out;
    // The result follows the order of the member list. Members with no matching person are
    // skipped, each member takes its first matching card, and a repeated member appears twice.
    for (const std::string& m : g.members)
        for (const Card& c : cards_)
            if (!isGroupCard(c) && memberMatches(m, uidOf(c)))
            {
                out.push_back(personFromCard(c));
                break;
            }
    return out;
}

bool
AddressBook::hasPersonProperty(std::string_view name) const
{
    std::string vname = customPropertyVCardName(name);
    if (vname.empty())
        return false;
    // Names registered through addPersonProperty are held only in addedProperties_, which save()
    // does not write.
    if (addedProperties_.contains(vname))
        return true;
    for (const Card& c : cards_)
        if (!isGroupCard(c) && c.find(vname))
            return true;
    return false;
}

Status
AddressBook::addPersonProperty(std::string_view name)
{
    std::string vname = customPropertyVCardName(name);
    if (vname.empty())
        return kStatusBadInput;
    addedProperties_.insert(std::move(vname));
    return kStatusOk;
}

void
AddressBook::remember(std::string uid, const Card* card)
{
    // This stores a snapshot of the card as it is now, or no card to mean deletion. save() replays
    // these in order, so the last entry for a uid decides the result.
    changes_.push_back({std::move(uid), card ? std::optional<Card>(*card) : std::nullopt});
}

Status
AddressBook::addPerson(Person& person)
{
    // A uid that is already in use is rejected. Every custom property must be a known name; one
    // unknown name rejects the whole person and nothing is added.
    if (!person.uid.empty() && findCard(person.uid))
        return kStatusBadInput;
    for (const auto& entry : person.customProperties)
    {
        const std::string& vname = entry.first;
        bool known = addedProperties_.contains(vname) ||
                     std::any_of(cards_.begin(), cards_.end(),
                                 [&](const Card& c) { return !isGroupCard(c) && c.find(vname); });
        if (!known)
            return kStatusBadInput;
    }
    // The caller's object receives only the new uid. The card is built from a copy.
    Person stored = person;
    if (stored.uid.empty())
        stored.uid = newUID();
    cards_.push_back(cardFromPerson(stored));
    remember(stored.uid, &cards_.back());
    person.uid = stored.uid;
    return kStatusOk;
}

Status
AddressBook::addGroup(Group& group)
{
    if (!group.uid.empty() && findCard(group.uid))
        return kStatusBadInput;
    Group stored = group;
    if (stored.uid.empty())
        stored.uid = newUID();
    cards_.push_back(cardFromGroup(stored));
    remember(stored.uid, &cards_.back());
    group.uid = stored.uid;
    return kStatusOk;
}

Status
AddressBook::addMember(std::string_view groupUid, std::string_view personUid)
{
    Card* g = findCard(groupUid);
    const Card* p = findCard(personUid);
    if (!g || !isGroupCard(*g) || !p || isGroupCard(*p))
        return kStatusNotFound;
    // A member listed as "urn:uuid:" plus the uid also counts, and in that case nothing is changed
    // or remembered.
    for (const Property* m : std::as_const(*g).findAll("MEMBER"))
        if (memberMatches(m->value, personUid))
            return kStatusOk;
    g->properties.push_back(Property{"", "MEMBER", {}, std::string(personUid)});
    // The whole group card is remembered, so save() replaces the group on disk with this version,
    // including its full member list.
    remember(std::string(groupUid), g);
    return kStatusOk;
}

Status
AddressBook::setOwnCard(std::string_view uid)
{
    Card* own = findCard(uid);
    if (!own || isGroupCard(*own))
        return kStatusNotFound;
    // The marker is removed from every other card, and each card that lost it is remembered so the
    // merge in save() clears it on disk too.
    for (Card& c : cards_)
        if (&c != own && c.removeAll(kOwnCardProperty) > 0)
            remember(uidOf(c), &c);
    // Removing the marker first keeps a card that was already the own card from gaining a second
    // marker.
    own->removeAll(kOwnCardProperty);
    own->properties.push_back(Property{"", std::string(kOwnCardProperty), {}, "TRUE"});
    remember(std::string(uid), own);
    return kStatusOk;
}

Status
AddressBook::removeRecord(std::string_view uid)
{
    auto it =
        std::find_if(cards_.begin(), cards_.end(), [&](const Card& c) { return uidOf(c) == uid; });
    // Any card type can be removed. MEMBER entries in groups that name the removed card are left
    // as they are.
    if (uid.empty() || it == cards_.end())
        return kStatusNotFound;
    cards_.erase(it);
    remember(std::string(uid), nullptr);
    return kStatusOk;
}

Status
AddressBook::save()
{
    lastError_.clear();
    std::string::size_type slash = path_.find_last_of('/');
    // For "/book.vcf" the slash is at 0, which gives "/". For "book.vcf" there is no slash, which
    // gives ".". For "/a/b.vcf" the result is "/a".
    std::string dir = slash == std::string::npos ? "." : path_.substr(0, slash == 0 ? 1 : slash);
    if (!makeDirectories(dir, 0700))
    {
        lastError_ = dir + ": cannot create folder";
        return kStatusIoError;
    }

    // One saver at a time: the lock is released when the descriptor closes.
    // A link or pipe planted in the lock's place is not followed or waited on.
    FileDescriptor lock(::open((path_ + ".lock").c_str(),
                               O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK,
                               0600));
    if (!lock.valid())
    {
        lastError_ = path_ + ".lock: cannot open";
        return kStatusIoError;
    }
    bool locked = false;
    // A busy lock or an interrupted call waits and retries. Any other error stops at once and the
    // save fails.
    for (int i = 0; i < kLockTries && !locked; i++)
    {
        if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0)
            locked = true;
        else if (errno == EWOULDBLOCK || errno == EINTR)
            ::usleep(kLockWaitMicros);
        else
            break;
    }
    if (!locked)
    {
        lastError_ = path_ + ".lock: store is locked by another process";
        return kStatusIoError;
    }

    // This book's changes on top of what is on disk now.
    std::vector<Card> merged;
    // The file is reread while the lock is held. On failure changes_ is left intact so a later
    // save can try again.
    if (Status st = readStore(path_, merged, lastError_); st != kStatusOk)
        return st;
    // Changes are replayed in order. A deletion of a uid that is not on disk does nothing, an
    // update replaces the whole card, and a new uid is appended.
    for (const Change& ch : changes_)
    {
        auto it = std::find_if(merged.begin(), merged.end(),
                               [&](const Card& c) { return uidOf(c) == ch.uid; });
        if (!ch.card)
        {
            if (it != merged.end())
                merged.erase(it);
        }
        else if (it != merged.end())
            *it = *ch.card;
        else
            merged.push_back(*ch.card);
    }

    if (Status st = replaceFileAtomically(path_, vcard::serialize(merged), 0600); st != kStatusOk)
    {
        lastError_ = path_ + ": cannot write";
        return st;
    }
    // cards_ then holds cards added by other processes as well. changes_ is cleared only after a
    // successful write, and the lock is released when lock goes out of scope.
    cards_ = std::move(merged);
    changes_.clear();
    return kStatusOk;
}

} // namespace norvi::addressbook
