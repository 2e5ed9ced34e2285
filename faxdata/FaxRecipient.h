// Fax recipients and recipient lists: their ticket form, their address-book links, and helpers.
// The address-book links are in a library of their own (norvi_faxdata_addressbook) and need
// platform/AddressBook.h.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PropertyList.h"

namespace norvi::addressbook
{
class AddressBook;
struct Person;
} // namespace norvi::addressbook

namespace norvi::faxdata
{

using OptionalText = std::optional<std::string>; // a text field; nothing when unset

class FaxRecipient;

//
// 'FaxRecipientRef' - A handle on a reference-counted recipient.
//
// A handle holds counts on its recipient and gives back every count it holds
// when it is destroyed or reassigned, so a recipient can neither leak nor be
// destroyed twice.  Copying a handle takes one more count; moving it hands its
// counts over.  retain() and release() change the count through the handle
// and return the recipient's new count: release() gives back only counts this
// handle holds, and the handle becomes empty when it holds none, so it never
// points at a recipient it does not keep alive.
//
class FaxRecipientRef
{
  public:
    FaxRecipientRef() = default;
    FaxRecipientRef(const FaxRecipientRef& other);
    FaxRecipientRef(FaxRecipientRef&& other) noexcept;
    FaxRecipientRef& operator=(const FaxRecipientRef& other);
    FaxRecipientRef& operator=(FaxRecipientRef&& other) noexcept;
    ~FaxRecipientRef();

    FaxRecipient*
    get() const
    {
        return recipient_;
    }
    FaxRecipient*
    operator->() const
    {
        return recipient_;
    }
    FaxRecipient&
    operator*() const
    {
        return *recipient_;
    }
    explicit operator bool() const { return recipient_ != nullptr; }

    //
    // 'retain()' - Take one more count on the recipient.
    //
    // Returns the recipient's new count, or 0 for an empty handle.
    //
    int retain();

    //
    // 'release()' - Give back one count this handle holds; the recipient is
    // destroyed when its count reaches 0.
    //
    // Returns the recipient's new count, or 0 for an empty handle.
    //
    int release();

    // Counts this handle holds (0 when empty).
    int
    heldCounts() const
    {
        return held_;
    }

    // Identity: whether both handles name the same recipient.
    bool
    operator==(const FaxRecipientRef& other) const
    {
        return recipient_ == other.recipient_;
    }

  private:
    friend class FaxRecipient;
    explicit FaxRecipientRef(FaxRecipient* adopted); // takes over the initial count
    void reset();

    FaxRecipient* recipient_ = nullptr;
    int held_ = 0;
};

// The same as FaxRecipientRef::retain() and FaxRecipientRef::release().
int FaxRecipientRetain(FaxRecipientRef& recipient);
int FaxRecipientRelease(FaxRecipientRef& recipient);

//
// 'FaxRecipient' - One fax recipient: nine optional texts and a count that
// starts at 1.  Recipients live on the heap behind FaxRecipientRef handles;
// the create functions return the first handle.
//
class FaxRecipient
{
  public:
    // An empty recipient (all fields unset).
    static FaxRecipientRef create();
    // A recipient with a first name, last name and fax number.
    static FaxRecipientRef create(OptionalText firstName, OptionalText lastName,
                                  OptionalText faxNumber);
    // A recipient from its ticket form (see fromTicket()).
    static FaxRecipientRef createFromTicket(const plist::Value* ticket);
    // A new recipient with the nine fields of another.
    static FaxRecipientRef createCopy(const FaxRecipient& other);

    FaxRecipient(const FaxRecipient&) = delete;

    //
    // 'operator=()' - Copy the nine fields of another recipient through the
    // setters.  The count is not copied.
    //
    FaxRecipient& operator=(const FaxRecipient& other);

    const OptionalText&
    firstName() const
    {
        return firstName_;
    }
    const OptionalText&
    lastName() const
    {
        return lastName_;
    }
    const OptionalText&
    faxNumber() const
    {
        return faxNumber_;
    }
    const OptionalText&
    faxNumberLabel() const
    {
        return faxNumberLabel_;
    }
    const OptionalText&
    organization() const
    {
        return organization_;
    }
    const OptionalText&
    phoneNumber() const
    {
        return phoneNumber_;
    }
    const OptionalText&
    emailAddress() const
    {
        return emailAddress_;
    }
    const OptionalText&
    mailbox() const
    {
        return mailbox_;
    }
    const OptionalText&
    uid() const
    {
        return uid_;
    }

    // Setters: std::nullopt unsets the field.
    void
    setFirstName(OptionalText v)
    {
        firstName_ = std::move(v);
    }
    void
    setLastName(OptionalText v)
    {
        lastName_ = std::move(v);
    }
    void
    setFaxNumber(OptionalText v)
    {
        faxNumber_ = std::move(v);
    }
    void
    setFaxNumberLabel(OptionalText v)
    {
        faxNumberLabel_ = std::move(v);
    }
    void
    setOrganization(OptionalText v)
    {
        organization_ = std::move(v);
    }
    void
    setPhoneNumber(OptionalText v)
    {
        phoneNumber_ = std::move(v);
    }
    void
    setEmailAddress(OptionalText v)
    {
        emailAddress_ = std::move(v);
    }
    void
    setMailbox(OptionalText v)
    {
        mailbox_ = std::move(v);
    }
    void
    setUID(OptionalText v)
    {
        uid_ = std::move(v);
    }

