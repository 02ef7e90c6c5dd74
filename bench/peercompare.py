#!/usr/bin/env python3
"""The peer comparison: our road against rsyslog and plain loopback TCP, interleaved.

In one invocation it runs R rounds; each round runs every row once, in turn:

  ours batched       lxroadbench, B messages a library call (default 100)
  ours one per call  lxroadbench, one message a library call
  ours 4 subscribers lxroadbench, batched, 4 subscribers (the rate to each)
  ours across a hop  lxroadbench --hop, batched (the ratio to the direct run of that invocation)
  rsyslog unix in    rsyslogd, a local datagram socket in (one datagram a message), TCP out
  rsyslog tcp in     rsyslogd, TCP in (B lines a write), TCP out
  plain TCP          loopback TCP straight to the sink, as many bytes a message as our wire

with the same writers, messages and text length in every row, then prints a table of medians
and ranges (rate, CPU seconds per million, memory), and the ratios the goals name, taken round
by round. The rsyslog rows run rsyslogd as a process of this script's own, with its own
configuration, pid file, work directory and sockets under a temporary root, in the foreground,
ended by its pid. Where rsyslogd is not installed it is unpacked from its Debian package (and
the libraries it needs that the system lacks) into a folder of the bench's own, without
installing it; where that fails, its rows are left out and the others run.

Standard library only. See bench/README.md ("The peer comparison").
"""

import argparse
import os
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)

ROWS = [
    ("batched", "ours, {batch} messages per library call"),
    ("single", "ours, one message per library call"),
    ("subs4", "ours, 4 subscribers (rate to each)"),
    ("hop", "ours, across one forwarding hop"),
    ("rs_unix", "rsyslog, local socket in (one datagram a message), TCP out"),
    ("rs_tcp", "rsyslog, TCP in ({batch} lines a write), TCP out"),
    ("tcp", "plain loopback TCP, {line} bytes a message"),
]
RSYSLOG_ROWS = ("rs_unix", "rs_tcp")
# The goals of our rows that stand alone (with 4 writers; the ratios below stand beside them).
GOALS = {
    "batched": "2,000,000 msg/s, under 1.5 s CPU",
    "single": "1,000,000 msg/s (400,000 with one writer)",
}

# (name, numerator row, denominator row, goal, what it is)
RATIOS = [
    ("one per call / rsyslog local socket", "single", "rs_unix", 13.0),
    ("batched / rsyslog TCP", "batched", "rs_tcp", 1.7),
    ("4 subscribers / one", "subs4", "batched", 0.8),
    ("hop / direct (same invocation)", "hop", None, 0.85),
    ("batched / plain TCP", "batched", "tcp", None),
]


def log(msg):
    print(msg, flush=True)


def figures(text):
    """The key=value pairs of the last "figures" line of a bench's output, or None."""
    found = None
    for line in text.splitlines():
        if line.startswith("figures "):
            found = dict(kv.split("=", 1) for kv in line.split()[1:] if "=" in kv)
    return found


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# --- rsyslogd --------------------------------------------------------------------------------


class Rsyslog:
    """Where rsyslogd is and how to run it: (program, module directory or None, extra env)."""

    def __init__(self, program, modules=None, libdir=None, origin=""):
        self.program = program
        self.modules = modules
        self.libdir = libdir
        self.origin = origin

    def env(self):
        env = {k: v for k, v in os.environ.items() if k != "NOTIFY_SOCKET"}
        if self.libdir:
            env["LD_LIBRARY_PATH"] = self.libdir + (":" + env["LD_LIBRARY_PATH"] if env.get("LD_LIBRARY_PATH") else "")
        return env


def run_quiet(argv, cwd=None):
    try:
        return subprocess.run(argv, cwd=cwd, capture_output=True, text=True, timeout=300)
    except (OSError, subprocess.TimeoutExpired) as e:
        return subprocess.CompletedProcess(argv, 1, "", str(e))


def unpacked(root):
    """rsyslogd unpacked under root, or None."""
    program = os.path.join(root, "usr", "sbin", "rsyslogd")
    if not os.access(program, os.X_OK):
        return None
    libs = [d for d in (os.path.join(root, "usr", "lib", a) for a in sorted(os.listdir(os.path.join(root, "usr", "lib"))))
            if os.path.isdir(os.path.join(d, "rsyslog"))]
    if not libs:
        return None
    return Rsyslog(program, os.path.join(libs[0], "rsyslog"), libs[0], "unpacked in " + root)


