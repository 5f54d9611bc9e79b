// The preset list against a camera side of its own (which records and may
// refuse each command) and a preset file in a scratch folder.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "common/FormatString.h"
#include "presets/PrepositionList.h"
#include "tests/presets/PresetTestSupport.h"

namespace {

using korvel::CPrepositionList;

constexpr const char* kFileName = "Pixord_list.preset";

class RecordingComm : public IPrepositionComm {
public:
  bool SetPreposition(uint32_t slot) override { return Record("store", slot, refuseStore); }
  bool GotoPreposition(uint32_t slot, uint32_t) override {
    return Record("recall", slot, refuseRecall);
  }
  bool ClearPreposition(uint32_t slot) override { return Record("clear", slot, refuseClear); }
  void Message(int32_t level, const char* format, ...) override
      __attribute__((format(printf, 3, 4))) {
    va_list arguments;
    va_start(arguments, format);
    messages.push_back(std::to_string(level) + " " + korvel::FormatStringV(format, arguments));
    va_end(arguments);
  }

  std::vector<std::string> commands;
  std::vector<std::string> messages;
  bool refuseStore = false;
  bool refuseRecall = false;
  bool refuseClear = false;

private:
  // A store into slot 3 is kept as "store 3", whether it is accepted or not.
  bool Record(const char* what, uint32_t slot, bool refuse) {
    commands.push_back(std::string(what) + " " + std::to_string(slot));
    return !refuse;
  }
};

class PresetList : public presettest::InScratchFolder {
protected:
  // A list of channel 0 with write-through on the file (opened afresh).
  void Make(bool fixedSlots, uint32_t capacity, bool withFile = true) {
    list_ = std::make_unique<CPrepositionList>(0, true);
    list_->SetCommandThread(&comm_);
    list_->SetCapacity(capacity);
    list_->SetFixedSlots(fixedSlots);
    TSmartPtr<CXMLPrepositionReader> file;
    if (withFile) {
      auto reader = std::make_unique<CXMLPrepositionReader>("Pixord");
      // A failed ASSERT leaves only this helper, not the test that called it; the test then goes
      // on with a list that has no reader.
      ASSERT_TRUE(reader->Open(kFileName, false));
      // Attach takes the object out of the unique_ptr, so the smart pointer owns the reader from
      // here on.
      file.Attach(reader);
    }
    // Without a file the pointer is still empty, and SetReader is expected to answer false for it.
    EXPECT_EQ(list_->SetReader(file), withFile);
  }
  std::vector<std::u16string> Names() {
    std::vector<std::u16string> names;
    std::u16string name;
    // The walk ends at the first index without a name and does not use the count, which can be
    // higher in a list with fixed slots.
    for (uint32_t index = 0; list_->GetPrepositionName(index, name); ++index) {
      names.push_back(name);
    }
    return names;
  }
  void WriteRecords(const std::vector<std::pair<uint32_t, PrepositionRecord>>& records) {
    // This reader is gone before Make opens the same file, so the list loads what reached the
    // disk.
    CXMLPrepositionReader reader("Pixord");
    ASSERT_TRUE(reader.Open(kFileName, false));
    for (const auto& entry : records) {
      ASSERT_TRUE(reader.WritePreposition(0, entry.first, entry.second));
    }
  }

