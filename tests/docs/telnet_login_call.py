#!/usr/bin/env python3
"""Plays two calls of one caller to a board whose host runs each call in its
local mode behind a telnet daemon, as systemd (Accept=yes) and inetd start
the daemon for one connection: the program runs with a connected socket as
its standard input and output, and the caller speaks telnet on the other end.

    telnet_login_call.py BOARD NAME PROGRAM ARGV0 [ARG ...]

The first call logs in by name and password, picks the Time Bank ($),
deposits 10 minutes (D, 10, each with Enter), leaves the bank (Q, Enter) and
logs off (G);
the host's minutes left must be 10 fewer after the door than before it. Once
the node is free again (its NODExx.LCK in BOARD is no longer held: the login
program has booked the call), the second call logs in and must start with
the minutes the first one had left, then logs off. Exits 0 when both calls
went so, else prints what happened and exits 1."""
import fcntl
import glob
import os
import re
import socket
import subprocess
import sys
import time

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
WAIT = 30  # seconds for any one prompt


class Call:
    def __init__(self, argv, program):
        self.caller, door = socket.socketpair()
        self.child = subprocess.Popen(argv, executable=program, stdin=door.fileno(), stdout=door.fileno(),
                                      stderr=subprocess.PIPE, close_fds=True)
        door.close()
        self.caller.settimeout(0.5)
        self.text = b""  # everything the caller was shown, telnet commands taken out
        self.seen = 0    # where the next expect() starts looking
        self.closed = False

    def _answer(self, data):
        """Refuses every option the daemon asks for or offers, and keeps the rest."""
        i = 0
        while i < len(data):
            b = data[i]
            if b == IAC and i + 1 < len(data):
                cmd = data[i + 1]
                if cmd in (DO, DONT, WILL, WONT) and i + 2 < len(data):
                    if cmd == DO:
                        self.caller.sendall(bytes([IAC, WONT, data[i + 2]]))
                    elif cmd == WILL:
                        self.caller.sendall(bytes([IAC, DONT, data[i + 2]]))
                    i += 3
                    continue
                if cmd == SB:
                    end = data.find(bytes([IAC, SE]), i)
                    i = len(data) if end < 0 else end + 2
                    continue
                if cmd == IAC:
                    self.text += b"\xff"
                i += 2
                continue
            self.text += bytes([b])
            i += 1

    def shown(self):
        """What the caller has read, without the door's colour codes and NULs."""
        return re.sub(rb"\x1b\[[0-9;]*[A-Za-z]|\x00", b"", self.text)

    def expect(self, pattern):
        """Waits for the pattern after what was matched before; returns the match."""
        deadline = time.time() + WAIT
        while True:
            m = re.compile(pattern).search(self.shown(), self.seen)
            if m:
                self.seen = m.end()
                return m
            if self.closed or time.time() > deadline:
                raise RuntimeError(f"no {pattern!r} in {self.shown()[self.seen:]!r} (before it: {self.shown()[max(0, self.seen - 300):self.seen]!r})")
            try:
                data = self.caller.recv(4096)
            except socket.timeout:
                continue
            if not data:
                self.closed = True
            self._answer(data)

    def send(self, text):
        time.sleep(0.2)  # a person reads the prompt first
        self.caller.sendall(text)

    def end(self):
        deadline = time.time() + WAIT
        while not self.closed and time.time() < deadline:
            try:
                data = self.caller.recv(4096)
            except socket.timeout:
                continue
            self.closed = not data
            self._answer(data)
        self.caller.close()
        code = self.child.wait(timeout=WAIT)
        return code, self.child.stderr.read().decode(errors="replace")


def login(call, name):
    call.expect(rb"What is your name: ?")
    call.send(name.encode() + b"\r")
    call.expect(rb"Password: ?")
    call.send(b"secret\r")
    return int(call.expect(rb"You have (-?\d+) minutes left").group(1))


def wait_for_free_nodes(board):
    """The login programs hold NODExx.LCK until the call is booked."""
    deadline = time.time() + WAIT
    for name in glob.glob(os.path.join(board, "NODE*.LCK")):
        with open(name, "rb") as lock:
            while True:
                try:
                    fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
                    break
                except BlockingIOError:
                    if time.time() > deadline:
                        raise RuntimeError(f"{name} is still held")
                    time.sleep(0.1)


def main():
    board, name, program, argv = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    first = Call(argv, program)
    try:
        before = login(first, name)
        first.send(b"$")
        first.expect(rb"Q\)uit \? ")
        first.send(b"D\r")  # the caller's menu takes a choice with Enter
        first.expect(rb"Deposit how many \? ")
        first.send(b"10\r")
        first.expect(rb"Q\)uit \? ")
        first.send(b"Q\r")
        after = int(first.expect(rb"You have (-?\d+) minutes left").group(1))
        first.send(b"G")
    except RuntimeError as failure:
        print(f"first call: {failure}")
        print("errors:", first.end()[1])
        return 1
    first.end()
    if after != before - 10:
        print(f"first call: {before} minutes before the door, {after} after a deposit of 10")
        return 1
    wait_for_free_nodes(board)
    second = Call(argv, program)
    try:
        again = login(second, name)
        second.send(b"G")
    except RuntimeError as failure:
        print(f"second call: {failure}")
        print("errors:", second.end()[1])
        return 1
    second.end()
    wait_for_free_nodes(board)
    if again != after:
        print(f"the first call left {after} minutes, the next login gave {again}: the deposit was not booked")
        return 1
    print(f"deposited 10: {before} -> {after} minutes in the call, {again} at the next login")
    return 0


if __name__ == "__main__":
    sys.exit(main())
