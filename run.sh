#!/usr/bin/env bash
# Installs what is missing, makes a Release build and starts the game.
# Extra arguments go to the game (see ./build/bin/tumblewick --help).
#
# Unless TUMBLEWICK_OFFLINE=1 (or TUMBLEWICK_GM_URL is already set), a local GM service
# (gm-devserver) is started on a free loopback port for the time the game runs, and the game is
# pointed at it, so the default run exercises the whole GM client. Its data, certificate and
# generated secret live in $XDG_DATA_HOME/tumblewick/gm-devserver (never in the repository).
# When it cannot start, the game starts offline.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/deps.sh

BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DTW_BUILD_TESTS=OFF -DTW_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target tumblewick tumblewick-solve gm-devserver

SERVER_PID=""
stop_server() { [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null || true; }
trap stop_server EXIT

start_devserver() {
  local dir="${XDG_DATA_HOME:-$HOME/.local/share}/tumblewick/gm-devserver"
  mkdir -p "$dir"
  chmod 700 "$dir"
  local game_id
  game_id=$(sed -n 's/.*"gameId"[^0-9]*\([0-9][0-9]*\).*/\1/p' assets/config/gm.json | head -n1)
  game_id=${game_id:-4242}
  if [ ! -s "$dir/secret" ]; then
    (umask 077; head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n' > "$dir/secret")
  fi
  local config="$dir/config.json"
  (umask 077; cat > "$config" <<JSON
{ "gameId": $game_id,
  "abTestId": 1, "abTestGroup": 1,
  "gameSettings": { "trackProgress": true, "leaderboardEnabled": true, "minClientVersion": 1.0 },
  "settings": {} }
JSON
  )
  local out="$dir/server.out"
  TUMBLEWICK_GM_SECRET="$(cat "$dir/secret")" \
    "$BUILD_DIR/bin/gm-devserver" --port 0 --data-dir "$dir/data" --config "$config" > "$out" 2> "$dir/server.err" &
  SERVER_PID=$!
  local port="" cert=""
  for _ in $(seq 1 100); do
    port=$(sed -n 's/^port //p' "$out" 2>/dev/null || true)
    cert=$(sed -n 's/^certificate //p' "$out" 2>/dev/null || true)
    [ -n "$port" ] && [ -n "$cert" ] && break
    kill -0 "$SERVER_PID" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$port" ] || [ -z "$cert" ]; then
    echo "gm-devserver did not start (see $dir/server.err); the game starts offline."
    stop_server
    SERVER_PID=""
    return
  fi
  export TUMBLEWICK_GM_URL="https://127.0.0.1:$port/tracker"
  export TUMBLEWICK_GM_CA_FILE="$cert"
  export TUMBLEWICK_GM_GAME_ID="$game_id"
  TUMBLEWICK_GM_SECRET="$(cat "$dir/secret")"
  export TUMBLEWICK_GM_SECRET
  echo "GM service: $TUMBLEWICK_GM_URL (gm-devserver, pid $SERVER_PID)"
  echo "Its dashboard: https://127.0.0.1:$port/admin/ (admin token in $dir/data/admin-token, certificate $cert)"
}

if [ "${TUMBLEWICK_OFFLINE:-0}" != "1" ] && [ -z "${TUMBLEWICK_GM_URL:-}" ]; then
  start_devserver
fi

ARGS=("$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # Without a display the autoplay bot plays the level list (ten levels unless told otherwise).
  if [ ${#ARGS[@]} -eq 0 ]; then
    ARGS=(--autoplay --levels 10)
  fi
  echo "No display: running headless ${ARGS[*]}."
  ARGS=(--headless "${ARGS[@]}")
fi
"$BUILD_DIR/bin/tumblewick" "${ARGS[@]}"
