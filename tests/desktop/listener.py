"""Listens on the accessibility bus for the events the Orca screen reader listens for, as Orca
would, and counts them. A program's accessibility bridge sends only the events somebody listens
for: with this running, it does the work it does for a screen reader.

    /usr/bin/python3 tests/desktop/listener.py

Prints "listening" once registered; on SIGTERM prints how many events arrived, and of which
kinds, to standard error.
"""

import os
import signal
import sys

import pyatspi
from gi.repository import GLib

# What Orca 43 registers (its debug log lists them at start-up).
ORCA_EVENTS = """
document:load-complete document:load-stopped document:reload focus: mouse:button
object:active-descendant-changed object:children-changed:add object:children-changed:remove
object:column-reordered object:property-change:accessible-description
object:property-change:accessible-name object:property-change:accessible-value
object:row-reordered object:selection-changed object:state-changed:active
object:state-changed:busy object:state-changed:checked object:state-changed:expanded
object:state-changed:focused object:state-changed:indeterminate object:state-changed:pressed
object:state-changed:selected object:state-changed:sensitive object:state-changed:showing
object:text-attributes-changed object:text-caret-moved object:text-changed:delete
object:text-changed:insert object:text-selection-changed object:value-changed window:activate
window:create window:deactivate window:destroy
""".split()


def main():
    counts = {}

    def on_event(event):
        counts[event.type] = counts.get(event.type, 0) + 1

    for event_type in ORCA_EVENTS:
        pyatspi.Registry.registerEventListener(on_event, event_type)

    def report(*_):
        busiest = sorted(counts.items(), key=lambda kv: -kv[1])[:5]
        print(f"listener: {sum(counts.values())} events; most: {dict(busiest)}", file=sys.stderr,
              flush=True)
        os._exit(0)

    signal.signal(signal.SIGTERM, report)
    print("listening", flush=True)
    GLib.timeout_add(100, lambda: True)  # lets the signal handler run promptly
    pyatspi.Registry.start()


if __name__ == "__main__":
    main()
