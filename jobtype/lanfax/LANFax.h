// The LAN fax dialogs: setup, sender information, recipients, address-book picker, group, cover.
//
// Every dialog is modal, edits its caller's fax options dictionary and
// recipient list in place, and returns 1 (OK) or 2 (Cancel); 0 when its
// window cannot be made from the bundle's "LANFAX" interface files.  The
// setup dialog and the cover sheet dialog put back what they were given when
// the user cancels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "faxdata/FaxRecipient.h"
#include "jobtype/lanfax/LANFaxHelpers.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"

namespace norvi::lanfax
{

// The bundle identifier whose resources hold the dialogs' pictures.
inline constexpr std::string_view kJobTypeBundleIdentifier = "com.norvi.kvt.print.pde.jobtype";

// Commands of the LAN fax windows.
inline constexpr FourCharCode kCmdAddFromAddressBook = FourCC("LFab");
inline constexpr FourCharCode kCmdAddRecipient = FourCC("LFad");
inline constexpr FourCharCode kCmdEditRecipient = FourCC("LFed");
inline constexpr FourCharCode kCmdRemoveRecipients = FourCC("LFrm");
inline constexpr FourCharCode kCmdSaveGroup = FourCC("LFsg");
inline constexpr FourCharCode kCmdSelectAll = FourCC("LFsa"); // every row of the window's list
inline constexpr FourCharCode kCmdCoverChoice = FourCC("LFco");
inline constexpr FourCharCode kCmdCoverSetup = FourCC("LFcv");
inline constexpr FourCharCode kCmdSendTime = FourCC("LFst");
inline constexpr FourCharCode kCmdDialingPrefix = FourCC("LFdp");
inline constexpr FourCharCode kCmdCreditCard = FourCC("LFcc");
inline constexpr FourCharCode kCmdTabChanged = FourCC("LFtb");
inline constexpr FourCharCode kCmdRevert = FourCC("rvrt");
inline constexpr FourCharCode kCmdSenderBox = FourCC("LFsi");
inline constexpr FourCharCode kCmdSenderInformation = FourCC("LFsp");
inline constexpr FourCharCode kCmdRecipientsBox = FourCC("LFri");
inline constexpr FourCharCode kCmdCoverSize = FourCC("LFcz");
inline constexpr FourCharCode kCmdCoverImage = FourCC("LFci");
inline constexpr FourCharCode kCmdImageNew = FourCC("LFin");
inline constexpr FourCharCode kCmdImageEdit = FourCC("LFie");
inline constexpr FourCharCode kCmdImageDelete = FourCC("LFid");

// Help pages of the bundle's help book.
inline constexpr std::string_view kHelpFaxSetup = "Mac_topics/M_Fax_Setup.htm";
inline constexpr std::string_view kHelpRecipients = "Mac_topics/m_how_to_Manage_Fax_Recipients.htm";
inline constexpr std::string_view kHelpSaveGroup = "Mac_topics/idh_add_to_address_book.htm";
inline constexpr std::string_view kHelpCoverSheet = "Mac_topics/M_Cover_Sheet_Setup.htm";

// --- Setup dialog -------------------------------------------------------------------------------

//
// 'RunModalLANFaxSetup()' - Run the setup dialog on a fax options dictionary
// and a recipient list, both edited in place and restored on Cancel.
// extendedMode enables the fast send speeds and the send time.
//
int RunModalLANFaxSetup(const Bundle* bundle, plist::Value& options,
                        faxdata::FaxRecipientList& recipients, bool extendedMode);

//
// 'RunModalLANFaxSetupC()' - The pane's entry: the recipients in their
// ticket form (an array), replaced by the dialog's list afterwards (after OK
// and Cancel alike).  options must be a dictionary.
//
int RunModalLANFaxSetupC(const Bundle* bundle, plist::Value& options, plist::Value& recipientArray,
                         bool extendedMode);

//
// 'RunLANFaxSetupForPane()' - The setup dialog as the Job Type pane calls it:
// the options dictionary and the recipients' ticket array edited in place,
// extended mode when mode is not 0.  Returns 1 (OK) or 2 (Cancel, also when
// the window cannot be made).
//
int RunLANFaxSetupForPane(const Bundle* bundle, plist::Dictionary& options,
                          plist::Array& recipients, std::uint8_t mode);

//
// 'installLANFaxSetup()' - Make RunLANFaxSetupForPane the dialog that the Job
// Type pane's fax setup seam opens.
//
void installLANFaxSetup();

//
// 'AddRecipient()' - Append a recipient to the list (and to the open setup
// dialog's list view), first asking when it duplicates one and the setup
// dialog's duplicate prompt is on.  Returns false when the user declined.
//
bool AddRecipient(faxdata::FaxRecipientList& list, const faxdata::FaxRecipientRef& recipient);

//
// 'RemoveSelectedRecipients()' - Remove the recipients selected in a view
// from the list, asking first when the remove prompt is on.  Returns true
// when something was removed.
//
bool RemoveSelectedRecipients(RecipientView& view, faxdata::FaxRecipientList& list);

//
// 'EditRecipient()' - Run the edit dialog on one recipient of the open setup
// dialog's list.
//
void EditRecipient(const faxdata::FaxRecipientRef& recipient);

//
// 'CheckMaxDialingStringExceeded()' - Run the open setup dialog's
// dialling-length check.  Returns true while some recipient's dialling
// string is too long.
//
bool CheckMaxDialingStringExceeded();

//
// 'RunModalLANFaxSenderInformationDialog()' - Edit the five sender keys.
//
int RunModalLANFaxSenderInformationDialog(const Bundle* bundle, plist::Value& options);

// --- Recipient dialogs
// ------------------------------------------------------------------------------

int RunModalAddFaxRecipientDialog(const Bundle* bundle, faxdata::FaxRecipientList& list);
int RunModalEditFaxRecipientDialog(const Bundle* bundle, faxdata::FaxRecipientList& list,
                                   const faxdata::FaxRecipientRef& recipient);

//
// 'RunModalFaxABPicker()' - Pick recipients from the user's address book
// (paths registry: AddressBookFile).
//
int RunModalFaxABPicker(const Bundle* bundle, faxdata::FaxRecipientList& list);

//
// 'RunModalSaveGroupDialog()' - Save the list as a group of the address
// book.  Returns the dialog's result.
//
int RunModalSaveGroupDialog(const Bundle* bundle, faxdata::FaxRecipientList& list);

//
// 'FindMaxCharacters()' - The recipients whose dialling string, with the
// prefix and credit-card lengths, is longer than 50 characters, in list order.
//
std::vector<faxdata::FaxRecipientRef> FindMaxCharacters(std::size_t prefixLength,
                                                        std::size_t creditCardLength,
                                                        const faxdata::FaxRecipientList& list);

//
// 'ValidateMaxCharacters()' - When some recipient's dialling string is too
// long, show the alert window listing them, where the user can edit or
// remove them.  Returns true when none is too long after it closes.
//
bool ValidateMaxCharacters(const Bundle* bundle, std::size_t prefixLength,
                           std::size_t creditCardLength, faxdata::FaxRecipientList& list);

// --- Cover sheet dialog
// --------------------------------------------------------------------------------

//
// 'RunModalCoverSheetSetupDialog()' - Choose what the cover page shows, with
// a live preview; options is restored on Cancel.
//
int RunModalCoverSheetSetupDialog(const Bundle* bundle, const faxdata::FaxRecipientList& recipients,
                                  plist::Value& options, const std::string& notes);

} // namespace norvi::lanfax
