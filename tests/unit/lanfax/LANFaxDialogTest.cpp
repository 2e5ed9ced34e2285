// The LAN fax dialogs driven offscreen as a user drives them, from the ticket they are given to the
// filter's output for the ticket they leave.
#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>

#include "faxdata/FaxCover.h"
#include "faxdata/FaxOptionKeys.h"
#include "faxdata/FaxOptions.h"
#include "faxdata/WatermarkStore.h"
#include "host/JobSubmission.h"
#include "host/PrintSystem.h"
#include "jobtype/FaxSetupSeam.h"
#include "jobtype/lanfax/LANFax.h"
#include "platform/AddressBook.h"
#include "platform/Clock1904.h"
#include "platform/toolkit/QtBridge.h"
#include "tests/support/CoverTestSupport.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestSupport.h"
#include "tests/unit/lanfax/DialogDriver.h"

namespace
{

using namespace norvi;
using norvi::test::DialogDriver;
using norvi::test::ScopedEnv;
using norvi::toolkit::ControlRef;
namespace fd = norvi::faxdata;

// The address book of these tests (tests/fixtures/lanfax-contacts.vcf): Ann Lee (one work fax),
// Bob Roe (work fax, home fax, mobile), Carla Diaz and Dan Dunn (the group "Sales"), the company
// card Acme Tools, Nina Nophone (no phone: never offered), and the own card Sam Sender.
class LANFaxDialogTest : public ::testing::Test
{
  protected:
    LANFaxDialogTest()
        : book_("NORVI_ADDRESS_BOOK", dir_.file("contacts.vcf")),
          support_("NORVI_MACHINE_SUPPORT_DIR", dir_.file("support")),
          opener_("NORVI_URL_OPENER", dir_.file("opener.sh"))
    {
        std::filesystem::copy_file(std::string(NORVI_TEST_FIXTURES) + "/lanfax-contacts.vcf",
                                   dir_.file("contacts.vcf"));
        test::writeFile(dir_.file("opener.sh"),
                        "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + dir_.file("opened") + "'\n");
        std::filesystem::permissions(dir_.file("opener.sh"), std::filesystem::perms::owner_all);
        bundle_ = Bundle::open(NORVI_LANFAX_TEST_BUNDLE);

        // One stored text cover image.
        fd::WatermarkRecord record{};
        fd::copyWatermarkText(record.text, "CONFIDENTIAL");
        fd::copyWatermarkText(record.fontName, "DejaVuSans-Bold");
        record.fontSize = 60;
        // Fully opaque: a translucent image makes the print system's PDF conversion draw the
        // whole cover as a picture, and its text could not be read back.
        record.density = 100;
        record.angle = 45;
        record.wellColorRed = 0.8f;
        record.wellColorAlpha = 1;
        record.isText = 1;
        EXPECT_EQ(fd::saveWatermarkData(fd::kFaxImageStoreFileName, record), norvi::kStatusOk);
        plist::Array list{plist::Value("CONFIDENTIAL")};
        EXPECT_EQ(fd::saveWatermarkList(fd::kFaxImageStoreFileName, &list), norvi::kStatusOk);
    }

    int
    runSetup(DialogDriver& driver, plist::Value& options, plist::Value& recipients)
    {
        driver.start();
        int result = lanfax::RunModalLANFaxSetupC(bundle_.get(), options, recipients, true);
        driver.stop();
        std::string failures;
        for (const std::string& f : driver.failures)
            failures += f + "; ";
        EXPECT_TRUE(driver.failures.empty()) << failures;
        return result;
    }

    test::TempDir dir_;
    ScopedEnv book_, support_, opener_;
    std::shared_ptr<const Bundle> bundle_;
};

std::vector<std::string>
names(const plist::Value& recipients)
{
    std::vector<std::string> out;
    fd::FaxRecipientList list(&recipients);
    for (const fd::FaxRecipientRef& r : list)
        out.push_back(fd::DisplayNameFromRecipient(*r) + " " + r->faxNumber().value_or(""));
    return out;
}

std::string
isoDateTime(std::int64_t seconds1904)
{
    clock1904::CalendarDateTime d = clock1904::LongSecondsToDate(seconds1904);
    char text[32];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:00",
                  static_cast<long long>(d.year), d.month, d.day, d.hour, d.minute);
    return text;
}

// The whole fax flow: two people and a group from the book, one typed recipient, speed,
// resolution, a send time two days ahead, a cover sheet with notes, sender and a stored text
// image; then the ticket printed through the filter.
TEST_F(LANFaxDialogTest, FaxFlowReachesTheFiltersHeaderAndCover)
{
    ASSERT_TRUE(bundle_);
    std::int64_t sendAt = (clock1904::GetDateTime() / 60 + 2 * 24 * 60) * 60;
    DialogDriver d;
    d.snapshot("setup-recipients")
        .press(1102)
        .snapshot("picker")
        .select(1001, {"Ann Lee", "Bob Roe"})
        .pressOK()
        .press(1102)
        .select(1000, {"Sales"})
        .pressOK()
        .press(1104)
        .type(1000, "Eve Fox")
        .type(1001, "5550199")
        .snapshot("recipient")
        .pressOK()
        .set(1000, "2")
        .set(1204, "4")
        .set(1206, "3")
        .set(1208, "2")
        .set(1209, isoDateTime(sendAt))
        .set(1216, "2")
        .type(1219, "Please call back")
        .snapshot("setup-options")
        .press(1217)
        .set(1010, "1")
        .set(1020, "1")
        .select(1021, {"CONFIDENTIAL"})
        .snapshot("cover")
        .pressOK()
        .pressOK();
    plist::Value options = plist::Value::dictionary();
    plist::Value recipients = plist::Value::array();
    ASSERT_EQ(runSetup(d, options, recipients), lanfax::kResultOK);

    EXPECT_EQ(
        names(recipients),
        (std::vector<std::string>{"Ann Lee +1 585 555 0101", "Bob Roe 555 0102",
                                  "Carla Diaz 555 0103", "Dan Dunn 555 0104", "Eve Fox 5550199"}));
    EXPECT_EQ(fd::findInt32(&options, fd::kSendSpeedKey), 4);
    EXPECT_EQ(fd::findInt32(&options, fd::kResolutionKey), 3);
    EXPECT_EQ(plist::findInteger(&options, fd::kSendTimeKey), sendAt);
    EXPECT_EQ(plist::findBoolean(&options, fd::kCoverSheetKey), true);
    EXPECT_EQ(*plist::findString(&options, fd::kSenderNameKey), "Sam Sender");
    EXPECT_EQ(*plist::findString(&options, fd::kWatermarkNameKey), "CONFIDENTIAL");

    // Print the ticket the pane would write, through the filter, to a file.
    plist::Value settings = plist::Value::dictionary();
    plist::Dictionary& s = *settings.asDictionary();
    plist::Dictionary ppd;
    ppd["NRVJobType"] = "FaxPrint";
    s[std::string(host::kPPDDictKey)] = plist::Value(std::move(ppd));
    s[std::string(fd::kComNorviPrintFaxOptionsKey)] = options;
    s[std::string(fd::kFaxRecipientListKey)] = recipients;
    ScopedEnv filter("NORVI_FILTER", NORVI_TEST_FILTER);
    ScopedEnv modules("NORVI_MODULE_DIR", NORVI_TEST_MODULE_DIR);
    ScopedEnv monitor("NORVI_STATUS_MONITOR_DIR", dir_.file("monitor"));
    host::PrinterSpec printer{"norvi", NORVI_TEST_PPD, "file:///dev/null", false};
    host::JobResult result;
    std::string error;
    ASSERT_EQ(host::printToFile(printer, settings, {NORVI_TEST_SAMPLE_JOB, "Fax", "ann"},
                                dir_.file("fax.ps"), result, error),
              kStatusOk)
        << error;
    std::string out = test::readFile(dir_.file("fax.ps"));

    std::vector<std::string> destinations;
    std::regex destination(R"re(%%OID_ATT_FAX_DESTINATION_PHONE "([^"]*)";)re");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), destination);
         it != std::sregex_iterator(); ++it)
        destinations.push_back((*it)[1]);
    EXPECT_EQ(destinations, (std::vector<std::string>{"15855550101", "5550102", "5550103",
                                                      "5550104", "5550199"}));
    clock1904::CalendarDateTime at = clock1904::LongSecondsToDate(sendAt);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%%%%OID_ATT_JOB_FAX_AFTER \"%04lld%02d%02d%02d%02d00\";",
                  static_cast<long long>(at.year), at.month, at.day, at.hour, at.minute);
    for (std::string line :
         {std::string("%%OID_ATT_FAX_TYPE OID_VAL_FAX_TYPE_G3_19200;"),
          std::string("%%OID_ATT_FAX_RESOLUTION 2;"),
          std::string("%%OID_ATT_FAX_CONFIRMATION_SHEET TRUE;"), std::string(stamp)})
        EXPECT_NE(out.find(line + "\n"), std::string::npos) << "no line " << line;

    // The cover page as Ghostscript reads it: sender, recipients and notes.
    ASSERT_TRUE(test::haveProgram("gs"));
    std::string procs = "/RRCustomProcs 3 dict dup /logusername {pop} put /ProcSet "
                        "defineresource pop";
    std::string text =
        test::runCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -sOutputFile=- -c " +
                         test::shellQuote(procs) + " -f " + test::shellQuote(dir_.file("fax.ps")));
    for (const char* expected : {"Sam Sender", "Norvi Test Desk", "Ann Lee, Bob Roe, Carla Diaz",
                                 "Eve Fox", "Please call back"})
        EXPECT_NE(text.find(expected), std::string::npos)
            << "cover lacks " << expected << ":\n"
            << text << "\noptions: " << result.optionString;
}