    // The recipient's current count.
    int
    retainCount() const
    {
        return count_;
    }

    //
    // 'fromTicket()' - Set every field from its key of a ticket dictionary.  A
    // key that is missing or not a text unsets its field; null or a value that
    // is not a dictionary unsets every field.
    //
    void fromTicket(const plist::Value* ticket);

    //
    // 'toTicket()' - The ticket form: a new dictionary with the set fields.
    //
    plist::Value toTicket() const;

    //
    // 'abRecord()' - The address-book person for uid; nothing when uid is
    // unset or the book has no such person.
    //
    std::optional<addressbook::Person> abRecord(const addressbook::AddressBook& book) const;

    //
    // 'commitToAddressBook()' - Add the recipient to the address book as a new
    // person and save the book.
    //
    // The person has the first and last name, the fax number under the
    // work-fax label, the phone number under the work label, the e-mail under
    // the work label, the organization, and the mailbox in the custom property
    // "com.norvi.mailbox" (which is added to the book first when persons do not
    // have it yet).  Returns true and sets uid once the book is saved; returns
    // false and leaves the recipient and the book's contents unchanged when
    // the person cannot be added or the book cannot be saved.
    //
    bool commitToAddressBook(addressbook::AddressBook& book);

  private:
    friend class FaxRecipientRef;
    FaxRecipient() = default;
    ~FaxRecipient() = default;

    OptionalText firstName_;      // given name
    OptionalText lastName_;       // family name
    OptionalText faxNumber_;      // fax number as entered
    OptionalText faxNumberLabel_; // label of the number in the address book
    OptionalText organization_;   // company
    OptionalText phoneNumber_;    // voice number
    OptionalText emailAddress_;   // e-mail
    OptionalText mailbox_;        // mailbox on the receiving device
    OptionalText uid_;            // address-book record id, once stored there
    int count_ = 1;               // reference count
};

//
// 'FaxRecipientList' - An ordered list of recipients.  The list holds one
// count on each element; copies of the list are deep (new recipients).
//
class FaxRecipientList
{
  public:
    FaxRecipientList() = default;
    // A list from its ticket form (see fromTicket()).
    explicit FaxRecipientList(const plist::Value* ticket);
    FaxRecipientList(const FaxRecipientList& other);
    FaxRecipientList& operator=(const FaxRecipientList& other);
    FaxRecipientList(FaxRecipientList&&) noexcept = default;
    FaxRecipientList& operator=(FaxRecipientList&&) noexcept = default;

    std::size_t
    count() const
    {
        return items_.size();
    }

    // The recipient at an index (a new handle); empty when out of range.
    FaxRecipientRef recipientAtIndex(std::size_t index) const;

    // Removal; false when the index is out of range or the recipient absent.
    bool removeAtIndex(std::size_t index);
    void
    removeAll()
    {
        items_.clear();
    }
    // Remove that object (compared by identity, first occurrence).
    bool remove(const FaxRecipientRef& recipient);

    // Insertion before index (index == count appends); false for an empty
    // handle or an index past the end.
    bool insertAtIndex(const FaxRecipientRef& recipient, std::size_t index);
    bool append(const FaxRecipientRef& recipient);

    //
    // 'containsRecipient()' - Whether an element has the same first name, last
    // name and fax number (exact, case-sensitive; unset equals only unset).
    //
    bool containsRecipient(const FaxRecipient& recipient) const;

    //
    // 'saveAsABGroupWithName()' - Create an address-book group of that name
    // holding every recipient, and save the book.
    //
    // Recipients without a person in the book are added as new persons (as
    // commitToAddressBook does).  Returns true once the book is saved, and
    // then sets the uid of each recipient added; returns false and leaves the
    // recipients and the book's contents unchanged on any failure.
    //
    bool saveAsABGroupWithName(std::string_view name, addressbook::AddressBook& book);

    //
    // 'toTicket()' - The ticket form: a new array of recipient dictionaries in
    // list order.
    //
    plist::Value toTicket() const;

    //
    // 'fromTicket()' - Empty the list, then append a new recipient for each
    // dictionary of a ticket array (other elements are skipped).
    //
    // Returns the number of recipients in the list.
    //
    std::size_t fromTicket(const plist::Value* ticket);

    std::vector<FaxRecipientRef>::const_iterator
    begin() const
    {
        return items_.begin();
    }
    std::vector<FaxRecipientRef>::const_iterator
    end() const
    {
        return items_.end();
    }

  private:
    std::vector<FaxRecipientRef> items_;
};

//
// 'CopyDialingStringFromFaxNumber()' - The characters of a fax number that are
// in the dialling alphabet, in order (a new text).
//
std::string CopyDialingStringFromFaxNumber(std::string_view faxNumber);

//
// 'CreateLANFaxSenderInformation()' - The sender block of a cover page: name,
// organization and e-mail, one a line, skipping empty ones; then
// "<phone label> : <phone>" and "<fax label> : <fax>" lines when the number is
// not empty.  Every line ends with a line feed.  Returns a new text.
//
std::string CreateLANFaxSenderInformation(std::string_view name, std::string_view organization,
                                          std::string_view email, std::string_view phoneLabel,
                                          std::string_view phone, std::string_view faxLabel,
                                          std::string_view fax);

//
// 'DisplayNameFromRecipient()' - First and last name joined by one space,
// leaving out an unset or empty part; empty when both are.  Returns a new text.
//
std::string DisplayNameFromRecipient(const FaxRecipient& recipient);

} // namespace norvi::faxdata
