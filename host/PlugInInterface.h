// The binary interface between the print dialog and a plug-in bundle's shared object.
//
// The dialog calls the factory named in the bundle's information list with a
// type identifier, receives an instance whose first word points to the base
// interface table, asks it for the pane interface and calls that table's
// slots.  The tables are plain structs of function pointers in slot order;
// both sides are built from this header in the same build.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/PrintSystem.h"
#include "platform/Status.h"
#include "platform/toolkit/Toolkit.h"

namespace norvi::host
{

// Interface and type identifiers.
inline constexpr std::string_view kPDEPlugInTypeUUID =
    "1E6BD8E4-B189-4FDB-A9B4-081D4B83A01B"; // print-dialog panes
inline constexpr std::string_view kPDEPaneInterfaceUUID = "A996FD7E-B738-11D3-8519-0050E4603277";
inline constexpr std::string_view kIUnknownUUID = "00000000-0000-0000-C000-000000000046";

struct UUIDBytes // an identifier as it crosses the boundary
{
    std::uint8_t byte[16];
};

//
// Base interface: every object begins with a pointer to a table of this shape.
//
struct IUnknownVTbl
{
    void* reserved; // always null
    Status (*QueryInterface)(void* self, UUIDBytes interfaceID,
                             void** out); // 0, 0x80000004 or 0x8000FFFF
    std::uint32_t (*AddRef)(void* self);  // the new count
    std::uint32_t (*Release)(void* self); // the new count
};

struct PMPlugInAPIVersion // the interface version a plug-in implements
{
    std::uint32_t buildVersionMajor;
    std::uint32_t buildVersionMinor;
    std::uint32_t baseVersionMajor;
    std::uint32_t baseVersionMinor;
};

struct OpaquePDEContext;
using PMPDEContext = OpaquePDEContext*; // the plug-in's per-pane record

struct PaneInterface;

//
// The pane interface: what the dialog drives, slot by slot in this order.
//
struct PaneInterfaceVTbl
{
    Status (*Retain)(PaneInterface* self);
    Status (*Release)(PaneInterface** selfVariable); // clears the caller's variable
    Status (*GetAPIVersion)(PaneInterface* self, PMPlugInAPIVersion* version);
    // title and option kind stay valid until the last pane interface is released
    Status (*Prologue)(PMPDEContext* context, std::uint32_t* creator, const char** optionKind,
                       const char** title, std::uint32_t* maxWidth, std::uint32_t* maxHeight);
    Status (*Initialize)(PMPDEContext context, std::uint32_t* flags, void* reference,
                         toolkit::ControlRef parentPane, PMPrintSession session);
    Status (*Sync)(PMPDEContext context, PMPrintSession session, bool reinitialize);
    // the arrays are new objects owned by the caller, or null on failure
    Status (*GetSummaryText)(PMPDEContext context, plist::Value** titles, plist::Value** values);
    Status (*Open)(PMPDEContext context);
    Status (*Close)(PMPDEContext context);
    Status (*Terminate)(PMPDEContext context, Status status);
};

struct PaneInterface
{
    const PaneInterfaceVTbl* vtbl;
};

//
// Printing from the dialog's Print button: the button's control hit goes to
// the panes' window handlers before the dialog prints.  A pane that handles
// the hit stops the printing; it leaves the reason (UTF-8 text) on its parent
// pane as the control property (kPrintStopCreator, kPrintStopTag), and the
// dialog then stays open on that pane and tells the reason.
//
inline constexpr toolkit::FourCharCode kPrintStopCreator = toolkit::FourCC("prnt");
inline constexpr toolkit::FourCharCode kPrintStopTag = toolkit::FourCC("stop");

//
// The factory's type: allocator (unused, may be null) and requested type.
//
using PlugInFactoryFunction = void* (*)(void* allocator, const UUIDBytes* typeID);

} // namespace norvi::host
