#!/usr/bin/python3
"""A scripted fax appliance for tests.

Speaks the appliance's control protocol on a loopback port: one command per line, three-digit
replies, passive data connections, the bracketed greeting, rights in the login reply, SITE VERSION
and SITE COMPATIBILITY, the status listing, UTF-8 or GBK text. A scenario (JSON) sets what it says
and scripts failures; every command received is written to a transcript so that tests can check
the exact order.

    appliance.py --scenario FILE --root DIR --transcript FILE --port-file FILE [--port N]

Scenario keys (all optional):
  host, mac, model, srvver, cliver, clitftp, srvtype, authtype, srvinfo
      the greeting's fields; srvinfo null leaves the last field out
  greeting            list of raw lines sent in place of the generated greeting
  greeting_action     "silent" (accept and never greet) or "drop" (close at once)
  greeting_drop_first n: the first n connections are closed at once, as while restarting
  encoding            "utf-8" or "gbk"; default utf-8 from server version 010400 on, else gbk
  site_version, site_compatibility   texts of the 200 replies to SITE VERSION / COMPATIBILITY
  accounts            {login: {"password": s, "admin_password": s, "rights": s}}; an empty or
                      missing password logs in on USER alone
  login_reply         text of the 230 reply, "{login}" and "{rights}" filled in
  status_text         the "LIST status" listing; otherwise made from "status":
                      {"state", "disk": [used, total, percent], "groups": [...],
                       "modems": [{"device", "line", "state"}]}
  listings            {directory: text} listings returned by LIST for that directory
  pasv_address        the four address numbers written in PASV replies ("127,0,0,1")
  idle_timeout        seconds of silence after which a connection is closed (120)
  rules               scripted replies, tried in order before the normal handling:
      {"command": "LIST status"}  matches that command, or the command followed by arguments
      {"regex": "PASS .*"}        matches the whole command line
      "skip": n       let the first n matches pass
      "times": n      apply to n matches only (default: every match)
      "reply": [lines]            send these lines in place of the normal reply
      "prefix": [lines]           send these lines, then the normal reply
      "action": "silent"          never reply (the connection stays open)
      "action": "drop"            close the connection without a reply
      "delay": seconds            wait before the reply
      "line_end": text            what ends each scripted line ("\\r\\n")
      "passive": "close"          a scripted reply to a transfer closes the passive listener

Passive listeners: a PASV opens one, a transfer takes one connection from it and closes it. A
refused transfer leaves it open, with the client's data connection waiting in it, and the next
PASV names it again; so does a scripted reply to a transfer unless it opens with 1xx or 425, or
its rule says "passive": "close".

Transcript lines: "<connection> C <command>" for every command line (decoded, without its line
end) and "<connection> E <event>" for "open", "eof" (client closed), "drop", "quit", "idle".
Connections are numbered from 1 in the order they were accepted.

Extensions: every module "ext_*.py" beside this file is imported and its register(appliance)
is called; it may add entries to appliance.commands (verb -> handler(session, argument)) and
appliance.site_commands (SITE sub-command -> handler(session, argument)).
"""

import argparse
import glob
import importlib.util
import json
import os
import re
import socket
import threading
import time


class Drop(Exception):
    """Ends the connection without a reply."""


def unquote(argument):
    """The value of a protocol argument: a quoted string loses its quotes and backslashes."""
    argument = argument.strip()
    if len(argument) >= 2 and argument[0] == '"' and argument[-1] == '"':
        return re.sub(r'\\(.)', r'\1', argument[1:-1])
    return argument


def job_id(argument):
    """The number a job or flow argument names; None when it is not a number."""
    try:
        return int(argument.strip())
    except ValueError:
        return None


class Transcript:
    def __init__(self, path):
        self._file = open(path, "a", encoding="utf-8", buffering=1)
        self._lock = threading.Lock()

    def write(self, conn, kind, text):
        with self._lock:
            self._file.write("%d %s %s\n" % (conn, kind, text))
            self._file.flush()


class Rule:
    def __init__(self, entry):
        self.entry = entry
        self.command = entry.get("command")
        self.regex = re.compile(entry["regex"]) if "regex" in entry else None
        self.skip = int(entry.get("skip", 0))
        self.times = entry.get("times")
        self.seen = 0
        self.used = 0

    def matches(self, line):
        if self.regex is not None:
            hit = self.regex.fullmatch(line) is not None
        else:
            want = self.command.upper()
            upper = line.upper()
            hit = upper == want or upper.startswith(want + " ")
        if not hit:
            return False
        self.seen += 1
        if self.seen <= self.skip:
            return False
        if self.times is not None and self.used >= int(self.times):
            return False
        self.used += 1
        return True


