"""Flow jobs, owner changes and memos for the scripted appliance.

Commands: FNEW, FLOW <id>|DEFAULT, FPARM [KEY [value]], FSUBM, FCOMMIT id "text", FDELE id,
CHOWN path owner, SITE RPARM path memo "text".
A flow job keeps its parameters; "FPARM KEY" answers its value on one 213 line, "FPARM" alone
lists them all ("217-" ... "217 End of flow N state."). FCOMMIT marks
the job committed with the text. CHOWN and SITE RPARM act on a file below the appliance's root
("recvq/fax1.tif") and answer 250; a missing file answers 550.

Scenario keys:
  flows       {"id": {"KEY": "value", ...}} flow jobs that exist from the start
  flow_start  the first number a new flow job gets (default 1, or above the last preset one)
"""

import os
import threading

from appliance import job_id, unquote


def register(appliance):
    lock = threading.Lock()
    flows = {}
    for key, params in appliance.scenario.get("flows", {}).items():
        flow = {"JOBID": str(key), "STATE": "SLEEPING"}
        flow.update({k.upper(): str(v) for k, v in params.items()})
        flows[int(key)] = flow
    counter = {"next": int(appliance.scenario.get("flow_start",
                                                  max(flows) + 1 if flows else 1))}

    def current(session):
        return getattr(session, "flow", None)

    def find(session, argument):
        fid = job_id(argument)
        flow = flows.get(fid) if fid is not None else None
        if flow is None:
            session.reply(500, "Cannot set flow %s; flow does not exist." % argument.strip())
        return fid, flow

    def cmd_fnew(session, argument):
        with lock:
            fid = counter["next"]
            counter["next"] += 1
            flow = {"JOBID": str(fid), "STATE": "PENDING"}
            flows[fid] = flow
        session.flow = flow
        session.reply(200, "New flow created: jobid: %d." % fid)

    def cmd_flow(session, argument):
        if argument.strip().upper() == "DEFAULT":
            session.flow = None
            session.reply(200, "Current flow: (default).")
            return
        fid, flow = find(session, argument)
        if flow is not None:
            session.flow = flow
            session.reply(200, "Current flow: jobid: %d." % fid)

    def cmd_fparm(session, argument):
        flow = current(session)
        if flow is None:
            session.reply(503, "No current flow.")
            return
        key, _, value = argument.strip().partition(" ")
        key = key.upper()
        if not key:
            session.send_line("217-Flow state: jobid %s" % flow["JOBID"])
            for k, v in flow.items():
                session.send_line("    %s: %s" % (k, v))
            session.reply(217, "End of flow %s state." % flow["JOBID"])
            return
        if not value:
            session.reply(213, flow.get(key, ""))
            return
        if key in ("DOCUMENT", "DOCLINK"):
            value = unquote(value)
            flow["DOCUMENT"] = "TIFF %s" % value.lstrip("/")
            session.reply(200, "Added document %s." % value)
            return
        flow[key] = value if key == "TAGLINE" else unquote(value)
        session.reply(213, "%s set to %s." % (key, flow[key]))

    def cmd_fsubm(session, argument):
        flow = current(session)
        if flow is None:
            session.reply(503, "No current flow.")
            return
        flow["STATE"] = "SLEEPING"
        session.reply(200, "Job %s submitted." % flow["JOBID"])

    def cmd_fcommit(session, argument):
        number, _, text = argument.strip().partition(" ")
        fid, flow = find(session, number)
        if flow is not None:
            flow["COMMIT"] = unquote(text)
            session.reply(200, "Flow %d committed." % fid)

    def cmd_fdele(session, argument):
        fid, flow = find(session, argument)
        if flow is not None:
            with lock:
                del flows[fid]
            session.reply(200, "Flow %d deleted." % fid)

    def existing(session, path):
        local = appliance.local_path("/" + path.lstrip("/"))
        if local is None or not os.path.isfile(local):
            session.reply(550, "%s: No such file or directory." % path)
            return None
        return local

    def cmd_chown(session, argument):
        path, _, owner = argument.partition(" ")
        if existing(session, path) is not None:
            session.reply(250, "Owner of %s set to %s." % (path, owner.strip()))

    def site_rparm(session, argument):
        path, _, rest = argument.partition(" ")
        if existing(session, path) is not None:
            session.reply(250, "%s set." % rest.split(" ", 1)[0])

    appliance.commands.update({
        "FNEW": cmd_fnew, "FLOW": cmd_flow, "FPARM": cmd_fparm, "FSUBM": cmd_fsubm,
        "FCOMMIT": cmd_fcommit, "FDELE": cmd_fdele, "CHOWN": cmd_chown,
    })
    appliance.site_commands["RPARM"] = site_rparm
