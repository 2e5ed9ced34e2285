// The Troubleshooting pane: toner gauges, a box of links to the printer's pages, help and the
// support centre, and the status monitor's settings (locked while the printer enforces job
// accounting).
//
// The pane changes no print option.  While its controls are built it asks
// the printer for its toner levels (device status page) and, for the status
// monitor's box, whether job accounting is on (one SNMP exchange, asked at
// most once per pane and bounded in time).  What does not draw lives in
// norvi_troubleshooting; this file builds and drives the controls.
#include "pde-common/PDEUtilities.h"
#include "pde-common/PrinterFillIn.h"

#include <QCursor>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Diagnostics.h"
#include "platform/HostVersion.h"
#include "platform/PPDKeywords.h"
#include "platform/Paths.h"
#include "platform/toolkit/QtBridge.h"
#include "troubleshooting/PrinterQueries.h"
#include "troubleshooting/StatusMonitor.h"
#include "troubleshooting/WebLinks.h"

namespace norvi::pde
{

namespace tk = toolkit;
namespace ts = troubleshooting;

namespace
{

// Control numbers of the interface file.
constexpr std::int32_t kLinksBoxID = 4000;
constexpr std::int32_t kGaugeTitleID = 4009;
constexpr std::int32_t kGaugeID = 4010;
constexpr std::int32_t kStatusBoxID = 4011;
constexpr std::int32_t kEnableID = 4012;
constexpr std::int32_t kJobCompletionID = 4013;
constexpr std::int32_t kStatusMonitorLinkID = 4014;
constexpr std::int32_t kIntroductionID = 4015;
constexpr std::int32_t kSNMPBoxID = 4016;
constexpr std::int32_t kCommunityTitleID = 4017;
constexpr std::int32_t kCommunityFieldID = 4018;
constexpr std::int32_t kSettingsBoxID = 4019;
constexpr std::int32_t kSaveID = 4020;
constexpr std::int32_t kDetailedErrorsID = 4021;

constexpr const char* kHasStatusMonitorKeyword = kNRVHasTW;
constexpr int kNoStatusMonitorShrink = 230; // the pane is this much shorter without the box
constexpr std::int16_t kLinksRaiseWithoutGauge = 12;
constexpr std::uint16_t kModernSystemVersion = 0x1020;
constexpr std::size_t kMaxIntroductionBytes = 1024;

// Gauge geometry relative to its title, and where the bars stand in the pictures.
constexpr int kGaugeGapRight = 7;
constexpr int kGaugeTopAboveTitleBottom = 37;
constexpr int kGaugeBottomAboveTitleBottom = 2;
constexpr int kGaugeRightColour = 75; // the gauge's right edge past the title's
constexpr int kGaugeRightMono = 61;
constexpr int kMonoTitleShift = 17;
constexpr int kMinimumBarPixels = 3;

// Link colours: hovered, visited, not yet visited (16-bit channels).
constexpr tk::Color kHoverColour{0xF7F7, 0x4646, 0};
constexpr tk::Color kVisitedColour{0, 0, 0x8080};
constexpr tk::Color kLinkColour{0, 0, 0xFFFF};

} // namespace

struct PaneContext;

namespace
{

//
// 'URLWidget' - One link of the pane and its control.
//
struct URLWidget
{
    ts::WebLink link;
    PaneContext* owner = nullptr;
    tk::ControlRef control = nullptr;
    bool clicked = false;       // visited: drawn in the visited colour for the pane's life
    bool statusMonitor = false; // the status monitor's own link (4014)
    tk::MouseTrackingRef region = nullptr;
    tk::EventHandlerRef handler = nullptr;
};

//
// 'ButtonRecord' - A check box or the Save button of the status-monitor box.
//
struct ButtonRecord
{
    tk::ControlRef control = nullptr;
    bool changed = false;
    tk::EventHandlerRef handler = nullptr;
};

} // namespace

struct PaneContext // TroubleshootingPaneContext: created empty, filled by initialise and embed
{
    PPDFile ppd;                          // the queue's open PPD
    PMPrintSession session = nullptr;     // the dialog's print session
    ControlRef userPane = nullptr;        // the pane the controls are embedded into
    std::shared_ptr<const Bundle> bundle; // the plug-in's own bundle
    bool initialized = false;
    bool embedded = false;
    std::uint16_t systemVersion = 0;
    bool modernSystem = false;
    bool colour = false;           // the PPD describes a colour device
    bool hasStatusMonitor = false; // the PPD names "NRVHasTW"
    std::optional<std::string> queueName;
    std::string model = printer::kUnknownModelNumber;
    std::string language = ts::kDefaultLinkLanguage;

    ts::PrinterQuery printer;         // reachable flag, address, toner levels
    std::optional<int> jobAccounting; // asked once per pane
    ts::SNMPExchange snmp;            // the bound of that question

    std::vector<std::unique_ptr<URLWidget>> links;
    int orderSuppliesIndex = -1;
    ControlRef linksBox = nullptr;
    ControlRef gaugeTitle = nullptr;
    ControlRef gauge = nullptr;
    tk::MouseTrackingRef gaugeRegion = nullptr;
    tk::EventHandlerRef gaugeDrawHandler = nullptr;
    tk::EventHandlerRef gaugeClickHandler = nullptr;

