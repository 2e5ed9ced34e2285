// The plug-in side of the frame for tests that call the frame's helpers directly.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "host/StandInSession.h"
#include "pde-common/PDEUtilities.h"
#include "tests/support/TestSupport.h"

namespace norvi::test
{

// The tests' pane: its bundle identifier and control signature.
inline constexpr const char* kCatalogueBundleIdentifier = "com.norvi.test.catalogue";
inline constexpr toolkit::FourCharCode kCatalogueSignature = toolkit::FourCC("NCAT");

//
// 'makeCatalogueBundle()' - A bundle folder "CatalogueTest.plugin" in folder
// with the pane's identifier and the given English "Localizable" table (.po
// text).  Returns the bundle's path.
//
std::string makeCatalogueBundle(const std::string& folder, const std::string& localizable);

//
// 'catalogueKey()' - A main key of the given kind read from the PPD.
//
pde::MainKey catalogueKey(ppd_file_t* ppd, const char* keyword, std::int32_t kind);

//
// 'ticketPPDDict()' / 'ticketPPDValue()' - The PPD dictionary of the
// session's print settings, and one text value in it (nothing when absent or
// not text).
//
plist::Dictionary& ticketPPDDict(host::StandInSession& session);
std::optional<std::string> ticketPPDValue(host::StandInSession& session,
                                          const std::string& keyword);

} // namespace norvi::test
