// vantel3-winevents.exe [--close-at-next] -- PROGRAM [ARG...]
//
// Starts PROGRAM and records, from outside its process, the WinEvents a screen reader listens
// to (an out-of-context hook, as NVDA and Narrator use): focus, name change, value change,
// live-region change, and a window coming to the foreground or a dialog starting, with the
// time the program raised it and the control's identifier, class and text a moment later
// (read once the hook has returned). For a button that takes the focus it adds the text of
// the label that describes it (the main view's for Next, the end view's for the end button);
// for a button of another dialog (the package question), and for that dialog's own events,
// the dialog's text, which a screen reader reads with the first control focused in it. It
// plays a patient person too: Next and Exit are clicked, and a dialog's Yes answered with
// Enter, once they have had the focus long enough to be heard in full (kMsPerCharacter per
// character of what they read); Retry is not clicked: the window is closed. With
// --close-at-next the window is closed as soon as Next takes the focus (a run that is to show
// no more than its start, and so takes no longer than that).
// Prints one line per event, tab-separated:
//   MS  EVENT  ID  CLASS  VISIBLE  TEXT  [DESCRIBED-BY-TEXT]
// and "click ID" / "close" for what it did; "exit N" last. Status 0 once the program ends.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32/text.h"
#include "program_under_test.h"

namespace {

using vantel3::Narrow;

// A text as one field of a line: a backslash written twice, so that a path's "\t" is not
// read back as a tab; then line breaks and tabs as OneLine writes them.
std::string OneLine(const std::wstring& text) {
  std::wstring doubled;
  for (wchar_t c : text) {
    if (c == L'\\') doubled += L'\\';
    doubled += c;
  }
  return vantel3::wintest::OneLine(doubled);
}

#ifndef EVENT_OBJECT_LIVEREGIONCHANGED
#define EVENT_OBJECT_LIVEREGIONCHANGED 0x8019
#endif

// A speaking rate a little slower than a screen reader's default, so "heard in full" errs on
// the long side.
constexpr ULONGLONG kMsPerCharacter = 70;
constexpr int kNextButton = 1002;
constexpr int kMainLabel = 1001;
constexpr int kEndLabel = 1008;
constexpr int kEndButton = 1009;
constexpr const wchar_t* kMainWindowTitle = L"Vantel3 Update tool";

constexpr unsigned kTextTimeoutMs = 2000;

std::wstring TextOf(HWND window) {
  return vantel3::wintest::TextOf(window, kTextTimeoutMs);
}

DWORD gStartTick = 0;
PROCESS_INFORMATION gProcess{};
HWND gAnswerTo = nullptr;
UINT_PTR gAnswerTimer = 0;
enum class Answer { kClick, kClose, kEnter };
Answer gAnswer = Answer::kClick;
bool gCloseAtNext = false;

const char* EventName(DWORD event) {
  switch (event) {
    case EVENT_OBJECT_FOCUS:
      return "focus";
    case EVENT_OBJECT_NAMECHANGE:
      return "name";
    case EVENT_OBJECT_VALUECHANGE:
      return "value";
    case EVENT_OBJECT_LIVEREGIONCHANGED:
      return "live";
    case EVENT_SYSTEM_FOREGROUND:
      return "foreground";
    case EVENT_SYSTEM_DIALOGSTART:
      return "dialogstart";
    default:
      return "other";
  }
}

// A top-level window of the program other than its main window: a dialog it shows.
bool IsOtherDialog(HWND root) {
  return root != nullptr && TextOf(root) != kMainWindowTitle;
}

// What a screen reader reads of a dialog as the focus enters it: its texts (static controls
// that are shown, icons left out), one a line.
std::wstring DialogText(HWND dialog) {
  std::wstring text;
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t className[16] = {};
    GetClassNameW(child, className, 16);
    if (lstrcmpiW(className, L"Static") != 0 || !IsWindowVisible(child) ||
        (GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
      continue;
    const std::wstring line = TextOf(child);
    if (line.empty()) continue;
    if (!text.empty()) text += L'\n';
    text += line;
  }
  return text;
}

// Once `button` has the focus, the person answers it after its text has been read.
void ScheduleAnswer(HWND button, std::size_t characters) {
  const std::wstring caption = TextOf(button);
  const int id = GetDlgCtrlID(button);
  const bool inDialog = IsOtherDialog(GetAncestor(button, GA_ROOT));
  if (inDialog ? id != IDYES : id != kNextButton && id != kEndButton) return;
  gAnswerTo = button;
  gAnswer = inDialog                                  ? Answer::kEnter
            : id == kEndButton && caption == L"Retry" ? Answer::kClose
            : id == kNextButton && gCloseAtNext       ? Answer::kClose
                                                      : Answer::kClick;
  if (id == kNextButton && gCloseAtNext) characters = 0;
  if (gAnswerTimer != 0) KillTimer(nullptr, gAnswerTimer);
  gAnswerTimer =
      SetTimer(nullptr, 0, static_cast<UINT>(characters * kMsPerCharacter + 200), nullptr);
}

struct Seen {
  DWORD event;
  HWND hwnd;
  DWORD atMs;
  // Found by polling: stamped when seen, which may be after events the program raised before
  // the move and that reach this hook later.
  bool polled = false;
};
std::vector<Seen> gPending;
// The window's thread and the focus last reported, for the focus moves Wine does not report:
// before Wine 9 it raises no EVENT_OBJECT_FOCUS when the focus comes from no window at all
// (Windows does), so the focus is also polled and such a move is reported as "focus" too.
// The program's windows, its boxes before the main window included, belong to its first
// thread: polled from the start, since a box that is the first window may raise no event.
DWORD gWindowThread = 0;
HWND gLastFocus = nullptr;
int gPolledFocusMoves = 0;

// Only queues: the program is waiting for this hook to return, and a message sent back to it
// from here (to read a text) can make Wine drop the events that follow.
void CALLBACK OnEvent(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD,
                      DWORD atMs) {
  const bool system = event == EVENT_SYSTEM_FOREGROUND || event == EVENT_SYSTEM_DIALOGSTART;
  if (hwnd == nullptr || object != (system ? OBJID_WINDOW : OBJID_CLIENT) || child != CHILDID_SELF)
    return;
  gPending.push_back(Seen{event, hwnd, atMs});
  if (event == EVENT_OBJECT_FOCUS) gLastFocus = hwnd;
}

HWND FocusOfWindowThread() {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  return GetGUIThreadInfo(gWindowThread, &info) ? info.hwndFocus : gLastFocus;
}

void PumpMessages();

// A focus move that no event has reported, found by asking the window's thread. Wine posts an
// out-of-context event into this thread's queue, where it waits until this loop takes it; a
// focus read in between finds a move whose event is still queued, and reporting it would
// report the move twice (and the checker hear it twice). So a move is reported only once
// every event the program raised up to it has been taken: a message sent to the window's
// thread is answered only when that thread is back in its message loop, after it raised the
// event for any move it made; the queue is then emptied, and the move is polled only if the
// focus is where it was before the message and no event has put it there.
void PollFocus() {
  if (gWindowThread == 0) return;
  const HWND seen = FocusOfWindowThread();
  if (seen == gLastFocus) return;
  // A focus in a window that is not on screen yet (a dialog being created) is heard by no
  // one; it is polled again once the window shows.
  if (seen != nullptr && !IsWindowVisible(GetAncestor(seen, GA_ROOT))) return;
  if (seen != nullptr) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(seen, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kTextTimeoutMs, &result))
      return;  // not answered: polled again on the next round
  }
  PumpMessages();
  if (FocusOfWindowThread() != seen || seen == gLastFocus) return;
  gLastFocus = seen;
  if (seen == nullptr) return;
  ++gPolledFocusMoves;
  gPending.push_back(Seen{EVENT_OBJECT_FOCUS, seen, GetTickCount(), true});
}

