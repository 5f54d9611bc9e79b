// The few Windows functions the MSVC-ABI test host calls, declared here so
// that it needs neither the Windows SDK nor a C or C++ run-time library. It
// links against the system DLLs' import libraries only.
#pragma once

typedef unsigned char u8;
typedef unsigned short u16;
typedef unsigned int u32;
typedef int i32;
typedef unsigned long long u64;
typedef long long i64;
typedef unsigned long long usize;
typedef unsigned long DWORD;  // 32 bits on Windows
typedef void* HANDLE;

#define WINAPI __stdcall
#define IMPORT __declspec(dllimport)

extern "C" {

// kernel32
IMPORT void* WINAPI LoadLibraryW(const wchar_t* file);
IMPORT void* WINAPI GetProcAddress(void* module, const char* name);
IMPORT int WINAPI FreeLibrary(void* module);
IMPORT HANDLE WINAPI GetStdHandle(DWORD which);
IMPORT int WINAPI WriteFile(HANDLE file, const void* data, DWORD size, DWORD* written,
                            void* overlapped);
IMPORT int WINAPI ReadFile(HANDLE file, void* data, DWORD size, DWORD* read, void* overlapped);
IMPORT HANDLE WINAPI CreateFileW(const wchar_t* name, DWORD access, DWORD share, void* security,
                                 DWORD disposition, DWORD flags, HANDLE templateFile);
IMPORT int WINAPI CloseHandle(HANDLE handle);
IMPORT int WINAPI GetFileSizeEx(HANDLE file, i64* size);
IMPORT int WINAPI CreateDirectoryW(const wchar_t* name, void* security);
IMPORT DWORD WINAPI GetLastError();
IMPORT void WINAPI ExitProcess(u32 code);
IMPORT void WINAPI Sleep(DWORD milliseconds);
IMPORT u64 WINAPI GetTickCount64();
IMPORT HANDLE WINAPI GetProcessHeap();
IMPORT void* WINAPI HeapAlloc(HANDLE heap, DWORD flags, usize size);
IMPORT int WINAPI HeapFree(HANDLE heap, DWORD flags, void* memory);
IMPORT wchar_t* WINAPI GetCommandLineW();
// A slim reader/writer lock: one pointer, all zero when free.
IMPORT void WINAPI AcquireSRWLockExclusive(void** lock);
IMPORT void WINAPI ReleaseSRWLockExclusive(void** lock);

// shell32
IMPORT wchar_t** WINAPI CommandLineToArgvW(const wchar_t* line, int* count);

}  // extern "C"

constexpr DWORD kStdOutput = static_cast<DWORD>(-11);
constexpr DWORD kGenericRead = 0x80000000u;
constexpr DWORD kGenericWrite = 0x40000000u;
constexpr DWORD kShareRead = 1;
constexpr DWORD kShareWrite = 2;
constexpr DWORD kCreateAlways = 2;
constexpr DWORD kOpenExisting = 3;
constexpr DWORD kNormalFile = 0x80;
constexpr DWORD kHeapZeroMemory = 8;
#define INVALID_HANDLE reinterpret_cast<HANDLE>(static_cast<i64>(-1))
