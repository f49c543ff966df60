#!/usr/bin/env python3
"""Fault soak of the real programs: gm-devserver with its fault switches, tumblewick killed.

Each run: random server faults (failFirst, drop, malformed, status, latency), the game playing
headless with the autoplay bot, SIGKILL at a random moment (in half the runs a random moment
shortly after the game closed a progress step, while its send may be out); then a clean run (no faults, no bot)
that lasts until the game's store holds no progress step waiting to be sent, and quits cleanly.
All runs share one data folder and one server. At the end every progress step the bot saw the
game close ("[AutoPlayer]: progress step closed L004 status 1") must be among what the service
accepted (HTTP 200, code 0, a reply the client could read), summed per step name and status.
The service may hold more than was logged: a step accepted just before a kill is sent again
(at least once), and a step closed just before a kill is not logged.

  fault_soak.py --game build/bin/tumblewick --server build/bin/gm-devserver --runs 1000

--quit-during-send runs two scenarios instead: the service answers after 4 s (longer on a try
that missed the send), and the game is
ended while a progress step's send is out and a step closed since waits for it, once by a clean quit (SIGTERM) and once by SIGKILL;
each time the step must be in the game's store after it ended and reach the service in the
clean run that follows.

--kill-after-save runs the one scenario of a player killed past the 15-second stat save
instead: play until the bot has logged 32 s of levels after the tutorial, SIGKILL, check the
saved stats, restart, check the game goes on from them, then the clean run and the check above.

Exit code 0 when nothing was lost, 1 when something was, 2 when the programs could not be run.
"""

import argparse
import http.client
import json
import os
import random
import re
import shutil
import signal
import sqlite3
import ssl
import subprocess
import sys
import tempfile
import time
from collections import Counter

SECRET = "soak-secret-not-for-production"
GAME_ID = 4242
ENDPOINTS = ["initialize", "updatePlayerProgress", "updateSession", "updateSessionData", "performance"]
CLOSED = re.compile(r"\[AutoPlayer\]: progress step closed (\S+) status (\d)")
INITIALIZED = "Initialization to GM server completed!"  # the GM client's debug line
PAUSED = "OnApplicationPause: True"  # the GM controller's debug line, at a pause and at the quit
LEVEL_LINE = re.compile(r"^(\S+) (won|lost) ropes=\d+ seconds=([0-9.]+)$")


class Failure(Exception):
    pass


class Server:
    def __init__(self, binary, work):
        config = os.path.join(work, "server.json")
        with open(config, "w") as f:
            json.dump({"gameId": GAME_ID, "gameSettings": {"trackProgress": True}, "settings": {}}, f)
        env = dict(os.environ, TUMBLEWICK_GM_SECRET=SECRET)
        self.err = open(os.path.join(work, "server.err"), "w")
        self.proc = subprocess.Popen(
            [binary, "--port", "0", "--data-dir", os.path.join(work, "server"), "--config", config],
            stdout=subprocess.PIPE, stderr=self.err, env=env, text=True)
        self.port, self.cert, token_file = 0, "", ""
        for line in self.proc.stdout:
            line = line.strip()
            if line.startswith("port "):
                self.port = int(line[5:])
            elif line.startswith("certificate "):
                self.cert = line[12:]
            elif line.startswith("admin-token-file "):
                token_file = line[len("admin-token-file "):]
                break
        if not (self.port and self.cert and token_file):
            raise Failure("gm-devserver did not start; see " + self.err.name)
        with open(token_file) as f:
            self.token = f.read().strip()
        self.context = ssl.create_default_context(cafile=self.cert)

    def admin(self, method, path, body=None):
        headers = {"X-Admin-Token": self.token}
        data = None
        if body is not None:
            data = json.dumps(body)
            headers["Content-Type"] = "application/json"
        # The soak's own requests are retried: a connection the busy server drops (it is sleeping
        # through injected latency for the killed game) is no fault of the game.
        for attempt in range(6):
            conn = http.client.HTTPSConnection("127.0.0.1", self.port, context=self.context, timeout=30)
            try:
                conn.request(method, path, body=data, headers=headers)
                res = conn.getresponse()
                text = res.read().decode("utf-8")
                break
            except (OSError, http.client.HTTPException):
                if attempt == 5:
                    raise
                time.sleep(0.5 * (attempt + 1))
            finally:
                conn.close()
        if res.status != 200:
            raise Failure("admin %s %s answered %d: %s" % (method, path, res.status, text))
        return json.loads(text)

    def received(self, after=0):
        return self.admin("GET", "/admin/received?after=%d" % after)

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.err.close()


