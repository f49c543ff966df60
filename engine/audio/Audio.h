// Audio: the engine's sound output on SDL_mixer. One global volume (0..1) scales every sound,
// like a listener's volume; sound effects are short clips loaded by asset path ("Sounds/Cut" ->
// assets/Sounds/Cut.wav, or .ogg) and played once on a free mixer channel.
//
// Headless programs and tests open the mixer on SDL's "dummy" audio driver: nothing reaches a
// speaker, but every clip still goes through the mixer. Each clip the mixer accepted is kept in a
// history with the volume it was played at, so what the game played can be checked.
#pragma once

#include <string>
#include <vector>

namespace Engine {

class Audio {
public:
    struct PlayedClip {
        std::string clip;  ///< asset path, as given to PlayOneShot
        float volume;      ///< effective volume, 0..1 (global volume times the clip's scale)
        long frame;        ///< frame count when it was played
    };

    // Opens the mixer on `driver` (SDL's audio driver name; empty: SDL's own choice). When the
    // chosen device cannot be opened, falls back to "dummy" with a warning on the engine log.
    // True when the mixer is open. Opening an open mixer does nothing.
    static bool Open(const std::string& driver = {});
    // Stops every sound, frees the clips and closes the mixer (the global volume stays).
    static void Close();
    static bool IsOpen();
    // The SDL audio driver in use ("dummy", "pulseaudio", ...); empty when closed.
    static std::string DriverName();

    // The global volume, 0..1 (values outside are clamped). Applies to playing sounds at once.
    static float Volume();
    static void SetVolume(float volume);
    // The mixer's own master volume, 0..MaxMixerVolume; -1 when the mixer is closed.
    static int MixerMasterVolume();
    static constexpr int MaxMixerVolume = 128;  ///< the mixer's full volume
    // Mixer channels playing a clip now (0 when closed).
    static int PlayingChannels();

    // Plays the clip once at the global volume times `volumeScale`. False when the mixer is
    // closed or the clip cannot be loaded (logged once per clip) or no channel is free; nothing
    // is thrown and nothing else is affected.
    static bool PlayOneShot(const std::string& clip, float volumeScale = 1.0f);
    // Loads the clip now (a later PlayOneShot of it does not touch the disk).
    static bool Preload(const std::string& clip);
    // Loads every clip (.wav or .ogg) of an assets folder ("Sounds"), in name order; what cannot
    // be loaded is warned about once, as when played. Returns how many are loaded. Loading the
    // game's sounds at start-up keeps them beside the other start-up data instead of among the
    // blocks of whichever level first plays them.
    static int PreloadFolder(const std::string& folder);
    // Clips loaded and kept (0 when closed).
    static int LoadedClips();

    // The clips played since the last ClearHistory, oldest first (bounded: the oldest go first).
    static const std::vector<PlayedClip>& History();
    static void ClearHistory();
    // The volume of the last time `clip` was played; -1 when it was not played since the last clear.
    static float LastVolumeOf(const std::string& clip);
    static int PlayCount(const std::string& clip);
};

}  // namespace Engine
