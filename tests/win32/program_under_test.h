// What the window test tools (the driver and the event recorder) share about the program they
// watch from another process: its command line after "--", and its controls' texts as one
// printable line each.
#pragma once

#include <windows.h>

#include <string>

namespace vantel3::wintest {

// The arguments after the first "--" as one command line, each quoted where it needs it;
// empty when there is none.
std::wstring CommandAfterDashes(int argc, wchar_t** argv);

// A window's text (WM_GETTEXT), asked with a timeout so that a hung program cannot hang the
// tool; empty when it does not answer.
std::wstring TextOf(HWND window, unsigned timeoutMs);

// `text` in UTF-8 on one line: a line break as "\n", a tab as "\t", carriage returns left out.
std::string OneLine(const std::wstring& text);

}  // namespace vantel3::wintest