class Soak:
    def __init__(self, args):
        self.args = args
        self.rng = random.Random(args.seed)
        self.work = args.work or tempfile.mkdtemp(prefix="tw-soak-")
        if args.work:
            shutil.rmtree(self.work, ignore_errors=True)  # every soak starts from a fresh player
        os.makedirs(self.work, exist_ok=True)
        self.data = os.path.join(self.work, "game-data")
        self.server = Server(args.server, self.work)
        self.closed = Counter()  # (step name, status) -> steps the game closed
        self.accepted = Counter()  # (step name, status) -> steps the service accepted
        self.seq = 0
        self.count = 0

    # -- the game ------------------------------------------------------------------------------
    def env(self):
        return dict(os.environ,
                    TUMBLEWICK_GM_URL="https://127.0.0.1:%d/tracker" % self.server.port,
                    TUMBLEWICK_GM_CA_FILE=self.server.cert,
                    TUMBLEWICK_GM_GAME_ID=str(GAME_ID),
                    TUMBLEWICK_GM_SECRET=SECRET)

    def start_game(self, name, autoplay, debug_log=False):
        self.count += 1
        base = os.path.join(self.work, "%04d-%s" % (self.count, name))
        args = [self.args.game, "--headless", "--data-dir", self.data]
        if debug_log:
            args.append("--debug-log")
        if autoplay:
            args += ["--autoplay", "--seed", str(self.rng.randrange(1 << 30))]
        out, err = open(base + ".out", "w"), open(base + ".err", "w")
        proc = subprocess.Popen(args, stdout=out, stderr=err, env=self.env())
        return proc, base, out, err

    def log_count(self, base, text):
        with open(base + ".err", errors="replace") as f:
            return f.read().count(text)

    def finish_game(self, proc, base, out, err, how):
        """Ends the game: "kill" (SIGKILL), "term" (SIGTERM, a clean quit), or "quit" (already
        told to quit); a clean quit must exit with 0."""
        if how == "kill":
            proc.send_signal(signal.SIGKILL)
        elif how == "term":
            proc.send_signal(signal.SIGTERM)
        try:
            rc = proc.wait(60)
        except subprocess.TimeoutExpired:
            proc.kill()
            rc = proc.wait()
            raise Failure("%s did not end after %s" % (base, how))
        out.close()
        err.close()
        with open(base + ".err", errors="replace") as f:
            for m in CLOSED.finditer(f.read()):
                self.closed[(m.group(1), int(m.group(2)))] += 1
        if how in ("term", "quit") and rc != 0:
            raise Failure("%s quit with %d; see %s.err" % (base, rc, base))
        return rc

    def stored(self, key):
        path = os.path.join(self.data, "preferences.sqlite")
        if not os.path.exists(path):
            return None
        try:
            db = sqlite3.connect("file:%s?mode=ro" % path, uri=True, timeout=5)
            row = db.execute("SELECT value FROM prefs WHERE key = ?", (key,)).fetchone()
            db.close()
            return row[0] if row else None
        except sqlite3.Error:
            return None

    def clean_run(self):
        """Runs the game without faults until no progress step waits in its store, then quits."""
        self.server.admin("PUT", "/admin/faults", {})
        proc, base, out, err = self.start_game("clean", autoplay=False)
        deadline = time.time() + 60
        # Its first log line comes from loading the scene, after its quit handler is in place (a
        # slow start, as under the sanitizers, can take seconds); then a second for the stored
        # steps, which go out once the client is ready.
        while time.time() < deadline and proc.poll() is None and os.path.getsize(base + ".err") == 0:
            time.sleep(0.05)
        time.sleep(1.0)
        while time.time() < deadline and self.stored("gmPlayerProgress") is not None:
            if proc.poll() is not None:
                break
            time.sleep(0.2)
        still = self.stored("gmPlayerProgress")
        self.finish_game(proc, base, out, err, "term")
        if still is not None:
            raise Failure("the clean run %s did not send the stored steps within 60 s: %s" % (base, still))

    # -- the service ---------------------------------------------------------------------------
    def random_faults(self):
        f = {}
        rng = self.rng
        pick = lambda: [e for e in ENDPOINTS if rng.random() < 0.4]
        if rng.random() < 0.4:
            f["failFirst"] = rng.randint(1, 6)
        if rng.random() < 0.3:
            f["drop"] = pick()
        if rng.random() < 0.3:
            f["malformed"] = pick()
        if rng.random() < 0.3:
            f["status"] = {e: rng.choice([404, 500, 503]) for e in pick()}
        if rng.random() < 0.5:
            f["latencyMs"] = rng.randint(0, 2000)
        return f

    def take_received(self, faults):
        """Counts what the service accepted since the last look, under `faults`."""
        answered_bad = "updatePlayerProgress" in faults.get("malformed", [])
        for r in self.server.received(self.seq):
            self.seq = max(self.seq, r["seq"])
            if r["endpoint"] != "updatePlayerProgress" or answered_bad:
                continue
            if r["httpStatus"] != 200 or r["returnCode"] != 0:
                continue
            fields = dict((k, v) for k, v in r["fields"])
            for p in json.loads(fields["progress"]):
                self.accepted[(p["stepName"], p["status"])] += p["stepCount"]

    def faulty_run(self, i):
        faults = self.random_faults()
        self.server.admin("PUT", "/admin/faults", faults)
        proc, base, out, err = self.start_game("faults", autoplay=True)
        started = time.time()
        wait = self.rng.uniform(0.2, self.args.max_kill)
        # Half the runs die soon after a step is closed, while its send may still be out.
        after_close = self.rng.random() < 0.5
        closes = 0
        while time.time() - started < (self.args.max_kill * 2 if after_close else wait) and proc.poll() is None:
            time.sleep(0.05)
            if not after_close:
                continue
            with open(base + ".err", errors="replace") as f:
                closes = len(CLOSED.findall(f.read()))
            if closes:
                time.sleep(self.rng.uniform(0, 0.3 + faults.get("latencyMs", 0) / 1000.0))
                break
        wait = time.time() - started
        self.finish_game(proc, base, out, err, "kill")
        # What the server still handles for the killed game is answered under these faults.
        time.sleep(faults.get("latencyMs", 0) / 1000.0 + 0.3)
        self.take_received(faults)
        if self.args.verbose:
            print("run %d: killed after %.1f s%s, faults %s" % (
                i + 1, wait, " (just after a step closed)" if after_close and closes else "", json.dumps(faults)),
                flush=True)

    # -- the check -----------------------------------------------------------------------------
    def report(self):
        self.take_received({})
        lost = Counter({k: n - self.accepted[k] for k, n in self.closed.items() if n > self.accepted[k]})
        extra = sum(max(0, n - self.closed[k]) for k, n in self.accepted.items())
        print("closed %d steps, the service accepted %d, lost %d, accepted more than logged %d" % (
            sum(self.closed.values()), sum(self.accepted.values()), sum(lost.values()), extra), flush=True)
        for (name, status), n in sorted(lost.items()):
            print("  lost: %s status %d x%d (closed %d, accepted %d)" % (
                name, status, n, self.closed[(name, status)], self.accepted[(name, status)]))
        return sum(lost.values())

    def soak(self):
        started = time.time()
        for i in range(self.args.runs):
            self.faulty_run(i)
            self.clean_run()
            self.take_received({})
        print("%d runs in %.0f s (work folder %s)" % (self.args.runs, time.time() - started, self.work))
        if not self.closed:
            raise Failure("no run closed a progress step: nothing was tested (raise --max-kill?)")
        return self.report()

    def quit_during_send(self):
        """A game that ends while a progress step's send is out: quit cleanly, then SIGKILLed."""
        ended = 0
        for how in ("term", "kill") * self.args.runs:
            # Replies take 4 s; each try that missed the send (a stalled machine, the sanitizers'
            # slow frames) gives the next twice as long.
            for attempt in range(4):
                if self.end_during_send(how, 4000 * 2 ** attempt):
                    ended += 1
                    break
            else:
                raise Failure("in four tries the game (%s) never ended with a progress send out" % how)
        print("%d games ended with a progress send out" % ended, flush=True)
        return self.report()

    def end_during_send(self, how, latency):
        """One game ended by `how` soon after a progress send went out, and the clean run after it.
        False when the send was answered before the game ended (the machine stalled the soak):
        nothing of the case was tested then."""
        # Once the client is initialized (its first request's timeout is shorter than the longer
        # delays), every reply takes `latency` ms: the game ends inside one.
        self.server.admin("PUT", "/admin/faults", {})
        proc, base, out, err = self.start_game("send-" + how, autoplay=True, debug_log=True)
        deadline = time.time() + 180
        while time.time() < deadline and proc.poll() is None and not self.log_count(base, INITIALIZED):
            time.sleep(0.02)
        self.server.admin("PUT", "/admin/faults", {"latencyMs": latency})
        sent_at = None
        sends = 0
        while time.time() < deadline and proc.poll() is None:
            with open(base + ".err", errors="replace") as f:
                text = f.read()
            now = text.count("Sending UpdatePlayerProgress request")
            if sent_at is None and now > sends and CLOSED.search(text):
                # A send just went out: end the game once one more step has closed meanwhile (it
                # waits for that send), or well before the reply can come.
                sent_at, sends, closes = time.time(), now, len(CLOSED.findall(text))
            elif sent_at is None:
                sends = now
            elif len(CLOSED.findall(text)) > closes or time.time() - sent_at > latency / 2000.0:
                break
            time.sleep(0.02)
        if sent_at is None:
            self.finish_game(proc, base, out, err, "kill")
            raise Failure("no progress step was sent within 180 s; see " + base + ".err")
        # The moment the game reads no reply any more: SIGKILL stops it at once; a clean quit first
        # finishes the frame it is in (seconds under the sanitizers), then pauses the game as a
        # phone does before it quits, with no frame after that.
        if how == "term":
            pauses = self.log_count(base, PAUSED)
            proc.send_signal(signal.SIGTERM)
            while proc.poll() is None and self.log_count(base, PAUSED) == pauses:
                time.sleep(0.02)
            ended_ms = time.time() * 1000 + 100
            self.finish_game(proc, base, out, err, "quit")
        else:
            ended_ms = time.time() * 1000 + 100
            self.finish_game(proc, base, out, err, how)
        stored = self.stored("gmPlayerProgress")
        stored_steps = Counter()
        if stored is not None:
            record = json.loads(stored)
            for p in record["m_values"]:
                stored_steps[(p["stepName"], p["status"])] += p["stepCount"]
        time.sleep(latency / 1000.0 + 0.5)  # the server records what it still handles
        # The service records a request once its latency has passed: a progress send it recorded
        # after the game had stopped was out when the game ended, its reply never read.
        out_at_end = Counter()
        for r in self.server.received(self.seq):
            if r["endpoint"] == "updatePlayerProgress" and r["receivedAtMs"] > ended_ms:
                for p in json.loads(dict((k, v) for k, v in r["fields"])["progress"]):
                    out_at_end[(p["stepName"], p["status"])] += p["stepCount"]
        self.take_received({"latencyMs": latency})
        what = "quit" if how == "term" else "SIGKILL"
        if out_at_end:
            print("%s with a progress send out (%s): stored gmPlayerProgress=%s" % (
                what, ", ".join("%s status %d" % k for k in sorted(out_at_end)), stored), flush=True)
            missing = [k for k, n in out_at_end.items() if stored_steps[k] < n]
            if missing:
                raise Failure("the game ended (%s) while sending %s, and its store keeps %s; see %s.err" % (
                    how, ", ".join("%s status %d" % k for k in sorted(missing)), stored, base))
        elif self.args.verbose:
            print("%s: the send was answered before the game ended; again" % what, flush=True)
        self.clean_run()
        self.take_received({})
        return bool(out_at_end)

    def kill_after_save(self):
        """A player past the 15-second stat save, killed, starts again from the saved stats."""
        self.server.admin("PUT", "/admin/faults", {})
        proc, base, out, err = self.start_game("played", autoplay=True)
        levels = []  # (name, won, game seconds at the end of the level, counted from the tutorial)
        deadline = time.time() + 240
        while time.time() < deadline and proc.poll() is None:
            with open(base + ".out") as f:
                levels = []
                total = 0.0
                for line in f:
                    m = LEVEL_LINE.match(line.strip())
                    if m:
                        total += float(m.group(3))
                        levels.append((m.group(1), m.group(2) == "won", total))
            if levels and levels[0][0] != "Level_Tutorial":
                raise Failure("a fresh player did not start at the tutorial: " + levels[0][0])
            if levels and levels[-1][2] - levels[0][2] >= 32:
                break
            time.sleep(0.1)
        self.finish_game(proc, base, out, err, "kill")
        if not levels or levels[-1][2] - levels[0][2] < 32:
            raise Failure("the game did not play 32 s past the tutorial in time; see " + base + ".out")
        now = levels[-1][2]
        # Every win at least 16 s of game time before the kill was saved by the 15-second save.
        saved_wins = sum(1 for name, won, t in levels[1:] if won and now - t >= 16)
        tutorial = self.stored("TutorialPlayed")
        level = self.stored("PlayerLevel")
        print("killed after %d levels (%.1f s of play); stored TutorialPlayed=%s PlayerLevel=%s" % (
            len(levels), now, tutorial, level), flush=True)
        if not levels[0][1]:
            raise Failure("the bot lost the tutorial")
        if tutorial is None or int(tutorial) != 1:
            raise Failure("the tutorial win was not saved before the kill")
        if level is None or int(level) < 1 + saved_wins:
            raise Failure("stored PlayerLevel %s, expected at least %d" % (level, 1 + saved_wins))

        # The next start goes on from the saved stats, not from the tutorial.
        proc, base, out, err = self.start_game("restarted", autoplay=True)
        first = None
        deadline = time.time() + 120
        while time.time() < deadline and proc.poll() is None and first is None:
            with open(base + ".out") as f:
                for line in f:
                    m = LEVEL_LINE.match(line.strip())
                    if m:
                        first = m.group(1)
                        break
            time.sleep(0.1)
        self.finish_game(proc, base, out, err, "kill")
        print("after the restart the first level played was %s" % first, flush=True)
        if first is None:
            raise Failure("the restarted game played no level; see " + base + ".out")
        if first == "Level_Tutorial":
            raise Failure("the restarted game began at the tutorial again")
        self.clean_run()
        return self.report()


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--game", required=True, help="the tumblewick program")
    p.add_argument("--server", required=True, help="the gm-devserver program")
    p.add_argument("--runs", type=int, default=10)
    p.add_argument("--seed", type=int, default=None, help="seed of the faults and kill moments (default: random)")
    p.add_argument("--max-kill", type=float, default=12.0, help="latest kill moment of a run, seconds")
    p.add_argument("--work", help="folder for the data and logs (default: a new temporary folder)")
    p.add_argument("--kill-after-save", action="store_true", help="the one kill-and-restart scenario")
    p.add_argument("--quit-during-send", action="store_true",
                   help="the two scenarios of a game ended while a progress send is out (quit, SIGKILL)")
    p.add_argument("-v", "--verbose", action="store_true")
    args = p.parse_args()
    if args.seed is None:
        args.seed = random.randrange(1 << 30)
    print("seed %d" % args.seed, flush=True)
    soak = None
    try:
        soak = Soak(args)
        if args.kill_after_save:
            lost = soak.kill_after_save()
        elif args.quit_during_send:
            lost = soak.quit_during_send()
        else:
            lost = soak.soak()
        return 1 if lost else 0
    except Failure as e:
        print("FAILED: %s" % e, flush=True)
        return 1
    except OSError as e:
        print("cannot run the programs: %s" % e, flush=True)
        return 2
    finally:
        if soak:
            soak.server.stop()


if __name__ == "__main__":
    sys.exit(main())