// The top-level windows a reported focus has found on screen.
std::vector<HWND> gShownRoots;

// Prints a queued event with the control's text as it is now, a moment after the event.
void Report(const Seen& seen) {
  const HWND hwnd = seen.hwnd;
  // A focus in a window that has not been on screen yet (the main window before it first
  // shows) is heard by no one, as for a polled move; one in a window that has shown is
  // reported whatever it finds, so a hidden control taking it is still seen.
  if (seen.event == EVENT_OBJECT_FOCUS) {
    const HWND root = GetAncestor(hwnd, GA_ROOT);
    const bool known = std::find(gShownRoots.begin(), gShownRoots.end(), root) != gShownRoots.end();
    if (IsWindowVisible(root)) {
      if (!known) gShownRoots.push_back(root);
    } else if (!known) {
      return;
    }
  }
  wchar_t className[64] = {};
  GetClassNameW(hwnd, className, 64);
  const int id = GetDlgCtrlID(hwnd);
  const std::wstring text = TextOf(hwnd);
  std::string line = std::to_string(static_cast<DWORD>(seen.atMs - gStartTick)) + '\t' +
                     (seen.polled ? "polledfocus" : EventName(seen.event)) + '\t' +
                     std::to_string(id) + '\t' + Narrow(className) + '\t' +
                     (IsWindowVisible(hwnd) ? "1" : "0") + '\t' + OneLine(text);
  const bool system =
      seen.event == EVENT_SYSTEM_FOREGROUND || seen.event == EVENT_SYSTEM_DIALOGSTART;
  if (system && IsOtherDialog(hwnd)) {
    line += '\t' + OneLine(DialogText(hwnd));
  } else if (seen.event == EVENT_OBJECT_FOCUS && IsOtherDialog(GetAncestor(hwnd, GA_ROOT)) &&
             lstrcmpiW(className, L"Button") == 0) {
    const std::wstring described = DialogText(GetAncestor(hwnd, GA_ROOT));
    line += '\t' + OneLine(described);
    ScheduleAnswer(hwnd, text.size() + described.size());
  } else if (seen.event == EVENT_OBJECT_FOCUS && (id == kNextButton || id == kEndButton)) {
    const HWND label = GetDlgItem(GetParent(hwnd), id == kNextButton ? kMainLabel : kEndLabel);
    const std::wstring described = label != nullptr ? TextOf(label) : L"";
    line += '\t' + OneLine(described);
    ScheduleAnswer(hwnd, text.size() + described.size());
  }
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void ReportPending() {
  while (!gPending.empty()) {
    const Seen seen = gPending.front();
    gPending.erase(gPending.begin());
    Report(seen);
  }
}

// Takes every queued message: the events (OnEvent), and the person's answer when its time
// has come.
void PumpMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_TIMER && gAnswerTimer != 0 && message.wParam == gAnswerTimer) {
      KillTimer(nullptr, gAnswerTimer);
      gAnswerTimer = 0;
      if (gAnswerTo != nullptr && IsWindowVisible(gAnswerTo)) {
        if (gAnswer == Answer::kClose) {
          std::printf("%lu\tclose\n", static_cast<unsigned long>(GetTickCount() - gStartTick));
          PostMessageW(GetAncestor(gAnswerTo, GA_ROOT), WM_CLOSE, 0, 0);
        } else if (gAnswer == Answer::kEnter) {
          // Typed: the dialog's own keyboard handling answers it, as a person's Enter.
          std::printf("%lu\tclick\t%d\n", static_cast<unsigned long>(GetTickCount() - gStartTick),
                      GetDlgCtrlID(gAnswerTo));
          const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(VK_RETURN, MAPVK_VK_TO_VSC)) << 16;
          PostMessageW(gAnswerTo, WM_KEYDOWN, VK_RETURN, 1 | scan);
          PostMessageW(gAnswerTo, WM_KEYUP, VK_RETURN, 1 | scan | (3LL << 30));
        } else {
          std::printf("%lu\tclick\t%d\n", static_cast<unsigned long>(GetTickCount() - gStartTick),
                      GetDlgCtrlID(gAnswerTo));
          PostMessageW(gAnswerTo, BM_CLICK, 0, 0);
        }
      } else if (gAnswerTo != nullptr) {
        // Said, so that a run that waits for an answer never given shows why it did not end.
        std::printf("# %lu %d was not answered: it is no longer shown\n",
                    static_cast<unsigned long>(GetTickCount() - gStartTick),
                    GetDlgCtrlID(gAnswerTo));
      }
      std::fflush(stdout);
      gAnswerTo = nullptr;
      continue;
    }
    DispatchMessageW(&message);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Lines end in "\n" alone, as the checker and grep expect.
  _setmode(_fileno(stdout), _O_BINARY);
  std::wstring command = vantel3::wintest::CommandAfterDashes(argc, argv);
  for (int i = 1; i < argc && std::wstring(argv[i]) != L"--"; ++i) {
    if (std::wstring(argv[i]) == L"--close-at-next") gCloseAtNext = true;
  }
  if (command.empty()) {
    std::fprintf(stderr, "usage: vantel3-winevents [--close-at-next] -- PROGRAM [ARG...]\n");
    return 2;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                      nullptr, &startup, &gProcess)) {
    std::fprintf(stderr, "vantel3-winevents: cannot start the program\n");
    return 1;
  }
  gStartTick = GetTickCount();
  gWindowThread = gProcess.dwThreadId;
  std::vector<HWINEVENTHOOK> hooks;
  for (DWORD event :
       {static_cast<DWORD>(EVENT_OBJECT_FOCUS), static_cast<DWORD>(EVENT_OBJECT_NAMECHANGE),
        static_cast<DWORD>(EVENT_OBJECT_VALUECHANGE),
        static_cast<DWORD>(EVENT_OBJECT_LIVEREGIONCHANGED),
        static_cast<DWORD>(EVENT_SYSTEM_FOREGROUND),
        static_cast<DWORD>(EVENT_SYSTEM_DIALOGSTART)}) {
    hooks.push_back(SetWinEventHook(event, event, nullptr, &OnEvent, gProcess.dwProcessId, 0,
                                    WINEVENT_OUTOFCONTEXT));
  }
  ResumeThread(gProcess.hThread);

  for (;;) {
    const DWORD woke = MsgWaitForMultipleObjects(1, &gProcess.hProcess, FALSE, 5, QS_ALLINPUT);
    if (woke == WAIT_OBJECT_0) break;
    PumpMessages();
    PollFocus();
    ReportPending();
  }
  // Events raised just before the end are still on their way.
  const ULONGLONG drain = GetTickCount64() + 300;
  MSG message;
  while (GetTickCount64() < drain) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    ReportPending();
    Sleep(10);
  }
  for (HWINEVENTHOOK hook : hooks) UnhookWinEvent(hook);
  DWORD status = 0;
  GetExitCodeProcess(gProcess.hProcess, &status);
  std::printf("# focus moves seen only by polling: %d\n", gPolledFocusMoves);
  std::printf("exit %ld\n", static_cast<long>(status));
  return 0;
}