// Cancel after changes in every nested dialog gives back the options and the list as they were.
TEST_F(LANFaxDialogTest, CancelRestoresOptionsAndRecipients)
{
    plist::Value options = plist::Value::dictionary();
    plist::Dictionary& o = *options.asDictionary();
    o["SendSpeed"] = plist::Value::int32(2);
    o["DialingPrefix"] = "9";
    o["CoverSheet"] = true;
    o["CoverSheetNotes"] = "old notes";
    o["SenderName"] = "Old Sender";
    plist::Value recipients = plist::Value::array();
    recipients.asArray()->push_back(fd::FaxRecipient::create("Zed", "Old", "555 0001")->toTicket());
    const plist::Value optionsBefore = options, recipientsBefore = recipients;

    DialogDriver d;
    d.press(1104)
        .type(1000, "New One")
        .type(1001, "555 0002")
        .pressOK()
        .press(1102)
        .select(1000, {"Sales"})
        .pressOK()
        .set(1000, "2")
        .set(1204, "6")
        .set(1211, "0")
        .type(1219, "changed")
        .press(1217)
        .set(1010, "1")
        .set(1000, "0")
        .press(1012)
        .type(1000, "Someone Else")
        .snapshot("sender")
        .pressOK()
        .pressOK()
        .pressCancel();
    EXPECT_EQ(runSetup(d, options, recipients), lanfax::kResultCancel);
    EXPECT_EQ(options, optionsBefore);
    EXPECT_EQ(recipients, recipientsBefore);
}

