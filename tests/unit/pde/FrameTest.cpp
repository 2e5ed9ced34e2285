// The plug-in frame, driven through the test plug-in exactly as the dialog drives a pane.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <filesystem>
#include <regex>

#include "host/PlugInHost.h"
#include "host/StandInSession.h"
#include "platform/toolkit/QtBridge.h"
#include "platform/toolkit/Toolkit.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestSupport.h"

namespace
{

using namespace norvi;
using host::LoadedPlugIn;
using plist::Dictionary;
using plist::Value;
namespace tk = norvi::toolkit;

// Creator code the plug-in must report from its prologue, and the first half of every control ID
// that control() looks up.
constexpr tk::FourCharCode kSignature = tk::FourCC("NTST");

// Reads the fixture from disk on each call, so a test can edit its copy without changing what
// other cases start from.
std::string
fixturePPD()
{
    return test::readFile(std::string(NORVI_TEST_FIXTURES) + "/norvi-test.ppd");
}

//
// 'FrameTest' - A dialog window with a pane, a session on a PPD, and the test plug-in.
//
class FrameTest : public ::testing::Test
{
  protected:
    void
    SetUp() override
    {
        // The session comes first, so start() always has a session to hand to the plug-in.
        usePPD(fixturePPD());
        window_ = tk::makeWindow("dialog", 600, 300);
        // The plug-in embeds its controls in this pane, and their bounds come out offset by its
        // origin, as OpenRetriesAFailedEmbed checks.
        pane_ = tk::makeUserPane(tk::windowRootControl(window_), tk::Rect{40, 20, 200, 498});
    }

    // As the dialog does: terminate the pane, drop the window (and the
    // controls the plug-in made), and only then unload the plug-in.
    void
    TearDown() override
    {
        // Tests that reset plugIn_ themselves can leave it null; terminate's status is discarded
        // because teardown has nothing to report it to.
        if (plugIn_)
            (void)plugIn_->terminate();
        tk::disposeWindow(window_);
        plugIn_.reset();
    }

    // Replaces the whole session with one for a single printer whose PPD is the written file; the
    // name parameter lets a test make an overlong path.
    void
    usePPD(const std::string& text, const std::string& name = "queue.ppd")
    {
        std::string path = dir_.file(name);
        test::writeFile(path, text);
        // A plug-in still holding the previous session must be reset before this call, as the loop
        // in AppliesOnlyToNorviQueues does.
        session_ = std::make_unique<host::StandInSession>(
            std::vector<host::PrinterSpec>{{"Office", path, "socket://127.0.0.1:9100", false}}, 0);
        session_->resetTickets("report", {});
    }

    void
    script(Dictionary entries)
    {
        // The test plug-in reads this dictionary to fail or throw on cue (FailEmbeds, FailSummary,
        // ThrowInSync), so tests set it before start().
        session_->setData("com.norvi.test.Script", Value(std::move(entries)));
    }

    // Load the plug-in and run it up to an initialised pane.
    Status
    start()
    {
        // Stops at the first failing stage and returns its status unchanged, so a failed prologue
        // never reaches initialize.
        std::string error;
        plugIn_ =
            LoadedPlugIn::load(std::string(NORVI_TEST_PLUGIN_DIR) + "/NorviTestPane.plugin", error);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void.
        EXPECT_TRUE(plugIn_) << error;
        if (!plugIn_)
            return kStatusFailed;
        if (Status st = plugIn_->prologue(); st != kStatusOk)
            return st;
        return plugIn_->initialize(pane_, session_.get());
    }

    tk::ControlRef
    control(std::int32_t number)
    {
        // Starts null and findControl's status is ignored, so an unknown number yields nullptr
        // rather than an error.
        tk::ControlRef c = nullptr;
        (void)tk::findControl(window_, tk::ControlID{kSignature, number}, &c);
        return c;
    }

    std::string
    status()
    {
        // Control 20 is the plug-in's status text, which reads "events=N last=X" in the tests
        // below.
        tk::ControlRef c = control(20);
        return c ? tk::controlText(c) : "(no status control)";
    }