    ControlRef settingsBox = nullptr;
    std::unique_ptr<URLWidget> statusMonitorLink;
    ButtonRecord save, enable, detailedErrors, jobCompletion;
    ControlRef communityField = nullptr;
    tk::EventHandlerRef windowHandler = nullptr;
    bool printerAsked = false;     // the printer query was started (or ran)
    PrinterFillIns printerAnswers; // the printer query, while it runs
    QPointer<QObject> rebuildWait; // while a rebuild waits for the pointer to leave the pane
};

using TroubleshootingPaneContext = PaneContext;

namespace
{

std::string
localized(const PaneContext* c, std::string_view key)
{
    return c->bundle ? c->bundle->localizedString(key) : std::string(key);
}

//
// 'fillLevels()' - A help format with its "%f" conversions (any precision)
// replaced by the levels in order and "%%" by "%"; other text is copied, so a
// translated format can never read arguments that are not there.
//
std::string
fillLevels(std::string_view format, const std::vector<float>& levels)
{
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i)
    {
        if (format[i] != '%' || i + 1 >= format.size())
        {
            out += format[i];
            continue;
        }
        if (format[i + 1] == '%')
        {
            out += '%';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        int precision = 6;
        if (format[j] == '.')
        {
            precision = 0;
            for (++j; j < format.size() && format[j] >= '0' && format[j] <= '9' && precision < 10;
                 ++j)
                precision = precision * 10 + (format[j] - '0');
        }
        if (j < format.size() && format[j] == 'f' && next < levels.size())
        {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.*f", precision, static_cast<double>(levels[next++]));
            out += buf;
            i = j;
        }
        else
            out += format[i];
    }
    return out;
}

//
// 'logFailure()' - A step that failed and that the pane goes on without (an
// event handler, its height, a link's control): a debug line with its status.
// Success logs nothing.
//
void
logFailure(const char* what, Status status)
{
    if (status != kStatusOk)
        MyDebugMessage(what, status);
}

//
// 'reportMissingProgram()' - Say, on stderr and in an alert, that a program
// the pane would start is not there.
//
void
reportMissingProgram(const PaneContext* c, std::string_view what, paths::PathId program)
{
    std::string message = ts::missingProgramMessage(what, paths::path(program));
    logf(LogLevel::Warning, "NorviTroubleshooting: %s", message.c_str());
    tk::AlertSpec alert;
    alert.type = tk::AlertType::Caution;
    alert.title = localized(c, "_PDE_Troubleshooting");
    alert.message = message;
    alert.defaultButton = "OK";
    (void)tk::runAlert(alert);
}

// --- Links -----------------------------------------------------------------------------

//
// 'applyLinkStyle()' - Draw a link hovered or not: underlined in the hover,
// visited or link colour when it has a target, plain black otherwise; the
// cursor is the pointing hand while hovered.
//
void
applyLinkStyle(const URLWidget* w, bool hovered)
{
    QWidget* widget = tk::toWidget(w->control);
    if (!widget)
        return;
    const bool target = w->statusMonitor || w->link.hasTarget();
    tk::Color colour = !target      ? tk::Color{}
                       : hovered    ? kHoverColour
                       : w->clicked ? kVisitedColour
                                    : kLinkColour;
    widget->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left;"
                                         " color: rgb(%1, %2, %3); text-decoration: %4; }")
                              .arg(colour.red >> 8)
                              .arg(colour.green >> 8)
                              .arg(colour.blue >> 8)
                              .arg(target ? "underline" : "none"));
    tk::setCursorShape(w->control,
                       hovered && target ? tk::CursorShape::PointingHand : tk::CursorShape::Arrow);
    tk::drawControl(w->control);
}

//
// 'clickLink()' - What a click on a link does: the status monitor's link
// opens its window for the queue; other links go to the library (support
// centre, shell command, printer page, internet page, help page).  A program
// that is not there is reported.
//
void
clickLink(URLWidget* w)
{
    PaneContext* c = w->owner;
    if (w->statusMonitor)
    {
        w->clicked = true;
        if (c->queueName && ts::openStatusMonitorWindow(*c->queueName) == kStatusNotFound)
            reportMissingProgram(c, "The status monitor", paths::PathId::StatusMonitorUI);
    }
    else if (w->link.hasTarget())
    {
        w->clicked = true;
        Status st = ts::openLink(w->link, c->queueName.value_or(std::string()), c->bundle.get());
        if (st == kStatusNotFound && !w->link.command.empty())
            reportMissingProgram(c, w->link.title, paths::PathId::SupportCentre);
        else if (st != kStatusOk)
            MyDebugMessage("Troubleshooting: the link did not open", st);
    }
    applyLinkStyle(w, false);
}

Status
linkClickHandler(EventHandlerCallRef, EventRef, void* userData)
{
    clickLink(static_cast<URLWidget*>(userData));
    return kStatusEventNotHandled; // standard handling goes on
}

