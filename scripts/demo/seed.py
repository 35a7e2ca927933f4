#!/usr/bin/python3
"""Seeds a demo appliance for scripts/run.sh --demo.

    seed.py DIR

Writes into DIR: files/ (the appliance's file tree: received faxes in recvq/ and the documents
of the jobs in docq/, real fax TIFF pages made with Ghostscript, and a fax archive file of them
in archive/), scenario.json (an account
"demo" with password "demo", the queue listings of received faxes, waiting jobs and sent jobs)
and profile/ (a home directory for the client whose configuration refreshes every few seconds).
"""

import json
import os
import subprocess
import sys
import time
import zipfile

DEMO_USER = "demo"
RIGHTS = ",8-30,8-50,8-40,8-31,8-51,8-13,8-12,4-10,"

RECEIVED = [
    ("fax000000101.tif", "+86 10 6521 3300", "Beijing Trading", 2),
    ("fax000000102.tif", "+86 21 5888 1200", "Shanghai Print", 1),
    ("fax000000103.tif", "+86 755 8600 4411", "Shenzhen Parts", 3),
]
# job id, state letter (S sleeping, W waiting, D done, F failed), number, receiver, pages
WAITING = [(201, "S", "0105551234", "Li Wei", 1), (202, "W", "0215557788", "Wang Fang", 2)]
SENT = [(181, "D", "075588990011", "Zhang Min", 1), (182, "D", "01066667777", "Chen Jie", 2),
        (183, "F", "02033334444", "Zhao Lei", 1)]


def fax_pages(path, title, pages):
    """A fax TIFF (Group 3, 204 x 196 dpi) with a line of text on each page."""
    body = []
    for n in range(1, pages + 1):
        body.append("/Helvetica findfont 28 scalefont setfont 72 700 moveto (%s) show "
                    "/Helvetica findfont 16 scalefont setfont 72 660 moveto "
                    "(Demo fax page %d of %d) show showpage" % (title, n, pages))
    source = path + ".ps"
    with open(source, "w") as f:
        f.write("%!PS\n" + "\n".join(body) + "\n")
    subprocess.run(["gs", "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=tiffg3",
                    "-r204x196", "-sPAPERSIZE=a4", "-sOutputFile=" + path, source],
                   check=True)
    os.remove(source)
    return os.path.getsize(path)


def recv_line(name, number, sender, pages, size, when):
    # f a b d e h i j l m n o p q r s t w z x
    fields = [name, "", "14400", "g3", "", "0:45", sender, number, "297", "0644", str(size),
              DEMO_USER, str(pages), "-rw", "196", number, when, "215", "", ""]
    return "\t".join(fields) + "\t"


def job_line(job, state, number, receiver, pages, when):
    numbers = ["0"] * 18
    numbers[5] = "1"          # total dials
    numbers[7] = str(job)     # group
    numbers[9] = str(job)     # job id
    numbers[11] = str(pages)  # pages done
    numbers[16] = "12"        # max dials
    numbers[17] = str(pages)  # total pages
    texts = [""] * 26
    texts[8] = receiver       # receiver
    texts[9] = DEMO_USER      # sender
    texts[14] = state         # state letter
    texts[21] = DEMO_USER     # owner
    texts[22] = "196"         # resolution
    texts[23] = number        # dial string
    texts[24] = when          # send time
    texts[25] = "" if state != "F" else "Busy signal detected"
    return "\t".join(numbers + texts) + "\t"


def archive_file(path, files, recv, sent):
    """A fax archive file (README, "Fax archive files") of the received and the sent faxes."""
    log = ["12/17/25 10:02\tRECV\t00000101\tttyS0\t\t\t\t+86 10 6521 3300\t\t196\t2\t0:45"
           "\t0:45\t\"\"\t\t\t\t\t",
           "12/17/25 11:30\tSEND\t00000183\tttyS0\t183\t\t%s\t02033334444\t\t196\t0\t0:30"
           "\t0:30\t\"Busy signal detected\"\t\t\t\t\t" % DEMO_USER]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("received/listing", "".join(line + "\n" for line in recv))
        for line in recv:
            name = line.split("\t", 1)[0]
            archive.write(os.path.join(files, "recvq", name), "received/" + name)
        archive.writestr("done/listing", "".join(line + "\n" for line in sent))
        for job, _, _, _, _ in SENT:
            archive.write(os.path.join(files, "docq", "doc%d.tif" % job), "done/%d.tif" % job)
        archive.writestr("log/xferfaxlog", "".join(line + "\n" for line in log))


