// The command line of norvi-print.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "host/StandInSession.h"
#include "platform/Status.h"
#include "platform/toolkit/Toolkit.h"

namespace norvi::dialog
{

struct ControlSetting // a --control SIG:NUMBER=VALUE
{
    toolkit::ControlID id; // the control, found in the dialog window
    std::string value;     // item number or text, 0/1, slider value, text
};

enum class ScriptActionKind
{
    Pane,        // --pane NAME: open the pane of plug-in NAME
    Control,     // --control SIG:NUMBER=VALUE after another action
    Select,      // --select SIG:NUMBER=TEXT: the list row whose first visible cell is TEXT
    SelectRow,   // --select-row SIG:NUMBER=ROW: the list row ROW, from 0
    Press,       // --press SIG:NUMBER: click a button
    PressOK,     // --press ok: the default button of the window on top
    PressCancel, // --press cancel: the cancel button of the window on top
    Type,        // --type SIG:NUMBER=TEXT: clear a field and type TEXT key by key
};

struct ScriptAction // one scripted user action, run in command-line order
{
    ScriptActionKind kind = ScriptActionKind::Pane;
    toolkit::ControlID id; // the control, for the kinds that name one
    std::string value;     // pane name, control value, row text or typed text
    int row = 0;           // for SelectRow
    std::string argument;  // the option and its value as given, for messages
};

struct DialogOptions
{
    std::string ppd;                            // --ppd: the embedded printer's PPD (no cupsd)
    std::string deviceURI = "file:///dev/null"; // --device-uri: the embedded printer's device URI
    std::string
        queueName;       // --queue-name: the embedded printer's name (default: the PPD's file stem)
    std::string printer; // --printer: a CUPS queue
    host::PPDPresets presets;             // --set KEY=VALUE, in order
    int numberUp = 1;                     // --number-up: pages per sheet side (N-up layout)
    std::vector<ControlSetting> controls; // --control before any other action
    std::vector<ScriptAction> actions;    // the other actions, in order
    std::string output;                   // --output: print to this file through the filter
    bool noWindow = false;                // --no-window
    bool summary = false;                 // --summary
    std::string screenshotDir;            // --screenshot
    std::string plugInDir;    // --plugin-dir (default: the paths registry's plug-in folder)
    std::string document;     // the file to print (default: the sample job)
    bool reportReady = false; // --report-ready
    bool buildIdle = true;    // with a window, build the panes not shown while the user waits
    bool help = false;        // --help
    std::chrono::steady_clock::time_point started =
        std::chrono::steady_clock::now(); // when the program started (for --report-ready)
};

//
// 'parseDialogOptions()' - Read argv into options.  Returns kStatusOk, or
// kStatusBadInput with a message in error.
//
[[nodiscard]] Status parseDialogOptions(int argc, char** argv, DialogOptions& options,
                                        std::string& error);

//
// 'dialogUsage()' - The text of --help.
//
const char* dialogUsage();

} // namespace norvi::dialog
