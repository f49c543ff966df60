// InitializationStatus: where the GM client's registration with the service stands.
#pragma once

#include <cstdint>

namespace ZorbetGM {

enum class InitializationStatus : std::int32_t {
    Failed = -1,
    NotStarted = 0,
    Initializing = 1,
    RetryingToSolveConnectionProblems = 2,
    WaitingToConnectInternet = 3,
    Initialized = 5,
};

const char* ToString(InitializationStatus status);

}  // namespace ZorbetGM
