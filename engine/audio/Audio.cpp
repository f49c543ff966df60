/*
 * Keeps one process-wide mixer state that the Audio functions share: the open flag, the global
 * volume, the loaded clips and the play history. Open has to succeed before a clip can be loaded
 * or played. A play takes its clip from the cache, or from disk on a miss, then finds a free
 * channel, sets that channel's volume, starts the clip and records it. The global volume and the
 * history do not depend on the mixer being open and survive Close, while the loaded clips do not.
 */
#include "engine/audio/Audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "engine/assets/AssetDatabase.h"
#include "engine/platform/Log.h"
#include "engine/time/Time.h"

namespace Engine {

namespace {

// The header spells the number out so that it needs no SDL include; the build stops here if the
// two ever differ.
static_assert(Audio::MaxMixerVolume == MIX_MAX_VOLUME);

constexpr std::size_t kHistoryLimit = 4096;
constexpr int kChannels = 16;

struct ChunkDeleter {
    void operator()(Mix_Chunk* c) const { Mix_FreeChunk(c); }
};

struct AudioState {
    bool open = false;
    bool initializedSubsystem = false;
    float volume = 1.0f;
    std::map<std::string, std::unique_ptr<Mix_Chunk, ChunkDeleter>> chunks;
    // Clips already warned about, so a sound that fails on each play logs a single line.
    std::set<std::string> reportedMissing;
    std::vector<Audio::PlayedClip> history;
};

AudioState& S() {
    static AudioState s;
    return s;
}

// Scales 0..1 to the mixer's whole steps: 0.5 gives 64, and 0.3 gives 38.4, rounded to 38.
// Clamping lets NaN through, so callers replace it first.
int ToMixerVolume(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME)); }

bool OpenOn(const std::string& driver, std::string* error) {
    if (!driver.empty()) SDL_SetHint(SDL_HINT_AUDIODRIVER, driver.c_str());
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        *error = SDL_GetError();
        return false;
    }
    if (Mix_OpenAudio(22050, AUDIO_S16SYS, 1, 512) != 0) {
        *error = Mix_GetError();
        // Balances the init above, so that a second attempt with another driver starts from a
        // closed subsystem.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}

// Where a clip's file is: the asset path with .wav, else .ogg.
std::filesystem::path ClipFile(const std::string& clip) {
    // The order matters: when both files exist, the .wav is used.
    for (const char* ext : {".wav", ".ogg"}) {
        auto p = AssetDatabase::Root() / (clip + ext);
        if (std::filesystem::exists(p)) return p;
    }
    return {};
}

Mix_Chunk* Chunk(const std::string& clip) {
    auto& s = S();
    if (auto it = s.chunks.find(clip); it != s.chunks.end()) return it->second.get();
    const auto file = ClipFile(clip);
    Mix_Chunk* chunk = file.empty() ? nullptr : Mix_LoadWAV(file.c_str());
    if (!chunk) {
        // insert reports true only for a new name, which limits the warning; the load itself is
        // tried again on each call.
        if (s.reportedMissing.insert(clip).second)
            Log::Warning("[Audio]: sound \"" + clip + "\" cannot be loaded (expected assets/" + clip + ".wav or .ogg)" +
                         (file.empty() ? std::string() : std::string(": ") + Mix_GetError()));
        return nullptr;
    }
    s.chunks.emplace(clip, std::unique_ptr<Mix_Chunk, ChunkDeleter>(chunk));
    return chunk;
}

}  // namespace

bool Audio::Open(const std::string& driver) {
    auto& s = S();
    if (s.open) return true;
    std::string error;
    bool ok = OpenOn(driver, &error);
    // A failed "dummy" request is not repeated, since the fallback would be the same attempt.
    if (!ok && driver != "dummy") {
        Log::Warning("[Audio]: no audio device (" + error + "); sound goes to the dummy driver");
        ok = OpenOn("dummy", &error);
    }
    if (!ok) {
        Log::Warning("[Audio]: the mixer cannot be opened: " + error);
        return false;
    }
    Mix_AllocateChannels(kChannels);
    // Applies a volume that was set while the mixer was closed.
    Mix_MasterVolume(ToMixerVolume(s.volume));
    s.open = true;
    return true;
}

