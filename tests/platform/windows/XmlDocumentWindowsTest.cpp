// What only the Windows XML document does: it refuses texts that XML 1.0
// cannot carry, and it serves any thread, whether or not that thread set up
// COM.
#include <gtest/gtest.h>
#include <objbase.h>

#include <string>
#include <thread>

#include "platform/XmlDocument.h"
#include "tests/support/ScratchFolder.h"

namespace {

using platform::XmlDocument;
using platform::XmlNode;

TEST(XmlDocumentWindows, ControlCharactersThatNoReaderTakesAreRefused) {
  XmlDocument document;
  const XmlNode root = document.AppendElement(document.Document(), "r");
  ASSERT_FALSE(root.IsNull());
  EXPECT_FALSE(document.AddAttribute(root, "value", std::string("a\x01") + "b"));
  EXPECT_FALSE(document.AppendText(root, "\x1f"));
  EXPECT_FALSE(document.AddAttribute(root, "value", "\xff not UTF-8"));
  EXPECT_TRUE(document.AddAttribute(root, "value", "tab\tline\ncr\r"));
  std::string value;
  ASSERT_TRUE(document.GetAttribute(root, "value", value));
  EXPECT_EQ(value, "tab\tline\ncr\r");
}

// A file name with characters that an address would read otherwise.
TEST(XmlDocumentWindows, AFileNameIsNeverTakenForAnAddress) {
  testsupport::ScratchFolder folder;
  const std::string path = folder / "100% #1.xml";
  ASSERT_TRUE(testsupport::WriteWholeFile(path, "<r/>"));
  XmlDocument document;
  EXPECT_TRUE(document.Load(path));
  EXPECT_TRUE(document.Save(path));
  EXPECT_EQ(testsupport::ReadWholeFile(path), "<r/>");
}

TEST(XmlDocumentWindows, ThreadsInEitherApartmentOrNoneUseOneDocument) {
  XmlDocument document;
  const XmlNode root = document.AppendElement(document.Document(), "r");
  ASSERT_FALSE(root.IsNull());
  for (const DWORD model : {static_cast<DWORD>(COINIT_APARTMENTTHREADED),
                            static_cast<DWORD>(COINIT_MULTITHREADED), 0ul}) {
    bool added = false;
    std::thread user([&] {
      const bool initialised = model != 0 && SUCCEEDED(CoInitializeEx(nullptr, model));
      added = !document.AppendElement(root, "child").IsNull();
      if (initialised) {
        CoUninitialize();
      }
    });
    user.join();
    EXPECT_TRUE(added) << "apartment " << model;
  }
}

}  // namespace
