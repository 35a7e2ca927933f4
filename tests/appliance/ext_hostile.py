"""A hostile appliance for tests: replies and listings without end, over-long lines, cut
transfers and completion replies that lie.

Scenario key "hostile" (optional): a list of entries tried in order before the normal handling,
each matching a whole command line:
  {"regex": "LIST .*", "mode": ..., "skip": n (0), "times": n (every match),
   "limit": seconds (30), ...}
Modes:
  "listing"       LIST: opens the data connection and sends "line" over and over ("interval"
                  seconds between lines, 0 for as fast as the client takes them), or "count"
                  times when given and then "tail" (a line cut short: no line end), then
                  "closing" lines (["226 Transfer complete."]) if the client is still there
  "lines"         sends "first", then "line" over and over ("interval" as above): a reply of
                  several lines, or preliminary "1xx" replies, without end
  "long_line"     sends "fill" repeated to "length" bytes, then "\\r\\n" and the "after" lines
  "raw"           sends the "lines" as they are (zero bytes too), each ended by "\\r\\n"
  "transfer"      RETR: opens the data connection, announces the whole file's size and sends
                  the file, only its first "bytes" bytes when given, closes the data connection
                  and sends the "closing" lines (["226 Transfer complete."], whatever was sent)
An endless send stops when the client goes away or after "limit" seconds; the transcript then
gets the event "hostile closed" (the client went away) or "hostile limit".
"""

import os
import re
import socket
import time


def _unquote(argument):
    argument = argument.strip()
    if len(argument) >= 2 and argument[0] == '"' and argument[-1] == '"':
        return re.sub(r'\\(.)', r'\1', argument[1:-1])
    return argument


def register(appliance):
    entries = appliance.scenario.get("hostile")
    if not entries:
        return
    rules = [(re.compile(e["regex"]), e) for e in entries]
    seen = [0] * len(rules)
    used = [0] * len(rules)

    def endless(session, sock, data, entry):
        """Sends data over and over on sock until the client goes away or the limit passes."""
        interval = float(entry.get("interval", 0))
        end = time.monotonic() + float(entry.get("limit", 30))
        chunk = data if interval else data * max(1, 65536 // max(1, len(data)))
        sock.settimeout(5)
        try:
            while time.monotonic() < end:
                sock.sendall(chunk)
                if interval:
                    time.sleep(interval)
        except OSError:
            appliance.transcript.write(session.conn, "E", "hostile closed")
            return False
        appliance.transcript.write(session.conn, "E", "hostile limit")
        return True

    def closing(session, entry, default):
        for text in entry.get("closing", default):
            session.send_line(text)

    def run(session, verb, argument, entry):
        mode = entry["mode"]
        enc = session.enc
        if mode == "lines":
            session.send_line(entry["first"])
            if not endless(session, session.sock, (entry["line"] + "\r\n").encode(enc), entry):
                raise OSError("client gone")
        elif mode == "long_line":
            fill = entry.get("fill", "x")
            text = (fill * (int(entry["length"]) // len(fill) + 1))[: int(entry["length"])]
            session.sock.sendall((text + "\r\n").encode(enc))
            for line in entry.get("after", []):
                session.send_line(line)
        elif mode == "raw":
            for line in entry["lines"]:
                session.sock.sendall((line + "\r\n").encode(enc))
        elif mode == "listing":
            data = session.accept_data()
            if data is None:
                return
            session.reply(150, "Opening new data connection for listing.")
            line = (entry["line"] + "\n").encode(enc)
            try:
                if "count" in entry:
                    data.sendall(line * int(entry["count"]) + entry.get("tail", "").encode(enc))
                    alive = True
                else:
                    alive = endless(session, data, line, entry)
            finally:
                data.close()
            if alive:
                closing(session, entry, ["226 Transfer complete."])
        elif mode == "transfer":
            path = appliance.local_path(_unquote(argument))
            with open(path, "rb") as f:
                payload = f.read()
            size = len(payload)
            if "bytes" in entry:
                payload = payload[: int(entry["bytes"])]
            data = session.accept_data()
            if data is None:
                return
            session.reply(150, 'Opening new data connection for "%s" (%d bytes).'
                          % (_unquote(argument), size))
            try:
                data.sendall(payload)
            except OSError:
                pass
            finally:
                data.close()
            closing(session, entry, ["226 Transfer complete."])
        else:
            raise ValueError("unknown hostile mode " + mode)

    def wrap(verb, handler):
        def hostile(session, argument):
            line = verb + (" " + argument if argument else "")
            for i, (pattern, entry) in enumerate(rules):
                if not pattern.fullmatch(line):
                    continue
                seen[i] += 1
                if seen[i] > int(entry.get("skip", 0)) and used[i] < int(entry.get("times", 1 << 30)):
                    used[i] += 1
                    return run(session, verb, argument, entry)
            if handler is None:
                session.reply(502, "%s command not implemented." % verb)
                return False
            return handler(session, argument)
        return hostile

    class Commands(dict):
        """Every command, also those other extensions add later, is looked up through the rules."""

        def get(self, verb, default=None):
            return wrap(verb.upper(), super().get(verb, default))

    appliance.commands = Commands(appliance.commands)
