// tumblewick: the game. Opens the main scene and runs the frame loop until the window closes,
// the game quits, or --frames is reached; the quit callbacks run on the way out.
#include <CLI/CLI.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "engine/assets/AssetDatabase.h"
#include "engine/audio/Audio.h"
#include "engine/core/World.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/Log.h"
#include "engine/platform/PreferencesStore.h"
#include "engine/platform/ProcessMemory.h"
#include "engine/platform/SystemInfo.h"
#include "engine/render/Window.h"
#include "engine/sdk/DebugConsole.h"
#include "engine/time/FrameLoop.h"
#include "engine/time/Time.h"
#include "foundation/ZorLog.h"
#include "game/flow/InGameController.h"
#include "game/ragdolls/LevelRandom.h"
#include "game/flow/ListExtensions.h"
#include "game/flow/ProjectSettingsBuffer.h"
#include "game/screens/ScreenRandom.h"
#include "gm/GmSettings.h"
#include "gm/ZorGmControllerBase.h"
#include "tools/AutoPlayer.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

constexpr const char* kMainScene = "Scenes/Main";
// A headless screenshot run waits this long at most, before a frame, for the web requests in
// flight (every GM request but one has a shorter timeout of its own).
constexpr double kScreenshotNetworkWaitSeconds = 35.0;

struct Options {
    bool headless = false;
    long frames = 0;
    std::string scene = kMainScene;
    std::string dataDir;
    std::string screenshot;
    unsigned seed = 0;
    bool seedGiven = false;
    std::string level;
    std::string gmUrl;
    int gmGameId = 0;
    std::string gmCaFile;
    std::string gmSecretFile;
    bool autoplay = false;
    int levels = 0;
    bool debugLog = false;
    bool console = false;
    std::string assetsDir;
};