//
// 'MyEmbedURL()' - Move a link's control into the box, give it its title,
// style and help tag, a tracking region (modern systems) and its click handler.
//
Status
MyEmbedURL(PaneContext* c, ControlRef box, URLWidget* w)
{
    w->owner = c;
    if (!GetControlByIdentifier(box, w->link.controlID, &w->control, true))
        return kStatusNotFound;
    tk::setControlVisibility(w->control, true, true);
    tk::setControlTitle(w->control, w->link.title);
    applyLinkStyle(w, false);
    std::string help = !w->link.help.empty()          ? w->link.help
                       : !w->link.printerURL.empty()  ? w->link.printerURL
                       : !w->link.internetURL.empty() ? w->link.internetURL
                                                      : localized(c, "_PDE_Not_Networked");
    tk::setControlHelpTag(w->control, help);
    if (c->modernSystem &&
        tk::createMouseTrackingRegion(w->control, w->link.controlID, w, &w->region) != kStatusOk)
        w->region = nullptr;
    static const tk::EventTypeSpec kHit[] = {{tk::kEventClassControl, tk::kEventControlHit}};
    return tk::installEventHandler(tk::controlEventTarget(w->control), linkClickHandler, kHit, w,
                                   &w->handler);
}

void
ReleaseURLWidget(URLWidget* w)
{
    if (!w)
        return;
    if (w->handler)
        logFailure("Troubleshooting: a link's handler was not removed",
                   tk::removeEventHandler(w->handler));
    tk::releaseMouseTrackingRegion(w->region);
    w->handler = nullptr;
    w->region = nullptr;
}

// --- Gauges --------------------------------------------------------------------------------

//
// 'drawBar()' - A bar picture of height h standing 1 pixel above the gauge's
// bottom at x, clipped to its own rectangle and pushed down by
// h - level x h / 100 (at most h - 3 below 100 percent, so 3 pixels always show).
//
void
drawBar(QPainter& p, const QImage& bar, int x, int gaugeHeight, float level)
{
    if (bar.isNull())
        return;
    const int h = bar.height();
    int shift = h - static_cast<int>(level * static_cast<float>(h) / 100.0f);
    if (level < 100)
        shift = std::min(shift, h - kMinimumBarPixels);
    shift = std::max(shift, 0);
    const QRect own(x, gaugeHeight - 1 - h, bar.width(), h);
    p.save();
    p.setClipRect(own);
    p.drawImage(QPoint(own.left(), own.top() + shift), bar);
    p.restore();
}

QImage
picture(const PaneContext* c, const char* name)
{
    std::optional<std::string> path = c->bundle ? c->bundle->resourcePath(name) : std::nullopt;
    return path ? QImage(QString::fromStdString(*path)) : QImage();
}

Status
gaugeDrawHandler(EventHandlerCallRef, EventRef event, void* userData)
{
    auto* c = static_cast<PaneContext*>(userData);
    QPainter* p = tk::toPainter(tk::eventDrawContext(event));
    QWidget* gauge = tk::toWidget(c->gauge);
    if (!p || !gauge)
    {
        MyDebugMessage("GetEventParameter failed for kEventControlDraw", kStatusBadInput);
        return kStatusEventNotHandled;
    }
    const int height = gauge->height();
    const ts::TonerLevels& l = c->printer.levels;
    QImage base = picture(c, c->colour ? "colorbase.png" : "consbasemono.png");
    if (!base.isNull())
        p->drawImage(QPoint(0, height - base.height()), base);
    if (c->colour)
    {
        drawBar(*p, picture(c, "cyanbar.png"), 7, height, l.cyan);
        drawBar(*p, picture(c, "magentabar.png"), 22, height, l.magenta);
        drawBar(*p, picture(c, "yellowbar.png"), 37, height, l.yellow);
        drawBar(*p, picture(c, "blackbar.png"), 52, height, l.black);
    }
    else
        drawBar(*p, picture(c, "blackbarmono.png"), 38, height, l.black);
    return kStatusOk;
}

Status
gaugeClickHandler(EventHandlerCallRef, EventRef, void* userData)
{
    auto* c = static_cast<PaneContext*>(userData);
    if (c->orderSuppliesIndex >= 0 && c->orderSuppliesIndex < static_cast<int>(c->links.size()))
        clickLink(c->links[static_cast<std::size_t>(c->orderSuppliesIndex)].get());
    return kStatusEventNotHandled;
}

//
// 'MyEmbedTonerGasGauges()' - The gauge's title and the gauge right of it,
// its help tag, tracking region, drawing and click.
//
void
MyEmbedTonerGasGauges(PaneContext* c, WindowRef window)
{
    if (MyEmbedControl(window, c->userPane, kGaugeTitleID, &c->gaugeTitle, 0) != kStatusOk)
        return;
    tk::setControlText(c->gaugeTitle, localized(c, c->colour ? "_PDE_Toner_Level_Title_Color"
                                                             : "_PDE_Toner_Level_Title_Mono"));
    tk::Rect title = tk::controlBounds(c->gaugeTitle);
    if (!c->colour)
    {
        title.left += kMonoTitleShift;
        title.right += kMonoTitleShift;
        tk::setControlBounds(c->gaugeTitle, title);
    }
    if (MyEmbedControl(window, c->userPane, kGaugeID, &c->gauge, 0) != kStatusOk)
        return;
    tk::setControlTitle(c->gauge, "");
    tk::setControlBounds(c->gauge,
                         {title.bottom - kGaugeTopAboveTitleBottom, title.right + kGaugeGapRight,
                          title.bottom - kGaugeBottomAboveTitleBottom,
                          title.right + (c->colour ? kGaugeRightColour : kGaugeRightMono)});

    const ts::TonerLevels& l = c->printer.levels;
    tk::setControlHelpTag(
        c->gauge, c->colour ? fillLevels(localized(c, "_PDE_Toner_Level_Help_Color"),
                                         {l.cyan, l.magenta, l.yellow, l.black})
                            : fillLevels(localized(c, "_PDE_Toner_Level_Help_Mono"), {l.black}));
    if (c->modernSystem &&
        tk::createMouseTrackingRegion(c->gauge, kGaugeID, nullptr, &c->gaugeRegion) != kStatusOk)
        c->gaugeRegion = nullptr;
    static const tk::EventTypeSpec kDraw[] = {{tk::kEventClassControl, tk::kEventControlDraw}};
    if (tk::installEventHandler(tk::controlEventTarget(c->gauge), gaugeDrawHandler, kDraw, c,
                                &c->gaugeDrawHandler) != kStatusOk)
        c->gaugeDrawHandler = nullptr;
    static const tk::EventTypeSpec kHit[] = {{tk::kEventClassControl, tk::kEventControlHit}};
    if (c->orderSuppliesIndex >= 0 &&
        tk::installEventHandler(tk::controlEventTarget(c->gauge), gaugeClickHandler, kHit, c,
                                &c->gaugeClickHandler) != kStatusOk)
        c->gaugeClickHandler = nullptr;
    tk::drawControl(c->gauge);
}