class Appliance:
    def __init__(self, scenario, root, transcript):
        self.scenario = scenario
        self.root = os.path.realpath(root)
        self.transcript = transcript
        self.rules = [Rule(r) for r in scenario.get("rules", [])]
        self.rules_lock = threading.Lock()
        self.conn_count = 0
        self.doc_count = 0
        self.lock = threading.Lock()
        self.commands = {
            "USER": Session.cmd_user, "PASS": Session.cmd_pass, "ADMIN": Session.cmd_admin,
            "QUIT": Session.cmd_quit, "NOOP": Session.cmd_ok, "TZONE": Session.cmd_ok,
            "TYPE": Session.cmd_ok, "MODE": Session.cmd_ok, "STRU": Session.cmd_ok,
            "PWD": Session.cmd_pwd, "PASV": Session.cmd_pasv, "LIST": Session.cmd_list,
            "NLST": Session.cmd_list, "RETR": Session.cmd_retr, "STOR": Session.cmd_stor,
            "STOT": Session.cmd_stot, "DELE": Session.cmd_dele, "SITE": Session.cmd_site,
            "JOBFMT": Session.cmd_format, "RCVFMT": Session.cmd_format,
            "FILEFMT": Session.cmd_format, "MDMFMT": Session.cmd_format,
            "FLOWFMT": Session.cmd_format,
        }
        self.site_commands = {
            "VERSION": lambda s, a: s.reply(200, self.scenario.get("site_version",
                                                                   self.srvver())),
            "COMPATIBILITY": lambda s, a: s.reply(200, self.compatibility()),
        }
        for path in sorted(glob.glob(os.path.join(os.path.dirname(__file__), "ext_*.py"))):
            found = importlib.util.spec_from_file_location(os.path.basename(path)[:-3], path)
            module = importlib.util.module_from_spec(found)
            found.loader.exec_module(module)
            module.register(self)

    # The greeting and the texts derived from the scenario.
    def srvver(self):
        return self.scenario.get("srvver", "010401")

    def compatibility(self):
        s = self.scenario
        return s.get("site_compatibility", "%s:%s:%s" % (s.get("model", "0102020000"),
                                                         self.srvver(), s.get("cliver", "030100")))

    def encoding(self):
        enc = self.scenario.get("encoding")
        if enc:
            return enc
        try:
            return "utf-8" if int(self.srvver()) >= 10400 else "gbk"
        except ValueError:
            return "gbk"

    def greeting_lines(self):
        s = self.scenario
        if "greeting" in s:
            return list(s["greeting"])
        fields = [("model", s.get("model", "0102020000")), ("srvver", self.srvver()),
                  ("cliver", s.get("cliver", "030100")), ("clitftp", s.get("clitftp", "")),
                  ("srvtype", s.get("srvtype", "fax")), ("authtype", s.get("authtype", "local"))]
        if s.get("srvinfo", "") is not None:
            fields.append(("srvinfo", s.get("srvinfo", "")))
        text = "%s server [%s]" % (s.get("host", "appliance"), s.get("mac", "00E0F4123456"))
        text += "".join(" %s [%s]" % kv for kv in fields)
        return ["220 " + text + " ready."]

    def status_text(self):
        s = self.scenario
        if "status_text" in s:
            return s["status_text"]
        st = s.get("status", {})
        host = s.get("host", "appliance")
        used, total, percent = st.get("disk", [1024, 102400, 1])
        lines = ["Orvex scheduler on %s: %s" % (host, st.get("state", "Running")),
                 "Orvex disk usage : %d/%d(%d%%)" % (used, total, percent)]
        if "groups" in st:
            lines.append("Orvex modemgroup: " + ":".join(st["groups"]))
        for m in st.get("modems", [{"device": "ttyM0", "line": "", "state": "Running and idle"}]):
            lines.append("Modem %s (%s): %s" % (m["device"], m.get("line", ""), m["state"]))
        return "".join(line + "\n" for line in lines)

    def next_conn(self):
        with self.lock:
            self.conn_count += 1
            return self.conn_count

    def next_document(self):
        with self.lock:
            self.doc_count += 1
            return "/tmp/doc%d.tif" % self.doc_count

    def rule_for(self, line):
        with self.rules_lock:
            for rule in self.rules:
                if rule.matches(line):
                    return rule
        return None

    def local_path(self, path):
        """The file under the root that a protocol path names, or None when it leaves the root."""
        full = os.path.realpath(os.path.join(self.root, path.lstrip("/")))
        if full != self.root and not full.startswith(self.root + os.sep):
            return None
        return full


