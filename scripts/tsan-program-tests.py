#!/usr/bin/env python3
"""Runs program test sources under ThreadSanitizer without rebuilding the whole
program with it.

The chosen program folders, the test sources and the test support they use are
compiled again with -fsanitize=thread, from the compile commands of a normal
build (configured with -DVQ_TESTS=ON and draxel_tests built). They are linked
before that build's program archives, so their instrumented objects replace the
plain ones, and against the engine of a ThreadSanitizer build
(-DVQ_TSAN=ON -DVQ_ENGINE_ONLY=ON, targets vqbase vqtimeline vqmedia vqstill vqtext). The
rest of the program runs uninstrumented: races are only seen in the listed
folders, the engine and the tests.

  scripts/tsan-program-tests.py --build build --tsan build-tsan \\
      --folders nodes kit document story library theme \\
      --tests test_node_wrappers test_node_params test_text_node

Each test source runs in its own process, with scripts/tsan.supp and
scripts/tsan-qt.supp applied; a report fails it (exit 66).
"""

import argparse
import concurrent.futures
import json
import os
import pathlib
import shlex
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
# Where the builds put the engine libraries and modules.
LIBRARY_FOLDER = pathlib.Path("lib/velmora")
SANITIZE = ["-fsanitize=thread", "-fno-omit-frame-pointer"]
# Support sources every program test binary needs instrumented: main and the
# fixtures the node, document and library tests share.
SUPPORT = ["kit_test_main.cpp", "node_test_support.cpp", "document_test_support.cpp"]


def compile_commands(build):
    out = subprocess.run(["ninja", "-C", str(build), "-t", "compdb"], check=True, capture_output=True, text=True)
    return {pathlib.Path(e["file"]).resolve(): e for e in json.loads(out.stdout)}


def instrumented_command(entry, obj):
    args = shlex.split(entry["command"])
    # Dependency files and the output name are the normal build's own.
    kept, skip = [], False
    for a in args:
        if skip or a == "-MD":
            skip = False
            continue
        if a in ("-MT", "-MF", "-o"):
            skip = True
            continue
        kept.append(a)
    c = kept.index("-c")
    return kept[:c] + SANITIZE + ["-o", str(obj)] + kept[c:]


def compile_all(sources, commands, out_dir, jobs):
    out_dir.mkdir(parents=True, exist_ok=True)
    jobs_list = []
    for src in sources:
        entry = commands.get(src.resolve())
        if entry is None:
            sys.exit(f"{src}: not in the normal build's compile commands")
        obj = out_dir / (str(src.relative_to(ROOT)).replace("/", "_") + ".o")
        jobs_list.append((instrumented_command(entry, obj), entry["directory"], obj))

    def run(job):
        cmd, cwd, obj = job
        r = subprocess.run(cmd, cwd=cwd, capture_output=True, text=True)
        if r.returncode != 0:
            raise RuntimeError(f"compiling {obj.name} failed:\n{r.stderr}")
        return obj

    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        return list(pool.map(run, jobs_list))


def link(build, tsan, objects, output):
    out = subprocess.run(["ninja", "-C", str(build), "-t", "commands", "draxel/draxel_tests"], check=True,
                         capture_output=True, text=True)
    line = out.stdout.strip().splitlines()[-1]
    args = shlex.split(max(line.split("&&"), key=len))  # ": && link && :"
    engine = {str(build / LIBRARY_FOLDER / n): str(tsan / LIBRARY_FOLDER / n) for n in ("libvqbase.so", "libvqtimeline.so")}
    linked, skip = [], False
    for i, a in enumerate(args):
        if skip:
            skip = False
            continue
        if a == "-o":
            skip = True
            continue
        if "draxel_tests.dir/" in a:  # the normal test objects and their mocs
            continue
        if a.startswith("-Wl,-rpath,"):
            a = f"-Wl,-rpath,{tsan / LIBRARY_FOLDER}"
        path = str((build / a).resolve()) if not a.startswith(("-", "/")) else a
        a = engine.get(path, path if pathlib.Path(path).exists() else a)
        # The test support goes in as a plain archive: only what the
        # instrumented tests and fixtures do not define is taken from it.
        if a == "-Wl,--push-state,--whole-archive" and args[i + 1].endswith("libdraxel_test_support.a"):
            continue
        if a == "-Wl,--pop-state" and linked and linked[-1].endswith("libdraxel_test_support.a"):
            continue
        linked.append(a)
    compiler, flags = linked[0], linked[1:]
    cmd = [compiler] + SANITIZE + [str(o) for o in objects] + flags + ["-o", str(output)]
    if subprocess.run(cmd, cwd=build).returncode != 0:
        sys.exit("linking failed: is the ThreadSanitizer engine build up to date?")


def run_tests(binary, tests, tsan):
    supp = tsan / "tsan-program.supp"
    supp.write_text((ROOT / "scripts/tsan.supp").read_text() + (ROOT / "scripts/tsan-qt.supp").read_text())
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", EGL_PLATFORM="surfaceless", LIBGL_ALWAYS_SOFTWARE="1",
               SDL_AUDIODRIVER="disk", TSAN_OPTIONS=f"suppressions={supp}:exitcode=66:second_deadlock_stack=1")
    failed = []
    for name in tests:
        r = subprocess.run([str(binary)], env=dict(env, VQ_TEST_SOURCE=name))
        print(f"{name}: {'clean' if r.returncode == 0 else f'exit {r.returncode}'}", flush=True)
        if r.returncode != 0:
            failed.append(name)
    return failed


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", default="build", help="normal build folder (draxel_tests built)")
    p.add_argument("--tsan", default="build-tsan", help="ThreadSanitizer engine build folder")
    p.add_argument("--folders", nargs="+", required=True, help="program folders under draxel/src to instrument")
    p.add_argument("--tests", nargs="+", required=True, help="test sources under draxel/tests, without .cpp")
    p.add_argument("-j", "--jobs", type=int, default=2)
    a = p.parse_args()
    build, tsan = (ROOT / a.build).resolve(), (ROOT / a.tsan).resolve()
    sources = [s for f in a.folders for s in sorted((ROOT / "draxel/src" / f).glob("*.cpp"))
               if not s.name.startswith("zi_")]
    sources += [ROOT / "draxel/tests" / f"{t}.cpp" for t in a.tests]
    sources += [ROOT / "draxel/tests" / s for s in SUPPORT]
    objects = compile_all(sources, compile_commands(build), tsan / "program-objects", a.jobs)
    binary = tsan / "draxel_tests_tsan"
    link(build, tsan, objects, binary)
    failed = run_tests(binary, a.tests, tsan)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
