// Fuzzes the level path of the game: the bytes are a level file, loaded by path as the in-game
// controller loads a level (from an assets folder that holds the shipped templates, sprites and
// data assets and this one level), then instantiated into an empty world and played for a few
// frames (physics, ropes, contacts, tweens, the level runtime). Loading may refuse the file only
// with an AssetError; nothing else may escape, crash or touch freed memory.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/assets/AssetDatabase.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/platform/PreferencesStore.h"
#include "engine/time/FrameLoop.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kLevelPath = "Levels/Level_Fuzz";
fs::path g_root;

[[noreturn]] void Fail(const char* stage, const std::exception& e) {
    std::fprintf(stderr, "level fuzz: %s threw %s\n", stage, e.what());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Engine::Log::SetConsoleEnabled(false);
    // Components that read saved data find an empty store in memory, never the user's files.
    Engine::PreferencesStore::Main().Close();
    // An assets folder of our own: the shipped folders linked in, and an empty Levels/ for the
    // fuzzed level (never written into the source tree).
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    g_root = base / ("tw-fuzz-level-" + std::to_string(::getpid()));
    fs::remove_all(g_root);
    fs::create_directories(g_root / "Levels");
    for (const auto& entry : fs::directory_iterator(TW_ASSETS_DIR))
        if (entry.path().filename() != "Levels") fs::create_symlink(entry.path(), g_root / entry.path().filename());
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(g_root, ec);
    });
    Engine::AssetDatabase::SetRoot(g_root);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(g_root / (std::string(kLevelPath) + ".json"), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Engine::World::Reset();  // also forgets every cached template and data asset
    Engine::FrameLoop& loop = Engine::FrameLoop::Main();
    loop.UseManualClock();

    std::shared_ptr<const Engine::Template> level;
    try {
        level = Engine::AssetDatabase::LoadTemplate(kLevelPath);
    } catch (const Engine::AssetError&) {
        level = nullptr;  // refused with a message naming the file: what the game expects
    } catch (const std::exception& e) {
        Fail("loading", e);
    }
    if (level) {
        try {
            Engine::Instantiate(*level);
        } catch (const std::exception& e) {
            Fail("Instantiate", e);
        }
        try {
            loop.Step(1.0 / 60.0, 6);
        } catch (const std::exception& e) {
            Fail("a frame", e);
        }
    }
    Engine::Tweens::Clear();
    Engine::World::Reset();
    loop.Reset();
    Engine::Time::SetTimeScale(1);
    return 0;
}
