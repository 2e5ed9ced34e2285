// The plug-in side of the frame for tests that call the frame's helpers directly: the
// constants of a "Catalogue Test" pane and the one hook the helpers reach.
#include "tests/unit/pde/PaneTestFrame.h"

#include <gtest/gtest.h>

#include <optional>

namespace norvi::pde
{

// The pane description the frame's helpers read: bundle identifier, creator signature, interface
// file, title key, largest size and factory UUID.
const PlugInConstants kPlugInConstants = {
    test::kCatalogueBundleIdentifier,       // bundleIdentifier
    test::kCatalogueSignature,              // creator
    "CatalogueTest",                        // interfaceFile
    "_PDE_Catalogue_Test",                  // titleKey
    478,                                    // maxWidth
    200,                                    // maxHeight
    "6A0C1D52-8E1B-4D55-9B43-3C0E7F1A2B90", // factoryUUID
};

// Passing false drops the title and returns null. Passing true creates the title once from
// titleKey and returns a pointer to static storage, which stays the same until the next call with
// false.
const std::string*
MyGetCustomTitle(bool create)
{
    static std::optional<std::string> title;
    if (!create)
    {
        title.reset();
        return nullptr;
    }
    if (!title)
        title = kPlugInConstants.titleKey;
    return &*title;
}

} // namespace norvi::pde

namespace norvi::test
{

std::string
makeCatalogueBundle(const std::string& folder, const std::string& localizable)
{
    // Lays out a plug-in folder: Info.plist with the catalogue identifier and "en" as development
    // region, and the given text as the English Localizable.po table. Returns the bundle path.
    std::string bundle = folder + "/CatalogueTest.plugin";
    std::filesystem::create_directories(bundle + "/Resources/strings/en");
    writeFile(bundle + "/Info.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
              "<plist version=\"1.0\"><dict>\n"
              "<key>CFBundleIdentifier</key><string>" +
                  std::string(kCatalogueBundleIdentifier) +
                  "</string>\n"
                  "<key>CFBundleDevelopmentRegion</key><string>en</string>\n"
                  "</dict></plist>\n");
    writeFile(bundle + "/Resources/strings/en/Localizable.po", localizable);
    return bundle;
}

pde::MainKey
catalogueKey(ppd_file_t* ppd, const char* keyword, std::int32_t kind)
{
    pde::MainKey k;
    pde::InitMainKey(&k, keyword, kind);
    (void)pde::GetUIListFromPPDCUPS(ppd, &k, keyword);
    return k;
}

plist::Dictionary&
ticketPPDDict(host::StandInSession& session)
{
    plist::Dictionary* d = nullptr;
    // Uses EXPECT because the function returns a reference, which gtest's ASSERT cannot do.
    EXPECT_EQ(host::PMTicketGetPPDDict(&session.printSettings(), &d), kStatusOk);
    return *d;
}

std::optional<std::string>
ticketPPDValue(host::StandInSession& session, const std::string& keyword)
{
    plist::Dictionary& dict = ticketPPDDict(session);
    auto it = dict.find(keyword);
    // Returns nullopt both for an absent keyword and for a value that is not a string.
    if (it == dict.end() || !it->second.asString())
        return std::nullopt;
    return *it->second.asString();
}

} // namespace norvi::test
