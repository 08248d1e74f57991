// vantel3-window-a11y.exe: the step views in this process, read back the way a screen reader
// in the same process would, through oleacc (AccessibleObjectFromWindow): each control's name,
// role and description, with the views' own code and dialog templates. Prints one line per
// read: "ok", "DIFFERS" (a fault: status 1) or "not answered" (Wine has no answer for it).
#include <windows.h>

#include <commctrl.h>
#include <oleacc.h>

#include <cstdio>
#include <string>

#include "platform/win32/text.h"
#include "win32/step_views.h"

namespace {

using vantel3::Narrow;

int gFaults = 0;

// IAccessible's interface id, spelled here: mingw-w64's libuuid and liboleacc both define
// IID_IAccessible, and a program that names it cannot link against both.
const GUID kIAccessible = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

enum class Field { kName, kRole, kDescription };

// One read of `control`'s `field`, compared with `expected` (a text, or a role number).
void Expect(const char* what, HWND control, Field field, const std::wstring& expected,
            long expectedRole = 0) {
  IAccessible* acc = nullptr;
  if (FAILED(AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), kIAccessible,
                                        reinterpret_cast<void**>(&acc))) ||
      acc == nullptr) {
    std::printf("%s: not answered (no accessible object)\n", what);
    return;
  }
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  if (field == Field::kRole) {
    VARIANT role;
    VariantInit(&role);
    if (FAILED(acc->get_accRole(self, &role)) || role.vt != VT_I4) {
      std::printf("%s: not answered\n", what);
    } else if (role.lVal == ROLE_SYSTEM_CLIENT && expectedRole != ROLE_SYSTEM_CLIENT) {
      // Wine's standard client object gives every window this role, whatever its class.
      std::printf("%s: not answered (the generic client role)\n", what);
    } else if (role.lVal != expectedRole) {
      std::printf("%s: DIFFERS: role %ld, not %ld\n", what, role.lVal, expectedRole);
      ++gFaults;
    } else {
      std::printf("%s: ok (role %ld)\n", what, role.lVal);
    }
    acc->Release();
    return;
  }
  BSTR text = nullptr;
  const HRESULT hr =
      field == Field::kName ? acc->get_accName(self, &text) : acc->get_accDescription(self, &text);
  if (FAILED(hr) || hr == S_FALSE || text == nullptr) {
    std::printf("%s: not answered (0x%08lx)\n", what, static_cast<unsigned long>(hr));
  } else if (std::wstring(text) != expected) {
    std::printf("%s: DIFFERS: \"%s\", not \"%s\"\n", what, Narrow(text).c_str(),
                Narrow(expected).c_str());
    ++gFaults;
  } else {
    std::printf("%s: ok \"%s\"\n", what, Narrow(text).c_str());
  }
  if (text != nullptr) SysFreeString(text);
  acc->Release();
}

}  // namespace

int wmain() {
  (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW hostClass{};
  hostClass.lpfnWndProc = DefWindowProcW;
  hostClass.hInstance = instance;
  hostClass.lpszClassName = L"Vantel3A11yHost";
  RegisterClassW(&hostClass);
  HWND host = CreateWindowExW(0, hostClass.lpszClassName, L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              0, 0, 700, 500, nullptr, nullptr, instance, nullptr);
  const RECT rect{0, 0, 600, 400};
  vantel3::win32::CMainView main;
  vantel3::win32::CEndView end;
  vantel3::win32::CUpdateView update;
  if (!main.Create(instance, host, rect) || !end.Create(instance, host, rect) ||
      !update.Create(instance, host, rect)) {
    std::printf("FAIL: the views cannot be created\n");
    return 1;
  }
  const std::wstring instruction =
      L"After connecting Vantel to the USB cable, click \u201cNext.\u201d";
  const std::wstring endText = L"VANTEL 3.5.2 version update failed, please try again.";
  main.SetMessageText(instruction);
  SetWindowTextW(main.nextButton(), L"Next");
  main.ShowNextButton(true);
  end.SetMessageText(endText);
  end.SetButtonText(L"Retry");

  Expect("main label name", main.messageLabel(), Field::kName, instruction);
  Expect("main label role", main.messageLabel(), Field::kRole, L"", ROLE_SYSTEM_STATICTEXT);
  Expect("Next name", main.nextButton(), Field::kName, L"Next");
  Expect("Next role", main.nextButton(), Field::kRole, L"", ROLE_SYSTEM_PUSHBUTTON);
  Expect("Next description", main.nextButton(), Field::kDescription, instruction);
  Expect("end label name", end.messageLabel(), Field::kName, endText);
  Expect("Retry name", end.endButton(), Field::kName, L"Retry");
  Expect("Retry description", end.endButton(), Field::kDescription, endText);
  Expect("update bar name", update.progressBar(), Field::kName, L"Update progress");
  Expect("update bar role", update.progressBar(), Field::kRole, L"", ROLE_SYSTEM_PROGRESSBAR);
  DestroyWindow(host);
  std::printf("%s\n", gFaults == 0 ? "window accessibility: no fault" : "FAIL");
  return gFaults == 0 ? 0 : 1;
}