// --- Status monitor box ------------------------------------------------------------------------

//
// 'jobAccountingStatus()' - Whether the printer enforces job accounting:
// asked once per pane (a silent printer costs the exchange's bound once),
// never for an unreachable printer.
//
int
jobAccountingStatus(PaneContext* c)
{
    if (!c->jobAccounting)
        c->jobAccounting =
            c->printer.reachable && !c->printer.address.empty()
                ? ts::GetJobAccountingStatus(c->printer.address,
                                             ts::communityName(c->printer.address), c->snmp)
                : 0;
    return *c->jobAccounting;
}

Status
checkBoxHandler(EventHandlerCallRef, EventRef event, void* userData)
{
    auto* c = static_cast<PaneContext*>(userData);
    ControlRef hit = nullptr;
    if (tk::eventParameter(event, tk::kEventParamDirectObject, &hit) != kStatusOk)
        return kStatusEventNotHandled;
    if (hit == c->enable.control || hit == c->detailedErrors.control)
    {
        c->enable.changed = true;
        if (tk::controlValue(c->enable.control))
            tk::setControlEnabled(c->detailedErrors.control, true);
        else
        {
            tk::setControlValue(c->detailedErrors.control, 0);
            tk::setControlEnabled(c->detailedErrors.control, false);
        }
    }
    else if (hit == c->jobCompletion.control)
        c->jobCompletion.changed = true;
    return kStatusEventNotHandled;
}

//
// 'stopStatusMonitor()' - Both main boxes off: remove the launcher's login
// item and ask this user's running monitor to end through the launcher's
// --quit, never by process name (other users' monitors and other programs of
// that name are left alone).  Failures are logged; Save goes on.
//
void
stopStatusMonitor()
{
    if (Status st = ts::RemoveLauncherStartupEntry(); st != kStatusOk)
        logf(LogLevel::Warning,
             "NorviTroubleshooting: the status monitor's autostart entry was not removed (%s)",
             statusName(st));
    bool wasRunning = false;
    Status st = ts::quitLauncher(&wasRunning);
    if (st == kStatusOk)
        MyDebugMessage(wasRunning ? "Troubleshooting: the status monitor was asked to end"
                                  : "Troubleshooting: no status monitor runs",
                       st);
    else if (st != kStatusNotFound)
        logf(LogLevel::Warning, "NorviTroubleshooting: %s --quit failed (%s)",
             paths::path(paths::PathId::StatusMonitorLauncher).c_str(), statusName(st));
}

//
// 'saveHandler()' - Save: store the three settings, start the launcher after
// asking (or stop it and remove its login item when both main boxes are
// off), and store the community for the printer.
//
Status
saveHandler(EventHandlerCallRef, EventRef, void* userData)
{
    auto* c = static_cast<PaneContext*>(userData);
    ts::StatusMonitorSettings s;
    s.enabled = tk::controlValue(c->enable.control) != 0;
    s.jobCompletion = tk::controlValue(c->jobCompletion.control) != 0;
    s.detailedErrors = tk::controlValue(c->detailedErrors.control) != 0;
    bool stop = false;
    if (!s.enabled && !s.jobCompletion)
        stop = true;
    else
    {
        tk::AlertSpec alert;
        alert.type = tk::AlertType::Note;
        alert.title = "Norvi Tellwick";
        alert.message = localized(c, "TWKAlertMessage2");
        alert.defaultButton = localized(c, "L10N_Yes");
        alert.cancelButton = localized(c, "L10N_No");
        if (tk::runAlert(alert) == 1)
        {
            if (ts::startLauncher() == kStatusNotFound)
                reportMissingProgram(c, "The status monitor's launcher",
                                     paths::PathId::StatusMonitorLauncher);
        }
        else
        {
            for (ControlRef box :
                 {c->enable.control, c->jobCompletion.control, c->detailedErrors.control})
                tk::setControlValue(box, 0);
            tk::setControlEnabled(c->detailedErrors.control, false);
            stop = true;
            s = {false, false, false};
        }
    }
    c->save.changed = true;
    if (ts::writeStatusMonitorSettings(s) != kStatusOk)
        MyDebugMessage("Troubleshooting: the settings were not written", kStatusIoError);
    if (stop)
        stopStatusMonitor();
    if (c->printer.reachable && !c->printer.address.empty() && c->communityField)
    {
        Status st = ts::storeCommunityName(c->printer.address, tk::controlText(c->communityField));
        if (st == kStatusBadInput)
            tk::alertBeep(); // not ASCII text of 1 to 255 bytes: the stored one stays
    }
    return kStatusEventNotHandled;
}

