// Main keys both ways: from the print-settings ticket into keys and their controls, from the
// controls (or the keys' saved state) into the ticket, and into the pane summary.
//
// The controls are reached only through the toolkit's interface, so this code
// builds and runs without a display as long as a key has no controls.
#pragma once

#include "pde-common/PPDCatalogue.h"
#include "platform/PropertyList.h"

namespace norvi::pde
{

//
// 'ReleaseMainKey()' - Dispose of the key's controls and drop its label,
// values and choices.  The keyword and the kind stay.
//
void ReleaseMainKey(MainKey* key);

//
// 'matchingChoiceIndex()' - Index of the last entry whose choice keyword is
// the key's current value (its default value when there is no current
// value); 0 when none is.
//
std::int16_t matchingChoiceIndex(const MainKey& key);

//
// 'SetMainKeyFromTicket()' - Read the key's value from the print-settings
// ticket (the default choice when the ticket has none; an edit field's
// escaped text decoded), clear the saved state and set the key's controls.
//
// Returns the ticket's error (the key is then left as it was), else 0.  A key
// without choices is left alone.
//
[[nodiscard]] Status SetMainKeyFromTicket(host::PMPrintSession session, MainKey* key);

//
// 'SetTicketFromMainKey()' - Write the key's value into the print-settings
// ticket: the choice keyword of the control's (or saved) selection, or an
// edit field's text in escaped form.  A key with neither control nor saved
// state writes its current value.
//
// Returns the ticket's error or the store's status.  A key without choices
// writes nothing.
//
[[nodiscard]] Status SetTicketFromMainKey(host::PMPrintSession session, MainKey* key);

//
// 'CacheMainKey()' - Copy the control's state into the key's saved fields
// and set the saved flag, so that the control may go away.  Returns 0.
//
Status CacheMainKey(MainKey* key);

//
// 'MyDisconnectControlFromMainKey()' - Forget the four controls (they are
// not disposed of).  Returns key.
//
MainKey* MyDisconnectControlFromMainKey(MainKey* key);

//
// 'GetSummaryTextFromMainKey()' - Append the key's title (its label without
// surrounding colons) to titles and its value's text to values, only when
// both exist.
//
void GetSummaryTextFromMainKey(const MainKey& key, plist::Array& titles, plist::Array& values);

// --- Control setters: each does nothing for a key without its control or choices ---

//
// 'MyFillPopUpMenuFromPPD()' - Title the pop-up (or its title control) with
// the label, fill it with the choice texts (disabled choices disabled) and
// select the saved or current choice.
//
void MyFillPopUpMenuFromPPD(const MainKey& key);

//
// 'MySetCheckBoxFromPPD()' - Title the check box with the label and set it
// to the position of the saved or current choice (0 for the first choice).
//
void MySetCheckBoxFromPPD(const MainKey& key);

//
// 'MySetEditTextFromPPD()' - Title an edit field with its first choice's
// text and a colon, and disable it when that choice is disabled.  The
// field's own text is the pane's business.
//
void MySetEditTextFromPPD(const MainKey& key);

//
// 'MySetSliderFromPPD()' - Title a slider with the label, give it the range
// -(n / 2) to n / 2 for n choices and set it to the saved or current choice
// index minus n / 2.
//
void MySetSliderFromPPD(const MainKey& key);

} // namespace norvi::pde