// A number too long to dial with the prefix brings up the alert listing it; it is removed there
// and the setup dialog can close.  A duplicate asks first and, declined, is not added.
TEST_F(LANFaxDialogTest, TooLongNumberAlertsAndDuplicateAsks)
{
    std::string fifty(50, '5');
    plist::Value options = plist::Value::dictionary();
    (*options.asDictionary())["DialingPrefix"] = "99";
    plist::Value recipients = plist::Value::array();
    recipients.asArray()->push_back(
        fd::FaxRecipient::create("Ann Lee", std::nullopt, "15855550101")->toTicket());

    DialogDriver d;
    std::size_t overlong = 0;
    d.press(1104)
        .type(1000, "Long Number")
        .type(1001, fifty + "6") // the 51st character is refused
        .then([&] { EXPECT_EQ(toolkit::controlText(DialogDriver::control(1001)), fifty); })
        .pressOK()
        .then([&] {
            // The alert window lists the overlong recipient.
            overlong = toolkit::listItems(DialogDriver::control(1001)).size();
        })
        .snapshot("max-characters")
        .select(1001, {"Long Number"})
        .press(1003)
        .pressOK()
        .press(1104)
        .type(1000, "Ann Lee")
        .type(1001, "15855550101")
        .then([&] { d.answers.push_back(2); })
        .pressOK()
        .pressCancel()
        .pressOK();
    int beeps = toolkit::alertBeepCount();
    EXPECT_EQ(runSetup(d, options, recipients), lanfax::kResultOK);
    EXPECT_EQ(toolkit::alertBeepCount(), beeps + 1);
    EXPECT_EQ(overlong, 1u);
    std::vector<std::string> titles;
    for (const toolkit::AlertSpec& a : d.alerts)
        titles.push_back(a.title);
    EXPECT_EQ(titles,
              (std::vector<std::string>{"Remove recipient?", "Recipient already in the list"}));
    EXPECT_EQ(names(recipients), (std::vector<std::string>{"Ann Lee 15855550101"}));
}