void Audio::Close() {
    auto& s = S();
    if (!s.open) return;
    // Channels stop before their chunks are freed, and the chunks are freed while the mixer is
    // still open.
    Mix_HaltChannel(-1);
    s.chunks.clear();
    s.reportedMissing.clear();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    s.open = false;
}

bool Audio::IsOpen() { return S().open; }

std::string Audio::DriverName() {
    if (!S().open) return {};
    const char* name = SDL_GetCurrentAudioDriver();
    return name ? name : "";
}

float Audio::Volume() { return S().volume; }

void Audio::SetVolume(float volume) {
    auto& s = S();
    // NaN counts as silence, because clamp would return it unchanged.
    s.volume = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    if (s.open) Mix_MasterVolume(ToMixerVolume(s.volume));
}

// Passing -1 queries the volume without changing it.
int Audio::MixerMasterVolume() { return S().open ? Mix_MasterVolume(-1) : -1; }

int Audio::PlayingChannels() { return S().open ? Mix_Playing(-1) : 0; }

bool Audio::Preload(const std::string& clip) { return S().open && Chunk(clip) != nullptr; }

int Audio::PreloadFolder(const std::string& folder) {
    if (!S().open || folder.empty() || folder.find("..") != std::string::npos) return 0;
    std::error_code ec;
    std::vector<std::string> clips;
    // With the error code given, a folder that cannot be opened yields an empty loop and a result
    // of 0 instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(AssetDatabase::Root() / folder, ec)) {
        const auto ext = entry.path().extension();
        if (entry.is_regular_file(ec) && (ext == ".wav" || ext == ".ogg"))
            clips.push_back(folder + "/" + entry.path().stem().string());
    }
    std::sort(clips.begin(), clips.end());
    // Cut.wav and Cut.ogg both become "Sounds/Cut" and must count once; unique only drops
    // neighbours, hence the sort.
    clips.erase(std::unique(clips.begin(), clips.end()), clips.end());
    int loaded = 0;
    for (const auto& clip : clips) loaded += Chunk(clip) != nullptr;
    return loaded;
}

int Audio::LoadedClips() { return S().open ? static_cast<int>(S().chunks.size()) : 0; }

bool Audio::PlayOneShot(const std::string& clip, float volumeScale) {
    auto& s = S();
    if (!s.open) return false;
    Mix_Chunk* chunk = Chunk(clip);
    if (!chunk) return false;
    const float scale = std::isnan(volumeScale) ? 0.0f : std::clamp(volumeScale, 0.0f, 1.0f);
    // The channel's volume is set before the clip starts, so no sample plays at a stale volume.
    const int free = Mix_GroupAvailable(-1);
    if (free < 0) return false;  // every channel busy: the clip is dropped, as a mixer does
    Mix_Volume(free, ToMixerVolume(scale));
    if (Mix_PlayChannel(free, chunk, 0) < 0) return false;
    // At 4096 entries the oldest 1024 go in one block, so the costly shift of the vector happens
    // once per 1024 plays.
    if (s.history.size() >= kHistoryLimit) s.history.erase(s.history.begin(), s.history.begin() + kHistoryLimit / 4);
    // Global volume 0.5 and scale 0.5 are stored as 0.25; a later SetVolume does not alter the
    // entry.
    s.history.push_back({clip, s.volume * scale, Time::FrameCount()});
    return true;
}

const std::vector<Audio::PlayedClip>& Audio::History() { return S().history; }

void Audio::ClearHistory() { S().history.clear(); }

float Audio::LastVolumeOf(const std::string& clip) {
    const auto& h = S().history;
    // Walks from the newest entry back, so the first match is the latest play.
    for (auto it = h.rbegin(); it != h.rend(); ++it)
        if (it->clip == clip) return it->volume;
    return -1.0f;
}

int Audio::PlayCount(const std::string& clip) {
    const auto& h = S().history;
    return static_cast<int>(std::count_if(h.begin(), h.end(), [&](const PlayedClip& p) { return p.clip == clip; }));
}

}  // namespace Engine