def main():
    base = os.path.abspath(sys.argv[1])
    files = os.path.join(base, "files")
    for sub in ("recvq", "docq", "sendq", "doneq", "archive", "etc"):
        os.makedirs(os.path.join(files, sub), exist_ok=True)
    now = time.localtime()
    stamp = time.strftime("%Y.%m.%d %H:%M", now)

    recv = []
    for name, number, sender, pages in RECEIVED:
        size = fax_pages(os.path.join(files, "recvq", name), "From " + sender, pages)
        recv.append(recv_line(name, number, sender, pages, size, stamp))
    jobs, waiting, sent = {}, [], []
    for rows, out in ((WAITING, waiting), (SENT, sent)):
        for job, state, number, receiver, pages in rows:
            doc = "docq/doc%d.tif" % job
            fax_pages(os.path.join(files, doc), "To " + receiver, pages)
            out.append(job_line(job, state, number, receiver, pages, stamp))
            jobs[str(job)] = {"OWNER": DEMO_USER, "STATE": {"D": "DONE", "F": "FAILED",
                                                            "S": "SLEEPING", "W": "WAITING"}[state],
                              "DIALSTRING": number, "TOUSER": receiver,
                              "DOCUMENT": ["TIFF " + doc]}
    # The transfer log: one line per call, 19 tab-separated fields (date, kind, comm id, modem,
    # job, tag, user, "number", "identity", resolution, pages, durations, "reason", ...).
    with open(os.path.join(files, "etc", "xferfaxlog"), "w") as f:
        when = time.strftime("%m/%d/%y %H:%M", now)
        for job, state, number, receiver, pages in SENT:
            reason = "" if state == "D" else "Busy signal detected"
            f.write("\t".join([when, "SEND", "c%06d" % job, "ttyS0", str(job), "", DEMO_USER,
                                '"%s"' % number, '"%s"' % receiver, "196", str(pages), "0:45",
                                "0:30", '"%s"' % reason, '""', '""', '""', '""', '""']) + "\n")
        for name, number, sender, pages in RECEIVED:
            f.write("\t".join([when, "RECV", "c" + name[3:12], "ttyS1", "", "", "",
                                '"%s"' % number, '"%s"' % sender, "196", str(pages), "0:40",
                                "0:25", '""', '""', '""', '""', '""', '""']) + "\n")

    # Last year's faxes, kept as a fax archive file: the appliance lists its archive folder.
    archive_file(os.path.join(files, "archive", "faxes-%d.zip" % (now.tm_year - 1)), files,
                 recv, sent)

    listings = {}
    for queue, lines in (("recvq", recv), ("sendq", waiting), ("doneq", sent), ("flowq", [])):
        text = "".join(line + "\n" for line in lines)
        for key in (queue, "/" + queue, "/" + queue + "/"):
            listings[key] = text
    scenario = {
        # Versions the client accepts without asking for an upgrade on either side.
        "srvver": "020100",
        "cliver": "010000",
        "accounts": {DEMO_USER: {"password": DEMO_USER, "rights": RIGHTS}},
        "listings": listings,
        "archive": {"owner": DEMO_USER},
        "jobs": jobs,
        "job_start": 300,
        # The user directory the user administration shows.
        "directory": {"users": [
            "hq:c:500:0::总部:::",
            "sales:d:700:500::销售部:sales@example.com:800:",
            "tech:d:701:500::技术部:::",
            DEMO_USER + ":u:501:500:3:演示管理员:::",
            "li:u:702:700:4:李四:li@example.com:801:",
            "wang:u:703:700:4:王五::802:",
            "zhao:u:704:701:4:赵六::803:",
            "all:r:3:0:8-11,4-10:全部权限:::",
            "clerk:r:4:0:1-30,1-40,2-10:文员:::",
            "team:g:705:0:702,703:销售小组:::"]},
    }
    with open(os.path.join(base, "scenario.json"), "w") as f:
        json.dump(scenario, f, ensure_ascii=False, indent=1)

    # The client's profile: a refresh every six seconds, so the demo's folders come at once.
    person = os.path.join(base, "profile", "Documents", "FaxDesk", "data", "Person")
    os.makedirs(person, exist_ok=True)
    with open(os.path.join(person, "faxFaxTally.xml"), "w") as f:
        f.write('<?xml version="1.0"?>\n<xmlRoot>\n  <option>\n'
                '    <AutoCheckTime>0.1</AutoCheckTime>\n  </option>\n</xmlRoot>\n')


if __name__ == "__main__":
    main()
