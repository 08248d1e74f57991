/*
 * Rebuilds the watched program's command line from the arguments after "--", reads window texts
 * across processes with a timeout, and flattens text to one printable line.
 */
#include "program_under_test.h"

#include "platform/win32/text.h"

namespace vantel3::wintest {

namespace {

std::wstring Quoted(const std::wstring& arg) {
  // An empty argument, or one with a space, tab or quote, is wrapped in quotes with each quote
  // escaped: say "hi" becomes "say \"hi\"".
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  for (wchar_t c : arg) {
    if (c == L'"') out += L'\\';
    out += c;
  }
  return out + L"\"";
}

}  // namespace

std::wstring CommandAfterDashes(int argc, wchar_t** argv) {
  int i = 1;
  while (i < argc && std::wstring(argv[i]) != L"--") ++i;
  std::wstring command;
  // Starts just past the first "--"; with none, i is already argc, so the result is empty.
  for (++i; i < argc; ++i) command += (command.empty() ? L"" : L" ") + Quoted(argv[i]);
  return command;
}

std::wstring TextOf(HWND window, unsigned timeoutMs) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, timeoutMs, &length))
    return L"";
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                      SMTO_ABORTIFHUNG, timeoutMs, &copied);
  // copied counts the characters written without the terminating null, so this drops the spare
  // slot; a timed-out read leaves it 0 and the text empty.
  text.resize(copied);
  return text;
}

std::string OneLine(const std::wstring& text) {
  std::string out;
  for (char c : Narrow(text)) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c != '\r') {
      out += c;
    }
  }
  return out;
}

}  // namespace vantel3::wintest
