"""The archive folder of the scripted appliance: fax archive files (zip, README "Fax archive
files") put into "archive/" under the root are listed in the file-listing format and fetched
with RETR.

"LIST archive" (also "/archive", "/archive/") without a scripted listing for it answers one line
per ".zip" file of root/archive: name, owner, protection, size and modification time
("%Y.%m.%d %H:%M:%S"), each ending in a TAB (the client's FILEFMT).

Scenario key "archive" (optional):
  {"owner": "demo"}     the owner written in the lines (default: empty)
"""

import os
import time

ARCHIVE_NAMES = ("archive", "/archive", "/archive/")


def listing(root, owner):
    folder = os.path.join(root, "archive")
    if not os.path.isdir(folder):
        return ""
    lines = []
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if not name.lower().endswith(".zip") or not os.path.isfile(path):
            continue
        info = os.stat(path)
        when = time.strftime("%Y.%m.%d %H:%M:%S", time.localtime(info.st_mtime))
        lines.append("\t".join([name, owner, "-rw-r--r--", str(info.st_size), when]) + "\t\n")
    return "".join(lines)


def register(appliance):
    owner = appliance.scenario.get("archive", {}).get("owner", "")
    listed = appliance.commands["LIST"]

    def list_archive(session, argument):
        directory = argument.split(" ", 1)[0] if argument else "/"
        scripted = appliance.scenario.get("listings", {})
        if directory not in ARCHIVE_NAMES or directory in scripted:
            return listed(session, argument)
        text = listing(appliance.root, owner)
        session.send_data(text.encode(session.enc, errors="replace"), directory)
        return False

    appliance.commands["LIST"] = list_archive
