// Control construction and main keys on real controls (offscreen Qt): placement, two-part
// pop-ups, lookup, tabs, the pane height, pictures, localisation, ticket to controls and back.
#include "tests/unit/pde/PaneTestFrame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "host/StandInSession.h"
#include "platform/Diagnostics.h"
#include "platform/toolkit/QtBridge.h"
#include "tests/support/ScopedEnv.h"

namespace
{

using namespace norvi;
using namespace norvi::pde;
namespace tk = norvi::toolkit;

// Joins the fixture folder that the build passes in as NORVI_TEST_FIXTURES with a file name, so
// every test reads the same UI and PPD files.
std::string
fixture(const char* name)
{
    return std::string(NORVI_TEST_FIXTURES) + "/" + name;
}

tk::WindowRef
loadSourceWindow()
{
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros need a void function; on
    // failure the test goes on with a null window.
    tk::WindowRef window = nullptr;
    EXPECT_EQ(tk::createWindowFromFile(fixture("pane-controls.ui"), "CatalogueTest", &window),
              kStatusOk);
    return window;
}

tk::ControlRef
find(tk::WindowRef window, std::int32_t number)
{
    // Starts null and ignores the status, so a lookup that writes nothing yields null; the tests
    // read null as "not in this window".
    tk::ControlRef c = nullptr;
    (void)tk::findControl(window, {test::kCatalogueSignature, number}, &c);
    return c;
}

//
// 'ControlsTest' - The interface window of the fixture, a dialog window
// with a pane, a stand-in session and the catalogue PPD.
//
class ControlsTest : public ::testing::Test
{
  protected:
    void
    SetUp() override
    {
        // Swaps in a sink that drops every message and keeps the old one so TearDown can put it
        // back.
        previous_ = norvi::setLogSink([](norvi::LogLevel, std::string_view) {});
        source_ = loadSourceWindow();
        dialog_ = tk::makeWindow("dialog", 600, 400);
        pane_ = tk::makeUserPane(tk::windowRootControl(dialog_), tk::Rect{0, 0, 240, 400});
        std::string path = fixture("catalogue.ppd");
        // One printer built from the same PPD file as ppd_, so keys read from ppd_ name the
        // options that the session's ticket holds.
        session_ = std::make_unique<host::StandInSession>(
            std::vector<host::PrinterSpec>{{"Office", path, "socket://127.0.0.1:9100", false}}, 0);
        // Gives each test fresh tickets, so values written through ppdDict() in one test do not
        // reach the next.
        session_->resetTickets("report", {});
        ppd_.reset(ppdOpenFile(path.c_str()));
        // ASSERT here stops the test before any key is built from a null PPD.
        ASSERT_TRUE(ppd_);
        // Marks each option's default choice; pop-ups filled from the keys start on it, as the
        // Gray check in the two-part pop-up test shows.
        ppdMarkDefaults(ppd_.get());
    }

    void
    TearDown() override
    {
        // Both windows are disposed; the saved-state test replaces dialog_ with a new window, so
        // the one disposed here is that one.
        tk::disposeWindow(source_);
        tk::disposeWindow(dialog_);
        norvi::setLogSink(previous_);
    }

    MainKey
    key(const char* keyword, std::int32_t kind)
    {
        return test::catalogueKey(ppd_.get(), keyword, kind);
    }

    plist::Dictionary&
    ppdDict()
    {
        return test::ticketPPDDict(*session_);
    }

    std::optional<std::string>
    ticketValue(const std::string& keyword)
    {
        return test::ticketPPDValue(*session_, keyword);
    }

    // Move controls of the source window into the pane, in place.
    void
    embed(MainKey* k, std::int32_t first, std::int32_t second = 0)
    {
        // Moves control `first` out of source_ into pane_ with no vertical shift; a zero `second`
        // means the key has a single control.
        ASSERT_EQ(MyEmbedControl(source_, pane_, first, &k->control, 0), kStatusOk);
        if (second)
        {
            ASSERT_EQ(MyEmbedControl(source_, pane_, second, &k->secondControl, 0), kStatusOk);
        }
    }