// The rows a list view shows, by their first cell.
std::vector<std::string>
rows(std::int32_t list)
{
    std::vector<std::string> out;
    if (auto* tree = qobject_cast<QTreeWidget*>(toolkit::toWidget(DialogDriver::control(list))))
        for (int i = 0; i < tree->topLevelItemCount(); i++)
            out.push_back(tree->topLevelItem(i)->text(0).toStdString());
    return out;
}

// The dialling-length alert raised by a tab change: what is edited or removed there is what the
// setup's list shows afterwards (the edited recipient once; the removed one gone, also on Edit).
// The too-long window's and the setup's Select All buttons select every row.
TEST_F(LANFaxDialogTest, TheListFollowsTheTooLongAlertOfATabChange)
{
    std::string long49(49, '5');
    for (bool remove : {false, true})
    {
        plist::Value options = plist::Value::dictionary();
        (*options.asDictionary())["DialingPrefix"] = "99";
        plist::Value recipients = plist::Value::array();
        recipients.asArray()->push_back(
            fd::FaxRecipient::create("Ann Lee", std::nullopt, "15855550101")->toTicket());
        recipients.asArray()->push_back(
            fd::FaxRecipient::create("Long Number", std::nullopt, long49)->toTicket());

        DialogDriver d;
        std::vector<std::string> shown;
        bool alertRemoveEnabled = false, removeEnabled = false, editEnabled = false;
        d.set(1000, "2"); // the Options tab: the alert comes up
        if (remove)
            d.press(1004)
                .then([&] {
                    alertRemoveEnabled = toolkit::isControlEnabled(DialogDriver::control(1003));
                })
                .press(1003);
        else
            d.select(1001, {"Long Number"}).press(1002).type(1001, "5550111").pressOK();
        d.pressOK()
            .set(1000, "1")
            .then([&] { shown = rows(1111); })
            .press(1123)
            .snapshot(remove ? "setup-after-removal" : "setup-after-edit")
            .then([&] {
                editEnabled = toolkit::isControlEnabled(DialogDriver::control(1120));
                removeEnabled = toolkit::isControlEnabled(DialogDriver::control(1122));
            })
            .pressOK();
        ASSERT_EQ(runSetup(d, options, recipients), lanfax::kResultOK) << remove;
        std::vector<std::string> expected =
            remove ? std::vector<std::string>{"Ann Lee"}
                   : std::vector<std::string>{"Ann Lee", "Long Number"};
        EXPECT_EQ(shown, expected) << (remove ? "removed" : "edited") << " in the alert";
        EXPECT_EQ(names(recipients).size(), expected.size());
        EXPECT_EQ(alertRemoveEnabled, remove) << "the alert's Select All selected its row";
        EXPECT_TRUE(removeEnabled) << "Select All selected the rows";
        EXPECT_EQ(editEnabled, expected.size() == 1) << "Edit needs exactly one selected row";
    }
}

