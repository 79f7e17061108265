#!/usr/bin/env python3
"""How people get Tavolin: scripts/install.sh and its launcher on a Linux desktop (the
Windows release is run_windows_packaging.py's). Each case works in throwaway folders (an
install prefix, a HOME) and judges the results by the files left behind and by what
Tavolin's windows show (read from outside with the end-to-end suite's e2e_probe).

    run_packaging.py --case install  --source DIR --exe Tavolin.exe
    run_packaging.py --case launcher --source DIR --exe Tavolin.exe --probe e2e_probe.exe

The launcher case makes a Wine prefix of its own on first use, as a user's first start
does, and also uses WINEPREFIX, a throwaway prefix, as one of the user's choice.

The cases live by concern: install_cases.py (installs, uninstalls and their refusals),
purge_cases.py (--purge and the launcher's refusals that need no Wine), launcher_case.py
(the launcher under Wine), with installed_checks.py (what an install puts in place) and
packaging_common.py (what every packaging script shares).
"""

import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import packaging_common  # noqa: E402
from install_cases import case_install  # noqa: E402
from launcher_case import case_launcher  # noqa: E402

CASES = {"install": case_install, "launcher": case_launcher}


def main():
    args = packaging_common.case_parser(__doc__, CASES).parse_args()
    return packaging_common.run_case(args, CASES)


if __name__ == "__main__":
    sys.exit(main())
