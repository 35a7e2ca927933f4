"""Job state for the scripted appliance: the job commands of the send queue.

Commands: JNEW, JOB <id>|DEFAULT, JPARM [KEY [value]], JSUBM [id], JSUSP id, JKILL id, JINTR id,
JDELE id, JGRP group. A new job starts from the parameters of the current job (as the appliance
does), gets the next job number and a group of its own; "JPARM GROUPID n" moves it into group n.
"JPARM" alone lists the current job's parameters ("217-" ... "217 End of job N state."),
"JPARM DOCUMENT" the job's documents. "JGRP g" answers the ids of the group's jobs joined by ":".

Scenario keys:
  jobs        {"id": {"KEY": "value", ...}} jobs that exist from the start (STATE "SLEEPING"
              and GROUPID the id unless given)
  job_start   the first number a new job gets (default 1, or above the last preset job)
"""

import threading

from appliance import job_id, unquote


class Jobs:
    def __init__(self, scenario):
        self.lock = threading.Lock()
        self.jobs = {}
        for key, params in scenario.get("jobs", {}).items():
            job = {"JOBID": str(key), "GROUPID": str(key), "STATE": "SLEEPING"}
            job.update({k.upper(): v if isinstance(v, list) else str(v)
                        for k, v in params.items()})
            self.jobs[int(key)] = job
        start = max(self.jobs) + 1 if self.jobs else 1
        self.next_id = int(scenario.get("job_start", start))

    def new(self, template):
        with self.lock:
            jobid = self.next_id
            self.next_id += 1
            job = dict(template or {})
            job.pop("DOCUMENT", None)
            job.update({"JOBID": str(jobid), "GROUPID": str(jobid), "STATE": "PENDING"})
            self.jobs[jobid] = job
            return jobid, job


def register(appliance):
    jobs = Jobs(appliance.scenario)

    def current(session):
        return getattr(session, "job", None)

    def find(session, argument):
        jobid = job_id(argument)
        job = jobs.jobs.get(jobid) if jobid is not None else None
        if job is None:
            session.reply(500, "Cannot set job %s; job does not exist." % argument.strip())
        return jobid, job

    def cmd_jnew(session, argument):
        jobid, job = jobs.new(current(session))
        session.job = job
        session.reply(200, "New job created: jobid: %d groupid: %s." % (jobid, job["GROUPID"]))

    def cmd_job(session, argument):
        if argument.strip().upper() == "DEFAULT":
            session.job = None
            session.reply(200, "Current job: (default).")
            return
        jobid, job = find(session, argument)
        if job is not None:
            session.job = job
            session.reply(200, "Current job: jobid: %d groupid: %s." % (jobid, job["GROUPID"]))

    def cmd_jparm(session, argument):
        job = current(session)
        key, _, value = argument.strip().partition(" ")
        key = key.upper()
        if not key:
            if job is None:
                session.reply(217, "End of default job state.")
                return
            session.send_line("217-Job state: jobid %s groupid %s" % (job["JOBID"], job["GROUPID"]))
            for k, v in job.items():
                if k != "DOCUMENT":
                    session.send_line("    %s: %s" % (k, v))
            for doc in job.get("DOCUMENT", []):
                session.send_line("    DOCUMENT: %s" % doc)
            session.reply(217, "End of job %s state." % job["JOBID"])
            return
        if job is None:
            session.reply(503, "No current job.")
            return
        if not value:
            if key == "DOCUMENT":
                for doc in job.get("DOCUMENT", []):
                    session.send_line("213-%s" % doc)
                session.reply(213, "End of documents.")
            else:
                session.reply(213, job.get(key, ""))
            return
        value = unquote(value)
        if key in ("DOCUMENT", "DOCLINK"):
            job.setdefault("DOCUMENT", []).append("TIFF %s" % value.lstrip("/"))
            session.reply(200, "Added document %s as docq/%s.%s." % (value, value.split("/")[-1],
                                                                    job["JOBID"]))
            return
        job[key] = value
        session.reply(213, "%s set to %s." % (key, value))

    def control(verb, state, text):
        def handler(session, argument):
            if not argument.strip():
                job = current(session)
                if job is None:
                    session.reply(503, "No current job.")
                    return
                jobid = int(job["JOBID"])
            else:
                jobid, job = find(session, argument)
                if job is None:
                    return
            if state is None:
                del jobs.jobs[jobid]
            else:
                job["STATE"] = state
            session.reply(200, "Job %d %s." % (jobid, text))
        return handler

    def cmd_jgrp(session, argument):
        group = argument.strip()
        ids = [str(i) for i, j in sorted(jobs.jobs.items()) if j.get("GROUPID") == group]
        session.reply(217, ":".join(ids))

    appliance.commands.update({
        "JNEW": cmd_jnew, "JOB": cmd_job, "JPARM": cmd_jparm, "JGRP": cmd_jgrp,
        "JSUBM": control("JSUBM", "SLEEPING", "submitted"),
        "JSUSP": control("JSUSP", "SUSPENDED", "suspended"),
        "JKILL": control("JKILL", "DONE", "killed"),
        "JINTR": control("JINTR", "SUSPENDED", "interrupted"),
        "JDELE": control("JDELE", None, "deleted"),
    })
