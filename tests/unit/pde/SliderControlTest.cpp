// The slider group on real controls (offscreen Qt): its links, live tracking, the keystroke
// filter, range checking with the beep, the picture behind it, and a slider's main key.
#include "tests/unit/pde/PaneTestFrame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QWidget>

#include <cstring>

#include "host/StandInSession.h"
#include "platform/Diagnostics.h"
#include "platform/toolkit/QtBridge.h"

namespace
{

using namespace norvi;
using namespace norvi::pde;
namespace tk = norvi::toolkit;

//
// 'SliderTest' - The fixture window's slider group (slider 7000 from -2 to 2,
// field 7001, title 7002, picture 7003, preview 7004), set up with a bundle
// holding a red picture.
//
class SliderTest : public ::testing::Test
{
  protected:
    // Writes an 8x8 red PNG into the bundle's Resources folder before the bundle is opened and the
    // group is set up, so the picture control can find "red.png" in the bundle. Then it loads the
    // window from the .ui fixture and links the group: slider 7000, field 7001, title 7002,
    // picture 7003, and control 7004 as the extra image. Any failed ASSERT stops SetUp, and the
    // test body does not run.
    void
    SetUp() override
    {
        std::string path = test::makeCatalogueBundle(dir_.path(), "");
        QImage red(8, 8, QImage::Format_RGB32);
        red.fill(QColor(255, 0, 0));
        ASSERT_TRUE(red.save(QString::fromStdString(path + "/Resources/red.png")));
        bundle_ = Bundle::open(path);
        ASSERT_TRUE(bundle_);
        ASSERT_EQ(tk::createWindowFromFile(std::string(NORVI_TEST_FIXTURES) + "/pane-controls.ui",
                                           "CatalogueTest", &window_),
                  kStatusOk);
        // The numbers passed here come back as 4-byte slider properties in
        // SetupLinksTheFourControls. The picture name "red.png" is stored with its terminating
        // NUL.
        ASSERT_EQ(MySetupSlider(&group_, bundle_.get(), window_, test::kCatalogueSignature, 7000,
                                7001, 7002, 7003, "red.png", control(7004)),
                  kStatusOk);
    }

    // Each test builds its own window in SetUp, so control numbers always resolve within the
    // current test's window only.
    void
    TearDown() override
    {
        tk::disposeWindow(window_);
    }

    // c starts as nullptr and the lookup's status is dropped, so a number that is not in the
    // window yields nullptr and not an error.
    tk::ControlRef
    control(std::int32_t number)
    {
        tk::ControlRef c = nullptr;
        (void)tk::findControl(window_, {test::kCatalogueSignature, number}, &c);
        return c;
    }

    // Reads the raw bytes stored under kSliderPropertyCreator and the tag. The status is ignored,
    // so a missing property compares as an empty vector.
    std::vector<std::uint8_t>
    property(tk::ControlRef c, tk::FourCharCode tag)
    {
        std::vector<std::uint8_t> bytes;
        (void)tk::controlProperty(c, kSliderPropertyCreator, tag, &bytes);
        return bytes;
    }

    // Sends one KeyPress straight to the field's widget with sendEvent, which delivers it
    // synchronously and regardless of focus. text is the character the key would insert; it is
    // left empty for backspace and arrow keys.
    void
    type(Qt::Key key, const QString& text = QString())
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(tk::toWidget(group_.textField), &press);
    }

    // Members are destroyed in reverse order, so dir_ outlives bundle_, which was opened from a
    // path inside it.
    test::TempDir dir_;
    std::shared_ptr<const Bundle> bundle_;
    tk::WindowRef window_ = nullptr;
    SliderGroup group_;
};