// Opens the scene; false (with the reason on stderr) when it cannot be loaded, the main scene as
// much as one asked for on the command line: without its scene there is no game to run.
bool OpenScene(const Options& o) {
    try {
        Engine::AssetDatabase::LoadScene(o.scene);
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: cannot open scene \"%s\": %s\n", o.scene.c_str(), e.what());
        return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    Engine::ProcessMemory::KeepLargeBlocksApart();
    CLI::App cli{"Tumblewick: tie ropes, cut ropes, save the stick figures."};
    Options o;
    cli.add_flag("--headless", o.headless, "no window (offscreen rendering); sound plays silently on SDL's dummy driver");
    cli.add_option("--frames", o.frames, "quit after this many frames (0: run until closed)")->check(CLI::NonNegativeNumber);
    cli.add_option("--scene", o.scene, "scene file to open, relative to assets/ without .json");
    cli.add_option("--data-dir", o.dataDir, "folder of the saved player data");
    cli.add_option("--assets-dir", o.assetsDir, "the game's assets folder (default: the one it was built with)");
    cli.add_option("--screenshot", o.screenshot, "write a PNG of the frame given by --frames (default: the first)");
    auto* seedOpt = cli.add_option("--seed", o.seed, "seed of the game's random numbers");
    auto* levelOpt = cli.add_option("--level", o.level,
                                    "development: start at this level (NAME loads assets/Levels/Level_NAME.json)");
    cli.add_flag("--autoplay", o.autoplay,
                 "play the level list from the saved progress with the solver's plans, one line per level");
    cli.add_option("--levels", o.levels, "with --autoplay: quit after this many levels (0: keep playing)")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--gm-url", o.gmUrl, "GM service base URL (https://host[:port]/tracker)");
    cli.add_option("--gm-game-id", o.gmGameId, "GM game id")->check(CLI::PositiveNumber);
    cli.add_option("--gm-ca-file", o.gmCaFile, "PEM file of certificates to trust for the GM service");
    cli.add_option("--gm-secret-file", o.gmSecretFile, "file whose first line is the GM secret key");
    cli.add_flag("--debug-log", o.debugLog,
                 "the framework loggers (GM client, scheduler, navigation, ...) write to the log; off by default");
    cli.add_flag("--console", o.console, "start with the debug console open (F1 or a three-finger tap toggles it)");
    CLI11_PARSE(cli, argc, argv);
    // Also accept the file's own name ("assets/Scenes/Showcase.json").
    if (o.scene.size() > 5 && o.scene.compare(o.scene.size() - 5, 5, ".json") == 0) o.scene.resize(o.scene.size() - 5);
    if (o.scene.rfind("assets/", 0) == 0) o.scene.erase(0, 7);
    o.seedGiven = seedOpt->count() > 0;

    ZorbetLog::ZorLog::IsDebugModeOn = o.debugLog;
    if (!o.assetsDir.empty()) Engine::AssetDatabase::SetRoot(o.assetsDir);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    if (!o.dataDir.empty() && !Engine::PreferencesStore::Main().Open(o.dataDir))
        Engine::Log::Error("Player data folder \"" + o.dataDir + "\" could not be used; data is kept in memory only");
    Engine::SystemInfo::SetAppVersion("1.0");
    Engine::SystemInfo::SetPackageIdentifier(Game::Scripts::Models::ProjectSettingsBuffer::BundleIdentifier);

    // The GM service: assets/config/gm.json, then the environment, then the flags. The secret key
    // comes from the environment or a file, never from the command line.
    ZorbetGM::GmSettings gm = ZorbetGM::GmSettings::LoadDefault();
    if (!o.gmUrl.empty()) gm.trackerUrl = o.gmUrl;
    if (o.gmGameId > 0) gm.gameId = o.gmGameId;
    if (!o.gmCaFile.empty()) gm.caFile = o.gmCaFile;
    if (!o.gmSecretFile.empty()) {
        try {
            gm.ReadSecretFile(o.gmSecretFile);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "error: %s\n", e.what());
            return 2;
        }
    }
    ZorbetGM::ZorGmControllerBase::UseGmSettings(gm);

    if (o.seedGiven) {
        // Every generator the game draws from.
        std::srand(o.seed);
        Game::Scripts::Helpers::ListExtensions::Seed(o.seed);
        Game::Scripts::Helpers::ScreenRandom::Seed(o.seed);
        Game::Scripts::Helpers::LevelRandom::SetGameSeed(o.seed);
    }

    Engine::WindowOptions wo;
    wo.headless = o.headless;
    std::string error;
    auto window = Engine::Window::Create(wo, &error);
    if (!window) {
        std::fprintf(stderr, "error: cannot open the %s: %s\n", o.headless ? "offscreen target" : "window",
                     error.c_str());
        if (!o.headless) std::fprintf(stderr, "hint: run with --headless where there is no display\n");
        return 1;
    }

    // Headless runs play through the mixer on SDL's dummy driver: silent, and still recorded.
    Engine::Audio::Open(o.headless ? "dummy" : "");
    Engine::Audio::PreloadFolder("Sounds");

    auto& console = Engine::Sdk::DebugConsole::Main();
    if (console.Attach(*window)) console.SetOpen(o.console);

    auto& loop = Engine::FrameLoop::Main();
    // Screenshots taken headless are deterministic: every frame advances exactly 1/60 s.
    // So are autoplay runs headless: they step at the solver's fixed 0.02 s, so the solver's
    // plans play out the same way.
    const bool manualClock = o.headless && (!o.screenshot.empty() || o.autoplay);
    const double frameSeconds = o.headless && o.autoplay ? Tools::Play::FrameSeconds : 1.0 / 60.0;
    Engine::ManualClock* clock = manualClock ? &loop.UseManualClock() : nullptr;
    long shotFrame = o.screenshot.empty() ? -1 : std::max(1L, o.frames);
    long lastFrame = o.frames > 0 ? o.frames : (o.headless && !o.screenshot.empty() ? shotFrame : 0);

    if (levelOpt->count() > 0) {
        using Game::Scripts::Controllers::InGameController;
        const std::string path = o.level == "Tutorial" ? std::string(InGameController::TutorialLevelPath)
                                                       : InGameController::LevelPathPrefix + o.level;
        if (!Engine::AssetDatabase::Exists(path)) {
            std::fprintf(stderr, "error: no level \"%s\" (expected assets/%s.json)\n", o.level.c_str(), path.c_str());
            return 2;
        }
        InGameController::SetStartLevel(o.level);
    }

    Engine::World::RunStartHooks();
    if (!OpenScene(o)) return 2;
    // The scene applied the player's sound switch while it loaded.
    {
        char volume[16];
        std::snprintf(volume, sizeof volume, "%g", Engine::Audio::Volume());
        Engine::Log::Info(Engine::Audio::IsOpen() ? "Sound: " + Engine::Audio::DriverName() + " driver, volume " + volume
                                                  : std::string("Sound: none (the mixer could not be opened)"));
    }
    // Loading took time that no frame should count; what the scene started while loading (the
    // stat saver, the GM controller's first-frame task, the reachability poll) keeps running.
    loop.StartClock();
    Engine::Time::SetTargetFrameRate(60);

    std::unique_ptr<Tools::AutoPlayer> bot;
    if (o.autoplay) {
        Tools::AutoPlayer::Options ao;
        ao.levels = o.levels;
        if (o.seedGiven) ao.seed = o.seed;
        bot = std::make_unique<Tools::AutoPlayer>(ao);
        bot->Start();
    }

    // A request's answer reaches the game in the first frame after its transfer ends. On the
    // manual clock frames take no fixed time, so a screenshot run waits before each frame for
    // the transfers in flight: an answer (or a failure, such as that of an offline GM client)
    // then always arrives in the frame after the one that sent the request, and the picture
    // does not depend on how fast the network or the machine was.
    bool lockstepNetwork = clock && !o.screenshot.empty() && !o.autoplay;
    int rc = 0;
    for (long frame = 1; !g_stop && !loop.QuitRequested() && (lastFrame <= 0 || frame <= lastFrame); ++frame) {
        auto begin = std::chrono::steady_clock::now();
        if (lockstepNetwork && !Engine::HttpClient::WaitForTransfers(kScreenshotNetworkWaitSeconds)) {
            Engine::Log::Warning("A web request is still unanswered after " +
                                 std::to_string(static_cast<int>(kScreenshotNetworkWaitSeconds)) +
                                 " s; frames no longer wait for the network, so this screenshot may differ between runs");
            lockstepNetwork = false;
        }
        if (clock) clock->Advance(frameSeconds);
        loop.Tick();
        if (frame == shotFrame) {
            if (window->SaveScreenshot(o.screenshot))
                Engine::Log::Info("Screenshot written to " + o.screenshot);
            else
                rc = 1;
        }
        // Frames follow real time at the target frame rate (60 unless the game sets another),
        // except on the manual clock, where they run as fast as they can.
        if (!clock) {
            int fps = Engine::Time::TargetFrameRate() > 0 ? Engine::Time::TargetFrameRate() : 60;
            std::this_thread::sleep_until(begin + std::chrono::microseconds(1000000 / fps));
        }
    }
    if (bot) {
        bot->PrintSummary();  // once: when the bot finished, or here when the game was closed first
        if (rc == 0) rc = bot->ExitCode();
    }
    // The way a phone ends an app: paused first, then quit. What is kept at pause (the play
    // stretch, open progress, the last active time) is kept at the end of the program too.
    Engine::World::SendApplicationPause(true);
    Engine::World::SendApplicationQuit();
    // The scene goes while every registry its components leave on destruction (cameras,
    // renderers, ...) still exists, so that their OnDisable and OnDestroy run as on any unload.
    Engine::World::Reset();
    console.Detach();
    Engine::Audio::Close();
    window.reset();
    SDL_Quit();
    return rc;
}
