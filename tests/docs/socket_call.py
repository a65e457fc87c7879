#!/usr/bin/env python3
"""Runs a program with a connected socket as its standard input and output,
as systemd (Accept=yes) and inetd start a service for one connection, and
plays a caller who presses Q and Enter as soon as the door has spoken. The
door drops keys typed ahead once its menu is out, so a caller whose Q came
too early (a loaded machine) presses it again after a pause without news.

    socket_call.py EXPECTED_TEXT PROGRAM ARGV0 [ARG ...]

Exits 0 when the program ended with exit code 0 and what it sent holds the
expected text; otherwise prints what happened and exits 1."""
import os
import socket
import subprocess
import sys


def main():
    expected, program, argv = sys.argv[1], sys.argv[2], sys.argv[3:]
    caller, door = socket.socketpair()
    child = subprocess.Popen(argv, executable=program, stdin=door.fileno(), stdout=door.fileno(),
                             stderr=subprocess.PIPE, close_fds=True)
    door.close()
    caller.settimeout(2)
    received = b""
    pressed = 0
    quiet = 0  # pauses of 2 seconds without a prompt
    while True:
        try:
            data = caller.recv(4096)
        except socket.timeout:
            quiet += 1
            if quiet >= 15:
                child.kill()
                break
            if pressed > 0:
                caller.sendall(b"Q\r")
                pressed += 1
            continue
        if not data:
            break
        received += data
        if pressed == 0 and b"?" in received:
            caller.sendall(b"Q\r")
            pressed = 1
    code = child.wait(timeout=30)
    errors = child.stderr.read().decode(errors="replace")
    text = received.decode("latin-1")
    if code != 0 or expected not in text:
        print(f"exit code {code}; sent: {text!r}; errors: {errors!r}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
