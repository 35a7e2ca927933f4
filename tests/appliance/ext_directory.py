"""The user directory and the shared contacts of the scripted appliance (servers from 010300).

Commands:
  SITE ULIST            the directory as "217-<line>" lines between "217-" and "217 " lines, one
                        entry a line: name:kind:id:parent:detail:display:e-mail:extension:extra
                        (kind "u" user, "c" unit, "d" department, "g" group, "r" role)
  SITE UADD "<fields>"  adds an entry; a user's second field is its password (kept, not listed),
                        the other kinds give their letter there; answers 'Entry added [<id>].'
  SITE UDEL <id>        removes the entry (550 when there is none)
  SITE UMOD "<fields>"  "x:<kind or password>:<id>:<parent>:<detail>:<display>:<e-mail>:
                        <extension>:<extra>"; "x" keeps a text, 0 keeps a number
  SITE CLIST <owner>    the owner's book as "217-" lines: groups id:name:member ids:category:note,
                        contacts id:name:fax:phone:e-mail:company:address:category:note
  SITE CADD <owner> <fields>   "0:0:<contact fields>" or "1:0:<group fields>" (may be quoted);
                        answers 'Contact added [<id>].'
  SITE CMOD <owner> <fields>   "0:<id>:..." or "1:<id>:..." replaces the entry
  SITE CDEL <owner> <id>       removes the entry (550 when there is none)

Servers before 010300 keep their users by the commands below (each answered 200; the user file
"/custom/FaxDial.conf" is a file of the appliance's tree):
  SITE ADDUSER ^<name>@ <password> [<admin password>], SITE DELUSER ^<name>@,
  SITE MODPASS oldpass <password> [<name> true|false], SITE MODINFO <ext> <e-mail> <display>

Scenario key "directory" (optional):
  {"users": [lines],           the directory, in listing order
   "contacts": {"5": [lines]}, each owner's book, in listing order
   "next_id": n}               the id the next added entry gets (1000)

Scripted refusals go through the appliance's "rules".
"""

import threading

from appliance import unquote


class Directory:
    def __init__(self, scenario):
        settings = scenario.get("directory", {})
        self.lock = threading.Lock()
        self.users = list(settings.get("users", []))
        self.passwords = {}
        self.contacts = {str(k): list(v) for k, v in settings.get("contacts", {}).items()}
        self.next_id = int(settings.get("next_id", 1000))

    def take_id(self):
        value = self.next_id
        self.next_id += 1
        return value


def entry_id(line):
    fields = line.split(":")
    return fields[2] if len(fields) > 2 else None


def register(appliance):
    directory = Directory(appliance.scenario)

    def send_lines(session, lines, what):
        session.send_line("217-%s follow." % what)
        for line in lines:
            session.send_line("217-" + line)
        session.reply(217, "End of %s." % what.lower())

    def site_ulist(session, argument):
        with directory.lock:
            lines = list(directory.users)
        send_lines(session, lines, "Users")

    def site_uadd(session, argument):
        fields = unquote(argument).split(":")
        if len(fields) != 9:
            session.reply(501, "Bad entry.")
            return
        with directory.lock:
            new_id = directory.take_id()
            kind = fields[1] if fields[1] in ("c", "d", "g", "r") else "u"
            if kind == "u":
                directory.passwords[fields[0]] = fields[1]
            fields[1] = kind
            fields[2] = str(new_id)
            directory.users.append(":".join(fields))
        session.reply(200, "Entry added [%d]." % new_id)

    def site_udel(session, argument):
        with directory.lock:
            kept = [l for l in directory.users if entry_id(l) != argument.strip()]
            found = len(kept) != len(directory.users)
            directory.users = kept
        if found:
            session.reply(200, "Entry deleted.")
        else:
            session.reply(550, "No entry %s." % argument)

    def site_umod(session, argument):
        fields = unquote(argument).split(":")
        if len(fields) != 9:
            session.reply(501, "Bad entry.")
            return
        with directory.lock:
            for index, line in enumerate(directory.users):
                old = line.split(":")
                if old[2] != fields[2]:
                    continue
                new = list(old)
                for i, value in enumerate(fields):
                    if i in (0, 2) or value == "x" or (i == 3 and value == "0"):
                        continue
                    if i == 1:
                        if old[1] == "u":
                            directory.passwords[old[0]] = value
                        continue
                    new[i] = value
                directory.users[index] = ":".join(new)
                session.reply(200, "Entry modified.")
                return
        session.reply(550, "No entry %s." % fields[2])

    def site_clist(session, argument):
        with directory.lock:
            lines = list(directory.contacts.get(argument.strip(), []))
        send_lines(session, lines, "Contacts")

    def contact_fields(argument):
        owner, _, rest = argument.partition(" ")
        return owner, unquote(rest).split(":")

    def stored_line(fields, new_id):
        # "<kind>:<id>:..." on the wire, "<id>:..." in the book.
        return ":".join([str(new_id)] + fields[2:])

    def site_cadd(session, argument):
        owner, fields = contact_fields(argument)
        if len(fields) not in (6, 10):
            session.reply(501, "Bad entry.")
            return
        with directory.lock:
            new_id = directory.take_id()
            directory.contacts.setdefault(owner, []).append(stored_line(fields, new_id))
        session.reply(200, "Contact added [%d]." % new_id)

    def site_cmod(session, argument):
        owner, fields = contact_fields(argument)
        if len(fields) not in (6, 10):
            session.reply(501, "Bad entry.")
            return
        with directory.lock:
            book = directory.contacts.get(owner, [])
            for index, line in enumerate(book):
                old = line.split(":")
                if old[0] == fields[1] and (len(old) == 5) == (fields[0] == "1"):
                    book[index] = stored_line(fields, fields[1])
                    session.reply(200, "Contact modified.")
                    return
        session.reply(550, "No contact %s." % fields[1])

    def site_cdel(session, argument):
        owner, _, wanted = argument.partition(" ")
        with directory.lock:
            book = directory.contacts.get(owner, [])
            kept = [l for l in book if l.split(":")[0] != wanted.strip()]
            found = len(kept) != len(book)
            directory.contacts[owner] = kept
        if found:
            session.reply(200, "Contact deleted.")
        else:
            session.reply(550, "No contact %s." % wanted)

    def site_older(session, argument):
        session.reply(200, "Command okay.")

    appliance.site_commands.update({
        "ADDUSER": site_older, "DELUSER": site_older, "MODPASS": site_older,
        "MODINFO": site_older,
        "ULIST": site_ulist, "UADD": site_uadd, "UDEL": site_udel, "UMOD": site_umod,
        "CLIST": site_clist, "CADD": site_cadd, "CMOD": site_cmod, "CDEL": site_cdel,
    })