  // The list keeps a pointer to this object. Members are destroyed in reverse order, so it has to
  // be declared before list_ to outlive it.
  RecordingComm comm_;
  std::unique_ptr<CPrepositionList> list_;
};

PrepositionRecord Record(const std::u16string& name, uint32_t slot) {
  PrepositionRecord record;
  record.name = name;
  record.slot = slot;
  return record;
}

TEST_F(PresetList, RecordsWithGapsLoadInFileOrder) {
  // The first number is the index in the file, the second the slot in the camera. Indexes 1 to 4
  // are a gap that must not end the load, and the order follows the indexes 0 and 5, not the slots
  // 4 and 2.
  WriteRecords({{0, Record(u"Door", 4)}, {5, Record(u"Gate", 2)}});
  Make(false, 32);
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Door", u"Gate"}));
  std::u16string current;
  // Loading alone makes no preset current.
  EXPECT_FALSE(list_->GetCurrentPrepositionName(current));
}

TEST_F(PresetList, RepeatedNamesActOnTheLowerSlot) {
  WriteRecords({{0, Record(u"Same", 5)}, {1, Record(u"Same", 1)}});
  Make(false, 32);
  // The record with slot 1 comes second in the file, yet both calls pick it over slot 5; the one
  // left over is the entry with slot 5.
  EXPECT_TRUE(list_->GotoPreposition(u"Same", 9));
  EXPECT_TRUE(list_->RemovePreposition(u"Same"));
  EXPECT_EQ(comm_.commands, (std::vector<std::string>{"recall 1", "clear 1"}));
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Same"}));
}

TEST_F(PresetList, ARefusingCameraChangesNothing) {
  Make(false, 32);
  ASSERT_EQ(list_->AddPreposition(u"Door"), CPrepositionList::kAdded);
  // Starts from no current preset, so the check below shows that a refused recall does not set
  // one.
  list_->ResetCurrent();
  comm_.refuseStore = comm_.refuseRecall = comm_.refuseClear = true;
  EXPECT_EQ(list_->AddPreposition(u"Gate"), CPrepositionList::kFailed);
  EXPECT_FALSE(list_->GotoPreposition(u"Door", 0));
  std::u16string current;
  EXPECT_FALSE(list_->GetCurrentPrepositionName(current));
  // A delete the camera refused leaves the preset in the camera: it stays
  // listed, and the removal fails.
  EXPECT_FALSE(list_->RemovePreposition(u"Door"));
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Door"}));
}

TEST_F(PresetList, AStoreTheFileCannotTakeStaysInTheListAndTheCamera) {
  Make(false, 32, false);
  // The camera is asked first and takes the store; only the write to the file fails. Here kFailed
  // does not mean that nothing changed, unlike a store the camera refuses.
  EXPECT_EQ(list_->AddPreposition(u"Door"), CPrepositionList::kFailed);
  EXPECT_EQ(comm_.commands, (std::vector<std::string>{"store 0"}));
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Door"}));
}

TEST_F(PresetList, WithoutACommandThreadNothingIsPossible) {
  CPrepositionList list(0, true);
  list.SetCapacity(32);
  EXPECT_EQ(list.AddPreposition(u"Door"), CPrepositionList::kFailed);
  EXPECT_FALSE(list.GotoPreposition(u"Door", 0));
  EXPECT_FALSE(list.RemovePreposition(u"Door"));
  EXPECT_EQ(list.GetPrepositionCount(), 0u);
}

TEST_F(PresetList, FixedSlotsWithoutAFileStillListEverySlotAfterAClear) {
  Make(true, 64, false);
  // With fixed slots the count is the capacity, even while no slot has a name to list.
  EXPECT_EQ(list_->GetPrepositionCount(), 64u);
  EXPECT_EQ(Names().size(), 0u);  // nothing was loaded
  // The camera clears its bank; the rewrite fails, the slots are listed.
  EXPECT_FALSE(list_->RemovePreposition(u"anything"));
  EXPECT_EQ(comm_.commands, (std::vector<std::string>{"clear 0"}));
  const std::vector<std::u16string> names = Names();
  ASSERT_EQ(names.size(), 64u);
  // The space at the end belongs to the placeholder name; a lookup has to include it.
  EXPECT_EQ(names[0], u"empty p0 ");
  EXPECT_EQ(names[63], u"empty p63 ");
  std::u16string current;
  // After the clear, slot 0 is the current one.
  ASSERT_TRUE(list_->GetCurrentPrepositionName(current));
  EXPECT_EQ(current, u"empty p0 ");
}

TEST_F(PresetList, FixedSlotsStoreOnlyIntoARecalledSlotAndMovesKeepItCurrent) {
  Make(true, 64);
  // An unused slot is recalled by its placeholder name, which makes slot 3 the target of the next
  // store.
  ASSERT_TRUE(list_->GotoPreposition(u"empty p3 ", 0));
  list_->ResetCurrent();  // a move: the recalled slot stays current
  comm_.refuseStore = true;
  EXPECT_EQ(list_->AddPreposition(u"Gate"), CPrepositionList::kFailed);
  EXPECT_EQ(Names()[3], u"empty p3 ");  // refused: nothing changed
  comm_.refuseStore = false;
  EXPECT_EQ(list_->AddPreposition(u"Gate"), CPrepositionList::kAdded);
  EXPECT_EQ(Names()[3], u"Gate");
  // The refused store is recorded as well, hence "store 3" twice.
  EXPECT_EQ(comm_.commands, (std::vector<std::string>{"recall 3", "store 3", "store 3"}));
  // One message in the whole test: neither the recall nor the refused store leaves one.
  ASSERT_EQ(comm_.messages.size(), 1u);
  EXPECT_EQ(comm_.messages[0],
            "3 korvel::CPrepositionList::RenameCurrentPreposition: A preposition with index 3 "
            "was renamed from \"empty p3 \" to \"Gate\".");

  CXMLPrepositionReader reader("Pixord");
  ASSERT_TRUE(reader.Open(kFileName, true));
  PrepositionRecord record;
  // With fixed slots the record's index in the file is the slot number, here 3 for both. Slot 0
  // has only its placeholder name, and that is not in the file.
  ASSERT_TRUE(reader.ReadPreposition(0, 3, record));
  EXPECT_EQ(record.name, u"Gate");
  EXPECT_EQ(record.slot, 3u);
  EXPECT_FALSE(reader.ReadPreposition(0, 0, record));
}

}  // namespace
