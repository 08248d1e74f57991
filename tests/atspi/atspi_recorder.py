#!/usr/bin/python3
"""Records what a screen reader hears of the Qt window, from outside its process.

usage: atspi_recorder.py [--timeout S] [--close-at-next] -- PROGRAM [ARG...]

Run it with /usr/bin/python3 (pyatspi is Debian's python3-pyatspi), on an X display, inside a
D-Bus session whose accessibility bus runs (at-spi-bus-launcher). It starts PROGRAM with Qt's
accessibility on and records the events Orca listens to on the accessibility bus: focus,
name and description changes, showing and hiding, value changes of the bars, window
activation and announcements. It plays a patient person too: Next and Exit are pressed (Enter
on the keyboard) once they have had the focus long enough to be heard in full (MS_PER_CHARACTER
a character of their name and description); at Retry the window is closed instead, as by its
close button (Retry would start the update again). With --close-at-next the window is closed as
soon as Next takes the focus (a run that is to show no more than its start, and so takes no
longer than that). A button that takes the focus in a box of the program's
(the package question) is heard with the box's text, as Orca reads a dialog the focus enters:
the recorder writes that text as the button's description, and the person answers Yes with
Enter once it has been heard.

Prints one line per event, tab-separated, as vantel3-winevents.exe does for the Win32 window:
    MS  EVENT  ID  ROLE  VISIBLE  NAME  DESCRIPTION  [VALUE]
MS since the start; EVENT focus, blur, focusevent, name, description, show, hide, value,
activate, deactivate or live (an announcement); ID a small number for each object in the order
first seen, 0 for a top-level window; VISIBLE 1 while the object is showing. NAME, DESCRIPTION
and VISIBLE are what the events so far said of the object: read when it is first seen (every
object of a window as the window opens), and at each name or description change the new text
(the one the event carries; Qt's carry only the object, so it is read then, a round trip to
the program, which may have moved on since it raised the event); VISIBLE follows the showing
events. "MS click ID" / "MS close" say what the person did; the first line is "# atspi events
of PROGRAM ...", "exit N" the last (N the program's status, negative for a signal).
Exits 0 once the program has ended, 1 when it had to be killed after --timeout seconds.
"""
import argparse
import ctypes
import os
import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

# A speaking rate a little slower than a screen reader's default, so "heard in full" errs on
# the long side (as the Windows recorder).
MS_PER_CHARACTER = 70
# What the person answers once it is heard: a button name and what pressing means.
ANSWERS = {"Next": "click", "Exit": "click", "Retry": "close", "Yes": "click"}
# The main window's title; every other top-level window is a box.
MAIN_WINDOW_TITLE = "Vantel3 Update tool"
# Events raised just before the end are still on their way.
DRAIN_MS = 300

EVENTS = {
    "object:state-changed:focused": None,  # focus or blur, by detail1
    "focus:": "focusevent",
    "object:property-change:accessible-name": "name",
    "object:property-change:accessible-description": "description",
    "object:state-changed:showing": None,  # show or hide, by detail1
    "object:property-change:accessible-value": "value",
    "object:value-changed": "value",
    "object:announcement": "live",
    "window:activate": "activate",
    "window:deactivate": "deactivate",
}


def escaped(text):
    return text.replace("\\", "\\\\").replace("\n", "\\n").replace("\t", "\\t")


class Known:
    """What the events so far said of one object."""

    def __init__(self, ident, role, name, description, showing):
        self.ident, self.role = ident, role
        self.name, self.description, self.showing = name, description, showing