// Copies the value in host byte order, the same layout the slider properties hold. For example,
// 7001 becomes the four bytes of the int32 7001, so they can be compared with property() directly.
std::vector<std::uint8_t>
int32Bytes(std::int32_t value)
{
    std::vector<std::uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

TEST_F(SliderTest, SetupLinksTheFourControls)
{
    EXPECT_EQ(group_.slider, control(7000));
    EXPECT_EQ(group_.textField, control(7001));
    EXPECT_EQ(group_.title, control(7002));
    EXPECT_EQ(group_.picture, control(7003));
    // Slider and field point at each other by control number: the slider holds the field (7001)
    // and the preview (7004), and the field holds the slider (7000).
    EXPECT_EQ(property(group_.slider, kSliderEditTag), int32Bytes(7001));
    EXPECT_EQ(property(group_.slider, kSliderExtraImageTag), int32Bytes(7004));
    EXPECT_EQ(property(group_.textField, kSliderSliderTag), int32Bytes(7000));
    std::vector<std::uint8_t> name = property(group_.picture, kSliderPictureTag);
    // The stored name includes its NUL, so the expected string is built with an explicit length of
    // 8: seven characters plus '\0'.
    EXPECT_EQ(std::string(name.begin(), name.end()), std::string("red.png", 8)); // NUL-terminated
    // The picture control's reference is the bundle, which setup attaches so the picture can be
    // loaded from it.
    EXPECT_EQ(tk::controlReference(group_.picture), bundle_.get());
    EXPECT_EQ(SliderControlGetRelatedSlider(group_.textField), group_.slider);
    // Only the field links back to a slider; the slider itself has no related slider.
    EXPECT_EQ(SliderControlGetRelatedSlider(group_.slider), nullptr);

    // A group whose field is missing is set up as far as it goes.
    SliderGroup partial;
    // Field 7999 and picture 7998 are not in the window, with a null bundle and an empty name. The
    // call reports kStatusNotFound but has already filled in the slider found before the failure,
    // while the missing members stay null.
    EXPECT_EQ(MySetupSlider(&partial, nullptr, window_, test::kCatalogueSignature, 7000, 7999, 7002,
                            7998, "", nullptr),
              kStatusNotFound);
    EXPECT_EQ(partial.slider, group_.slider);
    EXPECT_EQ(partial.textField, nullptr);
    EXPECT_EQ(partial.picture, nullptr);
}

TEST_F(SliderTest, DraggingShowsTheValue)
{
    // simulateUserSetValue acts like a user drag. The field's text follows each new slider value.
    ASSERT_EQ(tk::simulateUserSetValue(group_.slider, "-2"), kStatusOk);
    EXPECT_EQ(tk::controlText(group_.textField), "-2");
    ASSERT_EQ(tk::simulateUserSetValue(group_.slider, "1"), kStatusOk);
    EXPECT_EQ(tk::controlText(group_.textField), "1");

    // Decimals are read but whole numbers shown; without decs the text is
    // still written and the missing property reported.
    {
        // With a decimals property of 1, the value -1 is still shown as "-1". Once the property is
        // removed, the text "2" is still written, but the status reports the missing property as
        // kStatusNotFound.
        std::vector<std::uint8_t> one = int32Bytes(1);
        tk::setControlProperty(group_.slider, kSliderPropertyCreator, kSliderDecimalsTag, one);
        EXPECT_EQ(SetSliderControlValue(group_.slider, -1), kStatusOk);
        EXPECT_EQ(tk::controlText(group_.textField), "-1");
        tk::removeControlProperty(group_.slider, kSliderPropertyCreator, kSliderDecimalsTag);
        EXPECT_EQ(SetSliderControlValue(group_.slider, 2), kStatusNotFound);
        EXPECT_EQ(tk::controlText(group_.textField), "2");
    }

    // Without its edit property a slider updates no text.
    tk::removeControlProperty(group_.slider, kSliderPropertyCreator, kSliderEditTag);
    // Without kSliderEditTag, the slider value still changes to 0. The field keeps "2" from the
    // step above, and the missing link is reported.
    EXPECT_EQ(SetSliderControlValue(group_.slider, 0), kStatusNotFound);
    EXPECT_EQ(tk::controlValue(group_.slider), 0);
    EXPECT_EQ(tk::controlText(group_.textField), "2");
}

// Each case sets the slider, and through it the field text, then optionally overrides the text and
// places the cursor. It types one key and checks the field text, the slider value and whether
// exactly one beep sounded. For example, "past the maximum" types 5 after "2", giving 25 > 2, so
// the keystroke is refused with a beep. "Would wrap" forms 4294967295, which truncated to 32 bits
// is -1, inside -2..2, yet it is still refused. Backspace in "-2" leaves "-" and a slider value of
// 0 without a beep.
TEST_F(SliderTest, KeystrokesAreFilteredAndChecked)
{
    struct Case
    {
        const char* name;
        std::int32_t before; // slider value (and field text) first
        const char* text;    // field text, when it differs
        int cursor;          // insertion point
        Qt::Key key;
        const char* typed;
        const char* after;  // field text afterwards
        std::int32_t value; // slider value afterwards
        bool beep;
    } cases[] = {
        {"minus at the start", 1, nullptr, 0, Qt::Key_Minus, "-", "-1", -1, false},
        {"minus elsewhere", 1, nullptr, 1, Qt::Key_Minus, "-", "1", 1, true},
        {"a letter", 1, nullptr, 1, Qt::Key_A, "a", "1", 1, true},
        {"a digit within range", 0, "-", 1, Qt::Key_2, "2", "-2", -2, false},
        {"a digit past the maximum", 2, nullptr, 1, Qt::Key_5, "5", "2", 2, true},
        {"a digit past the minimum", -2, nullptr, 2, Qt::Key_0, "0", "-2", -2, true},
        {"a number that would wrap into range", 1, "429496729", 9, Qt::Key_5, "5", "1", 1, true},
        {"backspace", -2, nullptr, 2, Qt::Key_Backspace, "", "-", 0, false},
        {"left arrow", 1, nullptr, 1, Qt::Key_Left, "", "1", 1, false},
    };
    for (const Case& c : cases)
    {
        // The fixture sets no decimals property, so each reset returns kStatusNotFound while still
        // writing the field text. That is why the cases without text start from the slider's own
        // value.
        ASSERT_EQ(SetSliderControlValue(group_.slider, c.before),
                  kStatusNotFound); // no decs property
        if (c.text)
            tk::setControlText(group_.textField, c.text);
        tk::setControlSelection(group_.textField, c.cursor, c.cursor);
        // The count is read just before the keystroke, so only this case's beep is measured even
        // though the counter accumulates across cases.
        int beeps = tk::alertBeepCount();
        type(c.key, QString::fromUtf8(c.typed));
        EXPECT_EQ(tk::controlText(group_.textField), c.after) << c.name;
        EXPECT_EQ(tk::controlValue(group_.slider), c.value) << c.name;
        EXPECT_EQ(tk::alertBeepCount(), beeps + (c.beep ? 1 : 0)) << c.name;
    }
}

// The check runs on the whole inserted string against the current selection. A minus is accepted
// only at insertion point 0. Control characters pass only when the string has no digits mixed in.
// Only ASCII digits count, so the full-width digit is rejected.
TEST_F(SliderTest, ValidateInputDecidesOnWholeKeystrokes)
{
    tk::setControlText(group_.textField, "12");
    tk::setControlSelection(group_.textField, 0, 0);
    EXPECT_TRUE(SliderControlValidateInput(u"-", group_.textField));
    EXPECT_TRUE(SliderControlValidateInput(u"-12", group_.textField));
    EXPECT_TRUE(SliderControlValidateInput(u"", group_.textField));
    EXPECT_TRUE(SliderControlValidateInput(std::u16string{tk::kBackspaceChar, tk::kTabChar},
                                           group_.textField));
    EXPECT_FALSE(
        SliderControlValidateInput(std::u16string{u'1', tk::kBackspaceChar}, group_.textField));
    EXPECT_FALSE(SliderControlValidateInput(u"1a", group_.textField));
    EXPECT_FALSE(SliderControlValidateInput(u"\uFF11", group_.textField)); // a full-width digit
    // With the selection at 1..2 the insertion is not at the start, so "-" becomes invalid while a
    // digit is still accepted.
    tk::setControlSelection(group_.textField, 1, 2);
    EXPECT_FALSE(SliderControlValidateInput(u"-", group_.textField));
    EXPECT_TRUE(SliderControlValidateInput(u"7", group_.textField));
}

TEST_F(SliderTest, PictureBehindTheSliderAndGroupEnabling)
{
    // Point (190, 25) lies far outside the 8x8 source image, so a red pixel there shows the
    // picture is scaled to the control's full size.
    QImage drawn = tk::toWidget(group_.picture)->grab().toImage();
    EXPECT_EQ(QColor(drawn.pixel(5, 5)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(drawn.pixel(190, 25)), QColor(255, 0, 0)); // scaled to the whole control

    MyDisableSlider(group_.slider, group_.textField, group_.title);
    for (tk::ControlRef c : {group_.slider, group_.textField, group_.title})
        EXPECT_FALSE(tk::isControlEnabled(c));
    // With a null slider, MyEnableSlider leaves every control as it was, so the field stays
    // disabled.
    MyEnableSlider(nullptr, group_.textField, group_.title); // no slider: nothing happens
    EXPECT_FALSE(tk::isControlEnabled(group_.textField));
    MyEnableSlider(group_.slider, group_.textField, group_.title);
    for (tk::ControlRef c : {group_.slider, group_.textField, group_.title})
        EXPECT_TRUE(tk::isControlEnabled(c));
}

TEST_F(SliderTest, SliderWithAnEvenNumberOfChoices)
{
    // Logging is routed to a no-op sink while the PPD and ticket are processed, and the previous
    // sink is restored at the end of the test.
    norvi::LogSink previous = norvi::setLogSink([](norvi::LogLevel, std::string_view) {});
    std::string path = std::string(NORVI_TEST_FIXTURES) + "/catalogue.ppd";
    host::StandInSession session({{"Office", path, "socket://127.0.0.1", false}}, 0);
    // The ticket starts with Contrast_p1, which the slider shows as position 1. This is checked
    // right after SetMainKeyFromTicket.
    session.resetTickets("report", {{"NRVContrast", "Contrast_p1"}});
    PPDFile ppd(ppdOpenFile(path.c_str()));
    ASSERT_TRUE(ppd);

    // Four choices: -2 .. 2, the choices at -2 .. 1, nothing at 2.
    MainKey contrast;
    // The PPD's four Contrast choices give the range -2..2, with choices at -2..1 and none at 2.
    // The four controls are then attached before the ticket is read into them.
    InitMainKey(&contrast, "NRVContrast", kMainKeySlider);
    (void)GetUIListFromPPDCUPS(ppd.get(), &contrast, "NRVContrast");
    contrast.control = group_.slider;
    contrast.secondControl = group_.textField;
    contrast.thirdControl = group_.title;
    contrast.fourthControl = group_.picture;
    ASSERT_EQ(SetMainKeyFromTicket(&session, &contrast), kStatusOk);
    EXPECT_EQ(tk::controlMinimum(group_.slider), -2);
    EXPECT_EQ(tk::controlMaximum(group_.slider), 2);
    EXPECT_EQ(tk::controlValue(group_.slider), 1);
    EXPECT_EQ(tk::controlText(group_.textField), "1");
    EXPECT_EQ(tk::controlText(group_.title), "Contrast");

    // Dragging to -2 and writing the key back stores the choice Contrast_m2 in the session's PPD
    // dictionary.
    ASSERT_EQ(tk::simulateUserSetValue(group_.slider, "-2"), kStatusOk);
    ASSERT_EQ(SetTicketFromMainKey(&session, &contrast), kStatusOk);
    const plist::Value* stored = session.printSettings().find("PPDDict")->find("NRVContrast");
    EXPECT_EQ(*stored->asString(), "Contrast_m2");

    // Position 2 has no choice, so writing back leaves the previous Contrast_m2 in the ticket and
    // clears currentValue to nullopt.
    ASSERT_EQ(tk::simulateUserSetValue(group_.slider, "2"), kStatusOk);
    ASSERT_EQ(SetTicketFromMainKey(&session, &contrast), kStatusOk);
    stored = session.printSettings().find("PPDDict")->find("NRVContrast");
    EXPECT_EQ(*stored->asString(), "Contrast_m2") << "the top position stores nothing";
    EXPECT_EQ(contrast.currentValue, std::nullopt);

    // A disabled choice disables the slider and its field, not its title.
    ppdFindOption(ppd.get(), "NRVContrast")->choices[0].marked = '0';
    MainKey limited;
    InitMainKey(&limited, "NRVContrast", kMainKeySlider);
    (void)GetUIListFromPPDCUPS(ppd.get(), &limited, "NRVContrast");
    limited.control = group_.slider;
    limited.secondControl = group_.textField;
    limited.thirdControl = group_.title;
    ASSERT_EQ(SetMainKeyFromTicket(&session, &limited), kStatusOk);
    EXPECT_FALSE(tk::isControlEnabled(group_.slider));
    EXPECT_FALSE(tk::isControlEnabled(group_.textField));
    EXPECT_TRUE(tk::isControlEnabled(group_.title));
    norvi::setLogSink(previous);
}

} // namespace
