// LiveTuneSource: where the quality level of the live tuner came from.
#pragma once

namespace ZorbetGM {

enum class LiveTuneSource { None = 0, Remote = 1, Runtime = 2 };

const char* ToString(LiveTuneSource source);

}  // namespace ZorbetGM