// A double click below the rows of the recipient list adds a recipient; a typed fax number
// keeps its spaces as the address book's numbers do, and letters are still refused.  The add
// window's 1000-recipient alert has its own title.  The picker's search field has a clear
// button that shows everyone again.
TEST_F(LANFaxDialogTest, EmptySpaceSpacesLimitAlertAndSearchClearing)
{
    auto doubleClickBelowRows = [] {
        QWidget* viewport =
            qobject_cast<QTreeWidget*>(toolkit::toWidget(DialogDriver::control(1111)))->viewport();
        QPointF at(10, viewport->height() - 5);
        QMouseEvent click(QEvent::MouseButtonDblClick, at, viewport->mapToGlobal(at),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &click);
    };
    std::size_t everyone = 0, searched = 0, cleared = 0;
    DialogDriver d;
    d.then(doubleClickBelowRows)
        .type(1000, "Eve Fox")
        .type(1001, "555 0199x")
        .pressOK()
        .press(1102)
        .then([&] { everyone = rows(1001).size(); })
        .type(1002, "lee")
        .then([&] {
            searched = rows(1001).size();
            // The field's clear button: the one button inside it.
            for (auto* button :
                 toolkit::toWidget(DialogDriver::control(1002))->findChildren<QAbstractButton*>())
                button->click();
            cleared = rows(1001).size();
        })
        .pressCancel()
        .pressOK();
    plist::Value options = plist::Value::dictionary();
    plist::Value recipients = plist::Value::array();
    ASSERT_EQ(runSetup(d, options, recipients), lanfax::kResultOK);
    EXPECT_EQ(names(recipients), (std::vector<std::string>{"Eve Fox 555 0199"}));
    EXPECT_EQ(searched, 1u);
    EXPECT_GT(everyone, 1u);
    EXPECT_EQ(cleared, everyone) << "the clear button empties the search";

    // A full list: the add window's alert says which dialogs it comes from.
    plist::Value full = plist::Value::array();
    for (int i = 0; i < 1000; i++)
        full.asArray()->push_back(fd::FaxRecipient::create("R" + std::to_string(i), std::nullopt,
                                                           std::to_string(5550000 + i))
                                      ->toTicket());
    DialogDriver limit;
    limit.press(1104)
        .type(1000, "One More")
        .type(1001, "5559999")
        .pressOK()
        .pressCancel()
        .pressCancel();
    ASSERT_EQ(runSetup(limit, options, full), lanfax::kResultCancel);
    ASSERT_EQ(limit.alerts.size(), 1u);
    EXPECT_EQ(limit.alerts[0].title, "LAN Fax");
    EXPECT_NE(limit.alerts[0].message.find("1000"), std::string::npos) << limit.alerts[0].message;
}

// "Save as group" writes a group that the book (and the picker) show afterwards; a book file
// that cannot be read is left byte for byte as it was.
TEST_F(LANFaxDialogTest, SaveAsGroupWritesTheBookButNeverACorruptOne)
{
    plist::Value options = plist::Value::dictionary();
    plist::Value recipients = plist::Value::array();
    recipients.asArray()->push_back(fd::FaxRecipient::create("Gil", "Ray", "555 0301")->toTicket());

    DialogDriver d;
    d.press(1121)
        .snapshot("group")
        .type(1001, "Night Shift")
        .pressOK()
        .press(1102)
        .select(1000, {"Night Shift"})
        .select(1001, {"Gil Ray"})
        .pressOK()
        .pressOK();
    EXPECT_EQ(runSetup(d, options, recipients), lanfax::kResultOK);
    addressbook::AddressBook book;
    ASSERT_EQ(book.load(), kStatusOk);
    std::vector<std::string> groups;
    for (const addressbook::Group& g : book.groups())
        groups.push_back(g.name + ":" + std::to_string(book.groupMembers(g).size()));
    EXPECT_EQ(groups, (std::vector<std::string>{"Sales:2", "Night Shift:1"}));
    EXPECT_EQ(names(recipients),
              (std::vector<std::string>{"Gil Ray 555 0301", "Gil Ray 555 0301"}));

    const std::string corrupt = "BEGIN:VCARD\nVERSION:3.0\nFN:Half a card\n";
    test::writeFile(dir_.file("contacts.vcf"), corrupt);
    DialogDriver again;
    again.press(1121).type(1001, "Lost").pressOK().pressCancel().pressCancel();
    plist::Value recipients2 = recipients;
    EXPECT_EQ(runSetup(again, options, recipients2), lanfax::kResultCancel);
    EXPECT_EQ(test::readFile(dir_.file("contacts.vcf")), corrupt);
    ASSERT_EQ(again.alerts.size(), 1u);
}

// The cover preview is redrawn from the controls: a change of the sender box changes the picture.
TEST_F(LANFaxDialogTest, CoverPreviewFollowsChanges)
{
    plist::Value options = plist::Value::dictionary();
    fd::FaxRecipientList recipients;
    (void)recipients.append(fd::FaxRecipient::create("Ann", "Lee", "555 0101"));
    QImage before, after, a4;
    auto grab = [](QImage& into) {
        return [&into] {
            QWidget* preview = toolkit::toWidget(DialogDriver::control(1040));
            ASSERT_NE(preview, nullptr);
            into = preview->grab().toImage();
        };
    };
    DialogDriver d;
    d.then(grab(before))
        .set(1010, "1")
        .then(grab(after))
        .snapshot("cover-sender")
        .set(1031, "2")
        .then(grab(a4))
        .pressCancel();
    d.start();
    EXPECT_EQ(lanfax::RunModalCoverSheetSetupDialog(bundle_.get(), recipients, options, "notes"),
              lanfax::kResultCancel);
    d.stop();
    EXPECT_TRUE(d.failures.empty());
    ASSERT_FALSE(before.isNull());
    EXPECT_NE(before, after);
    EXPECT_NE(after, a4);
    EXPECT_EQ(options, plist::Value::dictionary());
}

