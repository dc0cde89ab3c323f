#!/usr/bin/env python3
"""Runs a program on a pseudo-terminal of its own, as a keeper at a terminal runs it,
and answers its questions.

    lignedecommande_terminal.py [--codage CHARSET] [--repondre PROMPT ANSWER]...
                                [--interrompre TEXT] [--delai SECONDS] -- PROGRAM ARG...

Each ANSWER is typed once its PROMPT has shown, in the order given, in CHARSET (the
terminal's, UTF-8 unless given); Ctrl+C is typed
once TEXT has shown, after the answers. Everything the
terminal showed (echoes included) goes to the standard output; the status is the
program's, or 124 if it outlasted the delay and was killed.
"""
import os
import pty
import select
import signal
import sys
import time


def main():
    args = sys.argv[1:]
    reponses = []
    codage = "utf-8"
    interrompre = None
    delai = 120.0
    while args and args[0] != "--":
        if args[0] == "--repondre" and len(args) >= 3:
            reponses.append((args[1], args[2]))
            args = args[3:]
        elif args[0] == "--codage" and len(args) >= 2:
            codage = args[1]
            args = args[2:]
        elif args[0] == "--interrompre" and len(args) >= 2:
            interrompre = args[1].encode()
            args = args[2:]
        elif args[0] == "--delai" and len(args) >= 2:
            delai = float(args[1])
            args = args[2:]
        else:
            sys.exit("usage: lignedecommande_terminal.py [--codage CHARSET] "
                     "[--repondre PROMPT ANSWER]... "
                     "[--interrompre TEXT] [--delai SECONDS] -- PROGRAM ARG...")
    # The arguments as they came (UTF-8), whatever this script's own locale made of them.
    def taper(texte):
        return os.fsencode(texte).decode("utf-8").encode(codage)

    reponses = [(taper(i), taper(r)) for i, r in reponses]
    programme = args[1:]
    if not programme:
        sys.exit("no program given")

    pid, maitre = pty.fork()
    if pid == 0:
        try:
            os.execvp(programme[0], programme)
        finally:
            os._exit(127)

    vu = b""
    depuis = 0  # where the next prompt is looked for
    limite = time.monotonic() + delai
    depasse = False
    while True:
        reste = limite - time.monotonic()
        if reste <= 0:
            depasse = True
            os.kill(pid, signal.SIGKILL)
            break
        pret, _, _ = select.select([maitre], [], [], reste)
        if not pret:
            continue
        try:
            morceau = os.read(maitre, 65536)
        except OSError:  # EIO: every end of the terminal's other side is closed
            break
        if not morceau:
            break
        vu += morceau
        if reponses:
            invite, reponse = reponses[0]
            ici = vu.find(invite, depuis)
            if ici >= 0:
                depuis = ici + len(invite)
                os.write(maitre, reponse + b"\n")
                reponses.pop(0)
        elif interrompre is not None and vu.find(interrompre, depuis) >= 0:
            # The terminal's interrupt character: the whole foreground group gets SIGINT.
            os.write(maitre, b"\x03")
            interrompre = None

    _, statut = os.waitpid(pid, 0)
    sys.stdout.buffer.write(vu)
    sys.stdout.flush()
    sys.exit(124 if depasse else os.waitstatus_to_exitcode(statut))


if __name__ == "__main__":
    main()
