#!/usr/bin/env python3
"""Runs a program in a pseudo-terminal of 80x25 as a user's terminal would,
in its own session with the terminal as its controlling one: waits until
each text shows in what it wrote, then types the keys that follow it, and
exits with the program's status once it ends. Prints what it wrote when a
text does not show in time.

    pty_keys.py DIR TEXT KEYS [TEXT KEYS ...] -- COMMAND [ARG ...]

Keys are written as Python string escapes ("\\r" for Enter).
"""
import codecs
import fcntl
import os
import pty
import select
import struct
import sys
import termios
import time


def main():
    args = sys.argv[1:]
    split = args.index("--")
    directory, steps, command = args[0], args[1:split], args[split + 1:]
    pairs = [(steps[i], codecs.decode(steps[i + 1], "unicode_escape"))
             for i in range(0, len(steps), 2)]
    pid, master = pty.fork()
    if pid == 0:
        os.chdir(directory)
        os.environ["TERM"] = "xterm-256color"
        os.environ["LANG"] = "C.UTF-8"
        os.execvp(command[0], command)
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    output = b""
    seen = 0

    def read_for(seconds):
        nonlocal output
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            ready, _, _ = select.select([master], [], [], 0.05)
            if ready:
                try:
                    data = os.read(master, 65536)
                except OSError:
                    return False
                if not data:
                    return False
                output += data
                return True
        return True

    for text, keys in pairs:
        deadline = time.monotonic() + 30
        while text.encode() not in output[seen:]:
            if time.monotonic() > deadline or not read_for(0.5) and text.encode() not in output[seen:]:
                sys.stdout.write(f"FAIL: {text!r} did not show; the program wrote:\n")
                sys.stdout.write(repr(output) + "\n")
                os.kill(pid, 9)
                return 1
        seen = output.index(text.encode(), seen) + len(text)
        os.write(master, keys.encode("latin-1"))
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return os.waitstatus_to_exitcode(status) & 0xFF
        read_for(0.1)
    sys.stdout.write("FAIL: the program did not end\n")
    os.kill(pid, 9)
    return 1


if __name__ == "__main__":
    sys.exit(main())
