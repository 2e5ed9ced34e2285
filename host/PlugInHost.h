// Loading plug-in bundles and driving their panes through the pane interface.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/PlugInInterface.h"
#include "platform/Bundle.h"

namespace norvi::host
{

//
// 'LoadedPlugIn' - One plug-in bundle, loaded: its shared object (dlopen with
// RTLD_LOCAL), the instance made by its factory and its pane interface, with
// the lifecycle calls in the order the dialog makes them.  Destroying it
// terminates the pane when needed, releases both objects and unloads the
// shared object, so every widget the plug-in made must be gone by then.
//
class LoadedPlugIn
{
  public:
    //
    // 'load()' - Load the bundle in folder: find the factory of the pane type
    // in "CFPlugInTypes" and its function in "CFPlugInFactories", call it and
    // query the pane interface.  Null with a message in error on failure.
    //
    static std::unique_ptr<LoadedPlugIn> load(const std::string& folder, std::string& error);

    LoadedPlugIn(const LoadedPlugIn&) = delete;
    LoadedPlugIn& operator=(const LoadedPlugIn&) = delete;
    ~LoadedPlugIn();

    const Bundle&
    bundle() const
    {
        return *bundle_;
    }
    void*
    instance() const
    {
        return instance_;
    } // the factory's object
    PaneInterface*
    paneInterface() const
    {
        return pane_;
    }

    // Lifecycle, in order.  prologue fills the fields below.
    Status prologue();
    Status initialize(toolkit::ControlRef parentPane, PMPrintSession session);
    Status syncPaneFromTicket(PMPrintSession session);
    Status syncTicketFromPane(PMPrintSession session);
    Status summary(plist::Array& titles, plist::Array& values);
    Status open();
    Status close();
    Status terminate();

    std::uint32_t creator = 0;   // four-character code of the plug-in
    std::string optionKind;      // the bundle identifier
    std::string title;           // the pane title
    std::uint32_t maxWidth = 0;  // pixels
    std::uint32_t maxHeight = 0; // pixels
    bool applies = false;        // initialize succeeded
    bool isOpen = false;

  private:
    LoadedPlugIn() = default;

    std::shared_ptr<const Bundle> bundle_;
    void* library_ = nullptr;
    void* instance_ = nullptr;
    PaneInterface* pane_ = nullptr;
    PMPDEContext context_ = nullptr;
    bool prologueDone_ = false;
};

//
// 'plugInBundles()' - The "*.plugin" folders of a folder, sorted by name.
//
std::vector<std::string> plugInBundles(const std::string& folder);

//
// 'uuidBytes()' - The boundary form of a UUID text (zeros when it does not parse).
//
UUIDBytes uuidBytes(std::string_view uuid);

} // namespace norvi::host
