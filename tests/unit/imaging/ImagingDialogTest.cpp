// The Imaging pane in norvi-print, in process and offscreen, on the sample PPD with no printer:
// the colour adjustments dialog opened from the pane by the scripted mode, its picture with the
// preview kept for a person to look at, the preview's redraw time while a slider moves, and
// what OK, Defaults and a black-and-white slot do to the job.
#include "host/dialog/DialogOptions.h"
#include "host/dialog/PrintDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QWidget>

#include <filesystem>

#include "platform/toolkit/QtBridge.h"
#include "tests/support/DialogTestSupport.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestSupport.h"

namespace
{

using namespace norvi;
namespace tk = norvi::toolkit;

constexpr tk::ControlID
imagingControl(std::int32_t number)
{
    return {tk::FourCC("NTCL"), number};
}

// Watches for the colour adjustments dialog: when it is about to show (set up
// completely), it keeps its picture and times redraws of the preview while
// the lightness slider moves, then puts the slider back.
class AdjustmentsWatcher : public QObject
{
  public:
    std::string picture;       // where the dialog's picture goes; empty: none
    int shown = 0;             // dialogs seen
    double redrawMs = -1;      // mean time of one preview redraw
    std::vector<bool> enabled; // the six sliders, enabled or not

    bool
    eventFilter(QObject* watched, QEvent* event) override
    {
        auto* w = qobject_cast<QWidget*>(watched);
        if (event->type() != QEvent::Show || !w || !w->isWindow() ||
            w->objectName() != "ColorAdjustments")
            return false;
        shown++;
        tk::WindowRef window = tk::toWindow(w);
        tk::ControlRef preview = nullptr, lightness = nullptr;
        if (tk::findControl(window, imagingControl(3002), &preview) != kStatusOk ||
            tk::findControl(window, imagingControl(3010), &lightness) != kStatusOk)
            return false;
        enabled.clear();
        for (std::int32_t id = 3010; id <= 3060; id += 10)
        {
            tk::ControlRef slider = nullptr;
            (void)tk::findControl(window, imagingControl(id), &slider);
            enabled.push_back(slider && tk::isControlEnabled(slider));
        }
        if (!picture.empty())
            w->grab().save(QString::fromStdString(picture));

        // Every redraw recomputes the picture from the sliders' values.
        const std::int32_t start = tk::controlValue(lightness);
        QWidget* previewWidget = tk::toWidget(preview);
        constexpr int kRedraws = 40;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kRedraws; i++)
        {
            tk::setControlValue(lightness, (i % 61) - 30);
            (void)previewWidget->grab();
        }
        redrawMs = static_cast<double>(timer.nsecsElapsed()) / 1e6 / kRedraws;
        tk::setControlValue(lightness, start);
        return false;
    }
};

// One scripted run of norvi-print on the sample PPD, with the watcher on.
class ImagingRun
{
  public:
    explicit ImagingRun(std::vector<std::string> args, std::string picture = {})
        : filter_("NORVI_FILTER", NORVI_TEST_FILTER),
          monitor_("NORVI_STATUS_MONITOR_DIR", dir_.file("none")),
          prefs_("NORVI_USER_PREFERENCES_DIR", dir_.file("prefs"))
    {
        // The Imaging plug-in alone: the build's test plug-in also sets NRVColor.
        std::filesystem::create_directory(dir_.file("plugins"));
        std::filesystem::create_directory_symlink(NORVI_TEST_PLUGIN_DIR "/NorviImaging.plugin",
                                                  dir_.file("plugins/NorviImaging.plugin"));
        std::vector<std::string> all = {
            "norvi-print", "--ppd",    NORVI_TEST_SAMPLE_PPD, "--plugin-dir", dir_.file("plugins"),
            "--no-window", "--output", dir_.file("out.ps"),   "--pane",       "NorviImaging"};
        all.insert(all.end(), args.begin(), args.end());
        all.push_back(NORVI_TEST_SAMPLE_JOB);
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        dialog::DialogOptions o;
        std::string error;
        EXPECT_EQ(dialog::parseDialogOptions(static_cast<int>(argv.size()), argv.data(), o, error),
                  kStatusOk)
            << error;
        watcher.picture = std::move(picture);
        qApp->installEventFilter(&watcher);
        dialog_ = std::make_unique<dialog::PrintDialog>(o);
        status_ = dialog_->run();
        qApp->removeEventFilter(&watcher);
    }

