// EnumeratorExtensions: the scheduler's start and stop operations with the routine first.
#pragma once

#include "foundation/CoroutineController.h"

namespace ZorbetCoroutine {

// Passes the scheduler's start and stop calls on to CoroutineController with the routine as the
// first argument. Nothing is kept here: starting takes the routine and callback by value and moves
// them on, while stopping only borrows the routine by const reference. The start overloads differ
// in whether a key is given and in its type.
struct EnumeratorExtensions {
    static std::shared_ptr<ZorCoroutine> StartCoroutine(Engine::Routine routine, bool overrideIfExists = false,
                                                        CoroutineController::OnFinished onFinished = {}) {
        return CoroutineController::StartCoroutine(std::move(routine), overrideIfExists, std::move(onFinished));
    }
    static std::shared_ptr<ZorCoroutine> StartCoroutine(Engine::Routine routine, const std::string& key,
                                                        bool overrideIfExists = false,
                                                        CoroutineController::OnFinished onFinished = {}) {
        return CoroutineController::StartCoroutine(std::move(routine), key, overrideIfExists, std::move(onFinished));
    }
    // Needed beside the std::string overload: C++ prefers the built-in pointer-to-bool conversion
    // over building a std::string, so a literal key would otherwise pick the unkeyed overload as
    // overrideIfExists = true.
    static std::shared_ptr<ZorCoroutine> StartCoroutine(Engine::Routine routine, const char* key,
                                                        bool overrideIfExists = false,
                                                        CoroutineController::OnFinished onFinished = {}) {
        return CoroutineController::StartCoroutine(std::move(routine), key, overrideIfExists, std::move(onFinished));
    }
    static void StopCoroutine(const Engine::Routine& routine) { CoroutineController::StopCoroutine(routine); }
    // Ignores the routine and stops `key`.
    static void StopCoroutine(const Engine::Routine& /*routine*/, const std::string& key) {
        CoroutineController::StopCoroutine(key);
    }
};

}  // namespace ZorbetCoroutine