Status
installHit(ControlRef control, tk::EventHandlerProc proc, void* data, tk::EventHandlerRef* out)
{
    static const tk::EventTypeSpec kHit[] = {{tk::kEventClassControl, tk::kEventControlHit}};
    return tk::installEventHandler(tk::controlEventTarget(control), proc, kHit, data, out);
}

//
// 'MyEmbedTWControls()' - The status-monitor box with its controls, values
// and handlers.  Returns -1 when any control is missing.
//
Status
MyEmbedTWControls(PaneContext* c, WindowRef window)
{
    if (MyEmbedControl(window, c->userPane, kSettingsBoxID, &c->settingsBox, 0) != kStatusOk)
        return kStatusFailed;
    ControlRef statusBox = nullptr, snmpBox = nullptr, intro = nullptr, communityTitle = nullptr;
    ControlRef monitorLink = nullptr;
    struct Part
    {
        std::int32_t id;
        ControlRef* out;
    } parts[] = {{kSaveID, &c->save.control},
                 {kStatusBoxID, &statusBox},
                 {kSNMPBoxID, &snmpBox},
                 {kEnableID, &c->enable.control},
                 {kDetailedErrorsID, &c->detailedErrors.control},
                 {kJobCompletionID, &c->jobCompletion.control},
                 {kIntroductionID, &intro},
                 {kStatusMonitorLinkID, &monitorLink},
                 {kCommunityTitleID, &communityTitle},
                 {kCommunityFieldID, &c->communityField}};
    for (const Part& part : parts)
    {
        if (!GetControlByIdentifier(c->settingsBox, part.id, part.out, true))
            return kStatusFailed;
        if (part.id != kCommunityFieldID && part.id != kStatusMonitorLinkID)
            LocalizeByIdentifier(c->settingsBox, part.id, true);
    }
    LocalizeByIdentifier(c->userPane, kSettingsBoxID, true);
    std::string introduction = localized(c, "_PDE_Tellwick_Introduction");
    if (introduction.size() > kMaxIntroductionBytes)
        introduction.resize(kMaxIntroductionBytes);
    tk::setControlText(intro, introduction);

    c->statusMonitorLink = std::make_unique<URLWidget>();
    URLWidget* w = c->statusMonitorLink.get();
    w->statusMonitor = true;
    w->link.controlID = kStatusMonitorLinkID;
    w->link.title = localized(c, "_PDE_Tellwick_ViewPrinterStatus_Web_Link");
    w->link.help = w->link.title;
    if (MyEmbedURL(c, c->settingsBox, w) != kStatusOk)
        return kStatusFailed;

    const ts::StatusMonitorSettings settings = ts::readStatusMonitorSettings();
    if (jobAccountingStatus(c) == 1)
    {
        tk::setControlEnabled(c->enable.control, false);
        tk::setControlEnabled(c->jobCompletion.control, false);
    }
    else
    {
        tk::setControlValue(c->enable.control, settings.enabled ? 1 : 0);
        tk::setControlValue(c->jobCompletion.control, settings.jobCompletion ? 1 : 0);
    }
    tk::setControlValue(c->detailedErrors.control, settings.detailedErrors ? 1 : 0);
    tk::setControlEnabled(c->detailedErrors.control, tk::controlValue(c->enable.control) != 0);

    if (!c->printer.reachable)
    {
        for (ControlRef off : {c->communityField, communityTitle, snmpBox})
            tk::setControlEnabled(off, false);
    }
    else
        tk::setControlText(c->communityField, ts::communityName(c->printer.address));

    for (ButtonRecord* box : {&c->enable, &c->detailedErrors, &c->jobCompletion})
        if (installHit(box->control, checkBoxHandler, c, &box->handler) != kStatusOk)
            return kStatusFailed;
    if (installHit(c->save.control, saveHandler, c, &c->save.handler) != kStatusOk)
        return kStatusFailed;
    return kStatusOk;
}

void
ReleaseButton(ButtonRecord& r)
{
    if (r.handler)
        logFailure("Troubleshooting: a button's handler was not removed",
                   tk::removeEventHandler(r.handler));
    r.handler = nullptr;
}

// --- Window handler: mouse tracking ------------------------------------------------------------

Status
mouseTrackingHandler(EventHandlerCallRef, EventRef event, void* userData)
{
    auto* c = static_cast<PaneContext*>(userData);
    const bool entered = tk::eventKind(event) == tk::kEventMouseEntered;
    const std::int32_t id = tk::eventTrackingRegionID(event);
    if (id == kGaugeID)
    {
        tk::setCursorShape(c->gauge, entered && c->orderSuppliesIndex >= 0
                                         ? tk::CursorShape::PointingHand
                                         : tk::CursorShape::Arrow);
        return kStatusEventNotHandled;
    }
    auto* w = static_cast<URLWidget*>(tk::eventTrackingRegionReference(event));
    if (!w)
        return kStatusEventNotHandled;
    MyDebugMessage(entered ? "Entered mouse tracking region" : "Exited URL region", kStatusOk);
    applyLinkStyle(w, entered);
    return kStatusEventNotHandled;
}

} // namespace

