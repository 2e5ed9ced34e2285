// The slider group: a slider, its numeric text field, its title and the picture behind it,
// kept in step with range checking.
#include "pde-common/SliderControl.h"

#include <cstring>
#include <optional>
#include <vector>

#include "platform/CConv.h"

namespace norvi::pde
{

namespace
{

namespace tk = norvi::toolkit;

// The slider whose value its text field is setting.  Qt reports programmatic
// value changes like drags; while the field sets the slider, the live action
// must not rewrite the text being typed.
tk::ControlRef gSliderSetFromField = nullptr;

// Reads a property of the group's creator as exactly four bytes. Any other stored size counts as
// kStatusBadInput, so the memcpy below never reads past a shorter buffer. The status goes to the
// optional out parameter and every failure returns nullopt.
std::optional<std::int32_t>
int32Property(tk::ControlRef control, tk::FourCharCode tag, Status* status = nullptr)
{
    std::vector<std::uint8_t> bytes;
    Status st = tk::controlProperty(control, kSliderPropertyCreator, tag, &bytes);
    if (st == kStatusOk && bytes.size() != sizeof(std::int32_t))
        st = kStatusBadInput;
    if (status)
        *status = st;
    if (st != kStatusOk)
        return std::nullopt;
    std::int32_t value = 0;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

// Stores the value's bytes in host order, the same layout int32Property copies back; the status of
// the set is not checked.
void
setInt32Property(tk::ControlRef control, tk::FourCharCode tag, std::int32_t value)
{
    std::uint8_t bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    tk::setControlProperty(control, kSliderPropertyCreator, tag, bytes);
}

// The control a property names, in the window of the control holding it, by
// that control's own signature.
tk::ControlRef
relatedControl(tk::ControlRef control, tk::FourCharCode tag)
{
    // A null holder finds nothing, so callers may pass unchecked controls.
    if (!control)
        return nullptr;
    // The stored number joins the holder's own signature to form the ID looked up. For example, a
    // slider with signature S and an edit property of 12 finds the field (S, 12) in the slider's
    // window. A missing property or ID gives null.
    std::optional<std::int32_t> number = int32Property(control, tag);
    std::optional<tk::ControlID> own = tk::controlID(control);
    if (!number || !own)
        return nullptr;
    // Stays null when findControl fails, since its status is ignored.
    tk::ControlRef found = nullptr;
    (void)tk::findControl(tk::windowOfControl(control), tk::ControlID{own->signature, *number},
                          &found);
    return found;
}

void
redrawCompanions(tk::ControlRef slider)
{
    // Each companion is redrawn only if its property names a control that exists, xdrw first, then
    // ximg.
    if (tk::ControlRef c = relatedControl(slider, kSliderExtraDrawTag))
        tk::drawControl(c);
    if (tk::ControlRef c = relatedControl(slider, kSliderExtraImageTag))
        tk::drawControl(c);
}

bool
hasProperty(tk::ControlRef control, tk::FourCharCode tag)
{
    // Any value under the tag counts as present, whatever its size.
    std::vector<std::uint8_t> bytes;
    return tk::controlProperty(control, kSliderPropertyCreator, tag, &bytes) == kStatusOk;
}

bool
isEditingKey(char16_t c)
{
    // C0 control characters and DEL, such as backspace (0x08) or 0x7F.
    return c < 0x20 || c == 0x7F;
}

} // namespace

Status
MySetupSlider(SliderGroup* group, const Bundle* bundle, tk::WindowRef window,
              tk::FourCharCode signature, std::int32_t sliderID, std::int32_t textFieldID,
              std::int32_t titleID, std::int32_t pictureID, std::string_view pictureName,
              tk::ControlRef extraRedraw)
{
    // The group is reset first, so any control that findControl does not find stays null.
    if (!group)
        return kStatusBadInput;
    *group = SliderGroup{};
    (void)tk::findControl(window, {signature, sliderID}, &group->slider);
    (void)tk::findControl(window, {signature, textFieldID}, &group->textField);
    (void)tk::findControl(window, {signature, titleID}, &group->title);
    (void)tk::findControl(window, {signature, pictureID}, &group->picture);

    static const tk::EventTypeSpec kTextInput[] = {
        {tk::kEventClassTextInput, tk::kEventTextInputUnicodeForKeyEvent}};
    static const tk::EventTypeSpec kDraw[] = {{tk::kEventClassControl, tk::kEventControlDraw}};

    if (group->slider)
    {
        // The slider keeps only the text field's number; relatedControl adds the slider's own
        // signature when it looks the field up.
        setInt32Property(group->slider, kSliderEditTag, textFieldID);
        // An extraRedraw without an ID is skipped and gets no ximg property.
        if (std::optional<tk::ControlID> extra = tk::controlID(extraRedraw))
            setInt32Property(group->slider, kSliderExtraImageTag, extra->id);
        tk::setControlAction(group->slider, SliderControlSliderActionProc);
    }
    if (group->textField)
    {
        // A field set up before keeps its one filter.
        bool filtered = hasProperty(group->textField, kSliderSliderTag);
        // Checked before this set, which would otherwise always make the property present. Setting
        // up again relinks the slider without a second handler.
        setInt32Property(group->textField, kSliderSliderTag, sliderID);
        if (!filtered)
            (void)tk::installEventHandler(tk::controlEventTarget(group->textField),
                                          SliderControlTextInputEventHandler, kTextInput,
                                          group->textField, nullptr);
    }
    if (group->picture)
    {
        // Tested before the name is stored, for the same reason as the field's filter.
        bool drawn = hasProperty(group->picture, kSliderPictureTag);
        std::string name(pictureName);
        std::vector<std::uint8_t> bytes(name.begin(), name.end());
        // Stored zero-terminated. The drawing handler reads up to the zero, or at most
        // kMaxSliderPictureNameBytes.
        bytes.push_back(0);
        tk::setControlProperty(group->picture, kSliderPropertyCreator, kSliderPictureTag, bytes);
        // The handler reads the bundle back only as const.
        tk::setControlReference(group->picture, const_cast<Bundle*>(bundle));
        if (!drawn)
            (void)tk::installEventHandler(tk::controlEventTarget(group->picture),
                                          SliderControlGraphicBackgroundEventHandler, kDraw,
                                          group->picture, nullptr);
        // Drawn once now so the picture shows before any value change.
        tk::drawControl(group->picture);
    }
    // The title and picture are optional; only the slider and field decide the result.
    return group->slider && group->textField ? kStatusOk : kStatusNotFound;
}

Status
SetSliderControlValue(tk::ControlRef slider, std::int32_t value)
{
    if (!slider)
        return kStatusBadInput;
    tk::setControlValue(slider, value);
    // Companions are redrawn even when the slider has no text field.
    redrawCompanions(slider);

    Status st = kStatusOk;
    std::optional<std::int32_t> fieldID = int32Property(slider, kSliderEditTag, &st);
    // Without an edit property, the status of that read is returned and no text is written.
    if (!fieldID)
        return st;
    // A field ID that names no control is skipped silently.
    if (tk::ControlRef field = relatedControl(slider, kSliderEditTag))
        // The slider keeps its value within its range; the field shows what it holds.
        tk::setControlText(field, std::to_string(tk::controlValue(slider)));

    // Decimals are read but the field always shows a whole number.
    (void)int32Property(slider, kSliderDecimalsTag, &st);
    // The result reflects only the decs read, not whether the field was written.
    return st;
}

void
SliderControlSliderActionProc(tk::ControlRef slider)
{
    // Skipped while SliderControlValidate is setting this slider, so typed text is not
    // overwritten.
    if (slider && slider != gSliderSetFromField)
        (void)SetSliderControlValue(slider, tk::controlValue(slider));
}

Status
SliderControlTextInputEventHandler(tk::EventHandlerCallRef call, tk::EventRef event,
                                   void* textField) noexcept
{
    try
    {
        auto field = static_cast<tk::ControlRef>(textField);
        std::u16string typed = tk::eventText(event);
        tk::ControlRef slider = SliderControlGetRelatedSlider(field);
        // Read before the keystroke reaches the field, so an out-of-range entry restores the value
        // the slider had before it.
        std::int32_t fallback = slider ? tk::controlValue(slider) : 0;

        if (!SliderControlValidateInput(typed, field))
        {
            tk::alertBeep();
            // Returning a status here, instead of passing the event on, keeps the field from
            // receiving the text.
            return kStatusOk; // handled: the keystroke is dropped
        }
        // The field inserts the text first, so SliderControlValidate parses the updated contents.
        Status st = tk::callNextEventHandler(call, event);
        if (st == kStatusOk)
            SliderControlValidate(field, fallback);
        return st;
    }
    catch (...)
    {
        // Every exception becomes a status, because a noexcept handler must not throw back into
        // the toolkit.
        return kStatusOutOfMemory;
    }
}

bool
SliderControlValidateInput(std::u16string_view typed, tk::ControlRef textField)
{
    int selectionStart = 0;
    tk::controlSelection(textField, &selectionStart, nullptr);

    // Empty input leaves both flags true and is accepted. Mixed input such as "1" followed by
    // backspace is neither all editing nor all allowed, so it is rejected.
    bool allEditing = true;
    bool allAllowed = true;
    for (char16_t c : typed)
    {
        allEditing = allEditing && isEditingKey(c);
        // The minus sign is allowed only at the start. "-5" typed with the selection at 0 passes;
        // "5-" does not.
        bool allowed = (c >= u'0' && c <= u'9') || (c == u'-' && selectionStart == 0);
        allAllowed = allAllowed && allowed;
    }
    return allEditing || allAllowed;
}

void
SliderControlValidate(tk::ControlRef textField, std::int32_t fallback)
{
    tk::ControlRef slider = SliderControlGetRelatedSlider(textField);
    // A null field gets no slider from relatedControl, so this one test covers both cases.
    if (!textField || !slider)
        return;

    // The number is compared in full, so that no long text wraps into range.
    long number = cStrtol(tk::controlText(textField).c_str());
    // Example: with a range of 0..100, "1000" restores the fallback and rewrites the field through
    // SetSliderControlValue.
    if (number < tk::controlMinimum(slider) || number > tk::controlMaximum(slider))
    {
        (void)SetSliderControlValue(slider, fallback);
        tk::alertBeep();
    }
    else
    {
        // The marker makes the slider's action ignore this change; it is cleared right after.
        gSliderSetFromField = slider;
        tk::setControlValue(slider, static_cast<std::int32_t>(number));
        gSliderSetFromField = nullptr;
    }
    // Runs on both paths, so the out-of-range path redraws twice.
    redrawCompanions(slider);
}

tk::ControlRef
SliderControlGetRelatedSlider(tk::ControlRef textField)
{
    // Follows the field's slid property back to its slider.
    return relatedControl(textField, kSliderSliderTag);
}

Status
SliderControlGraphicBackgroundEventHandler(tk::EventHandlerCallRef, tk::EventRef event,
                                           void* picture) noexcept
{
    try
    {
        auto control = static_cast<tk::ControlRef>(picture);
        std::vector<std::uint8_t> bytes;
        // A control with no picture name returns that read's failure status.
        if (Status st =
                tk::controlProperty(control, kSliderPropertyCreator, kSliderPictureTag, &bytes);
            st != kStatusOk)
            return st;
        std::size_t length = 0;
        // Stops at the first zero, the buffer's end or the byte limit, whichever comes first.
        while (length < bytes.size() && length < kMaxSliderPictureNameBytes && bytes[length] != 0)
            length++;
        std::string name(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));

        const auto* bundle = static_cast<const Bundle*>(tk::controlReference(control));
        std::optional<std::string> file =
            bundle && !name.empty() ? bundle->resourcePath(name) : std::nullopt;
        if (file)
        {
            // The image fills a rect at the origin built from the control's height and width.
            tk::Rect bounds = tk::controlBounds(control);
            (void)tk::drawImageFile(tk::eventDrawContext(event), *file,
                                    tk::Rect{0, 0, bounds.height(), bounds.width()});
        }
        return kStatusOk;
    }
    catch (...)
    {
        return kStatusOutOfMemory;
    }
}

void
MyEnableSlider(tk::ControlRef slider, tk::ControlRef textField, tk::ControlRef title)
{
    if (!slider)
        return;
    // A null text field or title is skipped, so a group without them still works.
    for (tk::ControlRef c : {slider, textField, title})
        if (c)
            tk::setControlEnabled(c, true);
}

void
MyDisableSlider(tk::ControlRef slider, tk::ControlRef textField, tk::ControlRef title)
{
    if (!slider)
        return;
    // The same walk as MyEnableSlider, with enabled set to false.
    for (tk::ControlRef c : {slider, textField, title})
        if (c)
            tk::setControlEnabled(c, false);
}

} // namespace norvi::pde
