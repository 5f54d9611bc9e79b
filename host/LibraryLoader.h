// Loading the capture driver at run time, the same way on Windows and Linux:
// a host names the library file, resolves the entry points of Exports.h by
// their names and unloads the library when the loader goes.
//
//   korvel::ipcapture::LibraryLoader driver;
//   std::string problem;
//   const std::string file =
//       korvel::ipcapture::LibraryLoader::ProgramFolder() + LibraryLoader::kDefaultFileName;
//   if (!driver.Open(file, problem)) { /* say `problem` */ }
//   auto create = driver.Resolve<CreateIPCaptureFunction>("CreateIPCaptureEx3");
//
// Paths are UTF-8 (on Windows they reach the system as UTF-16). A path with
// a folder in it is loaded from there; a bare file name is looked for where
// the system's loader looks for a program's libraries: on Linux the
// program's RUNPATH, LD_LIBRARY_PATH and the system's folders (as dlopen
// does), on Windows the program's own folder and the system's folders, never
// the current folder or PATH (so no stray DLL of that name is taken).
//
// Every object and function the driver hands out is valid only while the
// library stays loaded: destroy the drivers and end the capability query
// before the loader goes.
//
// Linux: link with -ldl (glibc before 2.34). Windows: kernel32 only; this
// header includes windows.h, whose macro GetUserName renames the connection
// settings' GetUserName to GetUserNameA in what follows it. The slot stays
// the same, but a file must see the interfaces and its own classes that
// implement them on the same side of windows.h: include this header (or
// windows.h) before the host headers, as the other Windows headers.
#pragma once

#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>
#endif

namespace korvel {
namespace ipcapture {

class LibraryLoader {
public:
#if defined(_WIN32)
  // The file name the library is installed under.
  static constexpr const char* kDefaultFileName = "neworistra.dll";
  static constexpr char kFolderSeparator = '\\';
#else
  // The versioned file name (SONAME) hosts load the library by.
  static constexpr const char* kDefaultFileName = "libneworistra.so.1";
  static constexpr char kFolderSeparator = '/';
#endif

  LibraryLoader() = default;
  ~LibraryLoader() { Close(); }
  LibraryLoader(const LibraryLoader&) = delete;
  LibraryLoader& operator=(const LibraryLoader&) = delete;

  // Loads `file`, unloading a library held before. False with `problem` set
  // to the system's reason.
  bool Open(const std::string& file, std::string& problem) {
    Close();
#if defined(_WIN32)
    handle_ = LoadFromWindows(file, problem);
#else
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
      const char* reason = dlerror();
      problem = reason != nullptr ? reason : "the library could not be loaded";
    }
#endif
    return handle_ != nullptr;
  }

  bool IsOpen() const { return handle_ != nullptr; }

  // Unloads the library; nothing it handed out may be used afterwards.
  void Close() {
    if (handle_ == nullptr) return;
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
    handle_ = nullptr;
  }

  // The exported function `name` as a `Function` pointer (the typedefs of
  // Exports.h); null when the library lacks it or none is loaded.
  template <typename Function>
  Function Resolve(const char* name) const {
    if (handle_ == nullptr) return nullptr;
#if defined(_WIN32)
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name)));
#else
    return reinterpret_cast<Function>(dlsym(handle_, name));
#endif
  }

  // The folder of the running program, with a trailing separator (UTF-8);
  // empty when it cannot be told.
  static std::string ProgramFolder() {
#if defined(_WIN32)
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
      const DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
      if (length == 0) return std::string();
      if (length < path.size()) {
        path.resize(length);
        break;
      }
      if (path.size() >= 32768) return std::string();
      path.resize(path.size() * 2);
    }
    const std::string program = Utf8(path);
#else
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return std::string();
    const std::string program(path, static_cast<size_t>(length));
#endif
    const size_t separator = program.find_last_of(kFolderSeparators);
    return separator == std::string::npos ? std::string() : program.substr(0, separator + 1);
  }

private:
#if defined(_WIN32)
  static constexpr const char* kFolderSeparators = "\\/";

  static std::wstring Wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        &wide[0], length);
    return wide;
  }

  static std::string Utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::string();
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &narrow[0], length,
                        nullptr, nullptr);
    return narrow;
  }

  // The system's text for an error number, without its line end.
  static std::string ErrorText(DWORD error) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string result = length > 0 && text != nullptr ? std::string(text, length)
                                                       : "error " + std::to_string(error);
    LocalFree(text);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' ||
                               result.back() == ' ' || result.back() == '.')) {
      result.pop_back();
    }
    return result;
  }

  static void* LoadFromWindows(const std::string& file, std::string& problem) {
    const std::wstring wide = Wide(file);
    if (wide.empty()) {
      problem = "not a file name";
      return nullptr;
    }
    HMODULE module = nullptr;
    if (file.find_first_of(kFolderSeparators) == std::string::npos) {
      module = LoadLibraryExW(wide.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    } else {
      // The library's own folder is searched for what it needs in turn,
      // which the system allows for a full path only.
      std::wstring full(MAX_PATH, L'\0');
      DWORD length =
          GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
      if (length >= full.size()) {
        full.resize(length);
        length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
      }
      if (length == 0 || length >= full.size()) {
        problem = ErrorText(GetLastError());
        return nullptr;
      }
      full.resize(length);
      module = LoadLibraryExW(full.c_str(), nullptr,
                              LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    }
    if (module == nullptr) problem = ErrorText(GetLastError());
    return module;
  }
#else
  static constexpr const char* kFolderSeparators = "/";
#endif

  void* handle_ = nullptr;
};

}  // namespace ipcapture
}  // namespace korvel
