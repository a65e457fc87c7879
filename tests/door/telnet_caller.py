"""A caller on a telnet line, played with Python's telnetlib for the telnet tests.

    telnet_caller.py HOST PORT agree|refuse PROMPT KEYS [PROMPT KEYS ...]

Waits for each PROMPT (plain text: colour sequences and CRs taken out,
looked for after the previous one) and then types its KEYS, then reads until the door hangs up. Standard output gets every byte
the door sent, as telnetlib hands them over (telnet commands taken out);
standard error gets one line for each negotiation command the door sent,
such as "WILL 1".

Like a naive client, it answers every command it gets, without keeping
track of what it said before. "agree" agrees to the door's echo and to
SUPPRESS-GO-AHEAD both ways and offers NAWS (31) at the start, which the
door should refuse; "refuse" refuses everything, as telnetlib does when left
to itself.
"""

import re
import sys
import time
import warnings

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    import telnetlib

from telnetlib import DO, DONT, IAC, WILL, WONT, ECHO, SGA, NAWS

NAMES = {DO: "DO", DONT: "DONT", WILL: "WILL", WONT: "WONT"}
COLOUR = re.compile(rb"\x1b\[[0-9;]*[A-Za-z]")


def answer(agree):
    def negotiate(sock, command, option):
        if command not in NAMES:
            return  # subnegotiation and other commands
        print(NAMES[command], option[0], file=sys.stderr, flush=True)
        if command == WILL:
            reply = DO if agree and option in (ECHO, SGA) else DONT
        elif command == WONT:
            reply = DONT
        elif command == DO:
            reply = WILL if agree and option == SGA else WONT
        else:
            reply = WONT
        sock.sendall(IAC + reply + option)

    return negotiate


def plain(screen):
    return COLOUR.sub(b"", screen).replace(b"\r", b"")


def main():
    host, port, mode = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    steps = sys.argv[4:]
    client = telnetlib.Telnet()
    client.set_option_negotiation_callback(answer(mode == "agree"))
    client.open(host, port, timeout=10)
    if mode == "agree":
        client.get_socket().sendall(IAC + WILL + NAWS)
    screen = b""
    mark = 0
    deadline = time.monotonic() + 20
    for prompt, keys in zip(steps[0::2], steps[1::2]):
        wanted = prompt.encode("latin-1")
        while plain(screen).find(wanted, mark) < 0:
            if time.monotonic() > deadline:
                sys.exit("no prompt " + prompt)
            screen += client.read_some()
        mark = plain(screen).find(wanted, mark) + len(wanted)
        time.sleep(0.06)  # the door drops what is typed ahead of its prompt
        client.write(keys.encode("latin-1"))
    screen += client.read_all()
    sys.stdout.buffer.write(screen)


if __name__ == "__main__":
    main()
