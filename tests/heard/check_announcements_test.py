#!/usr/bin/env python3
"""The screen-reader checker's rules on small logs of both recorders (WinEvents and AT-SPI)."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_announcements.py")
ATSPI = "# atspi events of vantel3-updater"
HELLO = "Hello there."  # 12 characters: heard in full after 840 ms


def ev(ms, kind, ident, cls, text="", described=None, visible=1):
    fields = [str(ms), kind, str(ident), cls, str(visible), text]
    if described is not None:
        fields.append(described)
    return "\t".join(fields)


# name, log lines, faults expected (substrings; none: the log passes)
CASES = [
    ("win32: label focused with its text", [
        ev(10, "focus", 1001, "Static", HELLO),
    ], []),
    ("win32: button focused, described by the label", [
        ev(10, "focus", 1002, "Button", "Next", HELLO),
        "900\tclick\t1002",
    ], []),
    ("win32: focused label renamed", [
        ev(10, "focus", 1001, "Static", "Wait."),
        ev(2000, "name", 1001, "Static", HELLO),
    ], []),
    ("win32: empty label focused", [
        ev(10, "focus", 1001, "Static", ""),
        ev(20, "name", 1001, "Static", HELLO),
    ], ["empty label 1001 took the focus"]),
    ("win32: hidden control focused", [
        ev(10, "focus", 1001, "Static", HELLO, visible=0),
    ], ["hidden control 1001 took the focus"]),
    ("win32: the window itself may take the focus as it closes", [
        ev(10, "focus", 1001, "Static", HELLO),
        ev(2000, "focus", 0, "#32770", "Vantel3 Update tool", visible=0),
    ], []),
    ("win32: a second focus event of the same label is read again", [
        ev(10, "focus", 1001, "Static", HELLO),
        ev(2000, "focus", 1001, "Static", HELLO),
    ], ["announced 2 times"]),
    ("win32: a focus move within the speaking time cuts it off", [
        ev(10, "focus", 1001, "Static", HELLO),
        ev(500, "focus", 1002, "Button", "Next"),
    ], ["cut off after 490 ms"]),
    ("win32: the person's own action ends the speaking time", [
        ev(10, "focus", 1002, "Button", "Next", HELLO),
        "300\tclick\t1002",
        ev(320, "focus", 1001, "Static", "Next one."),
    ], []),
    ("win32: a button without a name focused", [
        ev(10, "focus", 6, "Button", "", HELLO),
    ], ["button 6 with no name took the focus"]),
    ("win32: a box's text heard with its focused Yes, Enter answers it", [
        ev(10, "focus", 6, "Button", "&Yes", HELLO),
        "900\tclick\t6",
        ev(910, "focus", 0, "#32770", "", visible=0),
    ], []),
    ("win32: a label renamed without the focus is not heard", [
        ev(10, "focus", 1002, "Button", "Next"),
        ev(20, "name", 1001, "Static", HELLO),
    ], ["announced 0 times"]),
    ("win32: a live-region change is heard", [
        ev(10, "live", 1001, "Static", HELLO),
    ], []),
    ("win32: a polled focus move comes after the events of its moment", [
        ev(10, "focus", 1001, "Static", "Wait."),
        ev(900, "polledfocus", 1002, "Button", "Next"),
        ev(900, "name", 1001, "Static", HELLO),
    ], ["cut off after 0 ms"]),
    ("atspi: Qt's focus report of a control losing it is no move", [
        ATSPI,
        ev(10, "focus", 3, "push button", "Next", HELLO),
        "300\tclick\t3",
        ev(340, "blur", 3, "push button", "Next", HELLO),
        ev(340, "focus", 3, "push button", "Next", HELLO, visible=0),
        ev(360, "blur", 3, "push button", "Next", HELLO, visible=0),
        ev(360, "focus", 1, "label", "Power.", ""),
    ], []),
    ("atspi: a focus move to another object and back is read again", [
        ATSPI,
        ev(10, "focus", 1, "label", HELLO, ""),
        ev(1000, "focus", 5, "progress bar", "Update progress", ""),
        ev(2000, "focus", 1, "label", HELLO, ""),
    ], ["announced 2 times"]),
    ("atspi: the focused button's description changing is heard", [
        ATSPI,
        ev(10, "focus", 3, "push button", "Retry", "Failed."),
        ev(2000, "description", 3, "push button", "Retry", HELLO),
    ], []),
    ("atspi: a description change of another button is not", [
        ATSPI,
        ev(10, "focus", 1, "label", "Wait.", ""),
        ev(2000, "description", 3, "push button", "Next", HELLO),
    ], ["announced 0 times"]),
    ("atspi: the end text twice, as description and focus", [
        ATSPI,
        ev(10, "focus", 3, "push button", "Exit", HELLO),
        ev(2000, "description", 3, "push button", "Exit", HELLO),
    ], ["announced 2 times"]),
    ("atspi: an empty label focused", [
        ATSPI,
        ev(10, "focus", 1, "label", "", ""),
        ev(12, "name", 1, "label", HELLO, ""),
    ], ["empty label 1 took the focus"]),
    ("atspi: a hidden label focused", [
        ATSPI,
        ev(10, "focus", 1, "label", HELLO, "", visible=0),
    ], ["hidden control 1 took the focus"]),
]


def check(lines):
    with tempfile.NamedTemporaryFile("w", suffix=".events", delete=False, encoding="utf-8") as log:
        log.write("\n".join(lines + ["exit 0"]) + "\n")
    try:
        done = subprocess.run([sys.executable, CHECKER, log.name, HELLO], capture_output=True,
                              text=True, check=False)
    finally:
        os.unlink(log.name)
    return done.returncode, done.stdout


class CheckAnnouncementsTest(unittest.TestCase):
    def test_a_backslash_in_a_text_is_not_an_escape(self):
        # A Windows path: "\\t" in the log is a backslash and a "t", not a tab.
        question = "Update Vantel to 3.9.9 with the package in Z:\\tmp\\new\\vantel3?"
        logged = question.replace("\\", "\\\\")
        with tempfile.NamedTemporaryFile("w", suffix=".events", delete=False,
                                         encoding="utf-8") as log:
            log.write(ev(10, "focus", 6, "Button", "&Yes", logged) + "\nexit 0\n")
        try:
            done = subprocess.run([sys.executable, CHECKER, log.name, question],
                                  capture_output=True, text=True, check=False)
        finally:
            os.unlink(log.name)
        self.assertEqual(done.returncode, 0, done.stdout)

    def test_cases(self):
        for name, lines, faults in CASES:
            with self.subTest(name):
                status, output = check(lines)
                printed = [line for line in output.splitlines() if line.startswith("FAULT:")]
                if not faults:
                    self.assertEqual((status, printed), (0, []), output)
                    continue
                self.assertEqual(status, 1, output)
                for fault in faults:
                    self.assertTrue(any(fault in line for line in printed), output)
                self.assertEqual(len(printed), len(faults), output)


if __name__ == "__main__":
    unittest.main()
