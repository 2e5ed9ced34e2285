// The cover sheet setup dialog: sender, recipients, cover image and page size, with a live preview.
#include "jobtype/lanfax/LANFax.h"

// GLib's headers come before Qt's, whose "signals" keyword they use as a name.
#include <cairo.h>
#include <poppler.h>

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <span>

#include "faxdata/CoverPage.h"
#include "faxdata/DataConsumer.h"
#include "faxdata/FaxCover.h"
#include "faxdata/FaxOptionKeys.h"
#include "faxdata/FaxOptions.h"
#include "faxdata/WatermarkStore.h"
#include "platform/AddressBook.h"
#include "platform/FileUtil.h"
#include "platform/toolkit/QtBridge.h"

namespace norvi::lanfax
{

using namespace norvi::toolkit;
namespace fd = norvi::faxdata;

namespace
{

// Ids of the cover window's controls, each looked up through LANFaxWindow::control with the LANFax
// signature; the 1000s are recipients, the 1010s sender, the 1020s image, 1031 the size pop-up and
// 1040 the preview.
enum CoverControl : std::int32_t
{
    kRecipientsBox = 1000,
    kRecipientsChoice = 1001,
    kCustomTextField = 1002,
    kSenderBox = 1010,
    kSenderSummary = 1011,
    kSenderButton = 1012,
    kImageBox = 1020,
    kImageList = 1021,
    kImageEditButton = 1022,
    kImageDeleteButton = 1023,
    kImageNewButton = 1024,
    kSizePopUp = 1031,
    kPreview = 1040,
};

// Size of the buffer a preview is first drawn into, bytes.
constexpr std::size_t kPreviewBufferSize = 0x8000;

// A new cover picture is scaled down (never up) to fit a square of this side, points.
constexpr std::uint64_t kNewPictureSide = 540;

// State shared by every handler of one dialog run. It lives on the stack of
// RunModalCoverSheetSetupDialog and is passed as userData to the window, preview and list
// callbacks, so it must outlive the modal loop. A control ref is null when the interface file has
// no control with that id.
struct CoverContext
{
    // Source of localized strings; when null, lanfaxString gives back the key itself.
    const Bundle* bundle = nullptr;
    LANFaxWindow* window = nullptr;
    ControlRef recipientsBox = nullptr, recipientsChoice = nullptr, customText = nullptr;
    ControlRef senderBox = nullptr, senderSummary = nullptr, senderButton = nullptr;
    ControlRef imageBox = nullptr, imageList = nullptr, sizePopUp = nullptr, preview = nullptr;
    // The caller's dictionary, edited in place while the dialog runs; it is restored from a backup
    // unless the dialog ends with OK.
    plist::Value* options = nullptr;
    // The job's recipients; their display names are shown on the preview when the Names choice is
    // active.
    const fd::FaxRecipientList* recipients = nullptr;
    std::string notes;                   // the setup dialog's notes text
    std::vector<std::string> imageNames; // stored cover images (list item id = index + 1)
    std::string selectedName;            // the selected image; empty when none
    fd::WatermarkRecord selected{};      // its record
    // Empty when any drawing step failed, and the preview then shows a blank control.
    std::string pdf;                     // the latest rendering
};

// A key that findString does not find gives an empty string, so callers treat an absent option
// like an empty one.
std::string
stringOption(const plist::Value* options, std::string_view key)
{
    const std::string* value = plist::findString(options, key);
    return value ? *value : std::string();
}

// Any nonzero control value counts as checked.
bool
isOn(ControlRef box)
{
    return controlValue(box) != 0;
}

// --- Summary and preview -----------------------------------------------------------------------

void
updateSenderSummary(CoverContext& c)
{
    // With the sender part off, the summary is set to a single space.
    if (!isOn(c.senderBox))
    {
        (void)UpdateSummaryTextView(c.senderSummary, " ");
        return;
    }
    // Name, organization and email each take one line when not empty. Phone and fax then follow
    // with a localized label, for example "Phone: 12345" when the label key localizes to "Phone".
    std::string text;
    for (std::string_view key :
         {fd::kSenderNameKey, fd::kSenderOrganizationKey, fd::kSenderEmailAddressKey})
        if (std::string value = stringOption(c.options, key); !value.empty())
            text += value + "\n";
    // Each pair is a label key of the LANFax table and the option key holding the number.
    const std::pair<std::string_view, std::string_view> numbers[] = {
        {"Phone Label", fd::kSenderPhoneNumberKey}, {"Fax Label", fd::kSenderFaxNumberKey}};
    for (const auto& [label, key] : numbers)
        if (std::string value = stringOption(c.options, key); !value.empty())
        {
            // The label is localized before "%@: %@" puts it first and the number second.
            std::string arguments[] = {lanfaxString(c.bundle, label), value};
            text += formatMessage("%@: %@", arguments) + "\n";
        }
    (void)UpdateSummaryTextView(c.senderSummary, text);
}

//
// 'UpdateCoverPreview()' - Draw the cover as the controls describe it into
// the PDF buffer and redraw the preview.
//
void
UpdateCoverPreview(CoverContext& c)
{
    // Labels stay empty for parts that are off; the call below passes empty labels as null
    // pointers.
    std::string fromLabel, sender, toLabel, recipientText, notesLabel;
    if (isOn(c.senderBox))
    {
        fromLabel = lanfaxString(c.bundle, "From Label");
        sender = fd::CreateLANFaxSenderInformation(
            stringOption(c.options, fd::kSenderNameKey),
            stringOption(c.options, fd::kSenderOrganizationKey),
            stringOption(c.options, fd::kSenderEmailAddressKey),
            lanfaxString(c.bundle, "Phone Label"),
            stringOption(c.options, fd::kSenderPhoneNumberKey), lanfaxString(c.bundle, "Fax Label"),
            stringOption(c.options, fd::kSenderFaxNumberKey));
    }
    if (isOn(c.recipientsBox))
    {
        toLabel = lanfaxString(c.bundle, "To Label");
        // Choice item 2 is custom text, taken verbatim from the field. Any other item joins the
        // recipients' display names with ", ", for example "Ann, Bob".
        if (controlValue(c.recipientsChoice) == 2)
            recipientText = controlText(c.customText);
        else
            for (const fd::FaxRecipientRef& r : *c.recipients)
            {
                if (!recipientText.empty())
                    recipientText += ", ";
                recipientText += fd::DisplayNameFromRecipient(*r);
            }
    }
    // The notes come from the caller and are not edited here; their label is only added when there
    // are notes.
    if (!c.notes.empty())
        notesLabel = lanfaxString(c.bundle, "Notes Label");
    fd::WatermarkRecord image{};
    // The image is drawn only when the box is checked and a record is loaded; selectImage clears
    // selectedName when loading fails, so a failed record is never drawn.
    bool withImage = isOn(c.imageBox) && !c.selectedName.empty();
    if (withImage)
        image = c.selected;

    // Pop-up item 1 is US Letter; any other value gives A4.
    fd::Rect page =
        fd::coverPageRect(controlValue(c.sizePopUp) == 1 ? fd::kSizeUSLetter : fd::kSizeA4);
    fd::DataConsumer consumer;
    fd::DataProvider provider;
    // Cleared first so that a failing step leaves no stale rendering for drawPreview.
    c.pdf.clear();
    // Three steps in order: a memory consumer with the initial buffer size, the cover drawn into
    // it, then a provider that reads back what was written. The first status that is not OK ends
    // the chain.
    if (fd::CreateMemoryConsumer(kPreviewBufferSize, consumer) == kStatusOk &&
        fd::DrawFaxCover(consumer, page, fromLabel.empty() ? nullptr : fromLabel.c_str(),
                         sender.c_str(), toLabel.empty() ? nullptr : toLabel.c_str(),
                         recipientText.c_str(), notesLabel.empty() ? nullptr : notesLabel.c_str(),
                         c.notes.c_str(), withImage ? &image : nullptr) == kStatusOk &&
        fd::CreateMemoryProvider(consumer, provider) == kStatusOk)
    {
        // The PDF is copied out in 8 KB chunks until getBytes returns 0.
        char buffer[8192];
        // The provider gives at most what was written; the bound keeps a fault from looping.
        for (int i = 0; i < 100000; i++)
        {
            std::size_t n = provider.getBytes(buffer, sizeof buffer);
            if (n == 0)
                break;
            c.pdf.append(buffer, n);
        }
    }
    // The redraw reaches previewDrawHandler, which parses c.pdf again.
    drawControl(c.preview);
}

// RAII for the GLib objects of the preview.
struct GObjectUnref
{
    void
    operator()(void* object) const
    {
        if (object)
            g_object_unref(object);
    }
};
// Deleter that releases a GBytes reference.
struct GBytesUnref
{
    void
    operator()(GBytes* bytes) const
    {
        if (bytes)
            g_bytes_unref(bytes);
    }
};
// Deleter for the cairo image surface the page is rendered into.
struct CairoSurfaceDestroy
{
    void
    operator()(cairo_surface_t* s) const
    {
        cairo_surface_destroy(s);
    }
};
// Deleter for the cairo drawing context.
struct CairoDestroy
{
    void
    operator()(cairo_t* c) const
    {
        cairo_destroy(c);
    }
};

//
// 'drawPreview()' - Show page 1 of the latest rendering fitted into the
// control, keeping its aspect ratio, with a black outline.
//
void
drawPreview(const CoverContext& c, QPainter& painter, QRect bounds)
{
    // The bounds are erased first, so every early return below leaves an empty control.
    painter.eraseRect(bounds);
    if (c.pdf.empty())
        return;
    // g_bytes_new copies the PDF bytes. A document that cannot be parsed is null, and nothing is
    // drawn.
    std::unique_ptr<GBytes, GBytesUnref> bytes(g_bytes_new(c.pdf.data(), c.pdf.size()));
    std::unique_ptr<PopplerDocument, GObjectUnref> document(
        poppler_document_new_from_bytes(bytes.get(), nullptr, nullptr));
    if (!document || poppler_document_get_n_pages(document.get()) < 1)
        return;
    std::unique_ptr<PopplerPage, GObjectUnref> page(poppler_document_get_page(document.get(), 0));
    if (!page)
        return;
    double width = 0, height = 0;
    poppler_page_get_size(page.get(), &width, &height);
    // At least 2 pixels are needed each way, because one pixel is held back for the outline.
    if (width <= 0 || height <= 0 || bounds.width() < 2 || bounds.height() < 2)
        return;
    // The scale fits the page into the bounds less one pixel and keeps the aspect ratio. For
    // example, an A4 page of 595 by 842 points in a 300 by 400 control gives min(299/595, 399/842)
    // ≈ 0.474, or about 281 by 399 pixels.
    double scale = std::min((bounds.width() - 1) / width, (bounds.height() - 1) / height);
    // Truncation could give 0 for a very thin page, so each side is kept at least one pixel.
    int w = std::max(1, static_cast<int>(width * scale));
    int h = std::max(1, static_cast<int>(height * scale));
    std::unique_ptr<cairo_surface_t, CairoSurfaceDestroy> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    {
        // The inner scope destroys the context before the surface is flushed and its pixels are
        // read.
        std::unique_ptr<cairo_t, CairoDestroy> cr(cairo_create(surface.get()));
        // The surface is painted white first, so transparent parts of the page show as paper.
        cairo_set_source_rgb(cr.get(), 1, 1, 1);
        cairo_paint(cr.get());
        cairo_scale(cr.get(), scale, scale);
        poppler_page_render(page.get(), cr.get());
    }
    cairo_surface_flush(surface.get());
    // QImage wraps cairo's pixel buffer without copying it, so the surface must outlive the image;
    // it is declared first and so is destroyed last. Cairo's ARGB32 is premultiplied, matching the
    // Qt format.
    QImage image(cairo_image_surface_get_data(surface.get()), w, h,
                 cairo_image_surface_get_stride(surface.get()),
                 QImage::Format_ARGB32_Premultiplied);
    // The image is centred in the bounds.
    QPoint origin(bounds.left() + (bounds.width() - w) / 2,
                  bounds.top() + (bounds.height() - h) / 2);
    // save and restore keep the clip from affecting the outline drawn after it.
    painter.save();
    painter.setClipRect(QRect(origin, QSize(w, h)));
    painter.drawImage(origin, image);
    painter.restore();
    painter.setPen(Qt::black);
    // With a one-pixel pen, drawRect covers one pixel more than the rect, so w-1 by h-1 outlines
    // exactly the w by h image.
    painter.drawRect(QRect(origin, QSize(w - 1, h - 1)));
}

// Draw handler of the preview control. Without a painter or widget it declines the event, so other
// handling can draw instead.
Status
previewDrawHandler(EventHandlerCallRef, EventRef event, void* userData)
{
    auto& c = *static_cast<CoverContext*>(userData);
    QPainter* painter = toPainter(eventDrawContext(event));
    QWidget* w = toWidget(c.preview);
    if (!painter || !w)
        return kStatusEventNotHandled;
    drawPreview(c, *painter, w->rect());
    return kStatusOk;
}

// --- Rules --------------------------------------------------------------------------------------

void
imageControlRules(CoverContext& c)
{
    // The list and New button follow the image box; Delete also needs a loaded selection.
    bool on = isOn(c.imageBox);
    bool selected = on && !c.selectedName.empty();
    setControlEnabled(c.imageList, on);
    setControlEnabled(c.window->control(kImageNewButton), on);
    setControlEnabled(c.window->control(kImageDeleteButton), selected);
    // There is no image editor: the Edit button would do nothing, so it stays off.
    setControlEnabled(c.window->control(kImageEditButton), false);
}

// The custom text field is usable only when recipients are shown and choice item 2 is active.
void
recipientsRule(CoverContext& c)
{
    bool on = isOn(c.recipientsBox);
    setControlEnabled(c.recipientsChoice, on);
    setControlEnabled(c.customText, on && controlValue(c.recipientsChoice) == 2);
}

//
// 'copySenderFromOwnCard()' - Fill the sender keys from the user's own
// address-book card; nothing without one.
//
void
copySenderFromOwnCard(CoverContext& c)
{
    // When the book fails to load or there is no own card, the options stay untouched.
    addressbook::AddressBook book;
    if (book.load() != kStatusOk)
        return;
    std::optional<addressbook::Person> me = book.ownCard();
    if (!me)
        return;
    std::string name;
    // First and last names are joined with a space. With only one of them, that one is used; with
    // neither the name is empty and is not set.
    if (me->firstName && me->lastName)
    {
        std::string arguments[] = {*me->firstName, *me->lastName};
        name = formatMessage("%@ %@", arguments);
    }
    else
        name = me->firstName.value_or(me->lastName.value_or(""));
    if (!name.empty())
        setOption(*c.options, fd::kSenderNameKey, name);
    if (me->organization)
        setOption(*c.options, fd::kSenderOrganizationKey, *me->organization);
    // Only the first phone and first email are used; the fax number key is never set from the
    // card.
    if (!me->phones.empty())
        setOption(*c.options, fd::kSenderPhoneNumberKey, me->phones.front().value);
    if (!me->emails.empty())
        setOption(*c.options, fd::kSenderEmailAddressKey, me->emails.front().value);
}

void
senderBoxChanged(CoverContext& c)
{
    // The fill from the card happens only when neither a name nor an organization exists, so
    // checking the box again keeps the user's entries.
    bool on = isOn(c.senderBox);
    if (on && !plist::findString(c.options, fd::kSenderNameKey) &&
        !plist::findString(c.options, fd::kSenderOrganizationKey))
        copySenderFromOwnCard(c);
    setControlEnabled(c.senderSummary, on);
    setControlEnabled(c.senderButton, on);
}

// The record is reset first, and a failed load clears the name, so a non-empty selectedName always
// means selected holds loaded data.
void
selectImage(CoverContext& c, std::string name)
{
    c.selectedName = std::move(name);
    c.selected = fd::WatermarkRecord{};
    if (!c.selectedName.empty() &&
        !fd::loadWatermarkData(fd::kFaxImageStoreFileName, c.selectedName, c.selected))
        c.selectedName.clear();
}

// The list view shows the names again, sorted, with name selected (none when empty).
void
showImageNames(CoverContext& c, const std::string& name)
{
    // All items are rebuilt, because list ids 1..n stand for indexes into imageNames and change
    // whenever the vector does.
    removeListItems(c.imageList, {});
    std::vector<ListItemID> ids(c.imageNames.size());
    for (std::size_t i = 0; i < ids.size(); i++)
        ids[i] = static_cast<ListItemID>(i + 1);
    addListItems(c.imageList, ids);
    sortList(c.imageList, kColumnName);
    // The id of the name is its index plus one. A name that is empty or not found gives no
    // selection, and selectImage then clears the selection state.
    auto found = std::find(c.imageNames.begin(), c.imageNames.end(), name);
    std::vector<ListItemID> chosen;
    if (!name.empty() && found != c.imageNames.end())
        chosen.push_back(static_cast<ListItemID>(found - c.imageNames.begin() + 1));
    setSelectedListItems(c.imageList, chosen);
    // Order matters: the selection is set first, then the rules (which read selectedName), then
    // the preview.
    selectImage(c, chosen.empty() ? std::string() : name);
    imageControlRules(c);
    UpdateCoverPreview(c);
}

void
imageAlert(const CoverContext& c, std::string_view messageKey,
           std::span<const std::string> arguments)
{
    // Stop alert titled with the cover image header; the message text is a LANFax key filled with
    // the arguments by formatMessage.
    AlertSpec alert;
    alert.type = AlertType::Stop;
    alert.title = lanfaxString(c.bundle, "Cover Image Header");
    alert.message = formatMessage(lanfaxString(c.bundle, messageKey), arguments);
    (void)runLANFaxAlert(alert);
}

// Cover pictures added from the dialog are copied into this folder beside the
// store: the filter runs as the spooler's user, which cannot read a picture in
// a private home folder, and a copy also survives the original being moved.
constexpr const char* kStoredPicturesFolder = "Pictures";

//
// 'storedPictureFolder()' - The folder of stored cover pictures, beside the
// store file; nothing when the store has no folder.
//
std::optional<std::filesystem::path>
storedPictureFolder()
{
    // No store path from preferences means no folder.
    std::optional<std::string> store = fd::CopyPreferenceFileURL(fd::kFaxImageStoreFileName);
    if (!store)
        return std::nullopt;
    return std::filesystem::path(*store).parent_path() / kStoredPicturesFolder;
}

//
// 'copyPictureIntoStore()' - Copy a checked picture file into the stored
// pictures' folder under name, readable by the spooler's user (the store's
// own mode); the copy's path, or nothing when it cannot be made.
//
std::optional<std::string>
copyPictureIntoStore(const std::filesystem::path& source, const std::string& name)
{
    // The folder is created with mode 02775, which is group-writable with the set-group-id bit.
    // The picture is read whole, up to kMaxWatermarkPictureBytes; any failure gives nothing.
    std::optional<std::filesystem::path> folder = storedPictureFolder();
    std::string bytes;
    if (!folder || !makeDirectories(folder->string(), 02775) ||
        readWholeFile(source.string(), bytes, fd::kMaxWatermarkPictureBytes) != kStatusOk)
        return std::nullopt;
    // The copy takes the picture's file name, so a stored picture of the same name is replaced.
    std::string copy = (*folder / name).string();
    if (replaceFileAtomically(copy, bytes, fd::kFaxImageStoreMode) != kStatusOk)
        return std::nullopt;
    return copy;
}

//
// 'addImage()' - A picture the user chooses becomes a stored cover image
// under its file name (replacing one of that name): checked first as the
// cover is checked before drawing it, so a refused picture is told at once,
// then copied beside the store, where the filter can read it.
//
void
addImage(CoverContext& c)
{
    // An empty result means the user cancelled.
    std::string chosen = runChooseFile(lanfaxString(c.bundle, "Choose Cover Image Title"),
                                       lanfaxString(c.bundle, "Cover Image Filter"));
    if (chosen.empty())
        return;
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(chosen, error).lexically_normal();
    std::string name = path.filename().string();
    std::string why;
    fd::PictureHeader header;
    // The check fills header with the picture's size, used for the scale below, and why with the
    // reason for a refusal.
    if (fd::checkPictureFile(path.c_str(), &header, &why) != kStatusOk)
    {
        std::string arguments[] = {name, why};
        return imageAlert(c, "Cover Image Refused Message", arguments);
    }
    fd::WatermarkRecord record{};
    // The name must fit the record's fileName field and must differ from kWatermarkListEntriesKey.
    if (!fd::copyWatermarkText(record.fileName, name) || name == fd::kWatermarkListEntriesKey)
    {
        std::string arguments[] = {name, lanfaxString(c.bundle, "Cover Image Name Unusable")};
        return imageAlert(c, "Cover Image Refused Message", arguments);
    }
    // The copy's path must also fit the record; a failed copy or a path that is too long is
    // reported as an I/O error.
    std::optional<std::string> copy = copyPictureIntoStore(path, name);
    if (!copy || !fd::copyWatermarkText(record.filePath, *copy))
    {
        std::string arguments[] = {name, statusName(kStatusIoError)};
        return imageAlert(c, "Cover Image Not Stored Message", arguments);
    }
    // The scale is a percentage fitting the longer side into kNewPictureSide. For example, side
    // 1080 gives 54000/1080 = 50; side 270 gives 200, clamped to 100; side 0 gives 100.
    record.density = 100;
    std::uint64_t side = std::max(header.width, header.height);
    record.scale = static_cast<std::int32_t>(
        std::clamp<std::uint64_t>(side ? kNewPictureSide * 100 / side : 100, 1, 100));

    // The load status is ignored, so the list starts from whatever was loaded.
    plist::Array list;
    (void)fd::loadWatermarkList(fd::kFaxImageStoreFileName, nullptr, &list);
    bool listed = std::any_of(list.begin(), list.end(), [&](const plist::Value& v) {
        const std::string* text = v.asString();
        return text && *text == name;
    });
    // A name already in the list is not added twice.
    if (!listed)
        list.push_back(plist::Value(name));
    // The record is saved before the list, and the list is not saved when the record fails.
    Status st = fd::saveWatermarkData(fd::kFaxImageStoreFileName, record);
    if (st == kStatusOk)
        st = fd::saveWatermarkList(fd::kFaxImageStoreFileName, &list);
    if (st != kStatusOk)
    {
        std::string arguments[] = {name, statusName(st)};
        return imageAlert(c, "Cover Image Not Stored Message", arguments);
    }
    // The names in memory also stay unique; showImageNames selects the new image.
    if (std::find(c.imageNames.begin(), c.imageNames.end(), name) == c.imageNames.end())
        c.imageNames.push_back(name);
    showImageNames(c, name);
}

//
// 'deleteImage()' - Remove the selected cover image from the store and the list.
//
void
deleteImage(CoverContext& c)
{
    // With nothing selected there is nothing to remove.
    if (c.selectedName.empty())
        return;
    // A copy is taken, because showImageNames later clears selectedName.
    std::string name = c.selectedName;
    plist::Array list;
    (void)fd::loadWatermarkList(fd::kFaxImageStoreFileName, nullptr, &list);
    std::erase_if(list, [&](const plist::Value& v) {
        const std::string* text = v.asString();
        return text && *text == name;
    });
    Status st = fd::removeWatermarkData(fd::kFaxImageStoreFileName, name);
    // A record that is already gone counts as removed, so its list entry can still be dropped.
    if (st == kStatusOk || st == kStatusNotFound)
        st = fd::saveWatermarkList(fd::kFaxImageStoreFileName, &list);
    if (st != kStatusOk)
    {
        std::string arguments[] = {name, statusName(st)};
        return imageAlert(c, "Cover Image Not Deleted Message", arguments);
    }
    // The picture's copy goes with it (a picture stored elsewhere stays).
    if (std::optional<std::filesystem::path> folder = storedPictureFolder())
    {
        std::error_code ignored;
        // A missing or undeletable copy is ignored.
        std::filesystem::remove(*folder / name, ignored);
    }
    // Erasing shifts the indexes, so showImageNames rebuilds every id and leaves nothing selected.
    std::erase(c.imageNames, name);
    showImageNames(c, std::string());
}

// --- Dictionary <-> controls
// -----------------------------------------------------------------------

void
dictionaryToControls(CoverContext& c)
{
    const plist::Value* o = c.options;
    // Only an explicit true checks the box; otherwise the box keeps the state it has.
    if (plist::findBoolean(o, fd::kShowSenderKey) == true)
    {
        setControlValue(c.senderBox, 1);
        setControlEnabled(c.senderButton, true);
    }
    // A missing key uses kDefaultShowRecipients; every value other than None and CustomText shows
    // names.
    switch (fd::findInt32(o, fd::kShowRecipientsKey).value_or(fd::kDefaultShowRecipients))
    {
    case fd::kShowRecipientsNone: setControlValue(c.recipientsBox, 0); break;
    case fd::kShowRecipientsCustomText:
        setControlValue(c.recipientsBox, 1);
        setControlValue(c.recipientsChoice, 2);
        if (const std::string* text = plist::findString(o, fd::kCustomRecipientTextKey))
            setControlText(c.customText, *text);
        break;
    default:
        setControlValue(c.recipientsBox, 1);
        setControlValue(c.recipientsChoice, 1);
        break;
    }
    recipientsRule(c);
    if (plist::findBoolean(o, fd::kShowWatermarkKey) == true)
    {
        setControlValue(c.imageBox, 1);
        // A stored name that is not among the stored images leaves the list without a selection.
        const std::string* name = plist::findString(o, fd::kWatermarkNameKey);
        auto found =
            name ? std::find(c.imageNames.begin(), c.imageNames.end(), *name) : c.imageNames.end();
        if (found != c.imageNames.end())
        {
            ListItemID id[] = {static_cast<ListItemID>(found - c.imageNames.begin() + 1)};
            setSelectedListItems(c.imageList, id);
        }
    }
    imageControlRules(c);
    // The size pop-up is only set when the key exists.
    if (std::optional<std::int32_t> size = fd::findInt32(o, fd::kSizeKey))
        setControlValue(c.sizePopUp, *size);
    // The sender controls follow the box here without senderBoxChanged, so opening the dialog
    // never fills the sender from the address book.
    setControlEnabled(c.senderSummary, isOn(c.senderBox));
    setControlEnabled(c.senderButton, isOn(c.senderBox));
    updateSenderSummary(c);
    UpdateCoverPreview(c);
}

void
controlsToDictionary(CoverContext& c)
{
    // The reverse of dictionaryToControls, called only when the dialog ends with OK.
    plist::Value& o = *c.options;
    if (isOn(c.senderBox))
    {
        // The localized labels are stored with the options, so the dictionary holds the same words
        // the preview drew.
        setOption(o, fd::kShowSenderKey, true);
        setOption(o, fd::kLocalizedFromLabelKey, lanfaxString(c.bundle, "From Label"));
        setOption(o, fd::kLocalizedPhoneLabelKey, lanfaxString(c.bundle, "Phone Label"));
        setOption(o, fd::kLocalizedFaxLabelKey, lanfaxString(c.bundle, "Fax Label"));
    }
    else
    {
        setOption(o, fd::kShowSenderKey, false);
        removeOption(o, fd::kLocalizedFromLabelKey);
        removeOption(o, fd::kLocalizedPhoneLabelKey);
        removeOption(o, fd::kLocalizedFaxLabelKey);
    }
    if (isOn(c.recipientsBox))
    {
        setOption(o, fd::kLocalizedToLabelKey, lanfaxString(c.bundle, "To Label"));
        if (controlValue(c.recipientsChoice) == 2)
        {
            setOption(o, fd::kShowRecipientsKey,
                      plist::Value::int32(fd::kShowRecipientsCustomText));
            setOption(o, fd::kCustomRecipientTextKey, controlText(c.customText));
        }
        else
            setOption(o, fd::kShowRecipientsKey, plist::Value::int32(fd::kShowRecipientsNames));
    }
    else
    {
        removeOption(o, fd::kLocalizedToLabelKey);
        setOption(o, fd::kShowRecipientsKey, plist::Value::int32(fd::kShowRecipientsNone));
    }
    // ShowWatermark follows the box even with no image selected; the name key is removed when none
    // is selected.
    setOption(o, fd::kShowWatermarkKey, isOn(c.imageBox));
    if (isOn(c.imageBox) && !c.selectedName.empty())
        setOption(o, fd::kWatermarkNameKey, c.selectedName);
    else
        removeOption(o, fd::kWatermarkNameKey);
    // The size is stored as the pop-up item number; the preview treats 1 as US Letter.
    setOption(o, fd::kSizeKey, plist::Value::int32(controlValue(c.sizePopUp)));
}

// --- Events
// ------------------------------------------------------------------------------------------

Status
coverHandler(EventHandlerCallRef, EventRef event, void* userData)
{
    // Control events arrive only as value-field changes, the type installed for them. They return
    // not-handled so the field's own processing continues.
    auto& c = *static_cast<CoverContext*>(userData);
    if (eventClass(event) == kEventClassControl)
    {
        // Every key typed into the custom recipient text redraws the preview.
        if (isControl(directControl(event), kCustomTextField))
            UpdateCoverPreview(c);
        return kStatusEventNotHandled;
    }
    // commandOf gives 0 for any other event, which reaches the default case.
    switch (commandOf(event))
    {
    case kCmdSenderBox:
        senderBoxChanged(c);
        updateSenderSummary(c);
        UpdateCoverPreview(c);
        return kStatusOk;
    case kCmdSenderInformation:
        // The sender dialog edits the options directly; when it does not end with OK, the preview
        // and summary are left alone.
        if (RunModalLANFaxSenderInformationDialog(c.bundle, *c.options) == kResultOK)
        {
            UpdateCoverPreview(c);
            updateSenderSummary(c);
        }
        return kStatusOk;
    case kCmdRecipientsBox:
        recipientsRule(c);
        UpdateCoverPreview(c);
        return kStatusOk;
    case kCmdCoverSize: UpdateCoverPreview(c); return kStatusOk;
    case kCmdCoverImage:
        UpdateCoverPreview(c);
        imageControlRules(c);
        return kStatusOk;
    case kCmdImageNew: addImage(c); return kStatusOk;
    case kCmdImageDelete: deleteImage(c); return kStatusOk;
    case kCmdImageEdit: return kStatusOk; // no image editor in this dialog
    case kCommandHelp: (void)DisplayHelp(c.bundle, kHelpCoverSheet); return kStatusOk;
    // OK writes the controls into the options before ending the loop; Cancel does not, and the
    // caller restores the backup.
    case kCommandOK:
        controlsToDictionary(c);
        c.window->finish(kResultOK);
        return kStatusOk;
    case kCommandCancel: c.window->finish(kResultCancel); return kStatusOk;
    default: return kStatusEventNotHandled;
    }
}

// Item ids 1..n index imageNames; other ids and columns other than the name are unsupported.
Status
imageItemData(ControlRef, ListItemID item, ListPropertyID column, std::string* text, void* userData)
{
    auto& c = *static_cast<CoverContext*>(userData);
    if (column != kColumnName || item < 1 || item > c.imageNames.size())
        return kStatusPropertyNotSupported;
    *text = c.imageNames[item - 1];
    return kStatusOk;
}

bool
imageCompare(ControlRef, ListItemID a, ListItemID b, ListPropertyID, void* userData)
{
    auto& c = *static_cast<CoverContext*>(userData);
    // Out-of-range ids compare false both ways; names in range are ordered by std::string's
    // operator<.
    return a >= 1 && b >= 1 && a <= c.imageNames.size() && b <= c.imageNames.size() &&
           c.imageNames[a - 1] < c.imageNames[b - 1];
}

void
imageNotification(ControlRef list, ListItemID, ListNotification message, void* userData)
{
    auto& c = *static_cast<CoverContext*>(userData);
    // Only a single selection within range names an image; none or several deselect.
    if (message != ListNotification::SelectionChanged)
        return;
    std::vector<ListItemID> selected = selectedListItems(list);
    std::string name;
    if (selected.size() == 1 && selected.front() >= 1 && selected.front() <= c.imageNames.size())
        name = c.imageNames[selected.front() - 1];
    selectImage(c, name);
    imageControlRules(c);
    UpdateCoverPreview(c);
}

void
initialize(CoverContext& c)
{
    // Order of setup: controls are fetched, pop-ups filled, handlers installed, the list filled
    // from the store, and the dictionary applied last, since it needs both the controls and
    // imageNames.
    LANFaxWindow& w = *c.window;
    c.recipientsBox = w.control(kRecipientsBox);
    c.recipientsChoice = w.control(kRecipientsChoice);
    c.customText = w.control(kCustomTextField);
    c.senderBox = w.control(kSenderBox);
    c.senderSummary = w.control(kSenderSummary);
    c.senderButton = w.control(kSenderButton);
    c.imageBox = w.control(kImageBox);
    c.imageList = w.control(kImageList);
    c.sizePopUp = w.control(kSizePopUp);
    c.preview = w.control(kPreview);
    (void)w.control(1030);

    // Every size item is given kCmdCoverSize as its command.
    PopulatePopupButtonFromMap(c.bundle, c.sizePopUp, kCoverPageSizeMap, false, kCmdCoverSize);
    // Every recipients-choice item sends kCmdRecipientsBox, so switching between names and custom
    // text reruns recipientsRule.
    for (int item = 1; item <= popUpItemCount(c.recipientsChoice); item++)
        setPopUpItemCommand(c.recipientsChoice, item, kCmdRecipientsBox);
    // The summary becomes a read-only 9-point text view.
    SetupTextViewControl(c.senderSummary, 9);

    static constexpr EventTypeSpec kTypes[] = {
        {kEventClassCommand, kEventCommandProcess},
        {kEventClassControl, kEventControlValueFieldChanged}};
    (void)w.installHandler(coverHandler, kTypes, &c);
    // The draw handler is only installed when the preview control exists.
    if (c.preview)
    {
        static constexpr EventTypeSpec kDraw[] = {{kEventClassControl, kEventControlDraw}};
        (void)installControlHandler(c.preview, previewDrawHandler, kDraw, &c);
    }

    ListCallbacks callbacks;
    callbacks.itemData = imageItemData;
    callbacks.compare = imageCompare;
    callbacks.notification = imageNotification;
    callbacks.userData = &c;
    setListCallbacks(c.imageList, callbacks);
    (void)fd::loadWatermarkList(
        fd::kFaxImageStoreFileName, [&c](const std::string& name) { c.imageNames.push_back(name); },
        nullptr);
    // The list ids 1..n match the names' order as loaded from the store.
    std::vector<ListItemID> ids(c.imageNames.size());
    for (std::size_t i = 0; i < ids.size(); i++)
        ids[i] = static_cast<ListItemID>(i + 1);
    addListItems(c.imageList, ids);
    sortList(c.imageList, kColumnName);
    dictionaryToControls(c);
}

} // namespace

// Returns kResultNone without a dictionary or window, otherwise the window's result. Any result
// but OK restores the options from the copy taken before the dialog, undoing the sender dialog's
// and address-book card's changes as well.
int
RunModalCoverSheetSetupDialog(const Bundle* bundle, const fd::FaxRecipientList& recipients,
                              plist::Value& options, const std::string& notes)
{
    if (!options.isDictionary())
        return kResultNone;
    LANFaxWindow window(bundle, "Cover");
    if (!window.valid())
        return kResultNone;
    plist::Value backup = options;
    CoverContext c;
    c.bundle = bundle;
    c.window = &window;
    c.options = &options;
    c.recipients = &recipients;
    c.notes = notes;
    initialize(c);
    int result = window.run();
    if (result != kResultOK)
        options = std::move(backup);
    return result;
}

} // namespace norvi::lanfax