class Session:
    def __init__(self, appliance, sock):
        self.app = appliance
        self.sock = sock
        self.conn = appliance.next_conn()
        self.enc = appliance.encoding()
        self.buffer = b""
        self.login = None
        self.account = None
        self.logged_in = False
        self.admin = False
        self.passive = None  # listening socket of the last PASV
        self.formats = {}

    # Output.
    def send_line(self, text, line_end="\r\n"):
        self.sock.sendall((text + line_end).encode(self.enc, errors="replace"))

    def reply(self, code, text):
        self.send_line("%03d %s" % (code, text))

    # Input.
    def read_line(self):
        while b"\n" not in self.buffer:
            data = self.sock.recv(4096)
            if not data:
                return None
            self.buffer += data
        raw, self.buffer = self.buffer.split(b"\n", 1)
        return raw.rstrip(b"\r").decode(self.enc, errors="backslashreplace")

    def run(self):
        t = self.app.transcript
        t.write(self.conn, "E", "open")
        self.sock.settimeout(float(self.app.scenario.get("idle_timeout", 120)))
        try:
            action = self.app.scenario.get("greeting_action")
            dropped = int(self.app.scenario.get("greeting_drop_first", 0))
            if action == "drop" or self.conn <= dropped:
                raise Drop()
            if action != "silent":
                for line in self.app.greeting_lines():
                    self.send_line(line)
            while True:
                line = self.read_line()
                if line is None:
                    t.write(self.conn, "E", "eof")
                    return
                t.write(self.conn, "C", line)
                if self.dispatch(line):
                    t.write(self.conn, "E", "quit")
                    return
        except Drop:
            t.write(self.conn, "E", "drop")
        except socket.timeout:
            t.write(self.conn, "E", "idle")
        except OSError:
            t.write(self.conn, "E", "eof")
        finally:
            self.close_passive()
            try:
                self.sock.close()
            except OSError:
                pass

    def dispatch(self, line):
        """Handles one command; True when the session ends."""
        rule = self.app.rule_for(line)
        normal = True
        if rule is not None:
            entry = rule.entry
            if entry.get("delay"):
                time.sleep(float(entry["delay"]))
            action = entry.get("action")
            if action == "drop":
                raise Drop()
            if action == "silent":
                return False
            line_end = entry.get("line_end", "\r\n")
            for text in entry.get("prefix", []):
                self.send_line(text, line_end)
            if "reply" in entry:
                for text in entry["reply"]:
                    self.send_line(text, line_end)
                verb = line.split(" ", 1)[0].upper()
                replies = entry["reply"]
                if verb in ("LIST", "NLST", "RETR", "STOR", "STOT") and (
                        entry.get("passive") == "close" or
                        (replies and replies[0].startswith(("1", "425")))):
                    # The transfer went ahead, or taking its data connection failed, or the
                    # rule asks for it: the listener is done. Any other refusal keeps it.
                    self.close_passive()
                normal = False
        if not normal:
            return False
        verb, _, argument = line.partition(" ")
        handler = self.app.commands.get(verb.upper())
        if handler is None:
            self.reply(502, "%s command not implemented." % verb)
            return False
        open_verbs = ("USER", "PASS", "QUIT", "NOOP", "PASV")
        if not self.logged_in and verb.upper() not in open_verbs:
            self.reply(530, "Please login with USER and PASS.")
            return False
        return bool(handler(self, argument.strip()))

    # Login.
    def cmd_user(self, argument):
        self.login = unquote(argument)
        self.account = self.app.scenario.get("accounts", {}).get(self.login)
        self.logged_in = self.admin = False
        if self.account is not None and not self.account.get("password"):
            self.logged_in = True
            self.reply(230, self.login_text())
        else:
            self.reply(331, "Password required for %s." % self.login)

    def login_text(self):
        template = self.app.scenario.get("login_reply", "User {login} logged in. [{rights}]")
        return template.format(login=self.login, rights=self.account.get("rights", ""))

    def cmd_pass(self, argument):
        if self.login is None:
            self.reply(503, "Login with USER first.")
        elif self.account is not None and self.account.get("password") == unquote(argument):
            self.logged_in = True
            self.reply(230, self.login_text())
        else:
            self.reply(530, "Login incorrect.")

    def cmd_admin(self, argument):
        wanted = (self.account or {}).get("admin_password")
        if wanted and wanted == unquote(argument):
            self.admin = True
            self.reply(230, "Administrative privileges established.")
        else:
            self.reply(530, "Administrative privileges not established.")

    def cmd_quit(self, argument):
        self.reply(221, "Goodbye.")
        return True

    def cmd_ok(self, argument):
        self.reply(200, "Command okay.")

    def cmd_pwd(self, argument):
        self.reply(257, '"/" is the current directory.')

    def cmd_format(self, argument):
        self.reply(200, "Format set.")

    def cmd_site(self, argument):
        sub, _, rest = argument.partition(" ")
        handler = self.app.site_commands.get(sub.upper())
        if handler is None:
            self.reply(500, "SITE %s command not recognized." % sub)
        else:
            handler(self, rest.strip())

    # Data transfers.
    def close_passive(self):
        if self.passive is not None:
            try:
                self.passive.close()
            except OSError:
                pass
            self.passive = None

    def cmd_pasv(self, argument):
        # A listener still open (its transfer was refused) is named again, with the
        # connections already waiting in it.
        if self.passive is None:
            self.passive = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            self.passive.bind(("127.0.0.1", 0))
            self.passive.listen(1)
            self.passive.settimeout(10)
        port = self.passive.getsockname()[1]
        address = self.app.scenario.get("pasv_address", "127,0,0,1")
        self.reply(227, "Entering passive mode (%s,%d,%d)" % (address, port // 256, port % 256))

    def accept_data(self):
        if self.passive is None:
            self.reply(425, "No data connection (use PASV first).")
            return None
        try:
            data, _ = self.passive.accept()
        except OSError:
            self.reply(425, "Cannot build data connection.")
            return None
        finally:
            self.close_passive()
        data.settimeout(30)
        return data

    def send_data(self, payload, what, size=False):
        data = self.accept_data()
        if data is None:
            return
        # A file's size is announced as hfaxd does: 'for "<name>" (<n> bytes).'
        self.reply(150, 'Opening new data connection for "%s"%s.'
                   % (what, " (%d bytes)" % len(payload) if size else ""))
        try:
            data.sendall(payload)
        finally:
            data.close()
        self.reply(226, "Transfer complete.")

    def receive_data(self, path, opening):
        data = self.accept_data()
        if data is None:
            return
        self.reply(150, opening)
        chunks = []
        try:
            while True:
                chunk = data.recv(65536)
                if not chunk:
                    break
                chunks.append(chunk)
        finally:
            data.close()
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(b"".join(chunks))
        self.reply(226, "Transfer complete.")

    def cmd_list(self, argument):
        directory = argument.split(" ", 1)[0] if argument else "/"
        listings = self.app.scenario.get("listings", {})
        if directory == "status":
            text = self.app.status_text()
        elif directory in listings:
            text = listings[directory]
        else:
            path = self.app.local_path(directory)
            if path is None or not os.path.isdir(path):
                self.reply(550, "%s: No such file or directory." % directory)
                return
            text = "".join(name + "\n" for name in sorted(os.listdir(path)))
        self.send_data(text.encode(self.enc, errors="replace"), directory)

    def cmd_retr(self, argument):
        name = unquote(argument)
        path = self.app.local_path(name)
        if path is None or not os.path.isfile(path):
            self.reply(550, "%s: No such file or directory." % name)
            return
        with open(path, "rb") as f:
            self.send_data(f.read(), name, size=True)

    def cmd_stor(self, argument):
        name = unquote(argument)
        path = self.app.local_path(name)
        if path is None or path == self.app.root:
            self.reply(553, "%s: Permission denied." % name)
            return
        self.receive_data(path, 'Opening new data connection for "%s".' % name)

    def cmd_stot(self, argument):
        name = self.app.next_document()
        self.receive_data(self.app.local_path(name),
                          "FILE: %s (Opening new data connection)." % name)

    def cmd_dele(self, argument):
        name = unquote(argument)
        path = self.app.local_path(name)
        if path is None or not os.path.isfile(path):
            self.reply(550, "%s: No such file or directory." % name)
            return
        os.unlink(path)
        self.reply(250, "DELE command successful.")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--scenario", required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--transcript", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--max-seconds", type=float, default=900,
                        help="the appliance ends itself after this time")
    args = parser.parse_args()

    with open(args.scenario, encoding="utf-8") as f:
        scenario = json.load(f)
    os.makedirs(args.root, exist_ok=True)
    appliance = Appliance(scenario, args.root, Transcript(args.transcript))

    timer = threading.Timer(args.max_seconds, lambda: os._exit(3))
    timer.daemon = True
    timer.start()

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.port))
    listener.listen(16)
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write("%d\n" % listener.getsockname()[1])
    os.rename(tmp, args.port_file)

    while True:
        sock, _ = listener.accept()
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        session = Session(appliance, sock)
        threading.Thread(target=session.run, daemon=True).start()


if __name__ == "__main__":
    main()
