#include <gtest/gtest.h>

#include <string>

#include "presets/XMLPrepositionReader.h"
#include "tests/presets/PresetTestSupport.h"
#include "tests/support/PresetFile.h"
#include "tests/support/RecordingDebugReceiver.h"

namespace {

using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

constexpr const char* kFileName = "Pixord_reader.preset";
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

PrepositionRecord Record(const std::u16string& name, uint32_t slot) {
  PrepositionRecord record;
  record.name = name;
  record.slot = slot;
  return record;
}

class PresetFile : public presettest::InScratchFolder {
protected:
  std::string FileText() const { return ReadWholeFile(PathOf(kFileName)); }
  // A file holding one record of channel 0 at index 0 with this slot text.
  void WriteSlotText(const std::string& slot) {
    ASSERT_TRUE(WriteWholeFile(PathOf(kFileName), std::string(kDeclaration) +
                                                      "<Pixord><PtzChannel01><Preposition000>"
                                                      "<Name value=\"Door\"/><Slot value=\"" +
                                                      slot +
                                                      "\"/></Preposition000>"
                                                      "</PtzChannel01></Pixord>"));
  }

  CXMLPrepositionReader reader_{"Pixord"};
};

TEST(PresetFilePaths, ChannelAndIndexMakeTheElementNames) {
  // The channel number in the path is one higher than the argument, while the index is used as it
  // is. Two and three digits are minimum widths: channel 99 gives 100 and index 1000 keeps its
  // four digits. No file needs to be open for this.
  CXMLPrepositionReader reader("Pixord");
  EXPECT_EQ(reader.RecordPath(0, 0), "Pixord/PtzChannel01/Preposition000");
  EXPECT_EQ(reader.RecordPath(11, 123), "Pixord/PtzChannel12/Preposition123");
  EXPECT_EQ(reader.RecordPath(98, 1000), "Pixord/PtzChannel99/Preposition1000");
  EXPECT_EQ(reader.ChannelPath(99), "Pixord/PtzChannel100");
}

TEST_F(PresetFile, TwoStoresOnAnEmptyFileGiveTheDocumentedFileByteForByte) {
  ASSERT_TRUE(reader_.Open(kFileName, false));
  // Opening a missing file with creation allowed writes it at once, with nothing but the root
  // element.
  EXPECT_EQ(FileText(), std::string(kDeclaration) + "<Pixord/>");
  ASSERT_TRUE(reader_.WritePreposition(0, 0, Record(u"Door", 0)));
  ASSERT_TRUE(reader_.WritePreposition(0, 1, Record(u"Gate", 1)));
  EXPECT_EQ(FileText(), testsupport::kTwoStoresFile);

  // Writing over a record replaces its values and adds no element.
  const std::string before = FileText();
  ASSERT_TRUE(reader_.WritePreposition(0, 1, Record(u"Yard", 7)));
  std::string expected = before;
  expected.replace(expected.find("Gate"), 4, "Yard");
  // The quotes are part of the search, so the "1.0" of the declaration does not match and the
  // first hit is the slot of the second record.
  expected.replace(expected.find("\"1\""), 3, "\"7\"");
  EXPECT_EQ(FileText(), expected);

  // A new reader proves that the values come from the disk.
  CXMLPrepositionReader again("Pixord");
  ASSERT_TRUE(again.Open(kFileName, true));
  PrepositionRecord record;
  ASSERT_TRUE(again.ReadPreposition(0, 1, record));
  EXPECT_EQ(record.name, u"Yard");
  EXPECT_EQ(record.slot, 7u);
  // Index 2 was never written, and channel 1 has no element at all.
  EXPECT_FALSE(again.ReadPreposition(0, 2, record));
  EXPECT_FALSE(again.ReadPreposition(1, 0, record));
}

TEST_F(PresetFile, TwoChannelsEachHaveTheirOwnElementAndIndexes) {
  ASSERT_TRUE(reader_.Open(kFileName, false));
  ASSERT_TRUE(reader_.WritePreposition(0, 0, Record(u"A", 0)));
  ASSERT_TRUE(reader_.WritePreposition(1, 0, Record(u"B", 3)));
  // Both records are Preposition000, since indexes count within a channel. The first channel
  // follows the root tag on the same line; the second starts a new line at the left edge.
  EXPECT_EQ(FileText(), std::string(kDeclaration) +
                            "<Pixord><PtzChannel01>\n"
                            "\t\t<Preposition000>\n"
                            "\t\t\t\t<Name value=\"A\">\n"
                            "\t\t\t</Name>\n"
                            "\t\t\t\t<Slot value=\"0\">\n"
                            "\t\t\t</Slot>\n"
                            "\t\t</Preposition000>\n"
                            "\t</PtzChannel01>\n"
                            "<PtzChannel02>\n"
                            "\t\t<Preposition000>\n"
                            "\t\t\t\t<Name value=\"B\">\n"
                            "\t\t\t</Name>\n"
                            "\t\t\t\t<Slot value=\"3\">\n"
                            "\t\t\t</Slot>\n"
                            "\t\t</Preposition000>\n"
                            "\t</PtzChannel02>\n"
                            "</Pixord>");
  reader_.ClearChannel(0);
  PrepositionRecord record;
  EXPECT_FALSE(reader_.ReadPreposition(0, 0, record));
  // Clearing channel 0 leaves the record of channel 1 readable.
  ASSERT_TRUE(reader_.ReadPreposition(1, 0, record));
  EXPECT_EQ(record.name, u"B");
}

TEST_F(PresetFile, SlotValuesAreReadAsUnsignedNumbers) {
  struct Case {
    const char* text;
    bool present;
    uint32_t slot;
  };
  // Leading blanks and a sign are accepted and reading stops at the first character that is no
  // digit, so "3abc" gives 3. Without any digit the whole record counts as absent, although its
  // name is there. "-1" wraps round to 4294967295; 99999999999 is held at that same maximum and
  // does not wrap, which would give 1215752191.
  const Case cases[] = {
      {"12", true, 12},
      {"  7", true, 7},
      {"3abc", true, 3},
      {"+4", true, 4},
      {"", false, 0},
      {"abc", false, 0},
      {"-", false, 0},
      {" ", false, 0},
      {"-1", true, 4294967295u},
      {"99999999999", true, 4294967295u},
  };
  for (const Case& c : cases) {
    WriteSlotText(c.text);
    // Each case needs its own reader, because the file has just been rewritten.
    CXMLPrepositionReader reader("Pixord");
    ASSERT_TRUE(reader.Open(kFileName, true)) << c.text;
    PrepositionRecord record;
    EXPECT_EQ(reader.ReadPreposition(0, 0, record), c.present) << c.text;
    if (c.present) {
      EXPECT_EQ(record.slot, c.slot) << c.text;
      EXPECT_EQ(record.name, u"Door");
    }
  }
}

TEST_F(PresetFile, SavingIsBatchedBetweenAutoSaveOffAndOn) {
  ASSERT_TRUE(reader_.Open(kFileName, false));
  const std::string empty = FileText();
  reader_.SetAutoSave(false);
  ASSERT_TRUE(reader_.WritePreposition(0, 0, Record(u"A", 0)));
  // The write reported success, but the record is only in memory until saving is switched on
  // again.
  EXPECT_EQ(FileText(), empty);
  EXPECT_TRUE(reader_.SetAutoSave(true));
  const std::string saved = FileText();
  EXPECT_NE(saved.find("\"A\""), std::string::npos);
  // Already on: nothing is saved (a file changed meanwhile stays as it is).
  ASSERT_TRUE(WriteWholeFile(PathOf(kFileName), "changed"));
  EXPECT_TRUE(reader_.SetAutoSave(true));
  EXPECT_EQ(FileText(), "changed");
}

// Each file that cannot be used is kept under a name of its own, the
// earlier copies too, and the host is told which file went where.
TEST_F(PresetFile, AFileThatCannotBeUsedIsSetAsideBesideTheEarlierCopiesAndAFreshOneMade) {
  const std::string kept[] = {"not xml at all", "<Pixord><unclosed></Pixord>",
                              std::string(kDeclaration) + "<Other/>", "<a/><b/>"};
  const std::string copies[] = {".bad", ".bad.1", ".bad.2", ".bad.3"};
  for (size_t i = 0; i < 4; ++i) {
    ASSERT_TRUE(WriteWholeFile(PathOf(kFileName), kept[i]));
    testsupport::RecordingDebugReceiver debug;
    CXMLPrepositionReader reader("Pixord", std::string(), &debug);
    EXPECT_TRUE(reader.Open(kFileName, false)) << kept[i];
    EXPECT_EQ(FileText(), std::string(kDeclaration) + "<Pixord/>") << kept[i];
    EXPECT_TRUE(reader.WritePreposition(0, 0, Record(u"A", 0)));
    const auto messages = debug.Records();
    ASSERT_EQ(messages.size(), 1u) << kept[i];
    EXPECT_EQ(messages[0].level, 1);
    EXPECT_EQ(messages[0].text, "CXMLPrepositionReader::Open: the preset file " +
                                    PathOf(kFileName) + " cannot be read; it was renamed to " +
                                    PathOf(kFileName) + copies[i] + " and a new one is made");
  }
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(ReadWholeFile(PathOf(kFileName) + copies[i]), kept[i]) << copies[i];
  }
  // The count is bounded: once every copy exists, the newest replaces the
  // last one.
  for (unsigned i = 4; i < CXMLPrepositionReader::kMaxSetAsideCopies + 2; ++i) {
    ASSERT_TRUE(WriteWholeFile(PathOf(kFileName), "broken " + std::to_string(i)));
    CXMLPrepositionReader reader("Pixord");
    EXPECT_TRUE(reader.Open(kFileName, false));
  }
  const std::string last = ".bad." + std::to_string(CXMLPrepositionReader::kMaxSetAsideCopies - 1);
  EXPECT_EQ(ReadWholeFile(PathOf(kFileName) + last),
            "broken " + std::to_string(CXMLPrepositionReader::kMaxSetAsideCopies + 1));
  EXPECT_EQ(ReadWholeFile(PathOf(kFileName) + ".bad"), kept[0]);
  EXPECT_FALSE(testsupport::FileExists(PathOf(kFileName) + ".bad." +
                                       std::to_string(CXMLPrepositionReader::kMaxSetAsideCopies)));
}

TEST_F(PresetFile, WithNoCreateAMissingFileStaysMissing) {
  // The second argument forbids making the file, so Open fails, and the write below fails with it.
  EXPECT_FALSE(reader_.Open(kFileName, true));
  EXPECT_FALSE(testsupport::FileExists(PathOf(kFileName)));
  EXPECT_FALSE(reader_.WritePreposition(0, 0, Record(u"A", 0)));
}

}  // namespace