def missing_libraries(rs):
    """The libraries that rsyslogd and the modules the rows load cannot find."""
    missing = set()
    files = [rs.program] + [os.path.join(rs.modules, m + ".so") for m in ("imuxsock", "imtcp", "lmnet", "lmnetstrms",
                                                                           "lmnsd_ptcp", "lmtcpsrv")]
    for f in files:
        if not os.path.exists(f):
            continue
        r = subprocess.run(["ldd", f], capture_output=True, text=True, env=rs.env())
        missing.update(line.split()[0] for line in r.stdout.splitlines() if "not found" in line)
    return sorted(missing)


def provide_rsyslog(args):
    """rsyslogd as given, installed or unpacked in the peers folder (fetched there when missing)."""
    if args.rsyslogd:
        return Rsyslog(args.rsyslogd, args.rsyslog_modules, None, "given"), None
    installed = shutil.which("rsyslogd") or ("/usr/sbin/rsyslogd" if os.access("/usr/sbin/rsyslogd", os.X_OK) else None)
    if installed:
        return Rsyslog(installed, args.rsyslog_modules, None, "installed"), None
    root = os.path.join(args.peers, "root")
    rs = unpacked(root) if os.path.isdir(os.path.join(root, "usr", "lib")) else None
    if rs:
        return rs, None
    if not shutil.which("apt-get") or not shutil.which("dpkg-deb"):
        return None, "rsyslogd is not installed, and apt-get or dpkg-deb is missing to unpack it"
    debs = os.path.join(args.peers, "debs")
    os.makedirs(debs, exist_ok=True)
    # The package and those it depends on that the system lacks. apt-get download checks each
    # file against the signed repository indexes.
    wanted = ["rsyslog"]
    r = run_quiet(["apt-cache", "depends", "rsyslog"])
    for line in r.stdout.splitlines():
        m = re.match(r"\s*\|?Depends:\s*(\S+)", line)
        if not m or m.group(1).startswith("<"):
            continue
        q = run_quiet(["dpkg-query", "-W", "-f=${db:Status-Status}", m.group(1)])
        if q.stdout.strip() != "installed":
            wanted.append(m.group(1))
    log("rsyslog: not installed; fetching " + ", ".join(wanted) + " into " + debs)
    r = run_quiet(["apt-get", "download"] + wanted, cwd=debs)
    if r.returncode != 0:
        return None, "cannot fetch rsyslog's packages (apt-get download: %s)" % (
            (r.stderr.strip().splitlines() or ["failed"])[-1])
    os.makedirs(root, exist_ok=True)
    for deb in sorted(os.listdir(debs)):
        if deb.endswith(".deb"):
            x = run_quiet(["dpkg-deb", "-x", os.path.join(debs, deb), root])
            if x.returncode != 0:
                return None, "cannot unpack %s: %s" % (deb, x.stderr.strip())
    rs = unpacked(root)
    if not rs:
        return None, "the unpacked rsyslog package holds no rsyslogd"
    return rs, None


RSYSLOG_CONF = """\
# The peer comparison's own rsyslogd: its own work directory, sockets and forwarding target,
# no system socket, no DNS. The main queue's workers: with more than one, a writer's messages
# may leave out of order. Forwarded is the message text alone, one line each, so that rsyslog
# formats no time or host it would not need to.
global(workDirectory="{work}" net.enableDNS="off" localHostname="lxpeer")
main_queue(queue.workerThreads="{workers}")
template(name="lxpeertext" type="string" string="%msg%\n")
{inputs}
if $programname == "lxpeerload" then {{
  action(type="omfwd" target="127.0.0.1" port="{sink}" protocol="tcp" template="lxpeertext")
}}
"""

UNIX_INPUT = """\
module(load="imuxsock" SysSock.Use="off")
input(type="imuxsock" Socket="{sock}" RateLimit.Interval="0")"""

TCP_INPUT = """\
module(load="imtcp")
input(type="imtcp" address="127.0.0.1" port="{port}")"""


def end_process(proc, name):
    """Ends the child by its pid: SIGTERM, then SIGKILL after 15 s."""
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            log("%s did not end on SIGTERM within 15 s: killed" % name)
            proc.kill()
            proc.wait()


