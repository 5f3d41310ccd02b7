#!/usr/bin/env python3
"""Runs the examples of a Markdown file and fails when an output differs.

usage: check-readme.py MARKDOWN --tool QETM2V --host-example HOST_EXAMPLE
                       [--sample SAMPLE] [--python-path DIR] [--python PYTHON]
                       [--python-preload LIBS] [--work DIR]

An example is a fenced block that reads as a session:

- a shell session: its first line starts with "$ ".  Each "$ " line is a
  command (a line ending in a backslash goes on in the next); the lines up to
  the next "$ " line are its output, stdout and stderr together.  Commands
  run with sh in one scratch folder, in the order of the file, so a file one
  example writes is there for the next; the folder holds samples/sample.m2v
  (a copy of SAMPLE), qetm2v is on PATH, build/examples/host_example is the
  example host, and the tool's index cache and registration hive are the
  folder's own, empty at the start.
- a Python session: its first line starts with ">>> ".  It is run by doctest,
  each block in a fresh namespace, with the working folder the same scratch
  folder and the module found in --python-path; without --python-path these
  blocks are skipped (the module is not built).

Any other block (code to read, a format) is not run.  An output that varies
from run to run (the time an opening took) is named in an HTML comment on
the line before the block, `<!-- varies: 104.0 -->`: each word is a piece of
the block's output that stands for any number (when it is a number) or any
word; it must occur in the block.  Everything else must match exactly (only
trailing blanks at the ends of lines and blank lines at the end are left
out).

The tool's commands the prose names in code spans (`qetm2v frames FILE
[--start MS]`, `qetm2v info --json`) are checked too: the command must give
its help (`qetm2v COMMAND --help`; a span that names no command, the tool's
own), and every option of the span must be in that help.

Prints one report per example that differs, with a diff, and per command or
option the tool does not have, and exits 1 if any.
"""
import argparse
import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^(\s*)(```+|~~~+)(.*)$")
VARIES = re.compile(r"^\s*<!--\s*varies:(.*?)-->\s*$")
NUMBER = re.compile(r"^[0-9]+(?:\.[0-9]+)?$")
COMMAND_TIMEOUT = 120
SPAN = re.compile(r"`(qetm2v\s[^`]*)`")
OPTION = re.compile(r"(?<![\w-])--?[A-Za-z][\w-]*")
# A pipe into another program: what follows is that program's.
PIPE = re.compile(r"\s\|\s+(?=[^-\s])")


class Block:
    def __init__(self, line, lines, indent, varies):
        self.line = line  # 1-based line number of the first line inside the fence
        self.lines = lines
        self.indent = indent
        self.varies = varies

    def kind(self):
        first = next((l for l in self.lines if l.strip()), "")
        if first.startswith("$ "):
            return "shell"
        if first.startswith(">>> "):
            return "python"
        return None


def read_blocks(text):
    """The fenced blocks of a Markdown text, with their varies markers."""
    blocks, errors = [], []
    lines = text.splitlines()
    i = 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m:
            i += 1
            continue
        indent, fence = m.group(1), m.group(2)
        varies = None
        if i > 0:
            v = VARIES.match(lines[i - 1])
            if v:
                varies = v.group(1).split()
        body = []
        j = i + 1
        while j < len(lines) and not lines[j].strip().startswith(fence):
            line = lines[j]
            body.append(line[len(indent):] if line.startswith(indent) else line.lstrip())
            j += 1
        if j == len(lines):
            errors.append(f"line {i + 1}: the block opened here is never closed")
        blocks.append(Block(i + 2, body, indent, varies))
        i = j + 1
    for k, line in enumerate(lines):
        if VARIES.match(line) and (k + 1 >= len(lines) or not FENCE.match(lines[k + 1])):
            errors.append(f"line {k + 1}: a varies marker must stand on the line before a block")
    return blocks, errors


def varying(words):
    """A regular expression of the varying words, each a whole word."""
    alternatives = "|".join(re.escape(w) for w in sorted(set(words), key=len, reverse=True))
    return re.compile(r"(?<![\w.])(?:" + alternatives + r")(?![\w.])")


def stand_in(word):
    return r"[0-9]+(?:\.[0-9]+)?" if NUMBER.match(word) else r"\S+"


def expected_pattern(expected, words):
    """A regular expression for the expected text, the varying words open."""
    if not words:
        return re.compile(re.escape(expected) + r"\Z")
    pattern, at = "", 0
    for m in varying(words).finditer(expected):
        pattern += re.escape(expected[at:m.start()]) + stand_in(m.group(0))
        at = m.end()
    return re.compile(pattern + re.escape(expected[at:]) + r"\Z")


def normalise(lines):
    lines = [l.rstrip() for l in lines]
    while lines and not lines[-1]:
        lines.pop()
    return "\n".join(lines)


def shell_commands(block):
    """[(line number, command, expected output lines)] of a shell session."""
    commands = []
    i = 0
    lines = block.lines
    while i < len(lines):
        if not lines[i].startswith("$ "):
            i += 1
            continue
        start = i
        command = lines[i][2:]
        while command.endswith("\\") and i + 1 < len(lines):
            i += 1
            command = command[:-1] + "\n" + lines[i]
        i += 1
        output = []
        while i < len(lines) and not lines[i].startswith("$ "):
            output.append(lines[i])
            i += 1
        commands.append((block.line + start, command, output))
    return commands


def prose(text):
    """The text outside fenced blocks, the blocks' lines left empty."""
    lines, fence = [], None
    for line in text.splitlines():
        m = FENCE.match(line)
        if fence is None and m:
            fence = m.group(2)
            lines.append("")
        elif fence is not None:
            if line.strip().startswith(fence):
                fence = None
            lines.append("")
        else:
            lines.append(line)
    return "\n".join(lines)


def command_spans(text):
    """[(line number, command or None, options)] of the tool's code spans."""
    spans = []
    body = prose(text)
    for m in SPAN.finditer(body):
        words = PIPE.split(m.group(1))[0].split()
        command = words[1] if len(words) > 1 and re.match(r"^[a-z]+$", words[1]) else None
        if command is None and len(words) > 1 and not words[1].startswith("-"):
            continue  # a placeholder: qetm2v COMMAND --help
        options = [w for w in OPTION.findall(" ".join(words[1:]))]
        spans.append((body.count("\n", 0, m.start()) + 1, command, options))
    return spans


def check_commands(source, text, env):
    """(failures, spans checked)"""
    failures = 0
    helps = {}
    spans = command_spans(text)
    for line, command, options in spans:
        if command not in helps:
            argv = ["qetm2v", "--help"] if command is None else (
                ["qetm2v", "help"] if command == "help" else ["qetm2v", command, "--help"])
            run = subprocess.run(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                 timeout=COMMAND_TIMEOUT)
            helps[command] = run.stdout.decode("utf-8", "replace") if run.returncode == 0 else None
        help_text = helps[command]
        if help_text is None:
            print(f"{source}:{line}: qetm2v has no command '{command}'")
            failures += 1
            continue
        for option in options:
            if not re.search(r"(?<![\w-])" + re.escape(option) + r"(?![\w-])", help_text):
                print(f"{source}:{line}: '{option}' is not in the help of qetm2v {command or ''}".rstrip())
                failures += 1
    return failures, len(spans)


def report(source, line, what, expected, actual):
    diff = difflib.unified_diff(expected.splitlines(), actual.splitlines(), "README", "actual", lineterm="")
    print(f"{source}:{line}: {what}: the output differs")
    for d in diff:
        print("    " + d)


def check_shell(source, block, work, env):
    failures = 0
    for line, command, output in shell_commands(block):
        expected = normalise(output)
        run = subprocess.run(["sh", "-c", command], cwd=work, env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, timeout=COMMAND_TIMEOUT)
        actual = normalise(run.stdout.decode("utf-8", "replace").splitlines())
        if not expected_pattern(expected, block.varies or []).match(actual):
            report(source, line, f"$ {command} (exit status {run.returncode})", expected, actual)
            failures += 1
    return failures


# Run in the interpreter that has the module: the block on stdin; argv the
# checker's own path, the Markdown file, the block's first line (0-based)
# and the varying words.  Prints
# doctest's report and exits 1 on a failure.
DOCTEST_RUNNER = r"""
import doctest, runpy, sys
expected_pattern = runpy.run_path(sys.argv[1])["expected_pattern"]
words = sys.argv[4:]
class Checker(doctest.OutputChecker):
    def check_output(self, want, got, flags):
        return expected_pattern(want, words).match(got) is not None
test = doctest.DocTestParser().get_doctest(sys.stdin.read(), {}, "example", sys.argv[2], int(sys.argv[3]))
runner = doctest.DocTestRunner(checker=Checker(), optionflags=doctest.REPORT_UDIFF)
sys.exit(1 if runner.run(test, out=sys.stdout.write).failed else 0)
"""


def check_python(source, block, work, env, python):
    text = "\n".join(block.lines) + "\n"
    run = subprocess.run([python, "-c", DOCTEST_RUNNER, os.path.abspath(__file__), source,
                          str(block.line - 1)] + (block.varies or []),
                         input=text.encode(), cwd=work, env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, timeout=COMMAND_TIMEOUT)
    if run.returncode == 0:
        return 0
    out = run.stdout.decode("utf-8", "replace")
    print(f"{source}:{block.line}: Python example: the output differs")
    for l in out.splitlines():
        print("    " + l)
    return 1


def scratch_folder(args, work):
    os.makedirs(os.path.join(work, "samples"))
    shutil.copyfile(args.sample, os.path.join(work, "samples", "sample.m2v"))
    bin_dir = os.path.join(work, ".bin")
    os.makedirs(bin_dir)
    os.symlink(os.path.abspath(args.tool), os.path.join(bin_dir, "qetm2v"))
    os.makedirs(os.path.join(work, "build", "examples"))
    os.symlink(os.path.abspath(args.host_example), os.path.join(work, "build", "examples", "host_example"))
    env = {k: v for k, v in os.environ.items() if not k.startswith(("QETM2V_", "QET_", "XDG_"))}
    env.update({
        "PATH": bin_dir + os.pathsep + env.get("PATH", "/usr/bin:/bin"),
        "HOME": os.path.join(work, ".home"),
        "QETM2V_CACHE_DIR": os.path.join(work, ".cache"),
        "XDG_DATA_HOME": os.path.join(work, ".share"),
        "LC_ALL": "C.UTF-8",
    })
    os.makedirs(env["HOME"])
    return env


def main():
    parser = argparse.ArgumentParser(description="Runs the examples of a Markdown file.")
    parser.add_argument("markdown")
    parser.add_argument("--tool", required=True, help="the qetm2v to run")
    parser.add_argument("--host-example", required=True, help="the built examples/host_example")
    parser.add_argument("--sample", help="the stream copied to samples/sample.m2v (default: the source tree's)")
    parser.add_argument("--python-path", help="the folder holding the qetm2v package")
    parser.add_argument("--python", default=sys.executable, help="the interpreter for the Python examples")
    parser.add_argument("--python-preload", help="LD_PRELOAD for the Python examples (sanitizer builds)")
    parser.add_argument("--work", help="the scratch folder, emptied first (default: a temporary one)")
    args = parser.parse_args()
    if not args.sample:
        args.sample = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "samples",
                                   "sample.m2v")

    with open(args.markdown, encoding="utf-8") as f:
        text = f.read()
    blocks, errors = read_blocks(text)
    for e in errors:
        print(f"{args.markdown}:{e}")
    failures = len(errors)

    temporary = None
    if args.work:
        work = os.path.abspath(args.work)
        shutil.rmtree(work, ignore_errors=True)
    else:
        temporary = tempfile.mkdtemp(prefix="qet-readme-")
        work = os.path.join(temporary, "clone")
    env = scratch_folder(args, work)
    python_env = dict(env)
    if args.python_path:
        python_env["PYTHONPATH"] = os.path.abspath(args.python_path)
    if args.python_preload:
        python_env["LD_PRELOAD"] = args.python_preload
        python_env["ASAN_OPTIONS"] = "detect_leaks=0"

    ran = {"shell": 0, "python": 0}
    skipped = 0
    try:
        named, spans = check_commands(args.markdown, text, env)
        failures += named
        for block in blocks:
            kind = block.kind()
            if block.varies is not None:
                text = "\n".join(block.lines)
                if kind is None:
                    print(f"{args.markdown}:{block.line - 2}: a varies marker before a block that is not run")
                    failures += 1
                for word in block.varies:
                    if not varying([word]).search(text):
                        print(f"{args.markdown}:{block.line - 2}: varies names '{word}', which the block does not show")
                        failures += 1
            if kind == "shell":
                failures += check_shell(args.markdown, block, work, env)
            elif kind == "python":
                if not args.python_path:
                    skipped += 1
                    continue
                failures += check_python(args.markdown, block, work, python_env, args.python)
            if kind:
                ran[kind] += 1
    finally:
        if temporary:
            shutil.rmtree(temporary, ignore_errors=True)
    print(f"{ran['shell']} shell and {ran['python']} Python examples run, {spans} tool commands named, "
          f"{failures} differ"
          + (f"; {skipped} Python examples skipped (no module)" if skipped else ""))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
