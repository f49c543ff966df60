// Fuzzes how the GM client handles what the service answers. The bytes are the bodies of the
// service's replies, separated by the byte 0x1E, handed in order to the requests the client sends
// (initialization, its retries, progress and session reports, quality tuning, attributes); once
// they run out, every further request fails as if the network were down. The GM controller runs
// as the game runs it, on a manual clock, with a level's progress opened and closed, a pause and
// a resume, and about a minute of frames. Nothing may crash, throw out of a frame, or touch freed
// memory, whatever the replies hold.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/Log.h"
#include "engine/platform/PreferencesStore.h"
#include "engine/platform/Reachability.h"
#include "engine/platform/SystemInfo.h"
#include "engine/time/FrameLoop.h"
#include "engine/tween/Tween.h"
#include "foundation/InternetConnectionController.h"
#include "gm/ZorGm.h"
#include "gm/ZorGmController.h"

namespace {

std::vector<std::string> g_replies;
std::size_t g_next = 0;

Engine::HttpRequest::Result Answer(const Engine::HttpRequest&) {
    if (g_next >= g_replies.size()) return {0, 7, "Couldn't connect to server", ""};
    return {200, 0, "", g_replies[g_next++]};
}

void ForgetProcessState() {
    ZorbetGM::ZorGm::ResetForTests();
    ZorbetGM::ZorGmControllerBase::ResetForTests();
    ZorbetUtils::InternetConnectionController::ResetForTests();
}

void Frames(double dt, int n) {
    try {
        Engine::FrameLoop::Main().Step(dt, n);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "GM replies fuzz: a frame threw %s\n", e.what());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Engine::Log::SetConsoleEnabled(false);
    Engine::PreferencesStore::Main().Close();  // values in memory only
    Engine::Reachability::SetProvider([] { return Engine::NetworkReachability::ReachableViaLocalAreaNetwork; });
    Engine::SystemInfo::SetAppVersion("1.10");
    Engine::HttpClient::SetResponder(Answer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    g_replies.clear();
    g_next = 0;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (;;) {
        const std::size_t cut = rest.find('\x1e');
        g_replies.emplace_back(rest.substr(0, cut));
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }

    Engine::World::Reset();
    Engine::FrameLoop::Main().UseManualClock();
    Engine::PreferencesStore::Main().DeleteAll();
    ForgetProcessState();

    ZorbetGM::GmSettings settings;
    settings.trackerUrl = "https://127.0.0.1:9/tracker";  // never contacted: the responder answers
    settings.gameId = 77;
    settings.secretKey = "fuzz-secret";
    ZorbetGM::ZorGmControllerBase::UseGmSettings(settings);
    Engine::SceneObject::Create("GM")->AddComponent<ZorbetGames::ZorGmController>();

    Frames(0.02, 5);
    if (auto* progress = ZorbetGM::ZorGm::PlayerProgress()) {
        progress->StartProgress(1);
        Frames(0.5, 4);
        progress->StopProgress(1, 1);
        progress->StartProgress(2);
    }
    Engine::World::SendApplicationPause(true);
    Engine::World::SendApplicationPause(false);
    Frames(0.5, 120);  // past the retry interval and the session report's period

    Engine::World::SendApplicationQuit();
    Engine::Tweens::Clear();
    Engine::World::Reset();
    ForgetProcessState();
    Engine::FrameLoop::Main().Reset();
    return 0;
}