def run_rsyslog_row(args, rs, row, tmp):
    """One rsyslog row: its own rsyslogd, lxpeerload's writers and sink. The figures, or None."""
    root = tempfile.mkdtemp(prefix="peer-rsyslog-", dir=tmp)
    work = os.path.join(root, "work")
    os.makedirs(work)
    sock = os.path.join(root, "in.sock")
    pidfile = os.path.join(root, "rsyslogd.pid")
    conf = os.path.join(root, "rsyslog.conf")
    if row == "rs_unix":
        to, inputs = "unix:" + sock, UNIX_INPUT.format(sock=sock)
    else:
        port = free_port()
        to, inputs = "tcp:%d" % port, TCP_INPUT.format(port=port)
    load = subprocess.Popen([args.peerload, "--to", to, "--writers", str(args.writers), "--messages",
                             str(args.messages), "--length", str(args.length), "--batch", str(args.batch),
                             "--pid-file", pidfile], stdout=subprocess.PIPE, text=True)
    first = load.stdout.readline()
    m = re.match(r"sink (\d+)", first)
    if not m:
        end_process(load, "lxpeerload")
        log("  lxpeerload did not start its sink: " + first.strip())
        return None
    with open(conf, "w") as f:
        f.write(RSYSLOG_CONF.format(work=work, inputs=inputs, sink=m.group(1), workers=args.rsyslog_workers))
    argv = [rs.program, "-n", "-f", conf, "-i", pidfile]
    if rs.modules:
        argv += ["-M", rs.modules]
    with open(os.path.join(root, "rsyslogd.out"), "w") as out:
        peer = subprocess.Popen(argv, cwd=root, env=rs.env(), stdin=subprocess.DEVNULL, stdout=out,
                                stderr=subprocess.STDOUT)
    try:
        text = first + load.stdout.read()
        load.wait()
    finally:
        end_process(load, "lxpeerload")
        end_process(peer, "rsyslogd")
    fig = figures(text)
    if load.returncode != 0 or not fig:
        log("  " + " / ".join(l.strip() for l in text.splitlines()[-4:]))
        with open(os.path.join(root, "rsyslogd.out")) as f:
            said = f.read().strip()
        if said:
            log("  rsyslogd said: " + said[-600:])
        log("  (kept: " + root + ")")
        return None
    shutil.rmtree(root, ignore_errors=True)
    return fig


# --- our rows and plain TCP ------------------------------------------------------------------


def run_program(argv, label):
    try:
        r = subprocess.run(argv, capture_output=True, text=True, timeout=3600)
    except subprocess.TimeoutExpired:
        log("  %s: no end within an hour" % label)
        return None, ""
    return r, r.stdout


def run_ours(args, row):
    argv = [args.roadbench, "--writers", str(args.writers), "--messages", str(args.messages), "--length",
            str(args.length), "--batch", "1" if row == "single" else str(args.batch)]
    if row == "subs4":
        argv += ["--subscribers", "4"]
    if row == "hop":
        argv += ["--hop"]
    r, out = run_program(argv, row)
    if r is None:
        return None
    runs = [dict(kv.split("=", 1) for kv in line.split()[1:] if "=" in kv)
            for line in out.splitlines() if line.startswith("figures ")]
    if r.returncode != 0 or not runs or any(f.get("intact") != "1" for f in runs):
        log("  lxroadbench failed (status %d): %s" % (r.returncode, " / ".join(
            l.strip() for l in (out + r.stderr).splitlines()[-6:])))
        return None
    fig = dict(runs[-1])
    if row == "hop":
        direct = float(runs[0]["rate"])
        fig["ratio"] = "%.4f" % (float(fig["rate"]) / direct if direct > 0 else 0)
        fig["direct_rate"] = runs[0]["rate"]
    return fig


