/*
 * Checks the settings file that is addressed by element paths: its life cycle, the exact text it
 * saves, and the paths it accepts. Create writes a file with a bare root, Load opens it, and the
 * changes stay in memory until Save unless Load was told to save each one. Loads are counted, so
 * the file stays open until Close has been called as often as Load. The expected texts include
 * every tab and line break, since the layout is part of what is checked.
 */
#include <gtest/gtest.h>

#include <string>

#include "presets/XMLSettingsAPI.h"
#include "tests/presets/PresetTestSupport.h"

namespace {

using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

class XmlSettings : public presettest::InScratchFolder {
protected:
  // A new file of root Pixord, loaded.
  void LoadNew(bool saveEachChange = false) {
    // Create does not open the file; the Load that follows does.
    ASSERT_EQ(settings_.Create("settings.xml", "Pixord"), 1);
    ASSERT_EQ(settings_.Load("settings.xml", saveEachChange), CXMLSettingsAPI::kStatusOk);
  }
  std::string Saved() {
    // EXPECT is needed here because an ASSERT can only be used in a function that returns void.
    EXPECT_EQ(settings_.Save(), 1);
    return ReadWholeFile(PathOf("settings.xml"));
  }

  CXMLSettingsAPI settings_;
};

TEST_F(XmlSettings, LoadsOnlyAFileThatExistsAndCountsItsLoads) {
  EXPECT_EQ(settings_.Load("settings.xml", false), CXMLSettingsAPI::kStatusFailed);
  ASSERT_TRUE(WriteWholeFile(PathOf("settings.xml"), ""));
  // An empty file exists but has no root element, so it cannot be loaded either.
  EXPECT_EQ(settings_.Load("settings.xml", false), CXMLSettingsAPI::kStatusFailed);
  ASSERT_EQ(settings_.Create("settings.xml", "Pixord"), 1);
  EXPECT_EQ(ReadWholeFile(PathOf("settings.xml")), std::string(kDeclaration) + "<Pixord/>");

  ASSERT_EQ(settings_.Load("settings.xml", false), CXMLSettingsAPI::kStatusOk);
  EXPECT_TRUE(settings_.Exists("Pixord"));
  // A path that does not exist reads as the empty text.
  EXPECT_EQ(settings_.GetValue(u"Pixord/A"), u"");
  EXPECT_EQ(settings_.Create("settings.xml", "Other"), 0);  // open: not replaced
  // While a file is open the name is not looked at: "ignored.xml" does not exist, yet the load
  // counts. Close returns the loads still held, first 1 and then 0, and only at 0 is the file
  // closed.
  EXPECT_EQ(settings_.Load("ignored.xml", false), CXMLSettingsAPI::kStatusOk);
  EXPECT_EQ(settings_.Close(), 1);
  EXPECT_TRUE(settings_.Exists("Pixord"));
  EXPECT_EQ(settings_.Close(), 0);

  // Closed: every operation fails.
  EXPECT_FALSE(settings_.Exists("Pixord"));
  EXPECT_EQ(settings_.SetValue(u"1", u"Pixord/A"), 0);
  EXPECT_EQ(settings_.Delete("Pixord"), 0);
  EXPECT_EQ(settings_.CreatePath(u"Pixord/A"), 0);
  EXPECT_EQ(settings_.Save(), 0);
}

TEST_F(XmlSettings, SetValueCreatesThePathWithItsIndentationAndThenChangesOnlyTheValue) {
  LoadNew();
  // The value comes first, the path second. Both A and B are missing and are made on the way; only
  // the last element gets the value.
  ASSERT_EQ(settings_.SetValue(u"5", u"Pixord/A/B"), 1);
  EXPECT_EQ(settings_.GetValue(u"Pixord/A/B"), u"5");
  EXPECT_EQ(Saved(), std::string(kDeclaration) +
                         "<Pixord><A>\n"
                         "\t\t<B value=\"5\">\n"
                         "\t\t</B>\n"
                         "\t</A>\n"
                         "</Pixord>");
  // The element exists now, so only its attribute changes; the u-umlaut is saved as the two UTF-8
  // bytes C3 BC.
  ASSERT_EQ(settings_.SetValue(u"T\u00FCr", u"Pixord/A/B"), 1);
  EXPECT_EQ(Saved(), std::string(kDeclaration) +
                         "<Pixord><A>\n"
                         "\t\t<B value=\"T\xC3\xBCr\">\n"
                         "\t\t</B>\n"
                         "\t</A>\n"
                         "</Pixord>");

  // The layout survives a reload.
  ASSERT_EQ(settings_.Close(), 0);
  ASSERT_EQ(settings_.Load("settings.xml", false), CXMLSettingsAPI::kStatusOk);
  EXPECT_EQ(settings_.GetValue(u"Pixord/A/B"), u"T\u00FCr");
  // C is placed after B with the same indentation, although A was read from the file this time.
  ASSERT_EQ(settings_.SetValue(u"x", u"Pixord/A/C"), 1);
  EXPECT_EQ(Saved(), std::string(kDeclaration) +
                         "<Pixord><A>\n"
                         "\t\t<B value=\"T\xC3\xBCr\">\n"
                         "\t\t</B>\n"
                         "\t\t<C value=\"x\">\n"
                         "\t\t</C>\n"
                         "\t</A>\n"
                         "</Pixord>");
}

TEST_F(XmlSettings, DeleteLeavesTheTextAroundTheElement) {
  LoadNew();
  ASSERT_EQ(settings_.CreatePath(u"Pixord/A"), 1);
  ASSERT_EQ(settings_.Delete("Pixord/A"), 1);
  EXPECT_FALSE(settings_.Exists("Pixord/A"));
  // The line break that followed A stays behind, so the root is no longer written as an empty
  // element, and a new A starts after that break.
  EXPECT_EQ(Saved(), std::string(kDeclaration) + "<Pixord>\n</Pixord>");
  ASSERT_EQ(settings_.CreatePath(u"Pixord/A"), 1);
  EXPECT_EQ(Saved(), std::string(kDeclaration) + "<Pixord>\n<A>\n\t</A>\n</Pixord>");
  EXPECT_EQ(settings_.Delete("Pixord/Missing"), 0);
}

TEST_F(XmlSettings, PathsWithPredicatesAndPathsThatAreNotWellFormed) {
  LoadNew();
  // Predicates become attributes of the element that is made, and a slash inside the quotes does
  // not split the path.
  ASSERT_EQ(settings_.CreatePath(u"Pixord/Item[@id=\"7\"][@kind=\"a/b\"]"), 1);
  EXPECT_TRUE(settings_.Exists("Pixord/Item[@id=\"7\"]"));
  EXPECT_FALSE(settings_.Exists("Pixord/Item[@id=\"8\"]"));
  // One matching predicate is enough to find the element, so no second Item is made.
  ASSERT_EQ(settings_.CreatePath(u"Pixord/Item[@id=\"7\"]"), 1);  // there already
  EXPECT_EQ(Saved(), std::string(kDeclaration) +
                         "<Pixord><Item id=\"7\" kind=\"a/b\">\n\t</Item>\n</Pixord>");

  // In turn: an empty step, a value without quotes, a predicate without @, a leading slash, a root
  // that is not the file's, and no path.
  for (const char16_t* path :
       {u"Pixord//A", u"Pixord/A[@x=1]", u"Pixord/A[x=\"1\"]", u"/Pixord", u"Other", u""}) {
    EXPECT_EQ(settings_.SetValue(u"1", path), 0) << testing::PrintToString(std::u16string(path));
  }
}

TEST_F(XmlSettings, APathIsCutToItsLongestLength) {
  LoadNew();
  // "Pixord/" has 7 characters, so cut is exactly the longest path. The "BBBB" and "CC" added
  // below fall off, and both paths reach the same element.
  const std::u16string name(CXMLSettingsAPI::kMaxPathLength - 7, u'A');
  const std::u16string cut = u"Pixord/" + name;
  ASSERT_EQ(settings_.SetValue(u"long", cut + u"BBBB"), 1);
  EXPECT_EQ(settings_.GetValue(cut), u"long");
  EXPECT_EQ(settings_.GetValue(cut + u"CC"), u"long");
}

TEST_F(XmlSettings, EachChangeIsSavedWhenAskedFor) {
  LoadNew(true);
  ASSERT_EQ(settings_.SetValue(u"1", u"Pixord/A"), 1);
  // The file is read without a call to Save.
  EXPECT_NE(ReadWholeFile(PathOf("settings.xml")).find("<A value=\"1\">"), std::string::npos);
  ASSERT_EQ(settings_.Delete("Pixord/A"), 1);
  EXPECT_EQ(ReadWholeFile(PathOf("settings.xml")).find("<A"), std::string::npos);
}

}  // namespace