// Cover pictures are added through the file chooser (NORVI_FILE_CHOICE answers it here) and
// deleted: New is there as soon as pictures are shown, Delete once one is selected; a file
// the cover would not draw is refused with the reason; the list, the store and the preview
// follow.
TEST_F(LANFaxDialogTest, CoverPicturesAreAddedAndDeleted)
{
    QImage red(200, 100, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString(dir_.file("red.png")), "PNG"));
    test::writeFile(dir_.file("notes.png"), "not a picture at all\n");
    auto choose = [](std::string path) {
        return [path] { ::setenv("NORVI_FILE_CHOICE", path.c_str(), 1); };
    };
    auto enabled = [](std::int32_t id) {
        return toolkit::isControlEnabled(DialogDriver::control(id));
    };
    bool newEnabled = false, deleteEnabled = true, deleteAfterAdd = false;
    std::vector<std::string> afterAdd, afterRefusal, afterDelete;
    std::string copyPath;
    QImage before, added;
    auto grab = [](QImage& into) {
        return [&into] { into = toolkit::toWidget(DialogDriver::control(1040))->grab().toImage(); };
    };
    plist::Value options = plist::Value::dictionary();
    fd::FaxRecipientList recipients;
    DialogDriver d;
    d.set(1020, "1")
        .then([&] {
            newEnabled = enabled(1024);
            deleteEnabled = enabled(1023);
        })
        .then(grab(before))
        .then(choose(dir_.file("red.png")))
        .press(1024)
        .then([&] {
            afterAdd = rows(1021);
            deleteAfterAdd = enabled(1023);
            fd::WatermarkRecord stored{};
            EXPECT_TRUE(fd::loadWatermarkData(fd::kFaxImageStoreFileName, "red.png", stored));
            // A copy beside the store, readable by the spooler's user, not the
            // user's own file (which the filter, as another user, may not read).
            std::string copy =
                std::filesystem::path(*fd::CopyPreferenceFileURL(fd::kFaxImageStoreFileName))
                    .parent_path() /
                "Pictures" / "red.png";
            EXPECT_EQ(fd::watermarkText(stored.filePath), copy);
            EXPECT_EQ(test::readFile(copy), test::readFile(dir_.file("red.png")));
            struct stat st
            {
            };
            EXPECT_TRUE(::stat(copy.c_str(), &st) == 0 && (st.st_mode & 0777) == 0664);
            copyPath = copy;
            EXPECT_EQ(stored.scale, 100);
            EXPECT_EQ(stored.density, 100);
        })
        .then(grab(added))
        .snapshot("cover-picture")
        .then(choose(dir_.file("notes.png")))
        .press(1024)
        .then([&] { afterRefusal = rows(1021); })
        .select(1021, {"red.png"})
        .press(1023)
        .then([&] { afterDelete = rows(1021); })
        .pressCancel();
    d.start();
    EXPECT_EQ(lanfax::RunModalCoverSheetSetupDialog(bundle_.get(), recipients, options, ""),
              lanfax::kResultCancel);
    d.stop();
    ::unsetenv("NORVI_FILE_CHOICE");
    EXPECT_TRUE(d.failures.empty());

    EXPECT_TRUE(newEnabled);
    EXPECT_FALSE(deleteEnabled) << "nothing selected yet";
    EXPECT_EQ(afterAdd, (std::vector<std::string>{"CONFIDENTIAL", "red.png"}));
    EXPECT_TRUE(deleteAfterAdd) << "the new picture is selected";
    ASSERT_FALSE(added.isNull());
    QColor middle = added.pixelColor(added.width() / 2, added.height() / 2);
    EXPECT_TRUE(middle.red() > 200 && middle.green() < 80) << "the preview shows the picture";
    EXPECT_NE(before, added);
    ASSERT_EQ(d.alerts.size(), 1u);
    EXPECT_NE(d.alerts[0].message.find("notes.png"), std::string::npos) << d.alerts[0].message;
    EXPECT_NE(d.alerts[0].message.find(fd::kAcceptedPictureFormats), std::string::npos)
        << d.alerts[0].message;
    EXPECT_EQ(afterRefusal, afterAdd);
    EXPECT_EQ(afterDelete, (std::vector<std::string>{"CONFIDENTIAL"}));
    EXPECT_FALSE(copyPath.empty() || std::filesystem::exists(copyPath)) << "the copy goes too";

    // The store: the deleted picture is gone from the list and its entry with it.
    plist::Array stored;
    ASSERT_TRUE(fd::loadWatermarkList(fd::kFaxImageStoreFileName, nullptr, &stored));
    EXPECT_EQ(stored, (plist::Array{plist::Value("CONFIDENTIAL")}));
    fd::WatermarkRecord record{};
    EXPECT_FALSE(fd::loadWatermarkData(fd::kFaxImageStoreFileName, "red.png", record));
}

