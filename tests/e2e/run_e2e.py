#!/usr/bin/env python3
"""Tavolin end to end: the built Tavolin.exe started as a process of its own under Wine and
used as a person would, with X keys and clicks (xdotool), judged by what its windows show
(read by e2e_probe from inside Wine), by screenshots, by files and by the clipboard.

    run_e2e.py --case CASE --exe Tavolin.exe --probe e2e_probe.exe --marker about_marker.exe
               [--artifacts DIR]

Needs WINEPREFIX (a throwaway prefix, never ~/.wine) and, ideally, DISPLAY with no window
manager; without DISPLAY it starts a private Xvfb of its own. A failed step prints what was
expected and what was seen and leaves a screenshot DIR/<case>-<step>.png.

The cases are the case_* functions of the cases_*.py files; what they share is in
e2e_harness.py.
"""

import argparse
import os
import sys
import time
import traceback

import cases_about_exit
import cases_dpi
import cases_files
import cases_view
from e2e_harness import Failure, Session
from screenshots import screenshots

CASES = {name[len("case_"):]: fn
         for module in (cases_view, cases_files, cases_about_exit, cases_dpi)
         for name, fn in vars(module).items() if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--case", required=True, choices=sorted(CASES) + ["all", "screenshots"])
    parser.add_argument("--exe", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--marker", required=True)
    parser.add_argument("--artifacts", default=os.path.join(os.getcwd(), "e2e-artifacts"))
    args = parser.parse_args()
    names = sorted(CASES) if args.case == "all" else [args.case]
    failed = []
    for name in names:
        args.case = name
        s = Session(args)
        started = time.monotonic()
        try:
            (screenshots if name == "screenshots" else CASES[name])(s)
            print(f"PASS {name} ({time.monotonic() - started:.1f} s)")
        except Failure as failure:
            shot = s.screenshot(s.step_name)
            print(f"FAIL {name}, step {s.step_name}:\n  expected: {failure.expected}\n"
                  f"  seen:     {failure.seen}\n  screenshot: {shot}")
            for t in s.started:
                out = t.output().strip()
                if out:
                    print(f"  Tavolin output:\n{out[-2000:]}")
            traceback.print_exc(limit=3)
            failed.append(name)
        except Exception:
            shot = s.screenshot(s.step_name)
            print(f"ERROR {name}, step {s.step_name} (screenshot {shot}):")
            traceback.print_exc()
            failed.append(name)
        finally:
            s.close()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