//
// 'MyCreateCustomContext()' - A new, empty pane context (not initialised).
//
PaneContext*
MyCreateCustomContext()
{
    return new PaneContext();
}

//
// 'MyGetCustomTitle()' - The pane's title from the "Localizable" table,
// loaded once; false releases it and returns null.
//
const std::string*
MyGetCustomTitle(bool create)
{
    return localizedTitleCache(create);
}

//
// 'MyCustomCheckPDEContextCUPS()' - The pane applies to every queue that
// passes the frame's test.
//
Status
MyCustomCheckPDEContextCUPS(PaneContext*)
{
    return kStatusOk;
}

//
// 'MyInitializeCustomContext()' - Open the queue's PPD, decide whether the
// pane applies and read what it needs: queue name, model number, link
// language, colour and status-monitor flags.  Without the status monitor the
// pane is 230 pixels shorter.
//
// Returns the session's or the ticket's error, -9530 when the pane does not
// apply, else 0.
//
Status
MyInitializeCustomContext(PaneContext* c, PMPrintSession session, ControlRef userPane)
{
    c->session = session;
    c->userPane = userPane;
    c->initialized = false;
    Status st = openQueuePPD(session, &c->ppd);

    std::vector<std::string> names;
    std::int32_t current = -1;
    if (host::PMSessionCreatePrinterList(session, &names, &current) == kStatusOk && current >= 0 &&
        static_cast<std::size_t>(current) < names.size())
        c->queueName = names[static_cast<std::size_t>(current)];
    if (!hostVersion(c->systemVersion))
        c->systemVersion = kHostVersion;
    c->modernSystem = c->systemVersion >= kModernSystemVersion;

    if (st == kStatusOk)
    {
        PMTicketRef printerInfo = nullptr;
        st = MyGetTicket(session, host::kPMPrinterInfoTicket, &printerInfo);
    }
    if (st == kStatusOk && MyCheckPDEContextCUPS(c) != kStatusOk)
        st = kStatusPaneNotApplicable;
    if (st == kStatusOk)
    {
        c->bundle = MyGetBundle();
        c->model = MyGetPrinterCupsModelNumber(c);
        if (c->bundle)
            if (std::optional<plist::Value> root =
                    printer::MyGetPropertyList(c->bundle->resourcesPath(), ts::kLinksResource))
                c->language = ts::linkLanguage(*root, c->bundle->preferredLocalizations());
        ppd_file_t* ppd = c->ppd.get();
        c->colour = ppd->color_device != 0;
        c->hasStatusMonitor = ppdFindAttr(ppd, kHasStatusMonitorKeyword, nullptr) != nullptr ||
                              ppdFindOption(ppd, kHasStatusMonitorKeyword) != nullptr;
        ppdMarkDefaults(ppd);
        c->initialized = true;
    }
    if (!c->hasStatusMonitor && userPane)
    {
        tk::Rect bounds = tk::controlBounds(userPane);
        bounds.bottom = std::max(bounds.top, bounds.bottom - kNoStatusMonitorShrink);
        tk::setControlBounds(userPane, bounds);
        logFailure("Troubleshooting: the pane's height was not changed",
                   AdjustPaneHeight(userPane, static_cast<std::uint32_t>(bounds.height())));
    }
    return st;
}

//
// 'MySyncPaneFromTicket()' - The pane shows nothing of the ticket.
//
Status
MySyncPaneFromTicket(PaneContext*, PMPrintSession)
{
    return kStatusOk;
}

//
// 'MySyncTicketFromPane()' - Tell the job whether the queue has the status
// monitor: "NRVHasTW" = "1" or "0".  Returns the ticket's status.
//
Status
MySyncTicketFromPane(PaneContext* c, PMPrintSession session)
{
    MyDebugMessage("Troubleshooting Pane --- MySyncTicketFromPane", kStatusOk);
    PMTicketRef settings = nullptr;
    if (Status st = MyGetTicket(session, host::kPMPrintSettingsTicket, &settings); st != kStatusOk)
        return st;
    return MySetPPDValue(settings, kHasStatusMonitorKeyword,
                         std::string(c->hasStatusMonitor ? "1" : "0"));
}

//
// 'MyGetSummaryText()' - The pane has no summary: always -9530.
//
Status
MyGetSummaryText(PaneContext*, plist::Array&, plist::Array&)
{
    return kStatusPaneNotApplicable;
}