    host::PMPrintSession
    session()
    {
        // Hands out the session as the PMPrintSession pointer that the pane functions take; the
        // unique_ptr keeps ownership.
        return session_.get();
    }

    tk::WindowRef source_ = nullptr;
    tk::WindowRef dialog_ = nullptr;
    tk::ControlRef pane_ = nullptr;
    std::unique_ptr<host::StandInSession> session_;
    PPDFile ppd_;
    norvi::LogSink previous_ = nullptr;
};

TEST_F(ControlsTest, EmbedCentresTheLayoutInThePane)
{
    // The source window is 400 x 240; pop-up 5001 sits at (left 120, top 18), 150 x 24.
    struct Case
    {
        const char* name;
        // The rect order is {top, left, bottom, right}, as the expected bounds built below show.
        tk::Rect pane;
        std::int16_t shift;
        int left, top; // expected, in the dialog window
    } cases[] = {
        {"same size", {40, 20, 280, 420}, 0, 140, 58},
        {"larger: centred", {10, 10, 310, 510}, 0, 180, 58},
        {"odd difference truncated", {0, 0, 241, 401}, 0, 120, 18},
        {"smaller: never left of or above the origin", {5, 30, 105, 230}, 0, 150, 23},
        {"raised by the shift", {40, 20, 280, 420}, 30, 140, 28},
    };
    // A fresh source window is loaded for each case because embedding takes the control out of it.
    // For "larger", the pane is 500 x 300 at (10, 10), so 100 and 60 are spare; half of each gives
    // left 10+50+120=180 and top 10+30+18=58. "Smaller" has no spare room and the offset stays 0:
    // 30+120=150, 5+18=23. The shift is subtracted from the top: 40+18-30=28.
    for (const Case& c : cases)
    {
        tk::WindowRef source = loadSourceWindow();
        tk::ControlRef pane = tk::makeUserPane(tk::windowRootControl(dialog_), c.pane);
        // Preset to a non-null value, so the non-null check below and the null check after the
        // failing call both show that MyEmbedControl wrote the pointer.
        tk::ControlRef control = reinterpret_cast<tk::ControlRef>(1);
        ASSERT_EQ(MyEmbedControl(source, pane, 5001, &control, c.shift), kStatusOk) << c.name;
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(tk::controlBounds(control), (tk::Rect{c.top, c.left, c.top + 24, c.left + 150}))
            << c.name;
        EXPECT_EQ(tk::toWidget(control)->parentWidget(), tk::toWidget(pane)) << c.name;
        EXPECT_TRUE(tk::isControlVisible(control));
        EXPECT_EQ(find(source, 5001), nullptr) << c.name << ": still in the source window";
        tk::disposeWindow(source);
    }

    // A number the window lacks: the toolkit's error, no control.
    tk::ControlRef control = reinterpret_cast<tk::ControlRef>(1);
    // 9999 names no control in the source window.
    EXPECT_EQ(MyEmbedControl(source_, pane_, 9999, &control, 0), kStatusNotFound);
    EXPECT_EQ(control, nullptr);
}

TEST_F(ControlsTest, TwoPartPopUpsCloseTheGapOfMissingOptions)
{
    // The signed vertical distance between titles 5000 and 5010, used as the height of one row.
    std::int16_t spacing = MyCalculateVerticalSpacing(source_, 5000, 5010);
    EXPECT_EQ(spacing, 30);
    // A number the window lacks gives kDefaultRowSpacing instead of a measured distance.
    EXPECT_EQ(MyCalculateVerticalSpacing(source_, 5000, 5999), kDefaultRowSpacing);
    // Swapping the two numbers flips the sign, so callers must pass the upper row first.
    EXPECT_EQ(MyCalculateVerticalSpacing(source_, 5010, 5000), -30);

    MainKey missing = key("NRVMissing", kMainKeyPopUp);
    MainKey colour = key("NRVColor", kMainKeyPopUp);
    MainKey staple = key("NRVStaple", kMainKeyPopUp);
    // Shared by the three calls: each option missing from the PPD adds one, and later rows move up
    // by skipped times spacing.
    std::int16_t skipped = 0;
    // NRVMissing is not in the PPD; the call still returns true and only raises skipped.
    EXPECT_TRUE(MyEmbedTwoPartPopUp(source_, pane_, &missing, 5000, spacing, &skipped));
    EXPECT_TRUE(MyEmbedTwoPartPopUp(source_, pane_, &colour, 5010, spacing, &skipped));
    EXPECT_TRUE(MyEmbedTwoPartPopUp(source_, pane_, &staple, 5020, spacing, &skipped));
    EXPECT_EQ(skipped, 1);

    // The missing option's controls stay in the source window.
    EXPECT_EQ(missing.control, nullptr);
    EXPECT_NE(find(source_, 5000), nullptr);
    EXPECT_NE(find(source_, 5001), nullptr);

    // The rows below it move up one row each.
    EXPECT_EQ(tk::controlBounds(colour.control).top, 18);
    EXPECT_EQ(tk::controlBounds(colour.secondControl).top, 20);
    EXPECT_EQ(tk::controlBounds(staple.control).top, 48);
    EXPECT_EQ(tk::controlBounds(staple.secondControl).top, 50);

    // Filled from the keys, titled by their labels.
    EXPECT_EQ(tk::controlText(colour.secondControl), "Color Mode:");
    // Items are counted from 1; item 2 is the marked default, Gray, shown as "Grayscale".
    ASSERT_EQ(tk::popUpItemCount(colour.control), 3);
    EXPECT_EQ(tk::popUpItemText(colour.control, 2), "Grayscale");
    EXPECT_EQ(tk::controlValue(colour.control), 2); // the default, Gray
    EXPECT_EQ(tk::popUpItemCount(staple.control), 2);

    // A title the window lacks: nothing embedded, nothing filled.
    MainKey lost = key("NRVColor", kMainKeyPopUp);
    // Title 5090 is absent, so nothing is embedded, and skipped stays at 1 because only options
    // missing from the PPD count.
    EXPECT_TRUE(MyEmbedTwoPartPopUp(source_, pane_, &lost, 5090, spacing, &skipped));
    EXPECT_EQ(lost.control, nullptr);
    EXPECT_EQ(skipped, 1);
}

TEST_F(ControlsTest, LookupByIdentifierAndTabs)
{
    // Without the search flag: by signature in the window.
    tk::ControlRef out = reinterpret_cast<tk::ControlRef>(1);
    // The control is both returned and written through out.
    EXPECT_EQ(GetControlByIdentifier(source_, 6100, &out, false), find(source_, 6100));
    EXPECT_EQ(out, find(source_, 6100));
    // The root can be a control as well as a window, and out may be null.
    EXPECT_EQ(GetControlByIdentifier(find(source_, 8000), 6100, nullptr, false),
              find(source_, 6100));

    // With it: two levels below a tab pane, and the tab pane itself, whose
    // own number counts after its contents are searched.
    tk::ControlRef tabs = find(source_, 8000);
    // With the search flag the lookup descends into the tab pane's children; 8011 lies two levels
    // down.
    EXPECT_EQ(GetControlByIdentifier(tabs, 8011, &out, true), find(source_, 8011));
    EXPECT_EQ(GetControlByIdentifier(tabs, 8002, nullptr, true), find(source_, 8002));
    EXPECT_EQ(GetControlByIdentifier(source_, 8011, nullptr, true), find(source_, 8011));
    // 5001 exists in the window but not below the tab pane, so the result is null and out is
    // cleared to null.
    EXPECT_EQ(GetControlByIdentifier(tabs, 5001, &out, true), nullptr);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(GetControlByIdentifier(static_cast<tk::ControlRef>(nullptr), 1, &out, true), nullptr);

    // The tab pane's value becomes the position of pane 8002 (2); that pane alone is shown and
    // enabled, and its siblings are hidden and disabled.
    SelectTab(tabs, 8002);
    EXPECT_EQ(tk::controlValue(tabs), 2);
    for (std::int32_t number : {8001, 8002, 8003})
    {
        bool shown = number == 8002;
        EXPECT_EQ(tk::isControlVisible(find(source_, number)), shown) << number;
        EXPECT_EQ(tk::isControlEnabled(find(source_, number)), shown) << number;
    }
    // Selecting again moves the enabled state, so the earlier choice leaves nothing behind.
    SelectTab(tabs, 8003);
    EXPECT_EQ(tk::controlValue(tabs), 3);
    EXPECT_FALSE(tk::isControlEnabled(find(source_, 8002)));
    EXPECT_TRUE(tk::isControlEnabled(find(source_, 8003)));
}

// Holds what the handler read from the resize event, for the test to check.
struct ResizeRequest
{
    tk::ControlRef pane = nullptr;
    std::uint32_t height = 0;
};

Status
recordResize(tk::EventHandlerCallRef, tk::EventRef event, void* userData) noexcept
{
    auto* request = static_cast<ResizeRequest*>(userData);
    // Both parameters must be present; if either is missing, the handler reports bad input instead
    // of success.
    if (tk::eventParameter(event, tk::kEventParamDirectObject, &request->pane) != kStatusOk ||
        tk::eventParameter(event, tk::kEventParamPaneHeight, &request->height) != kStatusOk)
        return kStatusBadInput;
    return kStatusOk;
}

TEST_F(ControlsTest, PaneHeightRequestGoesToTheDialogWindow)
{
    // No handler is installed yet, so the request goes unanswered.
    EXPECT_EQ(AdjustPaneHeight(pane_, 415), kStatusEventNotHandled); // nobody listens yet
    ResizeRequest request;
    static const tk::EventTypeSpec kResize[] = {
        {tk::kEventClassPrinting, tk::kEventPrintingResizePane}};
    tk::EventHandlerRef handler = nullptr;
    // Installed on the dialog window's target, which shows that AdjustPaneHeight sends its event
    // to the window that holds the pane.
    ASSERT_EQ(tk::installEventHandler(tk::windowEventTarget(dialog_), recordResize, kResize,
                                      &request, &handler),
              kStatusOk);
    EXPECT_EQ(AdjustPaneHeight(pane_, 415), kStatusOk);
    EXPECT_EQ(request.pane, pane_);
    EXPECT_EQ(request.height, 415u);
    EXPECT_EQ(tk::removeEventHandler(handler), kStatusOk);
    // A null pane is refused before any event is sent.
    EXPECT_EQ(AdjustPaneHeight(nullptr, 1), kStatusBadInput);
}

QRgb
pixelOf(tk::ControlRef control, int x, int y)
{
    // Renders the widget offscreen into an image and reads one pixel, so the tests check what is
    // drawn, not a stored picture.
    return tk::toWidget(control)->grab().toImage().pixel(x, y);
}

TEST_F(ControlsTest, PicturesHelpTagsAndLocalisation)
{
    test::TempDir dir;
    // Two entries: one key with the "_PDE" prefix for the button and one for the static text.
    std::string bundlePath =
        test::makeCatalogueBundle(dir.path(), "msgid \"_PDE_Apply\"\nmsgstr \"Apply\"\n\n"
                                              "msgid \"_Colour_Key\"\nmsgstr \"Colour:\"\n");
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    ASSERT_TRUE(red.save(QString::fromStdString(bundlePath + "/Resources/red.png")));
    std::shared_ptr<const Bundle> bundle = Bundle::open(bundlePath);
    ASSERT_TRUE(bundle);

    // The picture fills the control; a missing resource leaves it cleared.
    tk::ControlRef picture = find(source_, 7003);
    // The point (100, 15) lies inside the picture control; after drawing, it shows the red of the
    // 8 x 8 image that fills the control.
    DrawPNGInControl(bundle.get(), "red.png", picture);
    EXPECT_EQ(QColor(pixelOf(picture, 100, 15)), QColor(255, 0, 0));
    // A missing resource clears the control instead of keeping the previous picture.
    DrawPNGInControl(bundle.get(), "missing.png", picture);
    EXPECT_NE(QColor(pixelOf(picture, 100, 15)), QColor(255, 0, 0));
    // Red is drawn again first, so the empty name is seen to clear a picture that was there.
    DrawPNGInControl(bundle.get(), "red.png", picture);
    DrawPNGInControl(bundle.get(), "", picture);
    EXPECT_NE(QColor(pixelOf(picture, 100, 15)), QColor(255, 0, 0));

    // Help tags on menu items.
    MainKey colour = key("NRVColor", kMainKeyPopUp);
    embed(&colour, 5011, 5010);
    MyFillPopUpMenuFromPPD(colour);
    // Item 3 gets a tag; items without one read back as an empty string.
    MyAttachHelpTagToMenuItem(colour.control, 3, "Description=Warm");
    EXPECT_EQ(tk::popUpItemHelpTag(colour.control, 3), "Description=Warm");
    EXPECT_EQ(tk::popUpItemHelpTag(colour.control, 1), "");

    // Localisation from the own bundle's "Localizable" table.
    test::ScopedEnv plugins("NORVI_PLUGIN_DIR", dir.path());
    test::ScopedEnv language("LANGUAGE", "en");
    // Frees any bundle the helpers hold, before the lookups and again at the end, so this test's
    // temporary bundle does not carry into other tests.
    MyFreeBundle();
    LocalizeByIdentifier(source_, 6300, false); // a button whose title holds "_PDE"
    LocalizeByIdentifier(source_, 6301, false); // a button without: left alone
    LocalizeByIdentifier(source_, 6302, true);  // a static text: always looked up
    LocalizeByIdentifier(source_, 9999, true);  // no such control: nothing
    EXPECT_EQ(tk::controlTitle(find(source_, 6300)), "Apply");
    EXPECT_EQ(tk::controlTitle(find(source_, 6301)), "Plain");
    EXPECT_EQ(tk::controlText(find(source_, 6302)), "Colour:");
    MyFreeBundle();
}

TEST_F(ControlsTest, TicketToControlsAndBackForEachKind)
{
    // Set before the controls are filled, so each control must show the ticket's value rather than
    // the PPD default.
    ppdDict()["NRVColor"] = plist::Value("Sepia");
    ppdDict()["NRVStaple"] = plist::Value("True");
    ppdDict()["NRVLightness"] = plist::Value("Lightness_m1");

    MainKey colour = key("NRVColor", kMainKeyPopUp);
    MainKey staple = key("NRVStaple", kMainKeyCheckBox);
    MainKey name = key("NRVJobName", kMainKeyEditText);
    MainKey lightness = key("NRVLightness", kMainKeySlider);
    embed(&colour, 5011, 5010);
    embed(&staple, 6100);
    embed(&name, 6200, 6201);
    // Builds the four slider parts from controls 7000 to 7003 of the source window.
    SliderGroup group;
    ASSERT_EQ(MySetupSlider(&group, nullptr, source_, test::kCatalogueSignature, 7000, 7001, 7002,
                            7003, "", nullptr),
              kStatusOk);
    // The group's parts go into the key's four control slots, where the ticket functions look for
    // a slider.
    lightness.control = group.slider;
    lightness.secondControl = group.textField;
    lightness.thirdControl = group.title;
    lightness.fourthControl = group.picture;

    for (MainKey* k : {&colour, &staple, &name, &lightness})
        ASSERT_EQ(SetMainKeyFromTicket(session(), k), kStatusOk) << k->keyword;

    EXPECT_EQ(tk::controlText(colour.secondControl), "Color Mode:");
    // Sepia is the third of three items, and the range is 1 to 3.
    EXPECT_EQ(tk::controlValue(colour.control), 3);
    EXPECT_EQ(tk::controlMinimum(colour.control), 1);
    EXPECT_EQ(tk::controlMaximum(colour.control), 3);
    EXPECT_EQ(tk::controlTitle(staple.control), "Staple");
    // The check box value is 0 or 1, and "True" is the choice at index 1.
    EXPECT_EQ(tk::controlValue(staple.control), 1); // "True" is the second choice
    EXPECT_EQ(tk::controlText(name.secondControl), "Job Name:");
    EXPECT_FALSE(tk::isControlEnabled(name.control)); // the attribute entry is disabled
    EXPECT_EQ(tk::controlText(lightness.thirdControl), "Lightness");
    EXPECT_EQ(tk::controlMinimum(lightness.control), -2);
    EXPECT_EQ(tk::controlMaximum(lightness.control), 2);
    // "Lightness_m1" reads as -1 in a range of -2 to 2, and the text field shows the same number.
    EXPECT_EQ(tk::controlValue(lightness.control), -1);
    EXPECT_EQ(tk::controlText(lightness.secondControl), "-1");

    // The user changes every control; the ticket follows.
    ASSERT_EQ(tk::simulateUserSetValue(colour.control, "1"), kStatusOk);
    ASSERT_EQ(tk::simulateUserSetValue(staple.control, "0"), kStatusOk);
    // Text is set directly; the ticket reads the field's contents when it is written.
    tk::setControlText(name.control, "Q3 (final)");
    ASSERT_EQ(tk::simulateUserSetValue(lightness.control, "2"), kStatusOk);
    for (MainKey* k : {&colour, &staple, &name, &lightness})
        ASSERT_EQ(SetTicketFromMainKey(session(), k), kStatusOk) << k->keyword;
    EXPECT_EQ(ticketValue("NRVColor"), "Color");
    EXPECT_EQ(ticketValue("NRVStaple"), "False");
    // The parentheses are written as backslash-octal escapes in the ticket.
    EXPECT_EQ(ticketValue("NRVJobName"), "Q3 \\050final\\051");
    // Slider value 2 is written back as the choice name "Lightness_p2".
    EXPECT_EQ(ticketValue("NRVLightness"), "Lightness_p2");

    // The summary shows what the ticket now holds.
    plist::Array titles, values;
    // Each key appends one title and one value, in call order, so index 0 is colour and index 3 is
    // lightness.
    for (const MainKey* k : {&colour, &staple, &name, &lightness})
        GetSummaryTextFromMainKey(*k, titles, values);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(*titles[0].asString(), "Color Mode");
    EXPECT_EQ(*values[0].asString(), "Color");
    // An unchecked box is summarised as "Off", not as the PPD choice "False".
    EXPECT_EQ(*values[1].asString(), "Off");
    EXPECT_EQ(*titles[2].asString(), "Job Name");
    // The summary shows the plain text, without the ticket's escapes.
    EXPECT_EQ(*values[2].asString(), "Q3 (final)");
    // Positive slider values get an explicit plus sign.
    EXPECT_EQ(*values[3].asString(), "+2");

    // Released keys dispose of their controls.
    QPointer<QWidget> popUp = tk::toWidget(colour.control);
    ReleaseMainKey(&colour);
    EXPECT_TRUE(popUp.isNull());
    EXPECT_EQ(colour.control, nullptr);
}

TEST_F(ControlsTest, UnknownAndDisabledChoices)
{
    // A ticket value that no choice has selects the first item.
    ppdDict()["NRVColor"] = plist::Value("Ultraviolet");
    MainKey colour = key("NRVColor", kMainKeyPopUp);
    embed(&colour, 5011, 5010);
    // "Ultraviolet" matches no choice, so the first item is selected.
    ASSERT_EQ(SetMainKeyFromTicket(session(), &colour), kStatusOk);
    EXPECT_EQ(tk::controlValue(colour.control), 1);

    // A disabled choice keeps its item disabled but is still selected by the ticket.
    ppd_option_t* option = ppdFindOption(ppd_.get(), "NRVColor");
    // The choice at index 2 (the third item, Sepia) is unmarked before the key is built, so the
    // new key sees the change.
    option->choices[2].marked = '0';
    MainKey limited = key("NRVColor", kMainKeyPopUp);
    embed(&limited, 5021, 5020);
    ppdDict()["NRVColor"] = plist::Value("Sepia");
    ASSERT_EQ(SetMainKeyFromTicket(session(), &limited), kStatusOk);
    EXPECT_FALSE(tk::isPopUpItemEnabled(limited.control, 3));
    EXPECT_TRUE(tk::isPopUpItemEnabled(limited.control, 1));
    // The ticket still selects the disabled item.
    EXPECT_EQ(tk::controlValue(limited.control), 3);
    ASSERT_EQ(SetTicketFromMainKey(session(), &limited), kStatusOk);
    EXPECT_EQ(ticketValue("NRVColor"), "Sepia");

    // A check box with a disabled choice is disabled.
    ppdFindOption(ppd_.get(), "NRVStaple")->choices[1].marked = '0';
    MainKey staple = key("NRVStaple", kMainKeyCheckBox);
    embed(&staple, 6100);
    ASSERT_EQ(SetMainKeyFromTicket(session(), &staple), kStatusOk);
    EXPECT_FALSE(tk::isControlEnabled(staple.control));
}

TEST_F(ControlsTest, SavedStateOutlivesTheControls)
{
    MainKey colour = key("NRVColor", kMainKeyPopUp);
    MainKey name = key("NRVJobName", kMainKeyEditText);
    embed(&colour, 5011, 5010);
    embed(&name, 6200, 6201);
    ASSERT_EQ(SetMainKeyFromTicket(session(), &colour), kStatusOk);
    ASSERT_EQ(SetMainKeyFromTicket(session(), &name), kStatusOk);
    ASSERT_EQ(tk::simulateUserSetValue(colour.control, "3"), kStatusOk);
    tk::setControlText(name.control, "a(b)");

    // Caching records the pop-up's selection as a 0-based index (item 3 becomes 2) and the edit
    // field's text.
    EXPECT_EQ(CacheMainKey(&colour), kStatusOk);
    EXPECT_EQ(CacheMainKey(&name), kStatusOk);
    EXPECT_TRUE(colour.saved);
    EXPECT_EQ(colour.savedIndex, 2);
    EXPECT_EQ(name.savedText, "a(b)");

    // The controls go away with their window; the keys still write the ticket.
    MyDisconnectControlFromMainKey(&colour);
    MyDisconnectControlFromMainKey(&name);
    tk::disposeWindow(dialog_);
    // Cleared and then replaced below, so TearDown disposes the new window rather than the old one
    // twice.
    dialog_ = nullptr;
    ASSERT_EQ(SetTicketFromMainKey(session(), &colour), kStatusOk);
    ASSERT_EQ(SetTicketFromMainKey(session(), &name), kStatusOk);
    EXPECT_EQ(ticketValue("NRVColor"), "Sepia");
    EXPECT_EQ(ticketValue("NRVJobName"), "a\\050b\\051");

    // A saved pop-up fills from its saved index, whatever its current value.
    dialog_ = tk::makeWindow("dialog", 600, 400);
    pane_ = tk::makeUserPane(tk::windowRootControl(dialog_), tk::Rect{0, 0, 240, 400});
    // The copy keeps saved and savedIndex.
    MainKey again = colour;
    embed(&again, 5021, 5020);
    // "Color" would select item 1, but the saved index 2 wins and item 3 is selected.
    again.currentValue = "Color";
    MyFillPopUpMenuFromPPD(again);
    EXPECT_EQ(tk::controlValue(again.control), 3);
}

} // namespace
