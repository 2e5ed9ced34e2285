// Main keys both ways: from the print-settings ticket into keys and their controls, from the
// controls (or the keys' saved state) into the ticket, and into the pane summary.
#include "pde-common/MainKeys.h"

#include "pde-common/EscapedString.h"
#include "pde-common/PDEUtilities.h"
#include "pde-common/SliderControl.h"

namespace norvi::pde
{

namespace
{

namespace tk = norvi::toolkit;

std::int16_t
index16(std::int32_t value)
{
    return static_cast<std::int16_t>(value);
}

bool
anyChoiceDisabled(const MainKey& key)
{
    for (const ChoiceEntry& entry : *key.choices)
        if (entry.isDisabled())
            return true;
    return false;
}

// The plain text an edit field's value becomes in the ticket and back: ISO
// 8859-1, cut to 128 bytes.
std::string
storedText(const std::string& text)
{
    return DecodeEscapedString(encodeEscapedString(text)).value_or(std::string());
}

// Strips only leading and trailing colons, so "Media Type:" gives "Media Type", "::a:b::" gives
// "a:b" (first 2, last 4, length 3), and a label made only of colons gives an empty title.
std::string
trimColons(const std::string& text)
{
    std::size_t first = text.find_first_not_of(':');
    if (first == std::string::npos)
        return std::string();
    std::size_t last = text.find_last_not_of(':');
    return text.substr(first, last - first + 1);
}

} // namespace

// Each control is disposed of only if present and then nulled, so a second call, or a later
// SetTicketFromMainKey, finds no control to read; the saved flag, savedIndex and savedText are
// left as they are.
void
ReleaseMainKey(MainKey* key)
{
    if (!key)
        return;
    // The loop runs over the fields' addresses so that the nulling is written back into the key
    // itself.
    for (tk::ControlRef* control :
         {&key->control, &key->secondControl, &key->thirdControl, &key->fourthControl})
    {
        if (*control)
            tk::disposeControl(*control);
        *control = nullptr;
    }
    key->label.reset();
    key->currentValue.reset();
    key->defaultValue.reset();
    key->choices.reset();
}

std::int16_t
matchingChoiceIndex(const MainKey& key)
{
    const std::optional<std::string>& value =
        key.currentValue ? key.currentValue : key.defaultValue;
    std::int16_t found = 0;
    if (!value || !key.choices)
        return found;
    // The loop never stops early, so the last match wins: choice keywords A, B, A with value A
    // give 2. No match also gives 0, the same as the first choice.
    for (std::size_t i = 0; i < key.choices->size(); i++)
    {
        const std::optional<std::string>& keyword = (*key.choices)[i].choiceKeyword;
        if (keyword && *keyword == *value)
            found = index16(static_cast<std::int32_t>(i));
    }
    return found;
}

Status
SetMainKeyFromTicket(host::PMPrintSession session, MainKey* key)
{
    host::PMTicketRef ticket = nullptr;
    // The ticket is fetched before the key is checked, so a ticket error is returned even for a
    // null key or a key without choices.
    if (Status st = MyGetTicket(session, host::kPMPrintSettingsTicket, &ticket); st != kStatusOk)
        return st;
    if (!key || !key->choices)
        return kStatusOk;

    std::optional<std::string> value;
    if (Status st = MyGetPPDValue(ticket, key->keyword, &value); st != kStatusOk)
        return st;
    // Only edit fields keep the ticket's escaped form, so only they are decoded; a missing ticket
    // entry falls back to the default, which may itself be empty.
    if (!value)
        key->currentValue = key->defaultValue;
    else if (key->kind == kMainKeyEditText)
        key->currentValue = DecodeEscapedString(value);
    else
        key->currentValue = std::move(value);
    // Clearing the saved flag makes the setters below show the ticket's value instead of a cached
    // selection.
    key->saved = false;

    switch (key->kind)
    {
    case kMainKeyPopUp: MyFillPopUpMenuFromPPD(*key); break;
    case kMainKeyCheckBox: MySetCheckBoxFromPPD(*key); break;
    case kMainKeyEditText: MySetEditTextFromPPD(*key); break;
    case kMainKeySlider: MySetSliderFromPPD(*key); break;
    default: break;
    }
    return kStatusOk;
}

Status
SetTicketFromMainKey(host::PMPrintSession session, MainKey* key)
{
    host::PMTicketRef ticket = nullptr;
    if (Status st = MyGetTicket(session, host::kPMPrintSettingsTicket, &ticket); st != kStatusOk)
        return st;
    if (!key || !key->choices)
        return kStatusOk;

    // The value the control (or the saved state) holds now.
    if (key->control || key->saved)
    {
        switch (key->kind)
        {
        case kMainKeyPopUp:
            // Pop-up values start at 1 (MyFillPopUpMenuFromPPD sets the minimum to 1), so value 3
            // selects choice index 2.
            key->currentValue = OptionKeywordFromIndex(
                *key, key->saved ? key->savedIndex : index16(tk::controlValue(key->control) - 1));
            break;
        case kMainKeyCheckBox:
            // A check box value of 0 or 1 is used directly as the choice index.
            key->currentValue = OptionKeywordFromIndex(
                *key, key->saved ? key->savedIndex : index16(tk::controlValue(key->control)));
            break;
        case kMainKeySlider:
            // The slider's value minus its minimum gives the index: 5 choices make the range -2 to
            // 2, and value 1 gives index 3.
            key->currentValue = OptionKeywordFromIndex(
                *key, key->saved ? key->savedIndex
                                 : index16(tk::controlValue(key->control) -
                                           tk::controlMinimum(key->control)));
            break;
        case kMainKeyEditText: {
            std::optional<std::string> text =
                key->saved ? key->savedText : tk::controlText(key->control);
            // A missing text leaves the previous currentValue in place.
            if (text)
                key->currentValue = storedText(*text);
            break;
        }
        default: break;
        }
    }

    // An edit field's text always goes into the ticket escaped, so that it
    // can stand inside a PostScript string.
    std::optional<std::string> value = key->currentValue;
    if (value && key->kind == kMainKeyEditText)
        value = encodeEscapedString(*value);
    // MySetPPDValue writes nothing for a null value, so an index that names no choice leaves the
    // ticket's entry unchanged.
    return MySetPPDValue(ticket, key->keyword, value);
}

Status
CacheMainKey(MainKey* key)
{
    // Caching needs a live control; the index conversions match those in SetTicketFromMainKey.
    if (!key || !key->choices || !key->control)
        return kStatusOk;
    switch (key->kind)
    {
    case kMainKeyPopUp: key->savedIndex = index16(tk::controlValue(key->control) - 1); break;
    case kMainKeyCheckBox: key->savedIndex = index16(tk::controlValue(key->control)); break;
    case kMainKeySlider:
        key->savedIndex =
            index16(tk::controlValue(key->control) - tk::controlMinimum(key->control));
        break;
    case kMainKeyEditText: key->savedText = tk::controlText(key->control); break;
    // An unknown kind returns without setting the saved flag.
    default: return kStatusOk;
    }
    // From here on the setters and SetTicketFromMainKey use savedIndex or savedText until
    // SetMainKeyFromTicket clears the flag.
    key->saved = true;
    return kStatusOk;
}

MainKey*
MyDisconnectControlFromMainKey(MainKey* key)
{
    // The caller becomes responsible for the controls; a later ReleaseMainKey finds null pointers
    // and disposes of nothing.
    if (key)
        key->control = key->secondControl = key->thirdControl = key->fourthControl = nullptr;
    return key;
}

void
GetSummaryTextFromMainKey(const MainKey& key, plist::Array& titles, plist::Array& values)
{
    if (!key.choices || !key.label)
        return;
    // Other kinds show the choice text matching the keyword; a keyword with no matching choice
    // gives no value, and then no row is added.
    std::optional<std::string> value = key.kind == kMainKeyEditText
                                           ? key.currentValue
                                           : GetTranslationFromSetting(key, key.currentValue);
    if (!value)
        return;
    // Titles and values are appended together, so the two arrays stay parallel.
    titles.push_back(plist::Value(trimColons(*key.label)));
    values.push_back(plist::Value(*value));
}

void
MyFillPopUpMenuFromPPD(const MainKey& key)
{
    if (!key.control || !key.choices)
        return;
    if (key.label)
    {
        // A separate title control, when present, carries the label instead of the pop-up.
        if (key.secondControl)
            tk::setControlText(key.secondControl, *key.label);
        else
            tk::setControlTitle(key.control, *key.label);
    }

    // The menu is rebuilt on every call; item numbers start at 1, so choice i is item i + 1.
    tk::deleteAllPopUpItems(key.control);
    const ChoiceList& choices = *key.choices;
    for (std::size_t i = 0; i < choices.size(); i++)
    {
        tk::appendPopUpItem(key.control, choices[i].text.value_or(std::string()));
        if (choices[i].isDisabled())
            tk::setPopUpItemEnabled(key.control, static_cast<int>(i) + 1, false);
    }

    std::int16_t selected = key.saved ? key.savedIndex : matchingChoiceIndex(key);
    tk::setControlMinimum(key.control, 1);
    tk::setControlMaximum(key.control, static_cast<std::int32_t>(choices.size()));
    // The 0-based choice index becomes the 1-based item number, e.g. saved index 0 selects item 1.
    tk::setControlValue(key.control, selected + 1);
}

void
MySetCheckBoxFromPPD(const MainKey& key)
{
    if (!key.control || !key.choices)
        return;
    if (key.label)
        tk::setControlTitle(key.control, *key.label);
    if (key.saved)
    {
        // On the saved path the control is neither matched against the choices nor disabled.
        tk::setControlValue(key.control, key.savedIndex);
        return;
    }
    tk::setControlValue(key.control, matchingChoiceIndex(key));
    // A check box cannot disable a single position, so any disabled choice disables the whole
    // control.
    if (anyChoiceDisabled(key))
        tk::setControlEnabled(key.control, false);
}

void
MySetEditTextFromPPD(const MainKey& key)
{
    if (!key.control || !key.choices || key.choices->empty())
        return;
    const ChoiceEntry& first = key.choices->front();
    if (first.isDisabled())
        tk::setControlEnabled(key.control, false);
    // The title names the field; it never shows the field's own text.
    if (key.secondControl)
        tk::setControlText(key.secondControl, first.text.value_or(std::string()) + ":");
}

void
MySetSliderFromPPD(const MainKey& key)
{
    if (!key.control || !key.choices)
        return;
    if (key.thirdControl && key.label)
        tk::setControlText(key.thirdControl, *key.label);

    const auto n = static_cast<std::int32_t>(key.choices->size());
    std::int32_t selected;
    if (key.saved)
        selected = key.savedIndex;
    else
    {
        // As with check boxes, any disabled choice disables both the slider and its second
        // control, but only when no saved state exists.
        selected = matchingChoiceIndex(key);
        if (anyChoiceDisabled(key))
        {
            tk::setControlEnabled(key.control, false);
            tk::setControlEnabled(key.secondControl, false);
        }
    }
    // The slider is centred on 0: with 5 choices the range is -2 to 2, and choice index 3 is shown
    // at value 1.
    tk::setControlMinimum(key.control, -(n / 2));
    tk::setControlMaximum(key.control, n / 2);
    (void)SetSliderControlValue(key.control, selected - n / 2);
}

} // namespace norvi::pde
