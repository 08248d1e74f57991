#!/usr/bin/env python3
"""Checks a window's accessibility event log for what a screen reader user hears.

usage: check_announcements.py LOG MESSAGE...

LOG is written by the Win32 window's WinEvent recorder (tests/win32/winevent_recorder.cpp) or
by the Qt window's AT-SPI recorder (tests/atspi/atspi_recorder.py, whose log starts with
"# atspi"); both write one tab-separated line per event: MS EVENT ID CLASS VISIBLE TEXT
[DESCRIPTION]. CLASS is a Win32 class ("Static", "Button") or an AT-SPI role ("label",
"push button").

An announcement is a label taking the focus with its text, a label's name changing while it
has the focus, a live-region change (an AT-SPI announcement) of a label, a button taking the
focus with a description (a label's text), or the description of the focused control changing.
Each MESSAGE must be announced exactly once, with no focus move by the program within its
speaking time (MS_PER_CHARACTER a character, until the person acts); no label may take the
focus while empty, no button without a name, and no hidden control may take it (the window
itself, id 0, takes it as it closes). A box's question is heard as the focus enters the box:
the recorders give its button the box's text as description. In an AT-SPI log a focus event for the object that already has the focus is no move:
Qt raises one for a control as it loses the focus, and Orca reads nothing for its own locus of
focus. Prints what was heard, in order; exits 1 on a fault.
"""
import re
import sys

MS_PER_CHARACTER = 70
LABELS = ("Static", "label")
BUTTONS = ("Button", "push button")


def unescaped(text):
    """A field's text: "\\n" a line break, "\\t" a tab, "\\\\" one backslash."""
    return re.sub(r"\\([nt\\])", lambda m: {"n": "\n", "t": "\t", "\\": "\\"}[m.group(1)], text)


def parse(path):
    """The events in the order the program raised them, and whether the log is AT-SPI's."""
    events = []
    atspi = False
    with open(path, encoding="utf-8", errors="replace") as log:
        for number, line in enumerate(log):
            fields = line.rstrip("\r\n").split("\t")
            if number == 0 and fields[0].startswith("# atspi"):
                atspi = True
            if fields[0].startswith(("exit", "#")):
                continue
            ms, kind = int(fields[0]), fields[1]
            if kind in ("click", "close"):
                events.append({"ms": ms, "kind": kind})
                continue
            # A focus move found by polling is stamped when it was seen, at or after the
            # moment it happened: events the program raised before it may carry the same time.
            polled = kind == "polledfocus"
            if polled:
                kind = "focus"
            text = unescaped(fields[5])
            # An AT-SPI announcement carries its own text, after the object's.
            if kind == "live" and len(fields) > 7:
                text = unescaped(fields[7])
            events.append({
                "ms": ms, "kind": kind, "polled": polled, "id": int(fields[2]), "cls": fields[3],
                "visible": fields[4] == "1", "text": text,
                "described": unescaped(fields[6]) if len(fields) > 6 else "",
            })
    # In the order the program raised them: a focus move that Wine did not report is stamped
    # when it was polled, a little after it happened, so at the same time it comes last.
    return sorted(events, key=lambda e: (e["ms"], e.get("polled", False))), atspi


def main():
    path, expected = sys.argv[1], sys.argv[2:]
    events, atspi = parse(path)
    faults = []
    heard = []  # (ms, text, how)
    focus = None
    for e in events:
        if e["kind"] in ("click", "close"):
            heard.append((e["ms"], None, e["kind"]))
            continue
        if e["kind"] == "focus":
            if atspi and e["id"] == focus:
                continue
            focus = e["id"]
            if not e["visible"] and e["id"] != 0:
                faults.append(f"{e['ms']} ms: hidden control {e['id']} took the focus")
            if e["cls"] in BUTTONS and not e["text"]:
                faults.append(f"{e['ms']} ms: button {e['id']} with no name took the focus")
            if e["cls"] in LABELS:
                if not e["text"]:
                    faults.append(f"{e['ms']} ms: empty label {e['id']} took the focus")
                else:
                    heard.append((e["ms"], e["text"], f"label {e['id']} focused"))
            elif e["described"]:
                heard.append((e["ms"], e["described"], f"button {e['id']} focused"))
            else:
                heard.append((e["ms"], "", f"focus {e['id']} {e['cls']} {e['text']!r}"))
        elif e["kind"] == "name" and e["cls"] in LABELS and e["id"] == focus and e["text"]:
            heard.append((e["ms"], e["text"], f"focused label {e['id']} renamed"))
        elif e["kind"] == "description" and e["id"] == focus and e["described"]:
            heard.append((e["ms"], e["described"], f"focused {e['cls']} {e['id']} described"))
        elif e["kind"] == "live" and e["text"]:
            heard.append((e["ms"], e["text"], f"live region {e['id']}"))

    for i, (ms, text, how) in enumerate(heard):
        if not text:
            continue
        # The next thing the program makes heard (not the person's own action) must wait.
        for later_ms, later_text, later_how in heard[i + 1:]:
            if later_text is None:
                break
            if later_ms - ms < len(text) * MS_PER_CHARACTER:
                faults.append(f"{ms} ms: {text!r} ({how}) cut off after {later_ms - ms} ms by "
                              f"{later_how}")
            break

    for message in expected:
        count = sum(1 for _, text, _ in heard if text == message)
        if count != 1:
            faults.append(f"{message!r} announced {count} times, not once")

    for ms, text, how in heard:
        print(f"{ms:>7} ms  {how}: {text!r}" if text is not None else f"{ms:>7} ms  person: {how}")
    for fault in faults:
        print("FAULT:", fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
