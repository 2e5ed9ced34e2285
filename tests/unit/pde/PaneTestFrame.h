// The plug-in side of the frame for tests that call the frame's helpers directly.
#pragma once

#include <filesystem>
#include <string>

#include "PDEUtilities.h"
#include "TestSupport.h"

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

} // namespace norvi::test