// Help buttons open the bundle's own pages through the opener.
TEST_F(LANFaxDialogTest, HelpOpensTheOwnPages)
{
    plist::Value options = plist::Value::dictionary();
    plist::Value recipients = plist::Value::array();
    DialogDriver d;
    d.press(1104)
        .then([] {
            QWidget* top = toolkit::toWidget(DialogDriver::topWindow());
            for (QAbstractButton* b : top->findChildren<QAbstractButton*>())
                if (toolkit::controlCommand(toolkit::toControl(b)) == lanfax::kCommandHelp)
                    b->click();
        })
        .pressCancel()
        .pressCancel();
    (void)runSetup(d, options, recipients);
    std::string opened = test::waitForLines(dir_.file("opened"));
    EXPECT_NE(opened.find("NorviJobTypeHelp/Mac_topics/m_how_to_Manage_Fax_Recipients.htm"),
              std::string::npos)
        << opened;
}

// Every picture control of the setup, recipient and picker windows shows its picture.
TEST_F(LANFaxDialogTest, EveryPictureControlShowsItsPicture)
{
    std::vector<std::string> empty;
    auto pictures = [&empty](std::string window, std::vector<std::int32_t> ids) {
        return [&empty, window, ids] {
            for (std::int32_t id : ids)
            {
                auto* label = qobject_cast<QLabel*>(toolkit::toWidget(DialogDriver::control(id)));
                if (!label || label->pixmap().isNull())
                    empty.push_back(window + " " + std::to_string(id));
            }
        };
    };
    plist::Value options = plist::Value::dictionary();
    plist::Value recipients = plist::Value::array();
    DialogDriver d;
    d.then(pictures("Setup", {1101, 1103, 1220, 1221, 1222, 1223, 1224, 1225}))
        .press(1104)
        .then(pictures("Recipient", {1009}))
        .pressCancel()
        .press(1102)
        .then(pictures("Picker", {1003}))
        .pressCancel()
        .pressCancel();
    (void)runSetup(d, options, recipients);
    EXPECT_TRUE(empty.empty()) << "empty: " << ::testing::PrintToString(empty);
}

// The pane's fax setup seam opens these dialogs once they are installed; OK hands the edited
// options and recipients back through it.
TEST_F(LANFaxDialogTest, ThePanesSeamOpensTheSetupDialog)
{
    jobtype::FaxSetupFunction before = jobtype::faxSetupFunction();
    lanfax::installLANFaxSetup();
    plist::Dictionary options;
    plist::Array recipients;
    DialogDriver d;
    d.press(1104)
        .type(1000, "Hal Ito")
        .type(1001, "5550500")
        .pressOK()
        .set(1000, "2")
        .set(1204, "2")
        .pressOK();
    d.start();
    EXPECT_EQ(jobtype::runFaxSetup(bundle_.get(), options, recipients, 1), jobtype::kFaxSetupOK);
    d.stop();
    (void)jobtype::setFaxSetupFunction(before);
    EXPECT_TRUE(d.failures.empty());
    EXPECT_EQ(names(plist::Value(recipients)), (std::vector<std::string>{"Hal Ito 5550500"}));
    plist::Value o(options);
    EXPECT_EQ(fd::findInt32(&o, fd::kSendSpeedKey), 2);
}

