"""Configuration keys of the scripted appliance (servers from version 010401 on).

Commands: "SITE CONFIG" lists every key as '200-<key>:"<value>"' lines between "200-" and "200 "
lines ('"' and "\\" escaped with a backslash); "SITE CONFIG <key> <value>" keeps a key (a quoted
value loses its quotes and escapes) until "SITE CSUBMIT" takes all kept keys at once;
"SITE REBOOT SERVER" restarts the appliance; "SITE TEST" starts a line test; "SITE TIME" tells
the appliance's clock as "YYYY.MM.DD H:MM:SS" and "SITE TIME <y> <m> <d> <h> <min> <s>" sets it.

Servers before 010401 keep their settings as files under "/custom/" of the appliance's file tree
(config, fax.conf, hfaxd.conf, config.tty*, passctrls, printctrls, recvctrls, destctrls): a test
puts them under the root before it starts and reads them back after RETR and STOR.

Scenario key "config" (optional):
  {"keys": {"g_HOSTNAME": "fax", ...},  the keys, in listing order
   "listing": [lines],                  listed as they stand in place of the keys (long lines
                                        may end with "\\" and go on in the next line)
   "reboot": true,                      SITE CSUBMIT asks for a restart: "(require reboot)"
   "refuse_keys": [keys],               SITE CONFIG of these keys is refused (500)
   "refused_logons": n,                 after SITE REBOOT SERVER the next n USER commands are
                                        refused (421) and their connections closed
   "test_log": [lines],                 SITE TEST writes them to /tmp/test.log
   "time": "2026.12.17 9:05:03",        the clock SITE TIME tells (default: the host's)
   "refuse_time": true}                 setting the clock is refused (500)

Events written to the transcript: "reboot" when the appliance restarts, "refused" for each
refused logon.
"""

import os
import threading
import time

from appliance import Drop, unquote


class Config:
    def __init__(self, scenario):
        self.lock = threading.Lock()
        self.scenario = scenario.get("config", {})
        self.keys = dict(self.scenario.get("keys", {}))
        self.pending = {}
        self.refusing = 0


def quoted(value):
    return '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'


def register(appliance):
    config = Config(appliance.scenario)
    settings = config.scenario

    def site_config(session, argument):
        if not argument:
            with config.lock:
                if "listing" in settings:
                    lines = list(settings["listing"])
                else:
                    lines = ["%s:%s" % (k, quoted(v)) for k, v in config.keys.items()]
            session.send_line("200-Configuration follows.")
            for line in lines:
                session.send_line("200-" + line)
            session.reply(200, "End of configuration.")
            return
        key, _, value = argument.partition(" ")
        if key in settings.get("refuse_keys", []):
            session.reply(500, "%s: unknown key." % key)
            return
        with config.lock:
            config.pending[key] = unquote(value)
        session.reply(200, "%s set." % key)

    def site_csubmit(session, argument):
        with config.lock:
            config.keys.update(config.pending)
            config.pending.clear()
        if settings.get("reboot"):
            session.reply(200, "Configuration submitted (require reboot).")
        else:
            session.reply(200, "Configuration submitted.")

    def site_reboot(session, argument):
        if argument.upper() != "SERVER":
            session.reply(500, "SITE REBOOT %s not recognized." % argument)
            return
        with config.lock:
            config.refusing = int(settings.get("refused_logons", 0))
        appliance.transcript.write(session.conn, "E", "reboot")
        session.reply(200, "Server restarting.")

    def site_test(session, argument):
        path = appliance.local_path("/tmp/test.log")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as log:
            log.write("".join(line + "\n" for line in settings.get("test_log", [])))
        session.reply(200, "Line test started.")

    def site_time(session, argument):
        fields = argument.split()
        if not fields:
            with config.lock:
                now = settings.get("time") or time.strftime("%Y.%m.%d %H:%M:%S")
            session.reply(200, now)
            return
        if settings.get("refuse_time") or len(fields) != 6 or not all(
                f.isdigit() for f in fields):
            session.reply(500, "SITE TIME %s: bad time." % argument)
            return
        y, mo, d, h, mi, sec = (int(f) for f in fields)
        with config.lock:
            settings["time"] = "%04d.%02d.%02d %d:%02d:%02d" % (y, mo, d, h, mi, sec)
        session.reply(200, "Time set.")

    user = appliance.commands["USER"]

    def restarting_user(session, argument):
        with config.lock:
            refuse = config.refusing > 0
            if refuse:
                config.refusing -= 1
        if refuse:
            appliance.transcript.write(session.conn, "E", "refused")
            session.reply(421, "Service not available, restarting.")
            raise Drop()
        return user(session, argument)

    appliance.commands["USER"] = restarting_user
    appliance.site_commands["CONFIG"] = site_config
    appliance.site_commands["CSUBMIT"] = site_csubmit
    appliance.site_commands["REBOOT"] = site_reboot
    appliance.site_commands["TEST"] = site_test
    appliance.site_commands["TIME"] = site_time