class Recorder:
    def __init__(self, command, timeout_s, close_at_next=False):
        self.answers = dict(ANSWERS, Next="close") if close_at_next else ANSWERS
        self.close_at_next = close_at_next
        self.start = time.monotonic()
        self.objects = {}  # D-Bus object path -> Known
        self.next_id = 1
        self.focus = None  # the Known last focused
        self.answer_timer = 0
        self.timed_out = False
        self.status = None
        self.loop_ended = False
        # Tells the checker whose events these are.
        self.emit("# atspi events of " + " ".join(command))
        for event in EVENTS:
            pyatspi.Registry.registerEventListener(self.on_event, event)
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.program = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL)
        GLib.timeout_add(20, self.poll_program)
        GLib.timeout_add(int(timeout_s * 1000), self.on_timeout)

    def ms(self):
        return int((time.monotonic() - self.start) * 1000)

    def emit(self, line):
        print(line, flush=True)

    # -- the objects ---------------------------------------------------------------------

    def known(self, source):
        path = source.path
        known = self.objects.get(path)
        if known is not None:
            return known
        role, name, description, showing, top_level = "gone", "", "", False, False
        try:
            role = source.getRoleName()
            name = source.name or ""
            description = source.description or ""
            showing = source.getState().contains(pyatspi.STATE_SHOWING)
            parent = source.parent
            top_level = parent is not None and parent.getRole() == pyatspi.ROLE_APPLICATION
        except Exception:  # the object is gone already (a message box closed at once)
            pass
        ident = 0 if top_level else self.next_id
        if not top_level:
            self.next_id += 1
        known = Known(ident, role, name, description, showing)
        self.objects[path] = known
        return known

    def learn_tree(self, window):
        """Reads every object of a window as it opens, before the update sets its texts, so that
        a later event finds the object as the program's events so far describe it, not as a
        read in the middle of a step would (a label shown empty and named a moment later)."""
        pending = [window]
        while pending and len(self.objects) < 500:
            source = pending.pop()
            self.known(source)
            try:
                pending.extend(source.getChildAtIndex(i) for i in range(source.childCount))
            except Exception:  # gone meanwhile
                pass

    def line(self, kind, known, extra=None, description=None):
        if description is None:
            description = known.description
        fields = [str(self.ms()), kind, str(known.ident), known.role, "1" if known.showing else "0",
                  escaped(known.name), escaped(description)]
        if extra is not None:
            fields.append(extra)
        self.emit("\t".join(fields))

    def on_event(self, event):
        try:
            known = self.known(event.source)
        except Exception as error:  # no source at all
            self.emit(f"# {self.ms()} {event.type}: no source ({error})")
            return
        kind = EVENTS.get(event.type)
        if event.type.startswith("object:state-changed:focused"):
            kind = "focus" if event.detail1 else "blur"
        elif event.type.startswith("object:state-changed:showing"):
            kind = "show" if event.detail1 else "hide"
            known.showing = bool(event.detail1)
        if kind == "name":
            known.name = carried_or_read(event, lambda source: source.name, known.name)
        elif kind == "description":
            known.description = carried_or_read(event, lambda source: source.description,
                                                known.description)
        extra = None
        if kind == "value":
            extra = self.value_of(event.source)
        elif kind == "live":
            extra = escaped(str(event.any_data))
        box_text = None
        if kind == "focus" and known.role == "push button":
            box_text = box_text_of(event.source)
        self.line(kind or str(event.type), known, extra, box_text)
        if kind == "activate":
            self.learn_tree(event.source)
        if kind == "focus":
            # Qt reports a control losing the focus as focused again: no new answer is due.
            if self.focus is not known:
                self.schedule_answer(known, box_text)
            self.focus = known

    @staticmethod
    def value_of(source):
        try:
            return str(int(source.queryValue().currentValue))
        except Exception:
            return "?"

    # -- the person ----------------------------------------------------------------------

    def schedule_answer(self, button, box_text=None):
        if button.role != "push button" or button.name not in self.answers:
            return
        # Yes only in a box; the main window's buttons only there.
        if (button.name == "Yes") != (box_text is not None):
            return
        if self.answer_timer:
            GLib.source_remove(self.answer_timer)
        heard = box_text if box_text is not None else button.description
        delay = (len(button.name) + len(heard)) * MS_PER_CHARACTER + 200
        if button.name == "Next" and self.close_at_next:
            delay = 200
        self.answer_timer = GLib.timeout_add(delay, self.answer, button, box_text is not None)

    def answer(self, button, in_box=False):
        self.answer_timer = 0
        if self.focus is not button or not button.showing:
            self.emit(f"# {self.ms()} {button.name} lost the focus before it was answered")
            return False
        window = self.box_window_id() if in_box else self.window_id()
        if window is None:
            self.emit(f"# {self.ms()} no window of the program to answer {button.name} in")
            return False
        if self.answers[button.name] == "close":
            self.emit(f"{self.ms()}\tclose")
            close_window(window)
        else:
            self.emit(f"{self.ms()}\tclick\t{button.ident}")
            # The key goes where the keyboard focus is, as a person's would.
            subprocess.run(["xdotool", "windowfocus", "--sync", window, "key", "Return"],
                           check=False, timeout=10)
        return False

    def window_id(self):
        title = next((k.name for k in self.objects.values() if k.ident == 0 and k.showing and
                      k.role in ("dialog", "frame", "window")), None)
        if title is None:
            return None
        found = subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--pid", str(self.program.pid), "--name",
             "^" + re.escape(title) + "$"],
            capture_output=True, text=True, check=False, timeout=10).stdout.split()
        return found[0] if found else None

    def box_window_id(self):
        """The box shown before the main window (the package question): the program's one
        visible window then."""
        found = subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--pid", str(self.program.pid)],
            capture_output=True, text=True, check=False, timeout=10).stdout.split()
        return found[-1] if found else None

    # -- the program's end ---------------------------------------------------------------

    def poll_program(self):
        if self.program.poll() is None:
            return True
        self.status = self.program.returncode
        GLib.timeout_add(DRAIN_MS, self.stop)
        return False

    def on_timeout(self):
        if self.status is not None:
            return False
        self.timed_out = True
        self.emit(f"# {self.ms()} the program did not end in time: killed")
        self.program.kill()
        return False

    def stop(self):
        if not self.loop_ended:
            self.loop_ended = True
            pyatspi.Registry.stop()
        return False