    // Members are destroyed in reverse order, so the temporary directory holding the PPD outlives
    // the session that points at it.
    test::TempDir dir_;
    // Pins the language for the fixture's lifetime, so the localised strings read from the bundle
    // are predictable.
    test::ScopedEnv language_{"LANGUAGE", "en"};
    std::unique_ptr<host::StandInSession> session_;
    tk::WindowRef window_ = nullptr;
    tk::ControlRef pane_ = nullptr;
    std::unique_ptr<LoadedPlugIn> plugIn_;
};

TEST_F(FrameTest, InterfaceQueriesAndReferenceCounts)
{
    ASSERT_EQ(start(), kStatusOk);
    void* instance = plugIn_->instance();
    // The instance's first word points to its base vtable, which is the layout this cast relies
    // on.
    auto* base = *static_cast<host::IUnknownVTbl**>(instance);
    EXPECT_EQ(base->reserved, nullptr);

    // The base interface is the instance itself, with its count raised by one.
    void* same = nullptr;
    ASSERT_EQ(base->QueryInterface(instance, host::uuidBytes(host::kIUnknownUUID), &same),
              kStatusOk);
    EXPECT_EQ(same, instance);
    // start() leaves the count at 1 and the query above raised it to 2, so AddRef answers 3 and
    // two releases bring it back to 1.
    EXPECT_EQ(base->AddRef(instance), 3u);
    EXPECT_EQ(base->Release(instance), 2u);
    EXPECT_EQ(base->Release(instance), 1u);

    // Any other interface: null and 0x80000004.
    void* other = reinterpret_cast<void*>(1);
    // The out pointer starts as a non-null dummy, so the test can see the failed query overwrite
    // it with null.
    EXPECT_EQ(base->QueryInterface(instance,
                                   host::uuidBytes("D1F5E2A4-0000-4000-8000-000000000001"), &other),
              static_cast<Status>(0x80000004u));
    EXPECT_EQ(other, nullptr);

    // Each pane-interface query makes a new object.
    void* pane = nullptr;
    ASSERT_EQ(base->QueryInterface(instance, host::uuidBytes(host::kPDEPaneInterfaceUUID), &pane),
              kStatusOk);
    // A fresh object per query, distinct from the one the loader holds; it is released through the
    // caller's variable, unlike the base Release.
    EXPECT_NE(pane, plugIn_->paneInterface());
    auto* paneObject = static_cast<host::PaneInterface*>(pane);
    host::PMPlugInAPIVersion version{};
    EXPECT_EQ(paneObject->vtbl->GetAPIVersion(paneObject, &version), kStatusOk);
    EXPECT_EQ(version.buildVersionMajor, 1u);
    EXPECT_EQ(version.buildVersionMinor, 0u);
    EXPECT_EQ(version.baseVersionMajor, 1u);
    EXPECT_EQ(version.baseVersionMinor, 0u);
    EXPECT_EQ(paneObject->vtbl->Release(&paneObject), kStatusOk);

    // Null instances: retain answers 1, release 0.
    EXPECT_EQ(base->AddRef(nullptr), 1u);
    EXPECT_EQ(base->Release(nullptr), 0u);
}

TEST_F(FrameTest, PMReleaseAlwaysNullsTheCallersVariable)
{
    ASSERT_EQ(start(), kStatusOk);
    host::PaneInterface* pane = plugIn_->paneInterface();
    // After this Retain the object has two references, so the Release below must not destroy it.
    ASSERT_EQ(pane->vtbl->Retain(pane), kStatusOk);
    host::PaneInterface* variable = pane;
    EXPECT_EQ(pane->vtbl->Release(&variable), kStatusOk);
    EXPECT_EQ(variable, nullptr) << "nulled although a reference remains";
    host::PMPlugInAPIVersion version{};
    EXPECT_EQ(pane->vtbl->GetAPIVersion(pane, &version), kStatusOk) << "the object lives on";
}

TEST_F(FrameTest, PrologueReportsThePlugInsConstants)
{
    ASSERT_EQ(start(), kStatusOk);
    EXPECT_EQ(plugIn_->creator, kSignature);
    EXPECT_EQ(plugIn_->optionKind, "com.norvi.test.pane");
    EXPECT_EQ(plugIn_->title, "Test Pane");
    EXPECT_EQ(plugIn_->maxWidth, 478u);
    EXPECT_EQ(plugIn_->maxHeight, 160u);
}

TEST_F(FrameTest, PrologueWithoutAPaneContextFails)
{
    // Set before loading, so the plug-in's prologue runs without making a pane context.
    test::ScopedEnv noContext("NORVI_TEST_PANE_NO_CONTEXT", "1");
    std::string error;
    plugIn_ =
        LoadedPlugIn::load(std::string(NORVI_TEST_PLUGIN_DIR) + "/NorviTestPane.plugin", error);
    ASSERT_TRUE(plugIn_) << error;
    EXPECT_EQ(plugIn_->prologue(), kStatusPaneNotApplicable);
    EXPECT_EQ(plugIn_->terminate(), kStatusOk) << "the context is still returned and freed";
}

TEST_F(FrameTest, AppliesOnlyToNorviQueues)
{
    struct Case
    {
        const char* name;
        std::string from;
        std::string to;
        Status expected;
    } cases[] = {
        {"manufacturer exactly Norvi", "", "", kStatusOk},
        {"manufacturer with more text", "*Manufacturer: \"Norvi\"", "*Manufacturer: \"Norvi Inc\"",
         kStatusPaneNotApplicable},
        {"manufacturer in lower case", "*Manufacturer: \"Norvi\"", "*Manufacturer: \"norvi\"",
         kStatusPaneNotApplicable},
        {"image smoothing instead of raster", "NRVHasNRaster", "NRVImageSmoothing", kStatusOk},
        {"neither marker option", "NRVHasNRaster", "NRVSomethingElse", kStatusPaneNotApplicable},
        {"the plug-in's own option missing", "NRVColor", "NRVColour", kStatusPaneNotApplicable},
    };
    for (const Case& c : cases)
    {
        // Each case edits a fresh copy; an empty "from" skips the loop and leaves the fixture
        // unchanged, which must apply.
        std::string text = fixturePPD();
        // The next search starts after the inserted text, so a replacement that contains the
        // searched text cannot loop forever.
        for (std::size_t at = c.from.empty() ? std::string::npos : text.find(c.from);
             at != std::string::npos; at = text.find(c.from, at + c.to.size()))
            text.replace(at, c.from.size(), c.to);
        usePPD(text);
        EXPECT_EQ(start(), c.expected) << c.name;
        EXPECT_EQ(plugIn_->applies, c.expected == kStatusOk) << c.name;
        // Unloaded before the next case's usePPD replaces the session this plug-in was given.
        plugIn_.reset();
    }

    // A PPD path longer than 127 bytes is refused before it is opened.
    usePPD(fixturePPD(), std::string(130, 'p') + ".ppd");
    // The overlong path surfaces as kStatusNotFound, not as not-applicable.
    EXPECT_EQ(start(), kStatusNotFound);
}

TEST_F(FrameTest, OpenRetriesAFailedEmbed)
{
    script({{"FailEmbeds", Value::int64(1)}});
    ASSERT_EQ(start(), kStatusOk);
    // The first open fails under FailEmbeds, and the test then proves that a second open after
    // close is still possible.
    EXPECT_EQ(plugIn_->open(), kStatusFailed);
    EXPECT_EQ(control(11), nullptr) << "nothing embedded after the failure";
    ASSERT_EQ(plugIn_->close(), kStatusOk);

    ASSERT_EQ(plugIn_->open(), kStatusOk);
    tk::ControlRef popUp = control(11);
    ASSERT_NE(popUp, nullptr);
    EXPECT_EQ(tk::windowOfControl(popUp), window_);
    // Pop-up items are numbered from 1, so item 2 is the second choice;
    // ControlChangesReachTheTicket picks it by value "2".
    EXPECT_EQ(tk::popUpItemCount(popUp), 2);
    EXPECT_EQ(tk::popUpItemText(popUp, 2), "Grayscale");
    EXPECT_EQ(tk::controlTitle(control(10)), "Colour:") << "localised from the bundle";
    // Controls keep their window layout, offset by the pane's origin (20, 40).
    EXPECT_EQ(tk::controlBounds(popUp), (tk::Rect{58, 170, 86, 350}));

    // Later opens reuse the controls.
    ASSERT_EQ(plugIn_->close(), kStatusOk);
    ASSERT_EQ(plugIn_->open(), kStatusOk);
    EXPECT_EQ(control(11), popUp);
}

TEST_F(FrameTest, HelpCommandNeverReachesThePlugIn)
{
    ASSERT_EQ(start(), kStatusOk);
    ASSERT_EQ(plugIn_->open(), kStatusOk);
    // The help command is answered by the frame itself, so the plug-in's event count stays at 0.
    EXPECT_EQ(tk::sendCommand(window_, tk::kCommandHelp), kStatusOk) << "handled by the frame";
    EXPECT_EQ(status(), "events=0 last=");
    // The plug-in counts this command yet still answers not-handled, so the status changes even
    // though the call reports no handling.
    EXPECT_EQ(tk::sendCommand(window_, tk::FourCC("NTcm")), kStatusEventNotHandled);
    EXPECT_EQ(status(), "events=1 last=NTcm");

    // Closed panes hear nothing.
    ASSERT_EQ(plugIn_->close(), kStatusOk);
    // After close the command still goes unhandled, and the unchanged count shows the plug-in
    // never saw it.
    EXPECT_EQ(tk::sendCommand(window_, tk::FourCC("NTcm")), kStatusEventNotHandled);
    EXPECT_EQ(status(), "events=1 last=NTcm");
}

TEST_F(FrameTest, SummaryArraysAreReleasedOnFailure)
{
    ASSERT_EQ(start(), kStatusOk);
    plist::Array titles, values;
    ASSERT_EQ(plugIn_->summary(titles, values), kStatusOk);
    EXPECT_EQ(titles, (plist::Array{Value("Colour")}));
    EXPECT_EQ(values, (plist::Array{Value("Color")}));
    // Unloaded so the script below is in place before the next start().
    plugIn_.reset();

    script({{"FailSummary", Value(true)}});
    ASSERT_EQ(start(), kStatusOk);
    // Called through the slot itself: both outputs must come back null.
    plist::Value* t = reinterpret_cast<plist::Value*>(1);
    plist::Value* v = reinterpret_cast<plist::Value*>(1);
    host::PaneInterface* pane = plugIn_->paneInterface();
    host::PMPDEContext context = nullptr;
    std::uint32_t creator = 0, w = 0, h = 0;
    const char *kind = nullptr, *title = nullptr;
    // A second context made straight through the vtable, apart from start()'s; it is terminated
    // here, while TearDown terminates the other.
    ASSERT_EQ(pane->vtbl->Prologue(&context, &creator, &kind, &title, &w, &h), kStatusOk);
    std::uint32_t flags = 0;
    ASSERT_EQ(pane->vtbl->Initialize(context, &flags, nullptr, pane_, session_.get()), kStatusOk);
    EXPECT_EQ(pane->vtbl->GetSummaryText(context, &t, &v), kStatusPaneNotApplicable);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(pane->vtbl->Terminate(context, kStatusOk), kStatusOk);
    EXPECT_EQ(pane->vtbl->Terminate(nullptr, kStatusOk), kStatusOk) << "a null context is fine";
}

TEST_F(FrameTest, ExceptionsInHooksBecomeStatusCodes)
{
    script({{"ThrowInSync", Value(true)}});
    ASSERT_EQ(start(), kStatusOk);
    // The hook throws under ThrowInSync; the frame catches it and answers kStatusPaneNotApplicable
    // instead of letting it escape.
    EXPECT_EQ(plugIn_->syncTicketFromPane(session_.get()), kStatusPaneNotApplicable);
}

TEST_F(FrameTest, ControlChangesReachTheTicket)
{
    // The ticket starts at Color, so the later Gray can only come from the control change.
    session_->resetTickets("report", {{"NRVColor", "Color"}});
    ASSERT_EQ(start(), kStatusOk);
    ASSERT_EQ(plugIn_->open(), kStatusOk);

    // The user picks "Grayscale": a menu command the pane handles.
    ASSERT_EQ(tk::simulateUserSetValue(control(11), "2"), kStatusOk);
    EXPECT_EQ(status(), "events=1 last=none");
    ASSERT_EQ(tk::simulateUserSetValue(control(30), "1"), kStatusOk);

    // Keys through the pane's filter: digits pass, a letter beeps.
    auto* note = qobject_cast<QLineEdit*>(tk::toWidget(control(40)));
    ASSERT_TRUE(note);
    // Read before the keys are sent, so the check counts only the beep the letter causes.
    int beeps = tk::alertBeepCount();
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QKeyEvent digit(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, "5");
    QApplication::sendEvent(note, &letter);
    QApplication::sendEvent(note, &digit);
    EXPECT_EQ(note->text(), "5");
    EXPECT_EQ(tk::alertBeepCount(), beeps + 1);

    ASSERT_EQ(plugIn_->syncTicketFromPane(session_.get()), kStatusOk);
    Value& settings = session_->printSettings();
    // Item "Grayscale" is stored under its choice keyword "Gray" in the PPD dictionary of the
    // print settings.
    EXPECT_EQ(*plist::findString(&*settings.find(host::kPPDDictKey), "NRVColor"), "Gray");
    const Value* state = settings.find("com.norvi.test.PaneState");
    ASSERT_TRUE(state);
    EXPECT_EQ(plist::findBoolean(state, "Stapled"), true);
    EXPECT_EQ(*plist::findString(state, "Note"), "5");

    // And back: a ticket change shows in the controls.
    (*settings.find(host::kPPDDictKey)->asDictionary())["NRVColor"] = Value("Color");
    ASSERT_EQ(plugIn_->syncPaneFromTicket(session_.get()), kStatusOk);
    EXPECT_EQ(tk::controlValue(control(11)), 1);
}

} // namespace
