"""A stalling appliance for tests.

Scenario key "stall" (optional):
  {"regex": "USER .*",      command lines that stall (whole line)
   "gate": "/path/file",    they go on once this file exists
   "timeout": seconds}      or after this long (30)

Each stalled command first writes the event "stall" for its connection to the transcript.
"""

import os
import re
import time


def register(appliance):
    stall = appliance.scenario.get("stall")
    if not stall:
        return
    pattern = re.compile(stall["regex"])
    gate = stall["gate"]
    timeout = float(stall.get("timeout", 30))

    def wrap(verb, handler):
        def stalled(session, argument):
            line = verb + (" " + argument if argument else "")
            if pattern.fullmatch(line):
                appliance.transcript.write(session.conn, "E", "stall")
                end = time.monotonic() + timeout
                while not os.path.exists(gate) and time.monotonic() < end:
                    time.sleep(0.01)
            return handler(session, argument)
        return stalled

    for verb, handler in list(appliance.commands.items()):
        appliance.commands[verb] = wrap(verb, handler)
