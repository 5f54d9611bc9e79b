// Fuzzes the preset file: the input is a camera's preset file. The reader
// loads it (or sets it aside and makes a fresh one), the preset lists of both
// modes list what they find, then store, rename and remove a preset, which
// writes into whatever document was loaded.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "presets/PrepositionList.h"
#include "presets/SettingsFolder.h"
#include "presets/TextConversion.h"

namespace {

constexpr const char* kFileName = "Pixord_fuzz.preset";

// A camera that takes every command and a debug path that drops every text.
class AcceptingCamera : public IPrepositionComm {
public:
  bool SetPreposition(uint32_t) override { return true; }
  bool GotoPreposition(uint32_t, uint32_t) override { return true; }
  bool ClearPreposition(uint32_t) override { return true; }
  void Message(int32_t, const char*, ...) override {}
};

// A folder of this run's own stands in for the executable's; removed at exit.
char g_folder[512];

void RemoveFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(g_folder, ignored);
}

void ListAndChange(TSmartPtr<CXMLPrepositionReader>& file, uint32_t channel, bool fixedSlots) {
  AcceptingCamera camera;
  korvel::CPrepositionList list(channel, true);
  list.SetCommandThread(&camera);
  list.SetCapacity(fixedSlots ? 64 : 32);
  list.SetFixedSlots(fixedSlots);
  list.SetReader(file);
  std::u16string name;
  const uint32_t count = list.GetPrepositionCount();
  for (uint32_t index = 0; index < count && list.GetPrepositionName(index, name); ++index) {
    WideToUtf8(name);
  }
  list.GetCurrentPrepositionName(name);
  list.GotoPreposition(name, 0);
  list.AddPreposition(u"Fuzz");
  list.AddPreposition(u"Fuzz 2");  // renames the one just stored
  list.ResetCurrent();
  list.RemovePreposition(u"Fuzz 2");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string pattern =
      (std::filesystem::temp_directory_path() / "neworistra-fuzz-XXXXXX").string();
  if (pattern.size() >= sizeof g_folder) std::abort();
  std::snprintf(g_folder, sizeof g_folder, "%s", pattern.c_str());
  if (mkdtemp(g_folder) == nullptr) std::abort();
  OverrideSettingsFolderForTesting(std::string(g_folder) + "/");
  std::atexit(RemoveFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string path = std::string(g_folder) + "/" + kFileName;
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);

  auto reader = std::make_unique<CXMLPrepositionReader>("Pixord");
  reader->Open(kFileName, false);
  TSmartPtr<CXMLPrepositionReader> file;
  file.Attach(reader);
  ListAndChange(file, 0, false);
  ListAndChange(file, 1, true);
  return 0;
}
