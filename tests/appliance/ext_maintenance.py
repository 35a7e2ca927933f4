"""Maintenance jobs of the scripted appliance: backup, upgrade and abort.

Commands: "SITE BACKUP <config|user|data|LOG>" starts a backup whose archive "/tmp/backup.zip"
(text "backup <kind>") and log "/tmp/backup.log" appear in the file tree once "/tmp/" has been
listed "ready_after" times; "SITE UPGRADE <name>" takes the package "/tmp/<name>" stored before
(only "upgrade.zip" and "upgrade.zip.cyt") and writes "/tmp/upgrade.log" the same way;
"ABOR <text>" answers 200.

Scenario key "maintenance" (optional):
  {"backup_log": [lines],      the backup log (default: one line "backup done")
   "upgrade_log": [lines],     the upgrade log (default: one line "upgrade done")
   "ready_after": n,           listings of "/tmp/" before the files appear (default 0)
   "never": true,              the files never appear
   "gate": "/path/file",       and not before this file exists (looked for at each listing)
   "zip_archive": true,        the archive is a zip file holding "backup.txt" with that text
   "refused_logons": n,        after SITE UPGRADE the next n USER commands are refused (421)
   "refuse": [commands]}       these SITE sub-commands or "ABOR" are refused (500)

Events written to the transcript: "backup <kind>" and "upgrade <name>" when a job starts.
"""

import io
import os
import threading
import zipfile

from appliance import Drop

KINDS = ("config", "user", "data", "LOG")
PACKAGES = ("upgrade.zip", "upgrade.zip.cyt")


class Maintenance:
    def __init__(self, scenario):
        self.lock = threading.Lock()
        self.settings = scenario.get("maintenance", {})
        self.pending = None  # [listings left, [(path, text)]]
        self.refusing = 0


def register(appliance):
    state = Maintenance(appliance.scenario)
    settings = state.settings

    def write(path, content):
        local = appliance.local_path(path)
        os.makedirs(os.path.dirname(local), exist_ok=True)
        data = content if isinstance(content, bytes) else content.encode("utf-8")
        with open(local, "wb") as f:
            f.write(data)

    def archive(text):
        if not settings.get("zip_archive"):
            return text
        packed = io.BytesIO()
        with zipfile.ZipFile(packed, "w") as z:
            z.writestr("backup.txt", text)
        return packed.getvalue()

    def start(files):
        if settings.get("never"):
            return
        with state.lock:
            state.pending = [int(settings.get("ready_after", 0)), files]
        release(False)

    def release(listed):
        with state.lock:
            if state.pending is None:
                return
            if listed:
                state.pending[0] -= 1
            if state.pending[0] > 0:
                return
            gate = settings.get("gate")
            if gate and not os.path.exists(gate):
                return
            files = state.pending[1]
            state.pending = None
        for path, text in files:
            write(path, text)

    def refused(session, name):
        if name in settings.get("refuse", []):
            session.reply(500, "%s refused." % name)
            return True
        return False

    def site_backup(session, argument):
        if refused(session, "BACKUP"):
            return
        if argument not in KINDS:
            session.reply(500, "SITE BACKUP %s: unknown kind." % argument)
            return
        log = settings.get("backup_log", ["backup done"])
        appliance.transcript.write(session.conn, "E", "backup " + argument)
        start([("/tmp/backup.zip", archive("backup " + argument)),
               ("/tmp/backup.log", "".join(line + "\n" for line in log))])
        session.reply(200, "Backup started.")

    def site_upgrade(session, argument):
        if refused(session, "UPGRADE"):
            return
        if argument not in PACKAGES or not os.path.isfile(
                appliance.local_path("/tmp/" + argument)):
            session.reply(550, "%s: No such package." % argument)
            return
        log = settings.get("upgrade_log", ["upgrade done"])
        appliance.transcript.write(session.conn, "E", "upgrade " + argument)
        with state.lock:
            state.refusing = int(settings.get("refused_logons", 0))
        start([("/tmp/upgrade.log", "".join(line + "\n" for line in log))])
        session.reply(200, "Upgrade started.")

    def abor(session, argument):
        if refused(session, "ABOR"):
            return
        session.reply(200, "ABOR %s done." % argument)

    listing = appliance.commands["LIST"]

    def counting_list(session, argument):
        if argument.split(" ", 1)[0].rstrip("/") == "/tmp":
            release(True)
        return listing(session, argument)

    user = appliance.commands["USER"]

    def upgrading_user(session, argument):
        with state.lock:
            refuse = state.refusing > 0
            if refuse:
                state.refusing -= 1
        if refuse:
            appliance.transcript.write(session.conn, "E", "refused")
            session.reply(421, "Service not available, upgrading.")
            raise Drop()
        return user(session, argument)

    appliance.commands["LIST"] = counting_list
    appliance.commands["USER"] = upgrading_user
    appliance.commands["ABOR"] = abor
    appliance.site_commands["BACKUP"] = site_backup
    appliance.site_commands["UPGRADE"] = site_upgrade
