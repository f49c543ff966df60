// tumblewick: the game. Opens the main scene and runs the frame loop until the window closes,
// the game quits, or --frames is reached.
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/time/FrameLoop.h"
#include "engine/time/Time.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"Tumblewick: tie ropes, cut ropes, save the stick figures."};
    bool headless = false;
    long frames = 0;
    std::string scene = "Scenes/Main";
    std::string dataDir;
    std::string screenshot;
    unsigned seed = 0;
    cli.add_flag("--headless", headless, "no window and no audio (offscreen rendering)");
    cli.add_option("--frames", frames, "quit after this many frames (0: run until closed)");
    cli.add_option("--scene", scene, "scene file to open, relative to assets/ without .json");
    cli.add_option("--data-dir", dataDir, "folder of the saved player data");
    cli.add_option("--screenshot", screenshot, "write a PNG of the last frame here");
    cli.add_option("--seed", seed, "seed of the game's random numbers");
    CLI11_PARSE(cli, argc, argv);

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    Engine::World::RunStartHooks();
    Engine::World::NewActiveScene(scene);
    auto& loop = Engine::FrameLoop::Main();
    loop.Reset();
    Engine::Time::SetTargetFrameRate(60);
    for (long frame = 0; !g_stop && !loop.QuitRequested() && (frames <= 0 || frame < frames); ++frame) {
        loop.Tick();
        if (!headless) std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    Engine::World::SendApplicationQuit();
    return 0;
}