namespace
{

// What the printer query found out: reachability, address, toner levels and, for a queue with
// the status monitor, whether the printer enforces job accounting.
struct PrinterAnswer
{
    ts::PrinterQuery printer;
    std::optional<int> jobAccounting;
};

//
// 'RebuildControls()' - Take every control out of the pane and build them
// again from the interface file with what the context knows now; handlers
// installed for an open pane are put back.
//
void
RebuildControls(PaneContext* c)
{
    const bool open = c->windowHandler != nullptr;
    logFailure("Troubleshooting: the window's handler was not removed", MyCustomRemoveCallbacks(c));
    for (const auto& w : c->links)
        ReleaseURLWidget(w.get());
    ReleaseURLWidget(c->statusMonitorLink.get());
    for (ButtonRecord* r : {&c->save, &c->enable, &c->detailedErrors, &c->jobCompletion})
    {
        ReleaseButton(*r);
        r->control = nullptr;
    }
    for (tk::EventHandlerRef* h : {&c->gaugeDrawHandler, &c->gaugeClickHandler})
    {
        if (*h)
            logFailure("Troubleshooting: a gauge's handler was not removed",
                       tk::removeEventHandler(*h));
        *h = nullptr;
    }
    tk::releaseMouseTrackingRegion(c->gaugeRegion);
    c->gaugeRegion = nullptr;
    for (ControlRef* control : {&c->gaugeTitle, &c->gauge, &c->linksBox, &c->settingsBox})
    {
        if (*control)
            tk::disposeControl(*control);
        *control = nullptr;
    }
    c->communityField = nullptr;
    c->embedded = false;
    if (MyWithInterfaceWindow([c](WindowRef window) {
            return MyEmbedCustomControls(c, window, c->userPane);
        }) != kStatusOk)
        MyDebugMessage("Troubleshooting: the controls were not built again", kStatusFailed);
    if (open)
        logFailure("Troubleshooting: the window's handler was not put back",
                   MyCustomInstallCallbacks(c));
}

// How often, and how many times at most, a rebuild looks again whether the pointer has left.
constexpr int kPointerWaitMs = 100;
constexpr int kPointerWaitTries = 50;

// True while the pointer is over the pane on screen.
bool
pointerOverPane(const PaneContext* c)
{
    const QWidget* pane = tk::toWidget(c->userPane);
    return pane && pane->isVisible() && pane->rect().contains(pane->mapFromGlobal(QCursor::pos()));
}

//
// 'RebuildWhenPointerAway()' - Rebuild the controls, but not under the
// pointer: while it is over the pane the rebuild waits (at most five
// seconds), and the session counts the answer as still to come.
//
void
RebuildWhenPointerAway(PaneContext* c, int triesLeft)
{
    if (triesLeft > 0 && pointerOverPane(c))
    {
        if (!c->rebuildWait)
        {
            c->rebuildWait = new QObject(tk::toWidget(c->userPane));
            c->session->notePrinterAnswers(1);
        }
        QTimer::singleShot(kPointerWaitMs, c->rebuildWait,
                           [c, triesLeft]() { RebuildWhenPointerAway(c, triesLeft - 1); });
        return;
    }
    if (c->rebuildWait)
    {
        delete c->rebuildWait.data();
        c->session->notePrinterAnswers(-1);
    }
    RebuildControls(c);
}

//
// 'FillInPrinterAnswer()' - Take the printer query's answer.  Before the
// controls are built nothing else is needed; after, a printer that answered
// (links to its pages, gauges, the SNMP group) has the pane built again from
// the answer, once the pointer is not over it; one that did not changes
// nothing, the pane was built so.
//
void
FillInPrinterAnswer(PaneContext* c, PrinterAnswer& answer)
{
    c->printer = std::move(answer.printer);
    if (answer.jobAccounting)
        c->jobAccounting = answer.jobAccounting;
    if (c->embedded && c->printer.reachable)
        RebuildWhenPointerAway(c, kPointerWaitTries);
}

//
// 'QueryPrinter()' - Start the printer query on a worker thread, once:
// FillInPrinterAnswer takes the answer when it comes.
//
void
QueryPrinter(PaneContext* c)
{
    if (c->printerAsked)
        return;
    c->printerAsked = true;
    PrinterAddressSource source = printerAddressSource(c->session);
    if (source.uri.empty())
        return;
    const bool accounting = c->hasStatusMonitor;
    const ts::SNMPExchange snmp = c->snmp;
    c->printerAnswers.start<PrinterAnswer>(
        c->session,
        [source, accounting, snmp](std::stop_token stop) {
            PrinterAnswer answer;
            std::optional<std::string> url = GetPrinterURL(source);
            if (!url || stop.stop_requested())
                return answer;
            ts::QueryTonerLevels(*url, answer.printer);
            if (accounting && !stop.stop_requested())
                answer.jobAccounting = answer.printer.reachable && !answer.printer.address.empty()
                                           ? ts::GetJobAccountingStatus(
                                                 answer.printer.address,
                                                 ts::communityName(answer.printer.address), snmp)
                                           : 0;
            return answer;
        },
        [c](PrinterAnswer& answer) { FillInPrinterAnswer(c, answer); });
}

} // namespace