def box_text_of(source):
    """The texts of the box `source` is in (its labels, one a line), as a screen reader reads
    them when the focus enters the box; None in the main window or when it cannot be read."""
    try:
        window = source
        while window.parent is not None and window.parent.getRole() != pyatspi.ROLE_APPLICATION:
            window = window.parent
        if window.name == MAIN_WINDOW_TITLE:
            return None
        texts, pending = [], [window]
        while pending and len(texts) < 50:
            node = pending.pop(0)
            if node.getRole() == pyatspi.ROLE_LABEL and node.name and \
                    node.getState().contains(pyatspi.STATE_SHOWING):
                texts.append(node.name)
            pending.extend(node.getChildAtIndex(i) for i in range(node.childCount))
        return "\n".join(texts)
    except Exception:  # gone meanwhile
        return None


def carried_or_read(event, read, last):
    """The new text a change event carries, or (Qt sends only the object) the text read now."""
    if isinstance(event.any_data, str):
        return event.any_data
    try:
        return read(event.source) or ""
    except Exception:  # the object is gone
        return last


def close_window(window):
    """Asks the window to close as a window manager does for its close button (WM_DELETE_WINDOW)."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    display = x11.XOpenDisplay(None)
    if not display:
        return
    event = Event()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = int(window)
    event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent(display, int(window), 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)


def main():
    parser = argparse.ArgumentParser(description="Records the Qt window's AT-SPI events.")
    parser.add_argument("--timeout", type=float, default=150)
    parser.add_argument("--close-at-next", action="store_true")
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()
    recorder = Recorder(args.command, args.timeout, args.close_at_next)
    pyatspi.Registry.start()
    print(f"exit {recorder.status}", flush=True)
    return 1 if recorder.timed_out else 0


if __name__ == "__main__":
    sys.exit(main())
