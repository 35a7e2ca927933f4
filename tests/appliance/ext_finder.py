"""The appliance's UDP finder for tests.

Scenario key "finder" (optional):
  {"address": "127.0.0.2", "port": n,     where the appliance listens for datagrams
   "announce": "word",                    first word of the "MSG" answer to "PING  "
   "token": "t",                          grant token of the "ACKSR" answer to "SETSR id"
   "result": 0,                           result code of the "ACKSP" answer to "SETSP ..."
   "extra": [datagrams]}                  sent before each answer, as they are

Answers go to the sender of the request. Every datagram received is written to the transcript
as a command of connection 0: "0 C UDP <text>".
"""

import socket
import threading


def register(appliance):
    finder = appliance.scenario.get("finder")
    if not finder:
        return
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind((finder.get("address", "127.0.0.2"), int(finder["port"])))
    state = {"request": ""}

    def answer(text, sender):
        for extra in finder.get("extra", []):
            sock.sendto(extra.encode("latin-1"), sender)
        sock.sendto(text.encode("latin-1"), sender)

    def serve():
        while True:
            data, sender = sock.recvfrom(65536)
            text = data.decode("latin-1")
            appliance.transcript.write(0, "C", "UDP " + text)
            words = text.split(" ")
            if text == "PING  ":
                answer("MSG %s ready" % finder.get("announce", "appliance"), sender)
            elif words[0] == "SETSR" and len(words) > 1:
                state["request"] = words[1]
                answer("ACKSR %s %s" % (words[1], finder.get("token", "grant")), sender)
            elif words[0] == "SETSP":
                answer("ACKSP %s %s" % (state["request"], finder.get("result", 0)), sender)

    threading.Thread(target=serve, daemon=True).start()
