#!/usr/bin/env bash
# Runs one case of run.py with Debian's own Python, the one python3-pyatspi installs into;
# without it the case is skipped (exit 77), never passed.
if [ ! -x /usr/bin/python3 ]; then
    echo "SKIPPED: needs /usr/bin/python3 (Debian package python3)"
    exit 77
fi
if ! /usr/bin/python3 -c 'import importlib.util, sys; sys.exit(importlib.util.find_spec("pyatspi") is None)'; then
    echo "SKIPPED: needs pyatspi for /usr/bin/python3 (Debian package python3-pyatspi)"
    exit 77
fi
# Python reads and writes UTF-8 whatever the machine's locale (a fresh one has none).
PYTHONUTF8=1 exec /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/run.py" "$@"
