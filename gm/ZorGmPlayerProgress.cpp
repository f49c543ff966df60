/*
 * Times named steps of the game and delivers the closed ones to the tracker service. An open step
 * lives in _nonFinalized; StopProgress moves it to _finalized, or to _waiting while a send task
 * runs, and the store is written before anything is sent. SendRoutine posts a text made from
 * _finalized, clears that set once the service has answered, then merges in the waiting steps and
 * sends again. The split matters because clearing _finalized must not remove a step that was not
 * in the posted text.
 */
#include "gm/ZorGmPlayerProgress.h"

#include <cstdio>
#include <stdexcept>

#include "engine/platform/HttpClient.h"
#include "engine/platform/PreferencesStore.h"
#include "foundation/CoroutineController.h"
#include "gm/ZorGm.h"
#include "gm/ZorGmControllerBase.h"
#include "gm/ZorGmHelper.h"

namespace ZorbetGM {
namespace {

Engine::PreferencesStore& Store() { return Engine::PreferencesStore::Main(); }

constexpr const char* kStatusMessage =
    "Stop progress could not be initiated. Please send one of the following options as status parameter:\n"
    "- 0: Player failed the level.\n- 1: Player succeeded the level.\n"
    "- 2: Player failed the level, but still increase the player's level in GM.";

// The reply code as an integer; none when absent or not a whole number.
std::optional<long long> ReturnCode(const ZorbetUtils::JsonDict& reply) {
    auto it = reply.find("ServerReturnCode");
    if (it == reply.end()) return std::nullopt;
    const auto& v = it->second;
    if (v.IsInteger()) return v.AsInteger();
    // A float code is accepted as well, so -1.0 is still recognized as -1.
    if (v.IsFloat()) return static_cast<long long>(std::llround(v.AsFloat()));
    if (v.IsString()) {
        try {
            std::size_t used = 0;
            long long n = std::stoll(v.AsString(), &used);
            // The whole text must be the number: "12" is read, while "1x" ends as none.
            if (used == v.AsString().size()) return n;
        } catch (const std::exception&) {
        }
    }
    return std::nullopt;
}

}  // namespace

ZorGmPlayerProgress::ZorGmPlayerProgress(bool persistentProgressEnabled)
    : _log("ZorGm", ZorbetLog::DebugLevels::Debug), _persistent(persistentProgressEnabled) {
    Engine::Liveness::Watch alive = _alive;
    ZorGm::DoAfterInitialized([this, alive](const GmParameters&, const ZorGmGameSettings& settings) {
        if (alive.Alive()) _trackProgressActive = settings.TrackProgress();
    });
    // Pausing and losing focus can both happen for one interruption, so PauseAll and ResumeAll may
    // each run twice in a row.
    _subscriptions.Add(ZorGmControllerBase::PauseStateChanged().Listen([this](bool paused) {
        if (paused) PauseAll();
        else ResumeAll();
    }));
    _subscriptions.Add(ZorGmControllerBase::FocusStateChanged().Listen([this](bool focused) {
        if (focused) ResumeAll();
        else PauseAll();
    }));

    // The game-start step stays open until the first StartProgress for a level closes it.
    if (Store().GetInt(ProgressGameStartKey, 0) != 1) StartProgress(std::string(GameStartStepName));
    // Closed steps left over from an earlier run are sent right away. If their text can't be read,
    // nothing is sent.
    if (Store().Has(PlayerProgressKey) && LoadSet(PlayerProgressKey, _finalized)) Send();
    if (_persistent && Store().Has(NonFinalizedPlayerProgressKey)) LoadSet(NonFinalizedPlayerProgressKey, _nonFinalized);
}

ZorGmPlayerProgress::~ZorGmPlayerProgress() = default;

bool ZorGmPlayerProgress::LoadSet(const char* key, ProgressSet& into) {
    const std::string text = Store().GetString(key);
    try {
        // A parse error is thrown before the assignment, so the target set keeps its content.
        into = ProgressSetFromJson(text);
        return true;
    } catch (const std::exception& e) {
        // Kept aside rather than overwritten by the next save.
        const std::string aside = std::string(key) + ".unreadable";
        _log.Error("The stored progress under \"" + std::string(key) + "\" can't be read (" + e.what() +
                       "); it is kept under \"" + aside + "\"",
                   "LoadProgress");
        // Copied before the original is deleted, so a kill between the two lines loses nothing.
        Store().SetString(aside, text);
        Store().Delete(key);
        return false;
    }
}

// A stored counter that starts at 1 and is raised by StopProgress; the calls without a level
// argument work on it.
int ZorGmPlayerProgress::GmLevel() { return Store().GetInt(ProgressLevelKey, 1); }

std::string ZorGmPlayerProgress::LevelStepName(int level) {
    // Pads to three digits: 7 becomes L007 and 1234 becomes L1234. Sixteen bytes hold the longest
    // int with its sign and terminator.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", level);
    return std::string("L") + digits;
}

void ZorGmPlayerProgress::StartProgress() { StartProgress(GmLevel()); }

void ZorGmPlayerProgress::StartProgress(int level) {
    if (level <= 0) {
        _log.Error("Level can NOT be lower than 1!");
        return;
    }
    if (Store().GetInt(ProgressGameStartKey, 0) != 1) {
        // Closed (and so stored) before it is marked done: a kill in between repeats the step
        // rather than losing it.
        StopProgress(std::string(GameStartStepName), 1);
        Store().SetInt(ProgressGameStartKey, 1);
    }
    StartProgress(LevelStepName(level));
}

void ZorGmPlayerProgress::StartProgress(const std::string& stepName) {
    PlayerProgress progress(stepName);
    progress.Stopwatch().Start();
    _log.Debug("Progress Started: " + stepName);
    // A name already open is never replaced. In persistent mode its stopwatch goes on, so a step
    // restored from an earlier run keeps what it had; otherwise the second start is only logged.
    if (!_nonFinalized.ContainsKey(stepName)) {
        _nonFinalized.Add(stepName, std::move(progress));
    } else if (_persistent) {
        _nonFinalized.At(stepName).Stopwatch().Start();
    } else {
        _log.Error("Same progress with key: " + stepName + "is ALREADY being tracked!");
    }
}

void ZorGmPlayerProgress::StopProgress(int status) { StopProgress(GmLevel(), status); }

// Invalid arguments are logged and leave the step open; the status is checked first when both are
// wrong.
void ZorGmPlayerProgress::StopProgress(int level, int status) {
    if (status >= 0 && status <= 2 && level > 0) {
        StopProgress(LevelStepName(level), status);
        return;
    }
    if (status < 0 || status > 2) _log.Error(kStatusMessage);
    else _log.Error("Level can NOT be lower than 1!");
}

// The pointer leads into _nonFinalized and must not be used after the entry is removed. A missing
// step is logged twice, under this name and under the caller's.
PlayerProgress* ZorGmPlayerProgress::GetNonFinalizedProgress(const std::string& stepName, const char* caller) {
    if (_nonFinalized.ContainsKey(stepName)) return &_nonFinalized.At(stepName);
    const std::string line = "Player progress with key " + stepName + " does NOT exist!";
    _log.Error(line, "GetNonFinalizedProgress");
    _log.Error(line, caller);
    return nullptr;
}

void ZorGmPlayerProgress::StopProgress(const std::string& stepName, int status) {
    PlayerProgress* open = GetNonFinalizedProgress(stepName, "StopProgress");
    if (!open) return;
    _log.Debug("Progress Stopped.Name:" + stepName + " Status:" + std::to_string(status));
    open->stepCount = 1;
    // Status 2 is recorded as a failure, like 0, but raises the player's level further down.
    open->status = status == 1 ? 1 : 0;
    open->SaveDuration();
    // A copy is needed because Remove destroys the record that open points to. The duration is
    // saved first so that the copy carries it.
    PlayerProgress closed = *open;
    _nonFinalized.Remove(stepName);
    SendOne(std::move(closed));
    // Every name with a capital L counts as a level step. The counter rises by one whatever level
    // was closed: stopping L003 while it stands at 7 gives 8.
    if ((status == 1 || status == 2) && stepName.find('L') != std::string::npos)
        Store().SetInt(ProgressLevelKey, GmLevel() + 1);
}

void ZorGmPlayerProgress::PauseProgress() { PauseProgress(GmLevel()); }
void ZorGmPlayerProgress::PauseProgress(int level) { PauseProgress(LevelStepName(level)); }
void ZorGmPlayerProgress::ResumeProgress() { ResumeProgress(GmLevel()); }
void ZorGmPlayerProgress::ResumeProgress(int level) { ResumeProgress(LevelStepName(level)); }

void ZorGmPlayerProgress::PauseProgress(const std::string& stepName) {
    if (PlayerProgress* p = GetNonFinalizedProgress(stepName, "PauseProgress")) p->Stopwatch().Stop();
}

void ZorGmPlayerProgress::ResumeProgress(const std::string& stepName) {
    if (PlayerProgress* p = GetNonFinalizedProgress(stepName, "ResumeProgress")) p->Stopwatch().Start();
}

void ZorGmPlayerProgress::PauseAll() {
    if (_persistent) {
        // Durations are written out before the stopwatches stop, because a paused process may be
        // killed without another chance to save.
        for (const auto& key : _nonFinalized.Keys()) _nonFinalized.At(key).SaveDuration();
        StoreNonFinalized();
    }
    for (const auto& key : _nonFinalized.Keys()) _nonFinalized.At(key).Stopwatch().Stop();
}

void ZorGmPlayerProgress::ResumeAll() {
    for (const auto& key : _nonFinalized.Keys()) _nonFinalized.At(key).Stopwatch().Start();
}

// Steps with the same key become one record: counts 1 and 1 give 2, durations 30 and 45 give 75.
// The other fields stay as they were in the existing record.
void ZorGmPlayerProgress::Merge(ProgressSet& set, const PlayerProgress& progress) {
    const std::string key = progress.Key();
    if (!set.ContainsKey(key)) {
        set.Add(key, progress);
        return;
    }
    PlayerProgress& existing = set.At(key);
    existing.stepCount += progress.stepCount;
    existing.stepDuration += progress.stepDuration;
}

void ZorGmPlayerProgress::SendOne(PlayerProgress progress) {
    // A closed step is stored before anything is sent, and stays stored until the service has
    // answered for it: a process killed at any moment sends it at its next start.
    if (ZorbetCoroutine::CoroutineController::IsCoroutineRunning(SendProgressTaskKey)) {
        // The running task has already fixed its text and will clear _finalized on success, so a
        // step merged there now would vanish unsent.
        _waiting.push_back(std::move(progress));
        StoreFinalized();
        return;
    }
    Merge(_finalized, progress);
    StoreFinalized();
    Send();
}

void ZorGmPlayerProgress::Send() {
    _collection.ProgressList = _finalized.Values();
    if (_collection.ProgressList.empty()) {
        _log.Error("PlayerProgressCollection is EMPTY", "SendProgress");
        return;
    }
    // The text is fixed at this moment; later changes to the sets are not part of this request.
    std::string text = _collection.ToJsonText();
    ZorbetCoroutine::CoroutineController::StartCoroutine(SendRoutine(_alive, std::move(text)), SendProgressTaskKey);
}

void ZorGmPlayerProgress::StoreFinalized() {
    if (_waiting.empty()) {
        Store().SetString(PlayerProgressKey, ProgressSetToJson(_finalized));
        return;
    }
    // Merges into a copy, so the store holds both groups while they stay apart in memory. With
    // L001 being sent and L002 waiting, a restart finds both.
    ProgressSet pending = _finalized;
    for (const auto& waiting : _waiting) Merge(pending, waiting);
    Store().SetString(PlayerProgressKey, ProgressSetToJson(pending));
}
void ZorGmPlayerProgress::StoreNonFinalized() {
    Store().SetString(NonFinalizedPlayerProgressKey, ProgressSetToJson(_nonFinalized));
}
// Open steps remain in memory when their stored copy goes; the next PauseAll writes them again.
void ZorGmPlayerProgress::DeleteStored() {
    Store().Delete(PlayerProgressKey);
    if (_persistent) Store().Delete(NonFinalizedPlayerProgressKey);
}

Engine::Routine ZorGmPlayerProgress::SendRoutine(Engine::Liveness::Watch alive, std::string text) {
    // The constructor can start a send before initialization is done. The steps are kept and Send
    // is registered to run once it is.
    if (!ZorGm::IsInitialized()) {
        _log.Error("ZorGm is NOT Initialized yet!");
        ZorGm::DoAfterInitialized([this, alive] {
            if (alive.Alive()) Send();
        });
        // Steps closed since this task was started wait with the others, in the store too.
        for (const auto& waiting : _waiting) Merge(_finalized, waiting);
        _waiting.clear();
        StoreFinalized();
        co_return;
    }
    // With tracking switched off in the settings nothing is posted, and open, closed, waiting and
    // stored steps are all dropped.
    if (!_trackProgressActive) {
        _log.Error("Player Progress is disabled in GM. Please enable it.");
        _waiting.clear();
        _nonFinalized.Clear();
        _finalized.Clear();
        DeleteStored();
        co_return;
    }
    // {"ProgressList":[...]} -> [...]
    std::string progress = text;
    const std::string wrapper = "\"ProgressList\":";
    for (std::size_t at; (at = progress.find(wrapper)) != std::string::npos;) progress.erase(at, wrapper.size());
    // Removes the outer braces that are left once the wrapper name is erased. The size check keeps
    // the unsigned subtraction from wrapping on a shorter text.
    progress = progress.size() >= 2 ? progress.substr(1, progress.size() - 2) : std::string();

    Engine::WebForm form = ZorGm::CreateRequest();
    form.AddField("playerId", static_cast<long long>(ZorGm::PlayerId()));
    form.AddField("progress", progress);
    auto request = Engine::HttpRequest::Post(ZorGm::ZorGmTrackerUrl + "/updatePlayerProgress", std::move(form));
    request->SetChunkedTransfer(false);
    request->SetUseHttpContinue(false);
    request->SetTimeout(30);
    _log.Debug("Sending UpdatePlayerProgress request");
    auto done = co_await request;
    // The object may be gone after the wait, so this comes before any use of its members.
    if (!alive.Alive()) co_return;

    std::optional<ZorbetUtils::JsonDict> reply;
    // The return value is not used; whether a reply object was filled in and the code inside it
    // decide what follows.
    ZorGmHelper::GetServerResult(done->Text(), reply);
    const std::string rejected = "UpdatePlayerProgress REJECTED! responseCode: " + std::to_string(done->ResponseCode()) +
                                 " errorCode: " + done->Text();
    bool retryPending = false;
    // No reply object, or a code that is -1 or cannot be read as an integer: keep and retry.
    std::optional<long long> code = reply ? ReturnCode(*reply) : std::nullopt;
    if (!reply || !code || *code == -1) {
        _log.Error(rejected);
        StoreFinalized();
        Engine::Liveness::Watch weak = alive;
        // The override keeps a single retry timer however often sending fails. If a newly closed
        // step has everything sent before it fires, Send finds an empty list and only logs that.
        ZorbetCoroutine::CoroutineController::DoAfterGivenTime(
            RetryInterval,
            [this, weak] {
                if (weak.Alive()) Send();
            },
            std::string(RetrySendProgressTaskKey), /*overrideIfExists=*/true);
        retryPending = true;
    } else {
        // Any other readable code counts as an answer, so the records are dropped even when the
        // HTTP status is not 200; that status is only logged.
        if (done->ResponseCode() != 200) _log.Error(rejected);
        // Must come before the waiting steps are merged below, or they would be cleared along with
        // the sent ones.
        _finalized.Clear();
        DeleteStored();
    }

    const bool hadWaiting = !_waiting.empty();
    for (const auto& waiting : _waiting) {
        _log.Debug("Adding Waiting Progress: " + waiting.Key() + " to Finalized Dictionary");
        Merge(_finalized, waiting);
    }
    // Emptied before the store is written, since StoreFinalized would otherwise add the same steps
    // a second time and double their counts.
    _waiting.clear();
    // The records that waited are still owed to the service: they stay in the store.
    if (hadWaiting) StoreFinalized();
    // With a retry pending, its timer sends the merged set, so no second send is started here.
    if (!retryPending && _finalized.Count() > 0) {
        Engine::Liveness::Watch weak = alive;
        // Put off until after a fixed update, so this coroutine can end before another starts
        // under the same task key.
        ZorbetCoroutine::CoroutineController::DoAfterFixedUpdate([this, weak] {
            if (weak.Alive()) Send();
        });
    }
}

}  // namespace ZorbetGM
