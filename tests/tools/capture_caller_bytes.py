#!/usr/bin/python3
"""Runs a built lastcallers for one remote ANSI caller on a sample BBS and
writes every byte the caller receives to OUT: the fixture that shows the
door's bytes for an RA or a DORINFO host. Used to write the fixtures from a
build of the code before a change, which the end-to-end test then compares
the current build with.

    capture_caller_bytes.py LASTCALLERS LASTCALLERS_SAMPLE_BBS ra|dorinfo OUT
"""
import os
import select
import socket
import subprocess
import sys
import tempfile
import time


def main():
    program, sample, host, out = sys.argv[1:5]
    with tempfile.TemporaryDirectory() as bbs:
        subprocess.run([sample, bbs, "38400", "ansi"], check=True, stdout=subprocess.DEVNULL)
        caller, door = socket.socketpair()
        env = {"KivaLocal": "none", "KivaLine": "fd:%d" % door.fileno()}
        if host == "ra":
            env["RA"] = bbs
        else:
            env["DORINFO"] = os.path.join(bbs, "DORINFO1.DEF")
            env["DORNODE"] = "1"
        proc = subprocess.Popen([program], cwd=bbs, env=env, pass_fds=(door.fileno(),),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        door.close()
        received = b""
        sent = False
        deadline = time.time() + 10
        while time.time() < deadline:
            ready, _, _ = select.select([caller], [], [], 0.05)
            if ready:
                data = caller.recv(65536)
                if not data:
                    break
                received += data
            if not sent and b"PRESS ENTER" in received:
                caller.sendall(b"\r")
                sent = True
        proc.wait(timeout=10)
        with open(out, "wb") as f:
            f.write(received)


if __name__ == "__main__":
    main()
