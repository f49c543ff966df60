// foundation: the maker's shared utilities — the levelled logger, the keyed task scheduler,
// platform utilities (reachability, device facts, dates, the JSON reader), scene singletons and
// serializable maps. Used by every framework and by the game.
#pragma once
