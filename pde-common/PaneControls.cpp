// Building a pane's controls: moving them from the interface window into the dialog's pane,
// two-part pop-ups, spacing, lookup by ID, tabs, the pane height, pictures and help tags.
#include "pde-common/PaneControls.h"

#include <vector>

#include "pde-common/MainKeys.h"
#include "pde-common/PDEUtilities.h"

namespace norvi::pde
{

namespace
{

namespace tk = norvi::toolkit;

// Where DrawPNGInControl keeps a control's picture: the file path, and a mark
// that its drawing handler is installed.
constexpr tk::FourCharCode kPicturePropertyCreator = tk::FourCC("NPIC");
// The path is stored as raw bytes without a terminator; an empty value makes drawPicture leave the
// control blank.
constexpr tk::FourCharCode kPicturePathTag = tk::FourCC("path");
// Only the presence of this property counts, not its content: DrawPNGInControl installs
// drawPicture on a control only while it is missing.
constexpr tk::FourCharCode kPictureHandlerTag = tk::FourCC("hndl");

// Every lookup by number pairs it with the plug-in's creator signature, so findControl skips
// controls of another signature that carry the same number.
tk::ControlID
ownID(std::int32_t number)
{
    return tk::ControlID{kPlugInConstants.creator, number};
}

// Depth-first search over sub-controls, which the toolkit numbers from 1. A nested container is
// searched before its own ID is checked, so a matching descendant wins over the container. Only
// the number is compared here, not the signature. Returns the first match, or null.
tk::ControlRef
searchInside(tk::ControlRef container, std::int32_t id)
{
    int count = tk::subControlCount(container);
    for (int i = 1; i <= count; i++)
    {
        tk::ControlRef sub = tk::subControl(container, i);
        if (!sub)
            continue;
        if (tk::subControlCount(sub) > 0)
            if (tk::ControlRef found = searchInside(sub, id))
                return found;
        if (std::optional<tk::ControlID> cid = tk::controlID(sub); cid && cid->id == id)
            return sub;
    }
    return nullptr;
}

// Draw handler for a picture control; userData is the control itself. It works in the control's
// own coordinates, and erases before drawing so that an empty path or a failed image still leaves
// the control cleared. Because the handler is noexcept, any exception becomes kStatusOutOfMemory.
Status
drawPicture(tk::EventHandlerCallRef, tk::EventRef event, void* userData) noexcept
{
    try
    {
        auto control = static_cast<tk::ControlRef>(userData);
        tk::DrawContextRef context = tk::eventDrawContext(event);
        tk::Rect bounds = tk::controlBounds(control);
        // For example, bounds {100, 20, 150, 220} give own {0, 0, 50, 200}: the same size, with
        // the origin at the control's corner.
        tk::Rect own{0, 0, bounds.height(), bounds.width()};
        tk::clipToRect(context, own);
        tk::eraseRect(context, own);
        std::vector<std::uint8_t> path;
        // The path is read again on every draw, so a later DrawPNGInControl call with another
        // picture shows on the next redraw without a new handler.
        if (tk::controlProperty(control, kPicturePropertyCreator, kPicturePathTag, &path) ==
                kStatusOk &&
            !path.empty())
            (void)tk::drawImageFile(context, std::string(path.begin(), path.end()), own);
        // The event counts as handled even when drawImageFile fails; its result is ignored.
        return kStatusOk;
    }
    catch (...)
    {
        return kStatusOutOfMemory;
    }
}

} // namespace

Status
MyEmbedControl(tk::WindowRef source, tk::ControlRef parentPane, std::int32_t id,
               tk::ControlRef* out, std::int16_t shift)
{
    // *out is cleared before any check, so on every failure path the caller is left holding null.
    if (!out)
        return kStatusBadInput;
    *out = nullptr;
    tk::ControlRef control = nullptr;
    // The control lookup comes before the pane check, so a missing control reports findControl's
    // error even when parentPane is null.
    if (Status st = tk::findControl(source, ownID(id), &control); st != kStatusOk)
        return st;
    if (!parentPane)
        return kStatusBadInput;

    // Centre the window's layout in the pane, never left of or above its origin.
    tk::Rect window = tk::windowContentBounds(source);
    tk::Rect pane = tk::controlBounds(parentPane);
    tk::Rect bounds = tk::controlBounds(control);
    // Example: pane {10, 0, 410, 500} (400 high, 500 wide) and window 300 by 400 give dx = 50, dy
    // = 50. With the pane origin, dx = 50 and dy = 60 − shift; a shift of 32 moves control {20,
    // 30, 40, 130} to {48, 80, 68, 180}. A window larger than the pane clamps to 0 and starts at
    // the pane's origin.
    int dx = (pane.width() - window.width()) / 2;
    int dy = (pane.height() - window.height()) / 2;
    dx = (dx < 0 ? 0 : dx) + pane.left;
    dy = (dy < 0 ? 0 : dy) + pane.top - shift;
    tk::setControlBounds(control, tk::Rect{bounds.top + dy, bounds.left + dx, bounds.bottom + dy,
                                           bounds.right + dx});
    // The control is made visible before it is embedded.
    tk::setControlVisibility(control, true, false);

    // The toolkit keeps window coordinates across the move.
    if (Status st = tk::embedControl(control, parentPane); st != kStatusOk)
        return st;
    *out = control;
    return kStatusOk;
}

bool
MyEmbedTwoPartPopUp(tk::WindowRef source, tk::ControlRef parentPane, MainKey* key,
                    std::int32_t titleID, std::int16_t spacing, std::int16_t* skipped)
{
    // A null key or counter skips the row without touching *skipped.
    if (!key || !skipped)
        return true;
    if (!key->choices)
    {
        (*skipped)++;
        return true;
    }
    // For example, spacing 32 with two skipped keys gives a shift of 64, which closes both empty
    // rows above. The product is cast to 16 bits.
    auto shift = static_cast<std::int16_t>(spacing * *skipped);
    // The pop-up (titleID + 1) is embedded before its title. If the pop-up fails, key->control
    // stays null, the title is not embedded and nothing is filled.
    if (MyEmbedControl(source, parentPane, titleID + 1, &key->control, shift) != kStatusOk)
        return true;
    if (MyEmbedControl(source, parentPane, titleID, &key->secondControl, shift) != kStatusOk)
        return true;
    // The menu is filled only after both controls are in the pane.
    MyFillPopUpMenuFromPPD(*key);
    return true;
}

std::int16_t
MyCalculateVerticalSpacing(tk::WindowRef source, std::int32_t first, std::int32_t second)
{
    tk::ControlRef a = nullptr, b = nullptr;
    if (tk::findControl(source, ownID(first), &a) != kStatusOk ||
        tk::findControl(source, ownID(second), &b) != kStatusOk)
        return kDefaultRowSpacing;
    // The result is negative when second lies above first.
    return static_cast<std::int16_t>(tk::controlBounds(b).top - tk::controlBounds(a).top);
}

tk::ControlRef
GetControlByIdentifier(tk::WindowRef window, std::int32_t id, tk::ControlRef* out,
                       bool searchSubControls)
{
    // With the flag set, the search starts from the window's root control and compares numbers
    // only.
    if (searchSubControls)
        return GetControlByIdentifier(tk::windowRootControl(window), id, out, true);
    tk::ControlRef found = nullptr;
    // A null window simply yields null.
    if (window)
        (void)tk::findControl(window, ownID(id), &found);
    if (out)
        *out = found;
    return found;
}

tk::ControlRef
GetControlByIdentifier(tk::ControlRef container, std::int32_t id, tk::ControlRef* out,
                       bool searchSubControls)
{
    // Without the flag, the lookup goes to the container's window by signature and number. It can
    // therefore return a control outside the container.
    if (!searchSubControls)
        return GetControlByIdentifier(tk::windowOfControl(container), id, out, false);
    tk::ControlRef found = container ? searchInside(container, id) : nullptr;
    if (out)
        *out = found;
    return found;
}

void
SelectTab(tk::ControlRef tabControl, std::int32_t id)
{
    if (!tabControl)
        return;
    // The match is found by a deep search, but only a direct sub-control of the tab control counts
    // as a pane. An id that names a deeper control therefore hides every pane.
    tk::ControlRef shown = GetControlByIdentifier(tabControl, id, nullptr, true);
    // The tab control's maximum is its pane count; its panes are sub-controls 1 to count.
    int count = tk::controlMaximum(tabControl);
    for (int i = 1; i <= count; i++)
    {
        tk::ControlRef pane = tk::subControl(tabControl, i);
        if (!pane)
            continue;
        if (pane == shown)
        {
            // A tab widget shows only its current pane: make this one current.
            if (tk::controlValue(tabControl) != i)
                tk::setControlValue(tabControl, i);
            // The selected pane is enabled before it is shown; the others are hidden before they
            // are disabled.
            tk::setControlEnabled(pane, true);
            tk::setControlVisibility(pane, true, false);
        }
        else
        {
            tk::setControlVisibility(pane, false, false);
            tk::setControlEnabled(pane, false);
        }
    }
    // A single redraw follows once every pane has been updated.
    tk::drawControl(tabControl);
}

Status
AdjustPaneHeight(tk::ControlRef parentPane, std::uint32_t height)
{
    tk::WindowRef window = tk::windowOfControl(parentPane);
    // A pane that is not in a window is rejected before any event is created.
    if (!window)
        return kStatusBadInput;
    tk::EventRef event = tk::createEvent(tk::kEventClassPrinting, tk::kEventPrintingResizePane);
    tk::setEventParameter(event, tk::kEventParamDirectObject, parentPane);
    tk::setEventParameter(event, tk::kEventParamPaneHeight, height);
    Status st = tk::sendEventToTarget(tk::windowEventTarget(window), event);
    // The event is released whatever sendEventToTarget returned; that result is passed back.
    tk::releaseEvent(event);
    return st;
}

void
DrawPNGInControl(const Bundle* bundle, std::string_view resourceName, tk::ControlRef control)
{
    if (!control)
        return;
    std::optional<std::string> file;
    if (bundle && !resourceName.empty())
        file = bundle->resourcePath(resourceName);
    // A missing bundle, an empty name or a missing resource stores an empty path. This clears any
    // earlier picture at the next draw.
    std::string path = file.value_or(std::string());
    tk::setControlProperty(
        control, kPicturePropertyCreator, kPicturePathTag,
        std::span(reinterpret_cast<const std::uint8_t*>(path.data()), path.size()));

    std::vector<std::uint8_t> mark;
    // A failed install sets no mark, so the next call tries the install again.
    if (tk::controlProperty(control, kPicturePropertyCreator, kPictureHandlerTag, &mark) !=
        kStatusOk)
    {
        static const tk::EventTypeSpec kDraw[] = {{tk::kEventClassControl, tk::kEventControlDraw}};
        // The control is passed as userData; drawPicture uses it to find its bounds and its path.
        if (tk::installEventHandler(tk::controlEventTarget(control), drawPicture, kDraw, control,
                                    nullptr) == kStatusOk)
        {
            static const std::uint8_t kInstalled[] = {1};
            tk::setControlProperty(control, kPicturePropertyCreator, kPictureHandlerTag,
                                   kInstalled);
        }
    }
    // This forces an immediate redraw through drawPicture.
    tk::drawControl(control);
}

void
MyAttachHelpTagToMenuItem(tk::ControlRef menu, int item, std::string_view text)
{
    // Items are numbered from 1.
    tk::setPopUpItemHelpTag(menu, item, text);
}

void
LocalizeByIdentifier(tk::ControlRef container, std::int32_t id, bool searchSubControls)
{
    tk::ControlRef control = GetControlByIdentifier(container, id, nullptr, searchSubControls);
    if (!control)
        return;
    std::shared_ptr<const Bundle> bundle = MyGetBundle();
    // Without a bundle, the key itself is used as its own translation.
    auto translate = [&](const std::string& key) {
        return bundle ? bundle->localizedString(key) : key;
    };
    // A static text's content is always used as the lookup key. Other controls use their title,
    // and only when it contains "_PDE": for example, "Quality_PDE" is replaced by
    // localizedString("Quality_PDE").
    if (tk::controlKind(control) == tk::ControlKind::StaticText)
        tk::setControlText(control, translate(tk::controlText(control)));
    else if (std::string title = tk::controlTitle(control); title.find("_PDE") != std::string::npos)
        tk::setControlTitle(control, translate(title));
}

void
LocalizeByIdentifier(tk::WindowRef window, std::int32_t id, bool searchSubControls)
{
    // Starts from the window's root control; without searchSubControls the container overload then
    // returns to this window through windowOfControl.
    LocalizeByIdentifier(tk::windowRootControl(window), id, searchSubControls);
}

} // namespace norvi::pde
