// Ticket keys and values of LAN fax jobs: the fax options dictionary and the recipient list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace norvi::faxdata
{

// Ticket entries (written under the ticket creator below).
inline constexpr std::string_view kComNorviPrintFaxOptionsKey = "com.norvi.print.FaxOptions";
inline constexpr std::string_view kFaxRecipientListKey = "FaxRecipientList";
inline constexpr std::string_view kComNorviPrintingmanagerCreator = "com.norvi.printingmanager";

// Keys of a recipient's ticket dictionary.
inline constexpr std::string_view kFirstNameKey = "FirstName";
inline constexpr std::string_view kLastNameKey = "LastName";
inline constexpr std::string_view kFaxNumberKey = "FaxNumber";
inline constexpr std::string_view kFaxNumberLabelKey = "FaxNumberLabel";
inline constexpr std::string_view kOrganizationKey = "Organization";
inline constexpr std::string_view kPhoneNumberKey = "PhoneNumber";
inline constexpr std::string_view kEmailAddressKey = "EmailAddress";
inline constexpr std::string_view kMailboxKey = "Mailbox";
inline constexpr std::string_view kUIDKey = "UID";

// Keys of the fax options dictionary; all optional.
inline constexpr std::string_view kConfirmationSheetKey = "ConfirmationSheet";     // boolean
inline constexpr std::string_view kSendSpeedKey = "SendSpeed";                     // number
inline constexpr std::string_view kResolutionKey = "Resolution";                   // number
inline constexpr std::string_view kSendTimeKey = "SendTime";                       // 64-bit number
inline constexpr std::string_view kDialingPrefixKey = "DialingPrefix";             // text
inline constexpr std::string_view kCoverSheetKey = "CoverSheet";                   // boolean
inline constexpr std::string_view kCoverSheetNotesKey = "CoverSheetNotes";         // text
inline constexpr std::string_view kLocalizedNotesLabelKey = "LocalizedNotesLabel"; // text
inline constexpr std::string_view kPromptDuplicateKey = "PromptDuplicate";         // boolean
inline constexpr std::string_view kPromptRemoveKey = "PromptRemove";               // boolean
inline constexpr std::string_view kShowSenderKey = "ShowSender";                   // boolean
inline constexpr std::string_view kLocalizedFromLabelKey = "LocalizedFromLabel";   // text
inline constexpr std::string_view kLocalizedPhoneLabelKey = "LocalizedPhoneLabel"; // text
inline constexpr std::string_view kLocalizedFaxLabelKey = "LocalizedFaxLabel";     // text
inline constexpr std::string_view kShowRecipientsKey = "ShowRecipients";           // number
inline constexpr std::string_view kLocalizedToLabelKey = "LocalizedToLabel";       // text
inline constexpr std::string_view kCustomRecipientTextKey = "CustomRecipientText"; // text
inline constexpr std::string_view kShowWatermarkKey = "ShowWatermark";             // boolean
inline constexpr std::string_view kWatermarkNameKey = "WatermarkName";             // text
inline constexpr std::string_view kSizeKey = "Size";                               // number
inline constexpr std::string_view kSenderNameKey = "SenderName";                   // text
inline constexpr std::string_view kSenderOrganizationKey = "SenderOrganization";   // text
inline constexpr std::string_view kSenderEmailAddressKey = "SenderEmailAddress";   // text
inline constexpr std::string_view kSenderPhoneNumberKey = "SenderPhoneNumber";     // text
inline constexpr std::string_view kSenderFaxNumberKey = "SenderFaxNumber";         // text

// "SendSpeed" values.
inline constexpr std::int32_t kSendSpeedForced4800 = 1;
inline constexpr std::int32_t kSendSpeed9600 = 2;
inline constexpr std::int32_t kSendSpeed14400 = 3;
inline constexpr std::int32_t kSendSpeed19200 = 4;
inline constexpr std::int32_t kSendSpeed28800 = 5;
inline constexpr std::int32_t kSendSpeedAutomatic = 6;

// "Resolution" values: the three choices in menu order.
inline constexpr std::int32_t kResolutionFirst = 1;
inline constexpr std::int32_t kResolutionSecond = 2;
inline constexpr std::int32_t kResolutionThird = 3;

// "ShowRecipients" values.
inline constexpr std::int32_t kShowRecipientsNone = 1;
inline constexpr std::int32_t kShowRecipientsNames = 2;
inline constexpr std::int32_t kShowRecipientsCustomText = 3;

// "Size" values: 1 is US Letter, any other value A4.
inline constexpr std::int32_t kSizeUSLetter = 1;
inline constexpr std::int32_t kSizeA4 = 2;
inline constexpr double kUSLetterWidth = 612, kUSLetterHeight = 792; // points
inline constexpr double kA4Width = 595, kA4Height = 842;             // points

// Defaults the dialogs show when a key is absent.
inline constexpr bool kDefaultConfirmationSheet = true;
inline constexpr std::int32_t kDefaultSendSpeed = kSendSpeed14400;
inline constexpr std::int32_t kDefaultSendSpeedExtended = kSendSpeedAutomatic;
inline constexpr std::int32_t kDefaultResolution = kResolutionSecond;
inline constexpr bool kDefaultCoverSheet = false;
inline constexpr bool kDefaultPromptDuplicate = true;
inline constexpr bool kDefaultPromptRemove = true;
inline constexpr std::int32_t kDefaultShowRecipients = kShowRecipientsNames;

// The characters a dialling string may hold; the dialling prefix too.
inline constexpr std::string_view kDialingAlphabet = "0123456789*#=:!,/S$<>ABCD";

// Longest dialling prefix, in characters.
inline constexpr std::size_t kMaxDialingPrefixLength = 4;

// Custom text property of address-book persons that holds the mailbox.
inline constexpr std::string_view kComNorviMailboxProperty = "com.norvi.mailbox";

enum class FaxOptionType
{
    kBoolean,
    kNumber,   // 32-bit signed integer
    kNumber64, // 64-bit signed integer
    kText
};

struct FaxOptionKey // one entry of the fax options dictionary
{
    std::string_view key; // the ticket key
    FaxOptionType type;   // the type of its value
};

// Every key of the fax options dictionary with its type.
inline constexpr FaxOptionKey kFaxOptionKeys[] = {
    {kConfirmationSheetKey, FaxOptionType::kBoolean},
    {kSendSpeedKey, FaxOptionType::kNumber},
    {kResolutionKey, FaxOptionType::kNumber},
    {kSendTimeKey, FaxOptionType::kNumber64},
    {kDialingPrefixKey, FaxOptionType::kText},
    {kCoverSheetKey, FaxOptionType::kBoolean},
    {kCoverSheetNotesKey, FaxOptionType::kText},
    {kLocalizedNotesLabelKey, FaxOptionType::kText},
    {kPromptDuplicateKey, FaxOptionType::kBoolean},
    {kPromptRemoveKey, FaxOptionType::kBoolean},
    {kShowSenderKey, FaxOptionType::kBoolean},
    {kLocalizedFromLabelKey, FaxOptionType::kText},
    {kLocalizedPhoneLabelKey, FaxOptionType::kText},
    {kLocalizedFaxLabelKey, FaxOptionType::kText},
    {kShowRecipientsKey, FaxOptionType::kNumber},
    {kLocalizedToLabelKey, FaxOptionType::kText},
    {kCustomRecipientTextKey, FaxOptionType::kText},
    {kShowWatermarkKey, FaxOptionType::kBoolean},
    {kWatermarkNameKey, FaxOptionType::kText},
    {kSizeKey, FaxOptionType::kNumber},
    {kSenderNameKey, FaxOptionType::kText},
    {kSenderOrganizationKey, FaxOptionType::kText},
    {kSenderEmailAddressKey, FaxOptionType::kText},
    {kSenderPhoneNumberKey, FaxOptionType::kText},
    {kSenderFaxNumberKey, FaxOptionType::kText},
};

} // namespace norvi::faxdata
