"""Lists the tests that failed in the rounds of scripts/stress.sh.

failed_tests.py LOGS ROUNDS      each test that failed in any round, how often
                                 and its messages; exits 1 when one did.
failed_tests.py --round R LOGS   one line on round R.

A round leaves round<R>.plain.log (CTest's output, with the output of each
failed test after its line) and round<R>.tsan.log (the ThreadSanitizer
program's own output), each with its exit code in a .rc file beside it. A test
that failed is told by GoogleTest's failure lines (file:line and the
assertion); a test that began and never ended by the sanitizer's summary, or
CTest's verdict (a time-out, a crash), or the last lines its program wrote.
"""

import collections
import os
import re
import sys

RUN = re.compile(r"^\[ RUN      \] (\S+)$")
ENDED = re.compile(r"^\[ {7}OK \] (\S+?)(?:, where .*)? \(\d+ ms\)$")
FAILED = re.compile(r"^\[  FAILED  \] (\S+?)(?:, where .*)? \(\d+ ms\)$")
FAILURE = re.compile(r"^(.+?): Failure$")
SANITIZER = re.compile(r"^SUMMARY: (\w+Sanitizer: .*)$")
# CTest: "  3/40 Test  #7: Suite.Name .....***Failed   1.20 sec", and the
# lines that are its own, which end the output of a test printed before them.
STATUS = re.compile(r"^\s*\d+/\d+ Test\s+#\d+: (\S+) \.*\s*(?:\*\*\*)?(.*?)\s+[\d.]+ sec$")
CTEST_OWN = re.compile(r"^(\s+Start\s+\d+: |\d+% tests passed|The following tests FAILED:)")
KINDS = {"plain": "plain", "tsan": "ThreadSanitizer"}
MESSAGE_LINES = 8


def tests_text(n):
    return f"{n} test" if n == 1 else f"{n} tests"


def short(text):
    """Paths below the checkout, relative to it (a build compiles its
    sources by paths relative to its folder: ../../tests/...)."""
    return re.sub(r"(?<![\w/.])(?:\.\./)+(?=(?:tests|src|bench)/)", "", text.replace(os.getcwd() + "/", ""))


def gtest_failures(lines, unfinished_reason):
    """(test, message) for each failure in a GoogleTest program's output, and
    for a test that began and did not end (the program stopped in it)."""
    found = []
    current = None
    sanitizer = None
    message = None
    for line in lines:
        if message is not None:
            if line.startswith("[") or FAILURE.match(line) or len(message) >= MESSAGE_LINES:
                found.append((current or "(outside a test)", "\n".join(message)))
                message = None
            else:
                if line.strip():
                    message.append(short(line.rstrip()))
                continue
        if m := RUN.match(line):
            current = m.group(1)
        elif ENDED.match(line) or FAILED.match(line):
            current = None
        elif m := FAILURE.match(line):
            message = [short(m.group(1))]
        elif m := SANITIZER.match(line):
            sanitizer = short(m.group(1))
    if message is not None:
        found.append((current or "(outside a test)", "\n".join(message)))
    if current is not None:
        reason = sanitizer or unfinished_reason or "the program ended in it"
        last = [short(l.rstrip()) for l in lines if l.strip()][-3:]
        found.append((current, "did not end: " + reason + "".join("\n" + l for l in last)))
    return found


def ctest_blocks(lines):
    """(name, verdict, output lines) of each test whose output CTest printed."""
    blocks = []
    block = None
    for line in lines:
        if m := STATUS.match(line):
            block = (m.group(1), m.group(2), [])
            blocks.append(block)
        elif CTEST_OWN.match(line):
            block = None
        elif block is not None:
            block[2].append(line)
    return blocks


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return None


def round_failures(logs, r):
    """(test, kind, message) of each failure of round r."""
    out = []
    for kind in KINDS:
        base = os.path.join(logs, f"round{r}.{kind}")
        lines = read(base + ".log")
        rc = (read(base + ".rc") or ["0"])[0].strip()
        if lines is None:
            continue
        found = []
        if kind == "plain":
            for name, verdict, output in ctest_blocks(lines):
                if verdict == "Passed":
                    continue
                inner = gtest_failures(output, verdict)
                if not inner:
                    last = [short(l.rstrip()) for l in output if l.strip()][-3:]
                    inner = [(name, verdict + "".join("\n" + l for l in last))]
                found += inner
        else:
            found = gtest_failures(lines, None)
        if not found and rc != "0":
            last = [short(l.rstrip()) for l in lines if l.strip()][-3:]
            found = [(f"({KINDS[kind]} run)", f"ended with {rc}" + "".join("\n" + l for l in last))]
        out += [(test, kind, message) for test, message in found]
    return out


def main(argv):
    if len(argv) == 4 and argv[1] == "--round":
        r, logs = argv[2], argv[3]
        tests = {test for test, _, _ in round_failures(logs, r)}
        print(tests_text(len(tests)) + " failed" if tests else "no test failed")
        return 0
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    logs, rounds = argv[1], int(argv[2])
    runs = collections.defaultdict(lambda: collections.defaultdict(set))  # test -> kind -> rounds
    messages = collections.defaultdict(collections.Counter)  # test -> message -> times
    for r in range(1, rounds + 1):
        for test, kind, message in round_failures(logs, r):
            runs[test][kind].add(r)
            messages[test][message] += 1
    if not runs:
        print(f"== No test failed in {rounds} rounds (logs in {logs}).")
        return 0
    print(f"== {tests_text(len(runs))} failed in {rounds} rounds (logs in {logs}):")
    for test in sorted(runs, key=lambda t: (-len(set().union(*runs[t].values())), t)):
        failed = set().union(*runs[test].values())
        where = ", ".join(f"{KINDS[k]} {len(rs)}" for k, rs in sorted(runs[test].items()))
        print(f"{test}: failed in {len(failed)} of {rounds} rounds ({where})")
        for message, times in messages[test].most_common():
            head, *rest = message.split("\n")
            print(f"    {head}" + (f"  ({times} times)" if times > 1 else ""))
            for line in rest:
                print(f"        {line}")
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
