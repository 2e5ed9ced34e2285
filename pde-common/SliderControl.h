// The slider group: a slider, its numeric text field, its title and the picture behind it,
// kept in step with range checking.
//
// The four controls are linked by control properties under the creator
// 'SLID'; related controls are found in the window of the control that holds
// the property, by the signature of that control's own ID and the stored number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Bundle.h"
#include "platform/Status.h"
#include "platform/toolkit/Toolkit.h"

namespace norvi::pde
{

// Property creator and tags of the slider group.
inline constexpr toolkit::FourCharCode kSliderPropertyCreator = toolkit::FourCC("SLID");
inline constexpr toolkit::FourCharCode kSliderEditTag =
    toolkit::FourCC("edit"); // slider: text field ID
inline constexpr toolkit::FourCharCode kSliderExtraImageTag =
    toolkit::FourCC("ximg"); // slider: control to redraw
inline constexpr toolkit::FourCharCode kSliderExtraDrawTag =
    toolkit::FourCC("xdrw"); // slider: control to redraw
inline constexpr toolkit::FourCharCode kSliderDecimalsTag =
    toolkit::FourCC("decs"); // slider: decimals
inline constexpr toolkit::FourCharCode kSliderSliderTag =
    toolkit::FourCC("slid"); // text field: slider ID
inline constexpr toolkit::FourCharCode kSliderPictureTag =
    toolkit::FourCC("gurl"); // picture: resource name

// A picture name is read back up to this many bytes.
inline constexpr std::size_t kMaxSliderPictureNameBytes = 256;

//
// 'SliderGroup' - The four controls of one slider, as MySetupSlider found
// them (each may be null).  They are normally bound to a main key's first
// four control fields.
//
struct SliderGroup
{
    toolkit::ControlRef slider = nullptr;    // the slider
    toolkit::ControlRef textField = nullptr; // its value as a whole number
    toolkit::ControlRef title = nullptr;     // its static-text title
    toolkit::ControlRef picture = nullptr;   // the picture drawn behind it
};

//
// 'MySetupSlider()' - Find the group's controls in window by (signature,
// number), link them with the group's properties, make bundle the picture
// control's reference (it must outlive the control), and install the
// keystroke filter on the text field, the drawing handler on the picture
// control and the live action on the slider.
//
// extraRedraw, when not null, is redrawn whenever the value changes (its ID
// is stored as the ximg property).  Returns kStatusNotFound when the slider
// or the text field is missing (what exists is still set up), else 0.
//
Status MySetupSlider(SliderGroup* group, const Bundle* bundle, toolkit::WindowRef window,
                     toolkit::FourCharCode signature, std::int32_t sliderID,
                     std::int32_t textFieldID, std::int32_t titleID, std::int32_t pictureID,
                     std::string_view pictureName, toolkit::ControlRef extraRedraw);

//
// 'SetSliderControlValue()' - Set the slider, redraw its xdrw and ximg
// controls and show the slider's value in its text field ("%d").
//
// Returns kStatusNotFound when the slider has no edit property (no text is
// written), else the status of reading its decs property.
//
Status SetSliderControlValue(toolkit::ControlRef slider, std::int32_t value);

//
// 'SliderControlSliderActionProc()' - Live tracking: show the slider's
// current value (a toolkit::ControlActionProc).
//
void SliderControlSliderActionProc(toolkit::ControlRef slider);

//
// 'SliderControlTextInputEventHandler()' - The text field's keystroke filter
// (userData: the text field).  Accepted keystrokes reach the field and are
// then applied to the slider; others are dropped with a beep.
//
Status SliderControlTextInputEventHandler(toolkit::EventHandlerCallRef call,
                                          toolkit::EventRef event, void* textField) noexcept;

//
// 'SliderControlValidateInput()' - True when the typed characters may be
// inserted: all editing (control) characters, or all decimal digits, "-"
// counting as a digit when the field's selection starts at 0.
//
bool SliderControlValidateInput(std::u16string_view typed, toolkit::ControlRef textField);

//
// 'SliderControlValidate()' - Apply the field's number to its slider; a
// number outside the slider's range restores fallback (with a beep).
//
void SliderControlValidate(toolkit::ControlRef textField, std::int32_t fallback);

//
// 'SliderControlGetRelatedSlider()' - The slider of a text field's slid
// property, or null.
//
toolkit::ControlRef SliderControlGetRelatedSlider(toolkit::ControlRef textField);

//
// 'SliderControlGraphicBackgroundEventHandler()' - Draw the picture of the
// gurl property from the control's reference bundle, scaled to the control
// (userData: the picture control).  Returns the status of reading the
// property, so a control with a picture name counts as drawn.
//
Status SliderControlGraphicBackgroundEventHandler(toolkit::EventHandlerCallRef call,
                                                  toolkit::EventRef event, void* picture) noexcept;

//
// 'MyEnableSlider()', 'MyDisableSlider()' - Enable or disable the slider,
// its text field and its title together; nothing for a null slider.
//
void MyEnableSlider(toolkit::ControlRef slider, toolkit::ControlRef textField,
                    toolkit::ControlRef title);
void MyDisableSlider(toolkit::ControlRef slider, toolkit::ControlRef textField,
                     toolkit::ControlRef title);

} // namespace norvi::pde