// An empty dictionary shows the defaults; the prefix field takes four dialling characters only;
// OK writes what the controls show, and a prefix box turned off removes the prefix.
TEST_F(LANFaxDialogTest, DefaultsAndThePrefixField)
{
    std::vector<std::int32_t> shown;
    auto values = [&shown] {
        for (std::int32_t id : {1202, 1204, 1206, 1208, 1211, 1216, 1302, 1303})
            shown.push_back(toolkit::controlValue(DialogDriver::control(id)));
    };
    plist::Value options = plist::Value::dictionary();
    plist::Value recipients = plist::Value::array();
    DialogDriver d;
    int beeps = toolkit::alertBeepCount();
    d.then(values)
        .set(1000, "2")
        .set(1211, "1")
        .type(1212, "9x,S*#")
        .snapshot("setup-prefix")
        .set(1000, "3")
        .snapshot("setup-preferences")
        .pressOK();
    ASSERT_EQ(runSetup(d, options, recipients), lanfax::kResultOK);
    EXPECT_EQ(shown, (std::vector<std::int32_t>{1, 6, 2, 1, 0, 1, 1, 1}));
    EXPECT_EQ(toolkit::alertBeepCount(), beeps + 2); // "x" and the fifth character
    plist::Value expected = plist::Value::dictionary();
    plist::Dictionary& e = *expected.asDictionary();
    e["ConfirmationSheet"] = true;
    e["SendSpeed"] = plist::Value::int32(6);
    e["Resolution"] = plist::Value::int32(2);
    e["DialingPrefix"] = "9,S*";
    e["CoverSheet"] = false;
    e["PromptDuplicate"] = true;
    e["PromptRemove"] = true;
    EXPECT_EQ(options, expected);

    DialogDriver off;
    off.set(1000, "2").set(1211, "0").pressOK();
    ASSERT_EQ(runSetup(off, options, recipients), lanfax::kResultOK);
    EXPECT_EQ(plist::findString(&options, fd::kDialingPrefixKey), nullptr);
}

} // namespace

// Text that comes into the prefix and fax number fields by other routes than typing keeps to
// their rules.  A paste (Ctrl+V) leaves out the characters the field refuses and stops at its
// length, and may replace a selection of a full field; a value set as a script sets it is
// cleaned the same way.  OK stores the cleaned text: the prefix, and the fax number of a
// recipient given the same texts.
TEST_F(LANFaxDialogTest, PastedAndSetTextKeepsToTheFieldsRules)
{
    struct Case
    {
        const char* name;
        std::string typed;     // typed first
        std::string pasted;    // then pasted ("" for none)
        bool overAll;          // the paste replaces everything typed
        std::string set;       // then set as a script sets it ("" for none)
        std::string prefix;    // the stored prefix
        std::string faxNumber; // the stored fax number
    };
    const Case cases[] = {
        {"paste with a refused dash", "", "9,-", false, "", "9,", "9,-"},
        {"paste of a format string", "", "9x%s(12345", false, "", "9123", "9(12345"},
        {"paste after typed text", "9", "12x)(y%s", false, "", "912", "912)("},
        {"paste of a line break and a tab", "", "1\n2\t3", false, "", "123", "123"},
        {"paste over a full field", "9999", "12", true, "", "12", "12"},
        {"script sets refused characters", "", "", false, "12x)(y%s", "12", "12)("},
        {"script sets a long value", "", "", false, "0123456789", "0123", "0123456789"},
    };
    for (const Case& t : cases)
    {
        SCOPED_TRACE(t.name);
        plist::Value options = plist::Value::dictionary();
        plist::Value recipients = plist::Value::array();
        DialogDriver d;
        for (std::int32_t field : {1001, 1212})
        {
            if (field == 1001)
                d.press(1104).type(1000, "Pat Doe");
            else
                d.set(1000, "2").set(1211, "1");
            d.type(field, t.typed);
            if (!t.pasted.empty())
                d.paste(field, t.pasted, t.overAll);
            if (!t.set.empty())
                d.set(field, t.set);
            d.pressOK();
        }
        ASSERT_EQ(runSetup(d, options, recipients), lanfax::kResultOK);
        const std::string* prefix = plist::findString(&options, fd::kDialingPrefixKey);
        EXPECT_EQ(prefix ? *prefix : "(none)", t.prefix);
        EXPECT_EQ(names(recipients), (std::vector<std::string>{"Pat Doe " + t.faxNumber}));
    }

    // A prefix stored by something else is shown, and stored again, as the field holds it.
    plist::Value options = plist::Value::dictionary();
    (*options.asDictionary())["DialingPrefix"] = "9x%s(12345";
    plist::Value recipients = plist::Value::array();
    DialogDriver d;
    d.pressOK();
    ASSERT_EQ(runSetup(d, options, recipients), lanfax::kResultOK);
    EXPECT_EQ(*plist::findString(&options, fd::kDialingPrefixKey), "9123");
}
