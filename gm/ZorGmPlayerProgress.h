// ZorGmPlayerProgress: measures how long the player spends in named steps of the game (the first
// start, and each level) and reports closed steps to the GM service ("updatePlayerProgress").
// Closed steps of the same name and result are summed while they wait; one send runs at a time;
// a failed send is retried every 10 seconds. Every closed step is kept in the preferences store
// from the moment it is closed until the service has answered for it, so no step is lost to a
// kill or a restart; a step the service took just before a kill is sent again at the next start
// (at least once). It also keeps the player's level as the GM service counts it.
//
// Made by the GM client's constructor. The game calls StartProgress() when a level starts and
// StopProgress(status) when it ends: 1 won, 0 lost, 2 lost but the GM level still advances.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Liveness.h"
#include "engine/core/Event.h"
#include "engine/time/Routine.h"
#include "foundation/ZorLog.h"
#include "gm/PlayerProgress.h"

namespace ZorbetGM {

class ZorGmPlayerProgress {
public:
    static constexpr const char* PlayerProgressKey = "gmPlayerProgress";
    static constexpr const char* NonFinalizedPlayerProgressKey = "gmNonFinalizedPlayerProgress";
    static constexpr const char* ProgressGameStartKey = "gmProgressGameStart";
    static constexpr const char* ProgressLevelKey = "gmProgressLevel";
    static constexpr const char* SendProgressTaskKey = "gmSendProgress";
    static constexpr const char* RetrySendProgressTaskKey = "gmRetrySendProgress";
    static constexpr float RetryInterval = 10.0f;
    static constexpr const char* GameStartStepName = "GameStart";

    explicit ZorGmPlayerProgress(bool persistentProgressEnabled);
    ~ZorGmPlayerProgress();
    ZorGmPlayerProgress(const ZorGmPlayerProgress&) = delete;
    ZorGmPlayerProgress& operator=(const ZorGmPlayerProgress&) = delete;

    // Starts the step of the stored GM level, or of `level`.
    void StartProgress();
    void StartProgress(int level);
    // Closes the step of the stored GM level, or of `level`, with status 0, 1 or 2.
    void StopProgress(int status);
    void StopProgress(int level, int status);
    void PauseProgress();
    void PauseProgress(int level);
    void ResumeProgress();
    void ResumeProgress(int level);

    // The GM level (stored, default 1).
    static int GmLevel();
    // "L" + the level padded with zeros to three digits.
    static std::string LevelStepName(int level);

    bool PersistentProgressEnabled() const { return _persistent; }
    bool IsTrackProgressActive() const { return _trackProgressActive; }
    const ProgressSet& NonFinalized() const { return _nonFinalized; }
    const ProgressSet& Finalized() const { return _finalized; }
    const std::vector<PlayerProgress>& Waiting() const { return _waiting; }
    const ZorbetLog::ZorLog& Log() const { return _log; }

private:
    void StartProgress(const std::string& stepName);
    void StopProgress(const std::string& stepName, int status);
    void PauseProgress(const std::string& stepName);
    void ResumeProgress(const std::string& stepName);
    PlayerProgress* GetNonFinalizedProgress(const std::string& stepName, const char* caller);
    void PauseAll();
    void ResumeAll();
    void SendOne(PlayerProgress progress);
    static void Merge(ProgressSet& set, const PlayerProgress& progress);
    void Send();
    Engine::Routine SendRoutine(Engine::Liveness::Watch alive, std::string text);
    // Stores every closed step not yet answered for: the finalized set with the waiting list.
    void StoreFinalized();
    void StoreNonFinalized();
    void DeleteStored();
    bool LoadSet(const char* key, ProgressSet& into);

    ZorbetLog::ZorLog _log;
    bool _persistent;
    bool _trackProgressActive = false;
    ProgressSet _nonFinalized;
    ProgressSet _finalized;
    std::vector<PlayerProgress> _waiting;
    PlayerProgressCollection _collection;
    Engine::SubscriptionSet _subscriptions;
    Engine::Liveness _alive;
};

}  // namespace ZorbetGM
