// The Finishing pane's booklet settings and stapling pictures, without drawing: ticket values,
// the N-up and paper-feed tests, the target paper size texts and the picture table look-up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <cups/ppd.h>

#include "host/PrintSystem.h"
#include "platform/PPDKeywords.h"
#include "platform/PropertyList.h"
#include "platform/Status.h"

namespace norvi::finishing
{

// The booklet's ticket keys (kNRVEnableBooklet ...) and kNRVHasBooklet are in
// platform/PPDKeywords.h, shared with the job filter's imposition.

// Slider ranges of the booklet group (points).
inline constexpr std::int32_t kGutterMaximum = 216;
inline constexpr std::int32_t kCreepMaximum = 10;
inline constexpr std::int32_t kDefaultGutter = 24;

//
// 'BookletSettings' - The booklet group's values as the ticket holds them.
//
struct BookletSettings
{
    bool enabled = false;                 // "NRVEnableBooklet"
    bool rightToLeft = false;             // "NRVRightToLeft"
    bool pageBorders = false;             // "NRVPrintPageBorders"
    std::int32_t gutter = kDefaultGutter; // "NRVGutter", points
    std::int32_t creep = 0;               // "NRVCreep", points
    std::int32_t targetPaperSize = 0; // "NRVTargetPaperSize": 0 fits the job, k is PageSize choice
                                      // k - 1 (never the custom size)
};

//
// 'readBookletSettings()' - The six booklet values of the print-settings
// ticket's PPD dictionary: "True" (exactly) is on, anything else off; numbers
// are whole numbers ("%d"), each absent or unreadable value its default.
//
BookletSettings readBookletSettings(host::PMTicketRef printSettings);

//
// 'writeBookletSettings()' - Store the six values in the ticket's PPD
// dictionary: "True"/"False" and "%d".  The booklet is written "False" when
// N-up layout is in use or the first page comes from another paper source.
// Returns the ticket's status.
//
[[nodiscard]] Status writeBookletSettings(host::PMTicketRef printSettings,
                                          const BookletSettings& settings);

//
// 'nUpInUse()' - The ticket's N-up flag ("...PMLayoutNUp"); false when
// absent or not a Boolean.
//
bool nUpInUse(host::PMTicketRef printSettings);

//
// 'FirstPageDifferent()' - True when the ticket holds both paper-feed arrays,
// element 1 of each is a string, and the two strings differ.
//
bool FirstPageDifferent(host::PMTicketRef printSettings);

//
// 'bookletAllowed()' - The booklet can be printed: no N-up, and the first
// page comes from the same source as the rest.
//
bool bookletAllowed(host::PMTicketRef printSettings);

//
// 'hasBookletSupport()' - The PPD has an attribute named exactly "NRVHasBooklet".
//
bool hasBookletSupport(ppd_file_t* ppd);

// The PageSize choice (and paper size) libcups adds for a PPD's *CustomPageSize.
inline constexpr const char* kCustomPageSizeChoice = "Custom";

//
// 'TargetPaperSize' - A paper size the booklet can be printed on.
//
struct TargetPaperSize
{
    std::int32_t choice = 0; // index of the PageSize choice, from 0
    std::string text;        // its text, UTF-8

    bool operator==(const TargetPaperSize&) const = default;
};

//
// 'targetPaperSizes()' - The PPD's "PageSize" choices in PPD order, every
// real size but not the custom size (the choice "Custom" libcups adds for a
// PPD with *CustomPageSize, which has no size of its own), with texts
// readable as UTF-8 whatever the PPD's LanguageEncoding ("JIS83-RKSJ" PPDs
// hold Shift-JIS texts).  Empty without a PageSize option.
//
std::vector<TargetPaperSize> targetPaperSizes(ppd_file_t* ppd);

//
// 'pageSizeChoiceText()' - The text of PageSize choice index (from 0), or
// the empty string when there is no such choice.
//
std::string pageSizeChoiceText(ppd_file_t* ppd, std::int32_t index);

//
// 'staplingPictureKey()' - The key of the stapling picture: the stapling
// choice (when stapling has one), else "None"; a folding choice of "Saddle"
// makes it "Saddle" and "Fold" makes it "None".
//
std::string staplingPictureKey(const std::optional<std::string>& stapling,
                               const std::optional<std::string>& folding);

//
// 'staplingPictureName()' - The PNG resource for a picture key from the
// bundle's information dictionary: table "NRStaplingPICTsCorvel" for model
// "4820", else "NRStaplingPICTs".  Without the dictionary or the table it is
// "Stapling_None.png"; without the key's entry, the table's "None" entry;
// with neither, the empty string (nothing is drawn).
//
std::string staplingPictureName(const plist::Value* info, std::string_view modelNumber,
                                std::string_view key);

} // namespace norvi::finishing