def run_tcp(args, line_bytes):
    batch = max(1, 65536 // line_bytes)  # 64 KiB writes, as the road bench's anchor
    r, out = run_program([args.peerload, "--to", "sink", "--writers", str(args.writers), "--messages",
                          str(args.messages), "--line-bytes", str(line_bytes), "--batch", str(batch)], "plain TCP")
    fig = figures(out) if r else None
    if not r or r.returncode != 0 or not fig:
        log("  lxpeerload failed: " + " / ".join(l.strip() for l in (out + (r.stderr if r else "")).splitlines()[-4:]))
        return None
    return fig


# --- the table -------------------------------------------------------------------------------


def spread(values, fmt):
    if not values:
        return "-"
    med = statistics.median(values)
    if len(values) == 1:
        return fmt(med)
    return "%s (%s - %s)" % (fmt(med), fmt(min(values)), fmt(max(values)))


def num(x):
    return "{:,.0f}".format(x)


def report(args, results, rows, line_bytes):
    log("")
    log("peer comparison: %d writers x %d messages of %d characters, %d round%s, interleaved" % (
        args.writers, args.messages, args.length, args.rounds, "" if args.rounds == 1 else "s"))
    log("medians (ranges) of the complete runs; CPU: the server's (ours), rsyslogd's (rsyslog)")
    log("")
    log("| row | runs | rate, msg/s | CPU s / million | memory | bytes a message | goal |")
    log("|---|---|---|---|---|---|---|")
    for key, title in ROWS:
        if key not in rows:
            continue
        figs = [f for f in results[key] if f]
        rates = [float(f["rate"]) for f in figs]
        cpu = [float(f["cpu_per_million"]) for f in figs if "cpu_per_million" in f]
        if key == "hop":
            cpu_down = [float(f["cpu_per_million_downstream"]) for f in figs if "cpu_per_million_downstream" in f]
            cpu_text = "up %s, down %s" % (spread(cpu, lambda v: "%.2f" % v), spread(cpu_down, lambda v: "%.2f" % v))
        else:
            cpu_text = spread(cpu, lambda v: "%.2f" % v)
        if key in RSYSLOG_ROWS:
            mem = "%s MB resident, %s MB growth" % (
                spread([float(f["rss_end_kb"]) / 1024 for f in figs if "rss_end_kb" in f], lambda v: "%.1f" % v),
                spread([float(f["rss_growth_kb"]) / 1024 for f in figs if "rss_growth_kb" in f], lambda v: "%.1f" % v))
        elif key == "tcp":
            mem = ""
        else:
            suffix = "_downstream" if key == "hop" else ""
            beyond = [float(f["beyond_text" + suffix]) for f in figs if "beyond_text" + suffix in f]
            grow = [float(f["rss_growth_kb" + suffix]) / 1024 for f in figs if "rss_growth_kb" + suffix in f]
            mem = "%s MB growth, %s B a cached message beyond its text%s" % (
                spread(grow, lambda v: "%.1f" % v), spread(beyond, lambda v: "%.0f" % v),
                " (downstream)" if key == "hop" else "")
        wire = spread([float(f.get("wire_bytes", f.get("bytes_per_message", 0))) for f in figs], lambda v: "%.1f" % v)
        log("| %s | %d of %d | %s | %s | %s | %s | %s |" % (
            title.format(batch=args.batch, line=line_bytes), len(figs), len(results[key]), spread(rates, num),
            cpu_text, mem, wire, GOALS.get(key, "")))
    log("")
    log("| ratio (round by round) | median (range) | goal |")
    log("|---|---|---|")
    for name, a, b, goal in RATIOS:
        if a not in rows or (b and b not in rows):
            continue
        values = []
        for i in range(args.rounds):
            fa = results[a][i]
            if not fa:
                continue
            if b is None:
                values.append(float(fa["ratio"]))
                continue
            fb = results[b][i]
            if fb and float(fb["rate"]) > 0:
                values.append(float(fa["rate"]) / float(fb["rate"]))
        log("| %s | %s | %s |" % (name, spread(values, lambda v: "%.2f" % v), "at least %.2f" % goal if goal else ""))
    log("")
    failed = sum(1 for key in rows for f in results[key] if not f)
    if failed:
        log("%d run%s failed or came incomplete (above); the figures count the complete ones" % (
            failed, "" if failed == 1 else "s"))


def main():
    p = argparse.ArgumentParser(description="Our road against rsyslog and plain loopback TCP, interleaved.")
    p.add_argument("--writers", type=int, default=4, help="writer processes (default 4)")
    p.add_argument("--messages", type=int, help="messages per writer (default 200000, quick 20000)")
    p.add_argument("--length", type=int, default=48, help="characters of each message text (default 48)")
    p.add_argument("--batch", type=int, default=100,
                   help="messages a library call (ours batched) and lines a write (rsyslog TCP) (default 100)")
    p.add_argument("--rounds", type=int, help="rounds, each running every row once (default 3, quick 1)")
    p.add_argument("--rows", default=",".join(k for k, _ in ROWS),
                   help="the rows to run, comma-separated (default all: %(default)s)")
    p.add_argument("--quick", action="store_true", help="a smoke run: 20000 messages a writer, one round, unless given")
    p.add_argument("--build", default=os.path.join(REPO, "build"), help="the build folder (default build/)")
    p.add_argument("--peers", help="the folder rsyslog is unpacked in (default BUILD/bench/peers/rsyslog)")
    p.add_argument("--rsyslogd", help="the rsyslogd to run (default: the installed one, else unpacked)")
    p.add_argument("--rsyslog-modules", help="rsyslogd's module directory (-M) for --rsyslogd")
    p.add_argument("--rsyslog-workers", type=int, default=1,
                   help="worker threads of rsyslogd's main queue (default 1: more may reorder a writer's messages)")
    p.add_argument("--line-bytes", type=int, default=0,
                   help="bytes a message on plain TCP (default: our wire's, from the round's batched row, else 156)")
    args = p.parse_args()
    if args.messages is None:
        args.messages = 20000 if args.quick else 200000
    if args.rounds is None:
        args.rounds = 1 if args.quick else 3
    if args.writers < 1 or args.messages < 1 or args.rounds < 1 or args.batch < 1 or args.length < 0:
        p.error("writers, messages, rounds and batch must be positive")
    rows = [r.strip() for r in args.rows.split(",") if r.strip()]
    unknown = [r for r in rows if r not in dict(ROWS)]
    if unknown:
        p.error("unknown rows: " + ", ".join(unknown))
    args.peers = args.peers or os.path.join(args.build, "bench", "peers", "rsyslog")
    args.roadbench = os.path.join(args.build, "bench", "lxroadbench")
    args.peerload = os.path.join(args.build, "bench", "lxpeerload")
    for prog in (args.roadbench, args.peerload):
        if not os.access(prog, os.X_OK):
            sys.exit("peercompare: %s is missing: build first (cmake --build %s)" % (prog, args.build))

    if any(r in RSYSLOG_ROWS for r in rows):
        rs, why = provide_rsyslog(args)
        if rs:
            missing = missing_libraries(rs)
            if missing:
                rs, why = None, "rsyslogd lacks the libraries " + ", ".join(missing)
        if rs:
            version = subprocess.run([rs.program, "-v"], capture_output=True, text=True, env=rs.env()).stdout
            first = (version.splitlines() or ["rsyslogd, version unknown"])[0]
            log("rsyslog: %s (%s)" % (" ".join(first.split(" compiled")[0].split()), rs.origin))
        else:
            log("rsyslog: %s: its rows are left out" % why)
            rows = [r for r in rows if r not in RSYSLOG_ROWS]

    if not rows:
        sys.exit("peercompare: no row left to run")
    tmp = tempfile.mkdtemp(prefix="peercompare-")
    results = {k: [] for k in rows}
    wire = None  # our wire's bytes a message, from the last batched run
    try:
        for rnd in range(args.rounds):
            order = rows[rnd % len(rows):] + rows[:rnd % len(rows)]  # each round starts one row later
            for key in order:
                t = time.monotonic()
                if key in RSYSLOG_ROWS:
                    fig = run_rsyslog_row(args, rs, key, tmp)
                elif key == "tcp":
                    line = args.line_bytes or (round(wire) if wire else 156)
                    fig = run_tcp(args, line)
                    if fig:
                        fig["line_bytes"] = str(line)
                else:
                    fig = run_ours(args, key)
                    if key == "batched" and fig:
                        wire = float(fig["wire_bytes"])
                results[key].append(fig)
                what = "FAILED" if not fig else "%s msg/s%s%s" % (
                    num(float(fig["rate"])),
                    ", %.2f s CPU a million" % float(fig["cpu_per_million"]) if "cpu_per_million" in fig else "",
                    ", %.2f of direct" % float(fig["ratio"]) if "ratio" in fig else "")
                log("round %d/%d  %-8s %s  (%.1f s)" % (rnd + 1, args.rounds, key, what, time.monotonic() - t))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    line_bytes = args.line_bytes or next((f["line_bytes"] for f in results.get("tcp", []) if f), "156")
    report(args, results, rows, line_bytes)
    return 0 if all(f for key in rows for f in results[key]) else 1


if __name__ == "__main__":
    sys.exit(main())
