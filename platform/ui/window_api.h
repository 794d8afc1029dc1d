// The window functions of the Windows API, on HWND. All are safe to call from
// any thread: a call from a thread other than the window's own is delivered
// to the window's thread and waits until it has been handled there (that
// thread serves such calls inside every modal loop). An HWND of a window that
// is gone gives 0 / FALSE at once.
#pragma once

#include "platform/kernel/win_types.h"
#include "platform/ui/geometry.h"
#include "platform/ui/win_messages.h"

LRESULT SendMessageA(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// Queued: FIFO with other posts and with sends from other threads.
BOOL PostMessageA(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
inline LRESULT SendMessage(HWND h, UINT m, WPARAM w, LPARAM l) { return SendMessageA(h, m, w, l); }
inline BOOL PostMessage(HWND h, UINT m, WPARAM w, LPARAM l) { return PostMessageA(h, m, w, l); }

BOOL IsWindow(HWND hWnd);
BOOL SetWindowTextA(HWND hWnd, LPCSTR text);
int GetWindowTextA(HWND hWnd, LPSTR buffer, int maxCount);
int GetWindowTextLengthA(HWND hWnd);
BOOL EnableWindow(HWND hWnd, BOOL enable);  // returns TRUE if it was disabled before
BOOL IsWindowEnabled(HWND hWnd);
BOOL ShowWindow(HWND hWnd, int command);  // returns TRUE if it was visible before
BOOL IsWindowVisible(HWND hWnd);
BOOL IsIconic(HWND hWnd);
BOOL GetClientRect(HWND hWnd, LPRECT rect);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND hWnd);
HWND GetParent(HWND hWnd);
BOOL DestroyWindow(HWND hWnd);
BOOL InvalidateRect(HWND hWnd, LPCRECT rect, BOOL erase);
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

int GetSystemMetrics(int index);
// Draws `icon` at (x, y) in its SM_CXICON x SM_CYICON size.
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
// Icon resource MAKEINTRESOURCE(id) from :/res/icon/<id>.ico; the same
// handle for the same id; nullptr if there is no such icon.
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
inline HICON LoadIcon(HINSTANCE instance, LPCSTR name) { return LoadIconA(instance, name); }
