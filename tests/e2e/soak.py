#!/usr/bin/env python3
"""Runs every end-to-end test of a build tree N times in a row while other work keeps every
core busy, and prints, for each check, how many runs failed and what the first failure said.
Exits 1 when any run of any check failed.

A check that fails now and then under load is a fault of the check or of the product; this
shows which ones do, and how often, so that each can be fixed at its cause.

usage: soak.py --build BUILD_DIR [--runs N] [--spinners K] [--only TEST_NAME]
(for the Windows build, run it through cmake/wine-session.sh, as `make test-windows` runs CTest)
"""
import argparse
import json
import os
import re
import signal
import subprocess
import sys
import time

# A check's own verdict line, as saver_e2e.run_checks prints it (CTest adds nothing here, as
# the commands are run directly).
VERDICT = re.compile(r"^(PASS|FAIL|SKIP) (\w+)(?:: (.*))?")


def e2e_tests(build):
    """[(name, command, timeout, working directory, skip code)] of the build's e2e tests."""
    listed = subprocess.run(["ctest", "--show-only=json-v1", "-L", "e2e"], cwd=build, capture_output=True,
                            text=True, check=True).stdout
    tests = []
    for test in json.loads(listed)["tests"]:
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        tests.append((test["name"], test["command"], float(props.get("TIMEOUT", 600)),
                      props.get("WORKING_DIRECTORY", build), props.get("SKIP_RETURN_CODE")))
    return tests


class CpuLoad:
    """K processes that spin at normal priority until stopped: the other work of a busy desktop."""

    def __init__(self, spinners):
        self.spinners = spinners
        self.procs = []

    def __enter__(self):
        for _ in range(self.spinners):
            self.procs.append(subprocess.Popen(["sh", "-c", "while :; do :; done"], start_new_session=True))
        return self

    def __exit__(self, *exc):
        for proc in self.procs:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()


class Tally:
    """Per check: runs, failures, the first failure's message and the log it came from."""

    def __init__(self):
        self.checks = {}

    def record(self, check, failed, message="", log=""):
        entry = self.checks.setdefault(check, {"runs": 0, "failed": 0, "first": "", "log": ""})
        entry["runs"] += 1
        if failed:
            entry["failed"] += 1
            if not entry["first"]:
                entry["first"], entry["log"] = message, log

    def failures(self):
        return sum(entry["failed"] for entry in self.checks.values())

    def print_table(self):
        width = max((len(name) for name in self.checks), default=10)
        print(f"\n{'check':<{width}}  runs  failed  first failure")
        for name, entry in sorted(self.checks.items()):
            first = f"{entry['first']} (log: {entry['log']})" if entry["failed"] else ""
            print(f"{name:<{width}}  {entry['runs']:>4}  {entry['failed']:>6}  {first}")


def run_test(command, timeout, cwd, artifacts):
    """Runs one test; (exit code or None on a time-out, output, seconds). What a failing check
    saw (screenshots) goes to artifacts."""
    started = time.monotonic()
    proc = subprocess.Popen(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            start_new_session=True, env=dict(os.environ, E2E_ARTIFACTS=artifacts))
    try:
        out, _ = proc.communicate(timeout=timeout)
        code = proc.returncode
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        out, _ = proc.communicate()
        code = None
    except BaseException:  # the soak itself is stopped: so is the test it runs
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
        raise
    return code, out.decode(errors="replace"), time.monotonic() - started


def tally_run(tally, name, code, output, skip_code, log):
    """Counts each check the test reported; a test that failed with no failing check of its own
    (a crash, a time-out, a fixture that did not come up) counts against the test itself."""
    if code == skip_code:
        return
    failed_checks = 0
    for line in output.splitlines():
        verdict = VERDICT.match(line)
        if not verdict or verdict.group(1) == "SKIP":
            continue
        failed = verdict.group(1) == "FAIL"
        failed_checks += failed
        tally.record(f"{name}/{verdict.group(2)}", failed, verdict.group(3) or "", log)
    whole_failed = code != 0 and failed_checks == 0
    tail = " | ".join(output.strip().splitlines()[-3:])
    reason = "timed out" if code is None else f"exit code {code}"
    tally.record(f"{name} (as a whole)", whole_failed, f"{reason}: {tail}", log)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--spinners", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--only", help="run only the e2e test of this name")
    parser.add_argument("--scripts", help="take the check scripts from this copy of tests/ instead (to soak "
                                          "another version of the checks against the same build)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    tests = [t for t in e2e_tests(build) if not args.only or t[0] == args.only]
    if args.scripts:
        source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        tests = [(name, [a.replace(source, os.path.abspath(args.scripts), 1) for a in command], *rest)
                 for name, command, *rest in tests]
    if not tests:
        print("no e2e tests found")
        return 1
    logs = os.path.join(build, "soak-logs")
    os.makedirs(logs, exist_ok=True)
    tally = Tally()
    # Stopped from outside, it still stops its load on the way out.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    print(f"soak: {len(tests)} e2e tests, {args.runs} runs, {args.spinners} spinning processes beside them")
    with CpuLoad(args.spinners):
        for run in range(1, args.runs + 1):
            for name, command, timeout, cwd, skip_code in tests:
                code, output, seconds = run_test(command, timeout, cwd, os.path.join(logs, "artifacts"))
                log = os.path.join(logs, f"{name}-{run:03d}.log")
                with open(log, "w") as f:
                    f.write(output)
                tally_run(tally, name, code, output, skip_code, log)
                print(f"run {run}/{args.runs} {name}: {'timed out' if code is None else f'exit {code}'} "
                      f"in {seconds:.0f} s", flush=True)
    tally.print_table()
    failures = tally.failures()
    print(f"soak: {sum(e['runs'] for e in tally.checks.values()) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