    int
    status() const
    {
        return status_;
    }

    std::optional<std::string>
    option(const std::string& name) const
    {
        return test::jobOption(*dialog_, name);
    }

    std::string
    job() const
    {
        return test::readFile(dir_.file("out.ps"));
    }

    AdjustmentsWatcher watcher;

  private:
    test::TempDir dir_;
    test::ScopedEnv filter_;
    test::ScopedEnv monitor_;
    test::ScopedEnv prefs_;
    std::unique_ptr<dialog::PrintDialog> dialog_;
    int status_ = -1;
};

TEST(ImagingPane, AdjustmentsDialogKeepsItsSlidersOnOK)
{
    std::filesystem::create_directories(NORVI_TEST_SCREENSHOTS);
    const std::string picture = std::string(NORVI_TEST_SCREENSHOTS) + "/ColorAdjustments.png";
    std::filesystem::remove(picture);
    ImagingRun run({"--press", "NTCL:4030", "--control", "NTCL:3010=20", "--control",
                    "NTCL:3030=-6", "--control", "NTCL:3060=30", "--press", "ok"},
                   picture);
    ASSERT_EQ(run.status(), dialog::kExitPrinted);
    EXPECT_EQ(run.watcher.shown, 1);
    EXPECT_TRUE(std::filesystem::exists(picture));
    EXPECT_EQ(run.option("NRVLightness"), "Lightness_20");
    EXPECT_EQ(run.option("NRVContrast"), "Contrast_-6");
    EXPECT_EQ(run.option("NRVYellowBlue"), "YellowBlue_30");
    EXPECT_EQ(run.option("NRVSaturation"), "Saturation_0");
    EXPECT_NE(run.job().find("%%BeginFeature: *NRVLightness Lightness_20"), std::string::npos);
    EXPECT_EQ(run.watcher.enabled, std::vector<bool>(6, true));
    EXPECT_GT(run.watcher.redrawMs, 0);
    std::cout << "preview redraw while a slider moves (230 x 334, offscreen): "
              << run.watcher.redrawMs << " ms\n";
}

TEST(ImagingPane, AdjustmentsDialogDefaultsAndBlackAndWhite)
{
    // Defaults, then OK: every adjustment back at its neutral choice.
    ImagingRun defaults({"--press", "NTCL:4030", "--control", "NTCL:3010=12", "--control",
                         "NTCL:3040=-4", "--press", "NTCL:3000", "--press", "ok"});
    ASSERT_EQ(defaults.status(), dialog::kExitPrinted);
    EXPECT_EQ(defaults.option("NRVLightness"), "Lightness_0");
    EXPECT_EQ(defaults.option("NRVCyanRed"), "CyanRed_0");

    // A black-and-white slot: only lightness and contrast can move; Cancel keeps nothing.
    ImagingRun bw({"--control", "NTCL:4002=Black and White", "--press", "NTCL:4030", "--control",
                   "NTCL:3010=5", "--press", "cancel"});
    ASSERT_EQ(bw.status(), dialog::kExitPrinted);
    EXPECT_EQ(bw.option("NRVColor"), "BW");
    EXPECT_EQ(bw.option("NRVLightness"), "Lightness_0");
    EXPECT_EQ(bw.watcher.enabled, (std::vector<bool>{true, false, true, false, false, false}));
}

} // namespace