//
// 'MyEmbedCustomControls()' - Start the printer query (toner levels, job
// accounting), then build the gauges (when the printer has answered with a
// black level), the links box and the status-monitor box (when the queue has
// the status monitor).  A printer that answers later has the pane built again.
//
// Returns 0, or -1 when a control of the status-monitor box is missing.
//
Status
MyEmbedCustomControls(PaneContext* c, WindowRef window, ControlRef parentPane)
{
    if (!c)
        return kStatusOk;
    c->userPane = parentPane;
    // A failed embed is tried again at the next open: start from nothing.
    for (const auto& w : c->links)
        ReleaseURLWidget(w.get());
    c->links.clear();
    ReleaseURLWidget(c->statusMonitorLink.get());
    c->statusMonitorLink.reset();
    for (ButtonRecord* r : {&c->save, &c->enable, &c->detailedErrors, &c->jobCompletion})
        ReleaseButton(*r);
    if (c->modernSystem && !c->embedded)
        QueryPrinter(c);

    if (c->bundle)
    {
        if (std::optional<plist::Value> root =
                printer::MyGetPropertyList(c->bundle->resourcesPath(), ts::kLinksResource))
        {
            ts::LinkContext lc{c->printer.reachable,
                               c->printer.address,
                               c->model,
                               c->language,
                               c->queueName.value_or(std::string()),
                               paths::path(paths::PathId::SupportCentre)};
            ts::WebLinkList list = ts::readWebLinks(*root, lc, [c](std::string_view key) {
                return c->bundle->findLocalizedString(key);
            });
            c->orderSuppliesIndex = list.orderSuppliesIndex;
            for (ts::WebLink& link : list.links)
            {
                auto w = std::make_unique<URLWidget>();
                w->link = std::move(link);
                c->links.push_back(std::move(w));
            }
        }
    }

    const bool gauges = c->printer.reachable && c->printer.levels.black >= 0;
    if (gauges && !c->gauge)
        MyEmbedTonerGasGauges(c, window);
    if (MyEmbedControl(window, parentPane, kLinksBoxID, &c->linksBox,
                       gauges ? 0 : kLinksRaiseWithoutGauge) == kStatusOk)
    {
        LocalizeByIdentifier(parentPane, kLinksBoxID, true);
        for (std::int32_t id = ts::kFirstLinkID;
             id < ts::kFirstLinkID + static_cast<std::int32_t>(ts::kMaxLinks); ++id)
            if (ControlRef unused = GetControlByIdentifier(c->linksBox, id, nullptr, true))
                tk::setControlVisibility(unused, false, false);
        for (const auto& w : c->links)
            logFailure("Troubleshooting: a link was not placed",
                       MyEmbedURL(c, c->linksBox, w.get()));
    }

    Status st = kStatusOk;
    if (c->hasStatusMonitor)
        st = MyEmbedTWControls(c, window);
    c->embedded = true;
    if (c->gauge)
        tk::drawControl(c->gauge);
    return st;
}

//
// 'MyCustomInstallCallbacks()' - The window's mouse-tracking handler (links
// and gauge hover).
//
Status
MyCustomInstallCallbacks(PaneContext* c)
{
    if (!c || c->windowHandler || (c->links.empty() && !c->gauge && !c->statusMonitorLink))
        return kStatusOk;
    tk::WindowRef window = tk::windowOfControl(c->userPane);
    if (!window)
        return kStatusOk;
    static const tk::EventTypeSpec kMouse[] = {{tk::kEventClassMouse, tk::kEventMouseEntered},
                                               {tk::kEventClassMouse, tk::kEventMouseExited}};
    if (tk::installEventHandler(tk::windowEventTarget(window), mouseTrackingHandler, kMouse, c,
                                &c->windowHandler) != kStatusOk)
        c->windowHandler = nullptr;
    if (c->gauge)
        tk::setControlVisibility(c->gauge, true, true);
    return kStatusOk;
}

//
// 'MyCustomRemoveCallbacks()' - Remove the window's handler.
//
Status
MyCustomRemoveCallbacks(PaneContext* c)
{
    if (c && c->windowHandler)
    {
        logFailure("Troubleshooting: the window's handler was not removed",
                   tk::removeEventHandler(c->windowHandler));
        c->windowHandler = nullptr;
    }
    return kStatusOk;
}

//
// 'MyCustomHandleEvent()' - Commands are read and passed on: -9874 for each.
//
Status
MyCustomHandleEvent(EventHandlerCallRef, EventRef event, PaneContext*)
{
    tk::Command command;
    if (tk::eventClass(event) == tk::kEventClassCommand)
        logFailure("Troubleshooting: a command event without its command",
                   tk::eventParameter(event, tk::kEventParamDirectObject, &command));
    return kStatusEventNotHandled;
}

//
// 'MyReleaseCustomContext()' - Remove the handlers and tracking regions,
// then free the context.
//
void
MyReleaseCustomContext(PaneContext* c)
{
    if (!c)
        return;
    c->printerAnswers.stop();
    if (c->rebuildWait)
    {
        delete c->rebuildWait.data(); // its timer goes with it
        c->session->notePrinterAnswers(-1);
    }
    logFailure("Troubleshooting: the window's handler was not removed", MyCustomRemoveCallbacks(c));
    for (const auto& w : c->links)
        ReleaseURLWidget(w.get());
    ReleaseURLWidget(c->statusMonitorLink.get());
    for (ButtonRecord* r : {&c->save, &c->enable, &c->detailedErrors, &c->jobCompletion})
        ReleaseButton(*r);
    for (tk::EventHandlerRef* h : {&c->gaugeDrawHandler, &c->gaugeClickHandler})
        if (*h)
            logFailure("Troubleshooting: a gauge's handler was not removed",
                       tk::removeEventHandler(*h));
    tk::releaseMouseTrackingRegion(c->gaugeRegion);
    delete c;
}

} // namespace norvi::pde
