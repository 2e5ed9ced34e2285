// The command line of norvi-print.
#include "host/dialog/DialogOptions.h"

#include <charconv>
#include <cstring>

namespace norvi::dialog
{

// Returns a string literal with static storage, so the caller neither copies nor frees it.
const char*
dialogUsage()
{
    // Raw string literal: lines and quotes print exactly as laid out here, and the text ends with
    // a newline.
    return R"(Usage: norvi-print [options] [FILE]

Opens the print dialog with the Norvi plug-in panes for a PostScript FILE
(default: the suite's sample job) and prints it.

Printer (one of):
  --ppd FILE              print to an embedded printer described by this PPD,
                          without cupsd
  --device-uri URI        the embedded printer's device URI
                          (default file:///dev/null)
  --queue-name NAME       the embedded printer's queue name
                          (default: the PPD's file name without extension)
  --printer QUEUE         a CUPS queue (default: the CUPS default destination)

Job:
  --set KEY=VALUE         put a PPD keyword's choice into the print-settings
                          ticket before the panes read it, for example
                          --set NRVJobType=SecurePrint (repeatable)
  --number-up N           lay out N pages on each sheet side (1 to 16): the
                          ticket's N-up flag, which the Finishing pane reads
  --output FILE           print to FILE: add the PPD feature code and run the
                          NorviPSFilter program locally (needed for --ppd)

Automation:
  Scripted actions run in the order given, after the dialog has opened each
  pane once; they act on the window on top.  When an action opens a modal
  window, the actions that follow act on that window until its own buttons
  close it; a modal window still open when the actions run out is cancelled.
  Controls are named SIG:NUMBER, the four-character signature and number of
  the pane or dialog that holds them (SIG is exactly four characters).

  --pane NAME             open the pane of plug-in NAME (its bundle name, for
                          example NorviJobType) as a click on its tab would
  --control SIG:NUMBER=VALUE
                          change a control as a user would: a pop-up's
                          item number or text, 0 or 1 for a check box, a
                          number for a slider or tab, text for an edit field,
                          an ISO date and time for a time control; before any
                          other action it is applied when its pane first opens
  --select SIG:NUMBER=TEXT
                          click the row of a list whose first visible cell
                          reads TEXT
  --select-row SIG:NUMBER=ROW
                          click row ROW of a list, counting from 0
  --press SIG:NUMBER      click a button (push, bevel, radio, check box, link)
  --press ok              press the default button of the window on top (in
                          the dialog itself: Print)
  --press cancel          press the Cancel button of the window on top (in
                          the dialog itself: Cancel)
  --type SIG:NUMBER=TEXT  clear an edit field and type TEXT one key at a time;
                          keys the field's filter refuses are dropped
  --no-window             do not show the dialog; open every pane in turn,
                          apply --control, run the actions, and print
  --summary               write the panes' summary lines and the final job
                          options on standard output, one per line:
                            summary<TAB>pane<TAB>title<TAB>value
                            option<TAB>name<TAB>value
  --screenshot DIR        write the dialog with each pane shown as
                          DIR/<plug-in>.png, the summary as DIR/Summary.png and
                          each modal window a script opens as DIR/<window>.png
  --plugin-dir DIR        load plug-in bundles from DIR (default: the
                          NORVI_PLUGIN_DIR folder of the paths registry)
  --report-ready          write "built<TAB>MS" on standard output when the
                          dialog is ready for the user: every pane built
                          from the PPD (with a window: the window shown with
                          its first pane), then "ready<TAB>MS" when every
                          pane has also had its printer's answers or given
                          up; MS is the milliseconds since start
  --help                  show this text

Set QT_QPA_PLATFORM=offscreen to run without a display.
Exit status: 0 printed, 1 cancelled, 2 usage error (including an action on a
control, pane or button that is not there or cannot be used), 3 printing failed.
)";
}

namespace
{

// SIG:NUMBER, then =VALUE when withValue; the signature exactly four bytes.
bool
parseControl(const std::string& text, bool withValue, ControlSetting& out)
{
    // The first ':' must sit at index 4, so the signature is exactly four bytes and cannot hold a
    // ':'. With a value, '=' is searched from the colon, so the first '=' after it ends the number
    // and the rest is the value: "ABCD:12=x=y" gives number 12 and value "x=y". Without a value,
    // the number runs to the end.
    std::size_t colon = text.find(':');
    std::size_t equals =
        withValue ? text.find('=', colon == std::string::npos ? 0 : colon) : text.size();
    if (colon != 4 || equals == std::string::npos)
        return false;
    // from_chars takes an optional '-' but no '+' or blanks. ptr != last rejects trailing text
    // such as "12x", or "12=1" in a --press, and out-of-range numbers fail with an error code.
    std::int32_t number = 0;
    const char* first = text.data() + colon + 1;
    const char* last = text.data() + equals;
    auto [ptr, ec] = std::from_chars(first, last, number);
    if (ec != std::errc() || ptr != last || first == last)
        return false;
    // The id pairs the four signature bytes with the number; the value is empty when withValue is
    // false.
    out.id = toolkit::ControlID{*toolkit::fourCCFromString(text.substr(0, 4)), number};
    out.value = withValue ? text.substr(equals + 1) : std::string();
    return true;
}

// A row number: decimal digits only.
bool
parseRow(const std::string& text, int& row)
{
    // For int, from_chars accepts a leading '-', so the first-byte test is what refuses "-1" and
    // also "-0". An empty text or "3a" fails the other tests, and rows past the int range fail
    // with an error code.
    const char* last = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), last, row);
    return ec == std::errc() && ptr == last && !text.empty() && text[0] != '-';
}

} // namespace

Status
parseDialogOptions(int argc, char** argv, DialogOptions& o, std::string& error)
{
    // Takes the next argument whatever it looks like, so "--ppd --summary" sets the PPD to
    // "--summary". It advances i through the reference, so the main loop does not read the value
    // again. At the end of argv it sets the error and returns false.
    auto needsValue = [&](int& i, const char* name, std::string& into) {
        if (i + 1 >= argc)
        {
            error = std::string(name) + " needs a value";
            return false;
        }
        into = argv[++i];
        return true;
    };

    // Arguments are read strictly in order from argv[1]. A repeated single-valued option keeps its
    // last value. --help only sets a flag, so a later bad argument still fails the parse.
    for (int i = 1; i < argc; i++)
    {
        std::string arg = argv[i];
        std::string value;
        if (arg == "--help" || arg == "-h")
            o.help = true;
        else if (arg == "--ppd")
        {
            if (!needsValue(i, "--ppd", o.ppd))
                return kStatusBadInput;
        }
        else if (arg == "--device-uri")
        {
            if (!needsValue(i, "--device-uri", o.deviceURI))
                return kStatusBadInput;
        }
        else if (arg == "--queue-name")
        {
            if (!needsValue(i, "--queue-name", o.queueName))
                return kStatusBadInput;
        }
        else if (arg == "--printer")
        {
            if (!needsValue(i, "--printer", o.printer))
                return kStatusBadInput;
        }
        else if (arg == "--set")
        {
            if (!needsValue(i, "--set", value))
                return kStatusBadInput;
            // The split is at the first '=', so "A=b=c" gives key "A" and value "b=c". An empty
            // value ("A=") is accepted; an empty key ("=b") or a missing '=' is not. Repeated keys
            // are all kept, in order.
            std::size_t eq = value.find('=');
            if (eq == 0 || eq == std::string::npos)
            {
                error = "--set needs KEY=VALUE, got '" + value + "'";
                return kStatusBadInput;
            }
            o.presets.emplace_back(value.substr(0, eq), value.substr(eq + 1));
        }
        else if (arg == "--number-up")
        {
            if (!needsValue(i, "--number-up", value))
                return kStatusBadInput;
            int n = 0;
            // The whole text must be the number: "4x", "+4" and " 4" fail, as do 0 and 17.
            auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
            if (ec != std::errc() || ptr != value.data() + value.size() || n < 1 || n > 16)
            {
                error = "--number-up needs a number from 1 to 16, got '" + value + "'";
                return kStatusBadInput;
            }
            o.numberUp = n;
        }
        else if (arg == "--control" || arg == "--select" || arg == "--select-row" ||
                 arg == "--type")
        {
            if (!needsValue(i, arg.c_str(), value))
                return kStatusBadInput;
            ControlSetting c;
            ScriptAction a;
            // Any of the four options not matched by the first three tests is --select-row.
            a.kind = arg == "--control"  ? ScriptActionKind::Control
                     : arg == "--select" ? ScriptActionKind::Select
                     : arg == "--type"   ? ScriptActionKind::Type
                                         : ScriptActionKind::SelectRow;
            // form only feeds the error message.
            const char* form = a.kind == ScriptActionKind::SelectRow ? "SIG:NUMBER=ROW"
                               : a.kind == ScriptActionKind::Select  ? "SIG:NUMBER=TEXT"
                               : a.kind == ScriptActionKind::Type    ? "SIG:NUMBER=TEXT"
                                                                     : "SIG:NUMBER=VALUE";
            // Every form needs SIG:NUMBER=...; --select-row also needs the value to be a row,
            // which is parsed into a.row while the text stays in c.value.
            if (!parseControl(value, true, c) ||
                (a.kind == ScriptActionKind::SelectRow && !parseRow(c.value, a.row)))
            {
                error = arg + " needs " + form + ", got '" + value + "'";
                return kStatusBadInput;
            }
            // Settings before any other action wait for their pane to open, as they always did.
            if (a.kind == ScriptActionKind::Control && o.actions.empty())
            {
                o.controls.push_back(std::move(c));
                continue;
            }
            a.id = c.id;
            a.value = std::move(c.value);
            // argument keeps the option and its value as typed, for error messages.
            a.argument = arg + " " + value;
            o.actions.push_back(std::move(a));
        }
        else if (arg == "--press")
        {
            if (!needsValue(i, "--press", value))
                return kStatusBadInput;
            ScriptAction a;
            ControlSetting c;
            // The words ok and cancel are tested first. A SIG:NUMBER with an '=' part, such as
            // "ABCD:3=1", fails, because the press form takes no value.
            if (value == "ok")
                a.kind = ScriptActionKind::PressOK;
            else if (value == "cancel")
                a.kind = ScriptActionKind::PressCancel;
            else if (parseControl(value, false, c))
            {
                a.kind = ScriptActionKind::Press;
                a.id = c.id;
            }
            else
            {
                error = "--press needs SIG:NUMBER, ok or cancel, got '" + value + "'";
                return kStatusBadInput;
            }
            a.argument = "--press " + value;
            o.actions.push_back(std::move(a));
        }
        else if (arg == "--pane")
        {
            if (!needsValue(i, "--pane", value))
                return kStatusBadInput;
            // The fields are kind, id, value, row and argument in that order; the pane name is not
            // checked here.
            o.actions.push_back({ScriptActionKind::Pane, {}, value, 0, "--pane " + value});
        }
        else if (arg == "--output")
        {
            if (!needsValue(i, "--output", o.output))
                return kStatusBadInput;
        }
        else if (arg == "--no-window")
            o.noWindow = true;
        else if (arg == "--summary")
            o.summary = true;
        else if (arg == "--report-ready")
            o.reportReady = true;
        else if (arg == "--screenshot")
        {
            if (!needsValue(i, "--screenshot", o.screenshotDir))
                return kStatusBadInput;
        }
        else if (arg == "--plugin-dir")
        {
            if (!needsValue(i, "--plugin-dir", o.plugInDir))
                return kStatusBadInput;
        }
        else if (arg.size() > 1 && arg[0] == '-')
        {
            error = "unknown option " + arg;
            return kStatusBadInput;
        }
        else if (o.document.empty())
            o.document = arg;
        else
        {
            error = "only one file can be printed";
            return kStatusBadInput;
        }
    }
    // Checked after the loop, so the order of --ppd and --printer does not matter.
    if (!o.ppd.empty() && !o.printer.empty())
    {
        error = "--ppd and --printer exclude each other";
        return kStatusBadInput;
    }
    // kStatusOk is returned even when help was asked for; o.help tells the caller.
    return kStatusOk;
}

} // namespace norvi::dialog
