// The cover image store and user preferences: keys and types on disk, missing and corrupt files.
#include "faxdata/WatermarkStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "tests/support/CoverTestSupport.h"
#include "tests/support/TestSupport.h"

namespace
{

using namespace norvi::faxdata;
namespace plist = norvi::plist;
using norvi::test::ScopedEnv;
using norvi::test::TempDir;

//
// Every test gets its own machine-wide support folder and preferences folder.
//
class StoreTest : public ::testing::Test
{
  protected:
    // Members initialize in declaration order, so root_ exists before the two ScopedEnv members
    // point the support and preferences variables into it. They are destroyed in reverse order,
    // the ScopedEnv members before root_.
    TempDir root_;
    ScopedEnv support_{"NORVI_MACHINE_SUPPORT_DIR", root_.file("support").c_str()};
    ScopedEnv prefs_{"NORVI_USER_PREFERENCES_DIR", root_.file("prefs").c_str()};

    // The store sits at support/Norvi/ followed by kFaxImageStoreFileName, and later tests compare
    // paths against this.
    std::string
    storePath() const
    {
        return root_.file("support") + "/Norvi/" + std::string(kFaxImageStoreFileName);
    }
    // Creates the Norvi folder first, because the tests show the readers do not make it.
    void
    writeStore(std::string_view xml) const
    {
        std::filesystem::create_directories(root_.file("support") + "/Norvi");
        norvi::test::writeFile(storePath(), xml);
    }
};

// Fills most fields with distinct, non-default values, including negatives and fractions such as
// -1.25 and 0.25 that a float holds exactly. A byte compare after a round trip therefore catches
// any field lost or rounded.
WatermarkRecord
textRecord(const char* text)
{
    WatermarkRecord r{};
    copyWatermarkText(r.text, text);
    copyWatermarkText(r.fontName, "DejaVuSans-Bold");
    r.isText = 1;
    r.xOffset = -1.25f;
    r.yOffset = 0.5f;
    r.xPos = 123;
    r.yPos = -7.5;
    r.angle = -45;
    r.density = 30;
    r.scale = 100;
    r.units = 2;
    r.fontSize = 48;
    r.wellColorRed = 0.25f;
    r.wellColorGreen = 0.5f;
    r.wellColorBlue = 0.75f;
    r.wellColorAlpha = 1;
    r.fontColorRed = 1;
    r.fontColorAlpha = 0.5f;
    return r;
}

// Pairs a key stored in an entry with the plist type it must be written as.
struct KeyType
{
    std::string_view key;
    plist::Type type;
};

// The keys of an entry dictionary and their types.
const std::vector<KeyType>&
keysOfEntry()
{
    static const std::vector<KeyType> keys = {
        {kTextStringKey, plist::Type::kString},   {kFilenameKey, plist::Type::kString},
        {kFilePathKey, plist::Type::kString},     {kFontNameKey, plist::Type::kString},
        {kXOffsetKey, plist::Type::kReal},        {kYOffsetKey, plist::Type::kReal},
        {kXPosKey, plist::Type::kReal},           {kYPosKey, plist::Type::kReal},
        {kAngleKey, plist::Type::kInteger},       {kDensityKey, plist::Type::kInteger},
        {kScaleKey, plist::Type::kInteger},       {kUnitsKey, plist::Type::kInteger},
        {kFontSizeKey, plist::Type::kInteger},    {kWellColorRedKey, plist::Type::kReal},
        {kWellColorGreenKey, plist::Type::kReal}, {kWellColorBlueKey, plist::Type::kReal},
        {kWellColorAlphaKey, plist::Type::kReal}, {kFontColorRedKey, plist::Type::kReal},
        {kFontColorGreenKey, plist::Type::kReal}, {kFontColorBlueKey, plist::Type::kReal},
        {kFontColorAlphaKey, plist::Type::kReal}};
    return keys;
}

// Saves a record, loads it back by its text and compares every byte. isText is set by hand before
// the compare.
TEST_F(StoreTest, EntriesKeepEveryFieldWithItsTypeOnDisk)
{
    WatermarkRecord saved = textRecord("CONFIDENTIAL");
    ASSERT_EQ(saveWatermarkData(kFaxImageStoreFileName, saved), norvi::kStatusOk);

    WatermarkRecord loaded{};
    ASSERT_TRUE(loadWatermarkData(kFaxImageStoreFileName, "CONFIDENTIAL", loaded));
    loaded.isText = 1; // not stored
    EXPECT_EQ(std::memcmp(&saved, &loaded, sizeof saved), 0);

    // Every key, as a text, an integer or a real.
    plist::Value store;
    ASSERT_EQ(plist::readFile(storePath(), store), norvi::kStatusOk);
    const plist::Value* entry = store.find("CONFIDENTIAL");
    ASSERT_NE(entry, nullptr);
    // The entry holds exactly the 21 listed keys, so none is missing and none is extra.
    ASSERT_EQ(entry->asDictionary()->size(), keysOfEntry().size());
    for (const KeyType& k : keysOfEntry())
    {
        const plist::Value* v = entry->find(k.key);
        ASSERT_NE(v, nullptr) << k.key;
        EXPECT_EQ(v->type(), k.type) << k.key;
    }
    // The angle is written as the integer -45, with its sign kept.
    EXPECT_EQ(entry->find(kAngleKey)->asInteger(), -45);

    // Readable by others (the filter runs as another user), replaced whole.
    struct stat st
    {
    };
    ASSERT_EQ(::stat(storePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, kFaxImageStoreMode);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root_.file("support") + "/Norvi"),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file left beside the store";
}

// The list is stored under its own key beside the entries in the same file. loadWatermarkList
// passes only the list's text elements to the callback while copying the whole array, so the
// integer 3 is kept but not shown.
TEST_F(StoreTest, ListAndEntriesShareOneFile)
{
    ASSERT_EQ(saveWatermarkData(kFaxImageStoreFileName, textRecord("DRAFT")), norvi::kStatusOk);
    WatermarkRecord picture{};
    copyWatermarkText(picture.fileName, "logo.png");
    copyWatermarkText(picture.filePath, "/usr/share/norvi/logo.png");
    picture.scale = 50;
    ASSERT_EQ(saveWatermarkData(kFaxImageStoreFileName, picture), norvi::kStatusOk);
    plist::Array names{plist::Value("DRAFT"), plist::Value("logo.png"), plist::Value::int32(3)};
    ASSERT_EQ(saveWatermarkList(kFaxImageStoreFileName, &names), norvi::kStatusOk);

    std::vector<std::string> shown;
    plist::Array copy;
    ASSERT_TRUE(loadWatermarkList(
        kFaxImageStoreFileName, [&](const std::string& name) { shown.push_back(name); }, &copy));
    EXPECT_EQ(shown, (std::vector<std::string>{"DRAFT", "logo.png"})) << "texts only, in order";
    ASSERT_EQ(copy.size(), 3u);
    EXPECT_EQ(copy[1], plist::Value("logo.png"));
    EXPECT_EQ(copy[2].asInteger(), 3);

    // A text watermark named like a picture entry replaces it.
    WatermarkRecord sameName = textRecord("logo.png");
    // Saving replaces the whole entry, so the earlier picture's file path does not survive under
    // the same name.
    ASSERT_EQ(saveWatermarkData(kFaxImageStoreFileName, sameName), norvi::kStatusOk);
    WatermarkRecord loaded{};
    ASSERT_TRUE(loadWatermarkData(kFaxImageStoreFileName, "logo.png", loaded));
    EXPECT_STREQ(loaded.text, "logo.png");
    EXPECT_STREQ(loaded.filePath, "");

    // Removing one entry leaves the list key in place.
    EXPECT_EQ(removeWatermarkData(kFaxImageStoreFileName, "DRAFT"), norvi::kStatusOk);
    EXPECT_FALSE(loadWatermarkData(kFaxImageStoreFileName, "DRAFT", loaded));
    EXPECT_TRUE(loadWatermarkList(kFaxImageStoreFileName, nullptr, nullptr)) << "list kept";

    // An entry named like the list is refused, so the list survives.
    EXPECT_EQ(saveWatermarkData(kFaxImageStoreFileName, textRecord("WatermarkListEntries")),
              norvi::kStatusBadInput);
    // Removing under the reserved list name is refused with kStatusBadInput too, and
    // loadWatermarkData will not read the list as an entry.
    EXPECT_EQ(removeWatermarkData(kFaxImageStoreFileName, "WatermarkListEntries"),
              norvi::kStatusBadInput);
    copy.clear();
    ASSERT_TRUE(loadWatermarkList(kFaxImageStoreFileName, nullptr, &copy));
    EXPECT_EQ(copy.size(), 3u);
    EXPECT_FALSE(loadWatermarkData(kFaxImageStoreFileName, "WatermarkListEntries", loaded));
}

// For every missing or unusable store, each reader fails and the record passed in ends zeroed.
// Only contents that do not read as a dictionary print the warning. A missing file and a
// well-formed store with a string list stay silent.
TEST_F(StoreTest, MissingOrCorruptStores)
{
    struct Case
    {
        const char* name;
        const char* contents; // null: no file
        bool message;         // a parse error, a warning on stderr
    } cases[] = {
        {"missing", nullptr, false},
        {"empty", "", true},
        {"not XML", "\x01\x02 garbage <<<", true},
        {"truncated", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>", true},
        {"array root", "<plist version=\"1.0\"><array><string>x</string></array></plist>", true},
        {"list not an array",
         "<plist version=\"1.0\"><dict><key>WatermarkListEntries</key><string>x</string>"
         "<key>e</key><string>not a dict</string></dict></plist>",
         false},
    };
    for (const Case& c : cases)
    {
        std::filesystem::remove(storePath());
        if (c.contents)
            writeStore(c.contents);

        testing::internal::CaptureStderr();
        WatermarkRecord r = textRecord("stale");
        EXPECT_FALSE(loadWatermarkData(kFaxImageStoreFileName, "e", r)) << c.name;
        WatermarkRecord zero{};
        // The record arrived full, so this shows a failed load leaves no stale fields behind.
        EXPECT_EQ(std::memcmp(&r, &zero, sizeof r), 0) << c.name << ": record zeroed";
        bool called = false;
        EXPECT_FALSE(loadWatermarkList(
            kFaxImageStoreFileName, [&](const std::string&) { called = true; }, nullptr))
            << c.name;
        EXPECT_FALSE(called);
        plist::Data data;
        EXPECT_FALSE(loadFontData(kFaxImageStoreFileName, "font", data));
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("WARNING: CopyXMLData()::CFPropertyListCreateFromXMLData() error: ") ==
                      0,
                  c.message)
            << c.name << ": " << err;

        // Writers that need the old store do nothing; the other two start afresh.
        bool readable = c.contents && std::string_view(c.name) == "list not an array";
        testing::internal::CaptureStderr();
        (void)removeWatermarkData(kFaxImageStoreFileName, "e");
        (void)storeFontData(kFaxImageStoreFileName, "font", plist::Data{1, 2});
        (void)testing::internal::GetCapturedStderr();
        EXPECT_EQ(loadFontData(kFaxImageStoreFileName, "font", data), readable) << c.name;
    }

    // Deletes the store so the null-list check can show that no file appears.
    std::filesystem::remove(storePath());
    plist::Array names{plist::Value("A")};
    EXPECT_EQ(saveWatermarkList(kFaxImageStoreFileName, nullptr), norvi::kStatusBadInput);
    EXPECT_FALSE(std::filesystem::exists(storePath())) << "null list: nothing written";
    // A valid list on a missing store creates the file, and the list then loads.
    EXPECT_EQ(saveWatermarkList(kFaxImageStoreFileName, &names), norvi::kStatusOk);
    EXPECT_TRUE(loadWatermarkList(kFaxImageStoreFileName, nullptr, nullptr));
}

//
// 'AlarmGuard' - Ends the test process loudly if a read blocks (a FIFO opened
// blocking would hang for ever otherwise).
//
struct AlarmGuard
{
    // alarm(20) ends the process after 20 seconds through the default SIGALRM action, and the
    // destructor cancels it with alarm(0).
    AlarmGuard() { ::alarm(20); }
    ~AlarmGuard() { ::alarm(0); }
};

// For each kind of unreadable file planted at the store path, every reader fails and every writer
// returns an error. The file's snapshot stays byte for byte the same, and stderr names the path as
// unreadable and says it is left unchanged.
TEST_F(StoreTest, StoresThatCannotBeReadAreRefusedAndNeverOverwritten)
{
    AlarmGuard guard;
    std::filesystem::create_directories(root_.file("support") + "/Norvi");
    plist::Array names{plist::Value("DRAFT")};
    for (norvi::test::HostileFile kind : norvi::test::kHostileFiles)
    {
        const char* name = norvi::test::hostileFileName(kind);
        std::filesystem::remove_all(storePath());
        // Each planted file is built with the store's size limit, kMaxStoreFileBytes.
        norvi::test::plantHostileFile(storePath(), kind, kMaxStoreFileBytes);
        std::string before = norvi::test::fileSnapshot(storePath());

        testing::internal::CaptureStderr();
        WatermarkRecord r = textRecord("DRAFT");
        EXPECT_FALSE(loadWatermarkData(kFaxImageStoreFileName, "DRAFT", r)) << name;
        EXPECT_FALSE(loadWatermarkList(kFaxImageStoreFileName, nullptr, nullptr)) << name;
        EXPECT_NE(saveWatermarkData(kFaxImageStoreFileName, textRecord("DRAFT")), norvi::kStatusOk)
            << name;
        EXPECT_NE(saveWatermarkList(kFaxImageStoreFileName, &names), norvi::kStatusOk) << name;
        EXPECT_NE(removeWatermarkData(kFaxImageStoreFileName, "DRAFT"), norvi::kStatusOk) << name;
        EXPECT_NE(storeFontData(kFaxImageStoreFileName, "font", plist::Data{1}), norvi::kStatusOk)
            << name;
        std::string err = testing::internal::GetCapturedStderr();

        EXPECT_EQ(norvi::test::fileSnapshot(storePath()), before) << name << ": file changed";
        EXPECT_NE(err.find("saveWatermarkData(): " + storePath() + " cannot be read"),
                  std::string::npos)
            << name << ": " << err;
        EXPECT_NE(err.find("it is left unchanged"), std::string::npos) << name << ": " << err;
    }
}

// watermarkRecordFromEntry copies only values that fit their field. Text that is too long or holds
// a NUL empties the field. A wrong type, an integer out of range, NaN or a real beyond float range
// leaves the old value. A real going into an integer field is truncated, 55.9 to 55, and an
// integer going into a real field converts, 2 to 2.0.
TEST_F(StoreTest, FieldsTakeOnlyValuesThatFit)
{
    std::string path8191 = "/" + std::string(8190, 'p');
    std::string path8192 = "/" + std::string(8191, 'p');
    std::string text600(600, 't');
    plist::Dictionary entry{
        {"textString", plist::Value(text600)},              // too long: left empty
        {"filePath", plist::Value(path8192)},               // too long: left empty
        {"filename", plist::Value(std::string("a\0b", 3))}, // holds a NUL: left empty
        {"fontName", plist::Value::int32(5)},               // not a text: unchanged
        {"angle", plist::Value::int64(1LL << 40)},          // out of range: unchanged
        {"density", plist::Value(55.9)},                    // a real: truncated
        {"fontSize", plist::Value(true)},                   // not a number: unchanged
        {"xOffset", plist::Value(1e300)},                   // beyond a float: unchanged
        {"yOffset", plist::Value::int32(2)},                // an integer: taken
        {"xPos", plist::Value(std::nan(""))},               // not a number: unchanged
    };
    // Starts from a full record with old file fields, so each key shows whether it emptied the
    // field or left it unchanged.
    WatermarkRecord r = textRecord("before");
    copyWatermarkText(r.filePath, "/old");
    copyWatermarkText(r.fileName, "old.png");
    watermarkRecordFromEntry(plist::Value(entry), r);
    EXPECT_STREQ(r.text, "");
    EXPECT_STREQ(r.filePath, "");
    EXPECT_STREQ(r.fileName, "");
    EXPECT_STREQ(r.fontName, "DejaVuSans-Bold");
    EXPECT_EQ(r.angle, -45);
    EXPECT_EQ(r.density, 55);
    EXPECT_EQ(r.fontSize, 48);
    EXPECT_EQ(r.xOffset, -1.25f);
    EXPECT_EQ(r.yOffset, 2.0f);
    EXPECT_EQ(r.xPos, 123);
    EXPECT_EQ(r.scale, 100) << "missing key: unchanged";

    // A path of 8191 bytes fits the field; 8192 does not.
    WatermarkRecord fits{};
    watermarkRecordFromEntry(plist::Value(plist::Dictionary{{"filePath", plist::Value(path8191)}}),
                             fits);
    // 1 + 8190 = 8191 bytes is copied whole, while the 1 + 8191 = 8192-byte path above left
    // filePath empty.
    EXPECT_EQ(std::strlen(fits.filePath), 8191u);

    // An entry lacking "scale" loaded into a zeroed record leaves scale 0.
    writeStore(plist::toXml(plist::Value(plist::Dictionary{
        {"noscale", plist::Value(plist::Dictionary{{"density", plist::Value::int32(80)}})}})));
    WatermarkRecord zeroed{};
    ASSERT_TRUE(loadWatermarkData(kFaxImageStoreFileName, "noscale", zeroed));
    EXPECT_EQ(zeroed.scale, 0);
    EXPECT_EQ(zeroed.density, 80);
}

// CopyPreferenceFileURL makes the Norvi folder as it returns the store path, while readers leave
// the support folder absent. It refuses names that are empty, "." or "..", or contain a slash, so
// a store cannot be placed outside its folder.
TEST_F(StoreTest, StoreFileNamesStayInTheirFolder)
{
    // Readers make no folder (the filter only reads; the folder is the installer's).
    WatermarkRecord none{};
    // With no store on disk, CopyXMLData returns nothing and creates nothing.
    EXPECT_FALSE(CopyXMLData(kFaxImageStoreFileName));
    EXPECT_FALSE(loadWatermarkData(kFaxImageStoreFileName, "X", none));
    EXPECT_FALSE(std::filesystem::exists(root_.file("support")));

    for (const char* bad : {"", ".", "..", "../escape.plist", "a/b.plist"})
        EXPECT_FALSE(CopyPreferenceFileURL(bad)) << bad;
    std::optional<std::string> url = CopyPreferenceFileURL(kFaxImageStoreFileName);
    ASSERT_TRUE(url);
    EXPECT_EQ(*url, storePath());
    EXPECT_TRUE(std::filesystem::is_directory(root_.file("support") + "/Norvi"));

    // A support folder that cannot be made: no location, nothing written.
    norvi::test::writeFile(root_.file("file"), "x");
    ScopedEnv blocked("NORVI_MACHINE_SUPPORT_DIR", root_.file("file").c_str());
    // With the support path set to a regular file, the folder cannot be made. No location is
    // returned, the save fails and the load finds nothing.
    EXPECT_FALSE(CopyPreferenceFileURL(kFaxImageStoreFileName));
    EXPECT_NE(saveWatermarkData(kFaxImageStoreFileName, textRecord("X")), norvi::kStatusOk);
    WatermarkRecord r{};
    EXPECT_FALSE(loadWatermarkData(kFaxImageStoreFileName, "X", r));
}

// WriteUserPreferences writes the named file in the preferences folder with kUserPreferencesMode
// permissions, and CopyUserPreferences reads back an equal value. A missing file reads as nothing,
// and a failed write returns false with an ERROR line at the start of stderr.
TEST_F(StoreTest, UserPreferencesRoundTripAndReportWriteFailures)
{
    plist::Value prefs(plist::Dictionary{{"defaultPassword", plist::Value("1234")}});
    ASSERT_TRUE(WriteUserPreferences("com.norvi.kvt.print.pde.jobtype.plist", prefs));
    EXPECT_EQ(CopyUserPreferences("com.norvi.kvt.print.pde.jobtype.plist"), prefs);
    struct stat st
    {
    };
    ASSERT_EQ(::stat((root_.file("prefs") + "/com.norvi.kvt.print.pde.jobtype.plist").c_str(), &st),
              0);
    EXPECT_EQ(st.st_mode & 0777, kUserPreferencesMode);
    EXPECT_FALSE(CopyUserPreferences("missing.plist"));

    norvi::test::writeFile(root_.file("notadir"), "x");
    ScopedEnv blocked("NORVI_USER_PREFERENCES_DIR", root_.file("notadir").c_str());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(WriteUserPreferences("p.plist", prefs));
    std::string err = testing::internal::GetCapturedStderr();
    // rfind starting at position 0 can only match at the start, so this checks that the message
    // opens stderr.
    EXPECT_EQ(err.rfind("ERROR: WriteUserPreferences() failed (", 0), 0u) << err;
}

// A preferences file that cannot be read is neither read nor replaced, its snapshot stays the
// same, and stderr says it was left unchanged.
TEST_F(StoreTest, UserPreferencesThatCannotBeReadAreNotReplaced)
{
    AlarmGuard guard;
    std::filesystem::create_directories(root_.file("prefs"));
    std::string path = root_.file("prefs") + "/p.plist";
    plist::Value prefs(plist::Dictionary{{"k", plist::Value("v")}});
    for (norvi::test::HostileFile kind : norvi::test::kHostileFiles)
    {
        const char* name = norvi::test::hostileFileName(kind);
        std::filesystem::remove_all(path);
        norvi::test::plantHostileFile(path, kind, kMaxStoreFileBytes);
        std::string before = norvi::test::fileSnapshot(path);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(CopyUserPreferences("p.plist")) << name;
        EXPECT_FALSE(WriteUserPreferences("p.plist", prefs)) << name;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(norvi::test::fileSnapshot(path), before) << name;
        EXPECT_NE(err.find("left unchanged"), std::string::npos) << name << ": " << err;
    }
}

} // namespace
