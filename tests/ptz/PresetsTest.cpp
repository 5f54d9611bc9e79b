// Presets end to end: the host's PTZ interface, the camera's serial port (the
// simulator's record of it) and the preset file in the test program's folder.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/FormatString.h"
#include "presets/SettingsFolder.h"
#include "tests/ptz/PtzCamera.h"
#include "tests/support/ScratchFolder.h"

namespace {

using korvel::IIPPTZApiEx;
using ptztest::PtzCamera;
using ptztest::PtzCameraOptions;
using Writes = std::vector<std::string>;

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

// One record as the file lays it out under its channel element.
std::string RecordText(unsigned index, const std::string& name, unsigned slot) {
  // %.3u pads the record number to three digits, so index 5 gives Preposition005. The record
  // number and the slot are separate values and need not agree.
  return korvel::FormatString(
      "\t\t<Preposition%.3u>\n\t\t\t\t<Name value=\"%s\">\n\t\t\t</Name>\n"
      "\t\t\t\t<Slot value=\"%u\">\n\t\t\t</Slot>\n\t\t</Preposition%.3u>\n",
      index, name.c_str(), slot, index);
}

// Stops at the first index that gives no name, so a failure shows up as a list that is too short.
std::vector<std::string> Names(IIPPTZApiEx& control) {
  std::vector<std::string> names;
  char buffer[128];
  for (uint32_t index = 0; index < control.GetPrepositionCount(); ++index) {
    if (control.GetPrepositionName(index, buffer, sizeof buffer) != korvel::PTZ_OK) break;
    names.push_back(buffer);
  }
  return names;
}

// Any failure reads as "(none)", which no test uses as a preset name. The buffer is copied into
// the returned string before it goes out of scope.
std::string Current(IIPPTZApiEx& control) {
  char buffer[128];
  return control.GetCurrentPrepositionName(buffer, sizeof buffer) == korvel::PTZ_OK ? buffer
                                                                                    : "(none)";
}

// Holds one simulated camera with its driver and the control of channel 0. Open makes a new camera
// and then a driver. Reopen replaces the driver alone, so what the next control lists must have
// come from the preset file. After a Reopen the tests use the new control, not the earlier
// reference.
class Presets : public ::testing::Test {
protected:
  // A camera of this serial device and the control of its channel 0.
  IIPPTZApiEx& Open(unsigned serialDevice, uint32_t deviceNumber = 1) {
    PtzCameraOptions options;
    options.serialDevice = serialDevice;
    options.deviceNumber = deviceNumber;
    camera_ = std::make_unique<PtzCamera>(options);
    return Reopen();
  }
  // A new driver on the same camera.
  IIPPTZApiEx& Reopen() {
    // Also runs on a camera that has just been made, when Open or a test calls Reopen for the
    // first time.
    camera_->CloseDriver();
    EXPECT_TRUE(camera_->OpenDriver());
    control_ = camera_->Control();
    // Throws because googletest's ASSERT macros work only in functions that return void. Going on
    // would dereference null.
    if (control_ == nullptr) {
      throw std::runtime_error("the driver handed out no PTZ control");
    }
    return *control_;
  }
  // The camera is moved by hand: the command goes out, and no preset is
  // current any more (normal mode).
  void Move() {
    // Uses the camera's own WritesOf rather than the fixture's: a stop is sent by the command
    // thread and may go out after StopMove has returned.
    camera_->WritesOf(1, [&] { ASSERT_EQ(control_->StopMove(), korvel::PTZ_OK); });
  }
  // The serial writes a preset call made: preset commands are done when the
  // call returns.
  template <typename Call>
  Writes WritesOf(Call call) {
    // Earlier frames are dropped first, so the result holds what this one call sent. An empty
    // result therefore shows that the camera was not asked.
    camera_->Serial().ClearWrites();
    call();
    return camera_->Serial().WrittenBytes();
  }
  std::string File() { return camera_->PresetFile().Read(); }
  std::vector<testsupport::DebugRecord> MessagesWith(const std::string& part) {
    return camera_->Host().debug.Containing(part);
  }
  void Script(const std::string& target, simulator::HttpAnswer answer) {
    camera_->Camera().Http().Script(target, std::move(answer));
  }
  static simulator::HttpAnswer Dropped() {
    simulator::HttpAnswer answer;
    answer.drop = simulator::HttpAnswer::Drop::BeforeHead;
    return answer;
  }

  std::unique_ptr<PtzCamera> camera_;
  IIPPTZApiEx* control_ = nullptr;
};

// The frames are Pelco-D: command 03 stores, 07 recalls and 05 clears, followed by the preset
// number, which is the slot plus one, and a checksum. Door in slot 0 is stored as FF010003000105,
// with 01+03+01 = 05.
TEST_F(Presets, StoresRecallsAndKeepsTheNamesInTheFile) {
  IIPPTZApiEx& control = Open(2);
  EXPECT_EQ(File(), std::string(kDeclaration) + "<Pixord/>");
  EXPECT_EQ(WritesOf([&] { EXPECT_EQ(control.AddPreposition("Door"), 1); }),
            Writes{"FF010003000105"});
  // Door is current after its store, and an add on a current preset renames it. The move ends that
  // state, so Gate becomes a preset of its own.
  Move();
  EXPECT_EQ(WritesOf([&] { EXPECT_EQ(control.AddPreposition("Gate"), 1); }),
            Writes{"FF010003000206"});
  EXPECT_EQ(File(), testsupport::kTwoStoresFile);
  EXPECT_EQ(Names(control), (std::vector<std::string>{"Door", "Gate"}));
  EXPECT_EQ(Current(control), "Gate");

  // The current preset is not sent again; another one is, once.
  EXPECT_EQ(WritesOf([&] { EXPECT_EQ(control.GotoPreposition(0, "Gate"), 1); }), Writes{});
  EXPECT_EQ(WritesOf([&] { EXPECT_EQ(control.GotoPreposition(0, "Door"), 1); }),
            Writes{"FF010007000109"});
  // A different first argument does not cause a new recall: the name is still the current one.
  EXPECT_EQ(WritesOf([&] { EXPECT_EQ(control.GotoPreposition(7, "Door"), 1); }), Writes{});
  EXPECT_EQ(Current(control), "Door");
  // A move the control refuses leaves the preset current; one it takes,
  // even one that sends nothing, does not.
  EXPECT_EQ(control.StartMove(0, 17), korvel::PTZ_ERR_ARGUMENT);
  EXPECT_EQ(Current(control), "Door");
  // Nothing is waited for here because speed 0 sends nothing, yet the preset stops being current.
  // That is why the next recall of Door goes out again.
  EXPECT_EQ(control.ZoomOut(0), korvel::PTZ_OK);
  EXPECT_EQ(Current(control), "(none)");
  EXPECT_EQ(WritesOf([&] { EXPECT_EQ(control.GotoPreposition(0, "Door"), 1); }),
            Writes{"FF010007000109"});
  EXPECT_EQ(control.GotoPreposition(0, "Nowhere"), korvel::PTZ_ERR_PRESET);

  korvel::PTZCapabilities capabilities{};
  // A marker: GetCapabilities must leave the first field alone, so 77 is expected back.
  capabilities.field[0] = 77;
  ASSERT_EQ(control.GetCapabilities(&capabilities), 1);
  // Pelco-D reaches presets 1 to 20: the capacity plus one.
  const uint32_t expected[14] = {77, 1, 1, 1, 1, 1, 0, 21, 2, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(capabilities.field, expected, sizeof expected));
  EXPECT_EQ(control.GetCapabilities(nullptr), korvel::PTZ_ERR_ARGUMENT);

  // A new driver on the same camera finds them again.
  IIPPTZApiEx& again = Reopen();
  // The names come from the file, but which preset was current is not kept across drivers.
  EXPECT_EQ(Names(again), (std::vector<std::string>{"Door", "Gate"}));
  EXPECT_EQ(Current(again), "(none)");
}

TEST_F(Presets, ASecondAddOnTheCurrentPresetRenamesIt) {
  IIPPTZApiEx& control = Open(2);
  ASSERT_EQ(control.AddPreposition("Door"), 1);
  // No frame is sent, because the camera keeps the position under slot 0 and only the name
  // changes. To store a new position under a new name, the camera has to be moved first.
  EXPECT_EQ(WritesOf([&] { EXPECT_EQ(control.AddPreposition("Front door"), 1); }), Writes{});
  EXPECT_EQ(Names(control), std::vector<std::string>{"Front door"});
  const auto renamed = MessagesWith("renamed");
  ASSERT_EQ(renamed.size(), 1u);
  EXPECT_EQ(renamed[0].level, 3);
  EXPECT_EQ(renamed[0].text,
            "korvel::CPrepositionList::RenameCurrentPreposition: A preposition with index 0 was "
            "renamed from \"Door\" to \"Front door\".");
  // The new name is in the file at once.
  EXPECT_EQ(File(), std::string(kDeclaration) + "<Pixord><PtzChannel01>\n" +
                        RecordText(0, "Front door", 0) + "\t</PtzChannel01>\n</Pixord>");
  EXPECT_EQ(Names(Reopen()), std::vector<std::string>{"Front door"});
}

// Removal changes the record numbers but not the slots. B held slot 1, so its clear is
// FF010005000208, with 01+05+02 = 08.
TEST_F(Presets, ARemovalRewritesTheFileAndFreesItsSlot) {
  IIPPTZApiEx& control = Open(2);
  for (const char* name : {"A", "B", "C"}) {
    ASSERT_EQ(control.AddPreposition(name), 1) << name;
    // Without a move after each add, B and C would only rename A.
    Move();
  }
  EXPECT_EQ(WritesOf([&] { EXPECT_EQ(control.RemovePreposition("B"), 1); }),
            Writes{"FF010005000208"});
  EXPECT_EQ(Names(control), (std::vector<std::string>{"A", "C"}));
  // C moves up from record 2 to record 1 but stays in slot 2, where the camera holds its position.
  // The line break after Pixord belongs to the layout after a removal; a file that has only been
  // added to has none there.
  EXPECT_EQ(File(), std::string(kDeclaration) + "<Pixord>\n<PtzChannel01>\n" +
                        RecordText(0, "A", 0) + RecordText(1, "C", 2) +
                        "\t</PtzChannel01>\n</Pixord>");
  EXPECT_EQ(control.RemovePreposition("B"), korvel::PTZ_ERR_PRESET);
  Move();
  // D takes the freed slot 1, preset 2, rather than slot 3. It is still listed last, because the
  // list follows the records and not the slots.
  EXPECT_EQ(WritesOf([&] { EXPECT_EQ(control.AddPreposition("D"), 1); }), Writes{"FF010003000206"});
  EXPECT_EQ(Names(control), (std::vector<std::string>{"A", "C", "D"}));
  EXPECT_EQ(Names(Reopen()), (std::vector<std::string>{"A", "C", "D"}));
}

TEST_F(Presets, ACameraWithEveryPresetTakenHasNoRoom) {
  // The camera is made without Open, so that the preset file can be written before a driver reads
  // it; Reopen then starts the first driver.
  camera_ = std::make_unique<PtzCamera>();
  std::string records;
  for (unsigned slot = 0; slot < 20; ++slot) {
    records += RecordText(slot, "P" + std::to_string(slot), slot);
  }
  ASSERT_TRUE(camera_->PresetFile().Write(std::string(kDeclaration) + "<Pixord><PtzChannel01>\n" +
                                          records + "\t</PtzChannel01>\n</Pixord>"));
  IIPPTZApiEx& control = Reopen();
  EXPECT_EQ(control.GetPrepositionCount(), 20u);
  // The refusal comes before anything is sent, so no position on the camera is overwritten.
  EXPECT_EQ(WritesOf([&] { EXPECT_EQ(control.AddPreposition("More"), -26); }), Writes{});
  const auto full = MessagesWith("cannot be added.");
  ASSERT_EQ(full.size(), 1u);
  EXPECT_EQ(full[0].level, 1);
  EXPECT_EQ(full[0].text,
            "korvel::CPrepositionList::AddPreposition: A preposition \"More\" cannot be added. "
            "Camera supports saving not more than 20 prepositions.");
  // Removing one (slot 0) lets the next store take its slot.
  ASSERT_EQ(control.RemovePreposition("P0"), 1);
  EXPECT_EQ(WritesOf([&] { EXPECT_EQ(control.AddPreposition("More"), 1); }),
            Writes{"FF010003000105"});
}

// Presets that a file of an earlier driver (or one written before the camera
// changed protocol) keeps in slots Pelco-D cannot reach: listed, refused
// with a reason when recalled, removable without a word to the camera, and
// never in the way of a store, which meets the capacity of the protocol.
TEST_F(Presets, PelcoDSlotsAboveTwentyCanOnlyBeRemovedAndTheCapacityIsTwenty) {
  // Nineteen records fill slots 0 to 18, and two more sit in slots 25 and 31, beyond the last
  // reachable slot, 19. The file lists 21 presets, one more than the capacity, and still has one
  // usable slot left.
  camera_ = std::make_unique<PtzCamera>();
  std::string records;
  for (unsigned slot = 0; slot < 19; ++slot) {
    records += RecordText(slot, "P" + std::to_string(slot), slot);
  }
  records += RecordText(19, "Far", 25) + RecordText(20, "Very far", 31);
  ASSERT_TRUE(camera_->PresetFile().Write(std::string(kDeclaration) + "<Pixord><PtzChannel01>\n" +
                                          records + "\t</PtzChannel01>\n</Pixord>"));
  IIPPTZApiEx& control = Reopen();
  EXPECT_EQ(control.GetPrepositionCount(), 21u);
  korvel::PTZCapabilities capabilities{};
  ASSERT_EQ(control.GetCapabilities(&capabilities), 1);
  // This 21 is the capacity of 20 plus one; that 21 presets are listed too is a coincidence.
  EXPECT_EQ(capabilities.field[7], 21u);

  EXPECT_EQ(WritesOf([&] { EXPECT_EQ(control.GotoPreposition(0, "Far"), -23); }), Writes{});
  const auto unreachable = MessagesWith("cannot reach");
  ASSERT_EQ(unreachable.size(), 1u);
  EXPECT_EQ(unreachable[0].level, 1);
  EXPECT_EQ(unreachable[0].text,
            "korvel::CPrepositionList::GotoPreposition: A preposition \"Far\" is kept in slot 25, "
            "which the camera's protocol cannot reach (it reaches slots 0 to 19); it can only be "
            "removed.");
  // The highest slot in use within reach still works: slot 18 is preset 19, 13 in hex, and
  // 01+07+13 = 1B.
  EXPECT_EQ(WritesOf([&] { EXPECT_EQ(control.GotoPreposition(0, "P18"), 1); }),
            Writes{"FF01000700131B"});
  Move();
  // The one free slot the protocol reaches, then the capacity.
  EXPECT_EQ(WritesOf([&] { EXPECT_EQ(control.AddPreposition("P19"), 1); }),
            Writes{"FF010003001418"});
  Move();
  EXPECT_EQ(WritesOf([&] { EXPECT_EQ(control.AddPreposition("More"), -26); }), Writes{});
  EXPECT_EQ(MessagesWith("Camera supports saving not more than 20 prepositions.").size(), 1u);

  // Both go from the list and the file without a clear command, since the protocol has no frame
  // for their slots.
  EXPECT_EQ(WritesOf([&] { EXPECT_EQ(control.RemovePreposition("Far"), 1); }), Writes{});
  EXPECT_EQ(WritesOf([&] { EXPECT_EQ(control.RemovePreposition("Very far"), 1); }), Writes{});
  // The search is case-sensitive and so covers "Far" but not "Very far". The count below covers
  // both: 21 listed, one added and two removed leave 20.
  EXPECT_EQ(File().find("Far"), std::string::npos);
  EXPECT_EQ(Names(Reopen()).size(), 20u);
}

TEST_F(Presets, InvalidNamesAreRefusedWithAMessage) {
  IIPPTZApiEx& control = Open(2);
  // Control characters: no XML 1.0 file could hold them (not even written
  // as references), and other readers would refuse the whole file.
  const char* const names[] = {"",          "It's",       "a&b",         "wow!",     "<x",
                               "x>",        "say \"hi\"", "100%s!",      "bell\x07", "line\nbreak",
                               "tab\there", "esc\x1b[0m", "\xEF\xBF\xBE"};
  for (const char* name : names) {
    EXPECT_EQ(control.AddPreposition(name), korvel::PTZ_ERR_ARGUMENT) << name;
    // The name must appear in the message exactly as given. "100%s!" would come out changed if the
    // name were used as a format string.
    const std::string message = std::string("korvel::CPrepositionList::AddPreposition: A ") +
                                "preposition \"" + name +
                                "\" cannot be added - the name is invalid.";
    EXPECT_EQ(MessagesWith(message).size(), 1u) << message;
  }
  // C3 opens a two-byte sequence, and the bracket after it is not a continuation byte.
  EXPECT_EQ(control.AddPreposition("bad \xC3("), korvel::PTZ_ERR_ARGUMENT);  // not UTF-8
  EXPECT_EQ(control.AddPreposition(nullptr), korvel::PTZ_ERR_ARGUMENT);
  EXPECT_EQ(control.GotoPreposition(0, nullptr), korvel::PTZ_ERR_ARGUMENT);
  EXPECT_EQ(control.RemovePreposition(nullptr), korvel::PTZ_ERR_ARGUMENT);
  EXPECT_EQ(control.GetPrepositionCount(), 0u);
  EXPECT_TRUE(camera_->Serial().Writes().empty());
}

// The camera is asked before the list or the file changes, so a refused command leaves both as
// they were. An error status and a dropped connection count alike. A failed add gives
// PTZ_ERR_FAILED, whereas a failed recall or removal gives PTZ_ERR_PRESET.
TEST_F(Presets, ACameraThatRefusesKeepsThePresetsAsTheyWere) {
  IIPPTZApiEx& control = Open(2);
  Script("/serial.cgi", simulator::HttpAnswer::Text(500, "error"));
  EXPECT_EQ(control.AddPreposition("Door"), korvel::PTZ_ERR_FAILED);
  Script("/serial.cgi", Dropped());
  EXPECT_EQ(control.AddPreposition("Door"), korvel::PTZ_ERR_FAILED);
  EXPECT_EQ(control.GetPrepositionCount(), 0u);
  camera_->Camera().Http().ClearScript("/serial.cgi");
  ASSERT_EQ(control.AddPreposition("Door"), 1);
  // Clears the current preset, so the recall below really goes to the camera instead of being
  // answered from the list.
  Move();
  Script("/serial.cgi", simulator::HttpAnswer::Text(500, "error"));
  EXPECT_EQ(control.GotoPreposition(0, "Door"), korvel::PTZ_ERR_PRESET);
  EXPECT_EQ(Current(control), "(none)");
  EXPECT_EQ(control.RemovePreposition("Door"), korvel::PTZ_ERR_PRESET);
  EXPECT_EQ(Names(control), std::vector<std::string>{"Door"});
  // The file still has the preset as well, although its removal was tried.
  EXPECT_EQ(Names(Reopen()), std::vector<std::string>{"Door"});
}

TEST_F(Presets, NamesInUtf8RoundTripThroughTheFile) {
  IIPPTZApiEx& control = Open(2);
  // The literal is split before the d because d is a hex digit: written together, it would be read
  // as part of the escape.
  const std::string tuer =
      "T\xC3\xBCr S\xC3\xBC"
      "d";
  // Takes in sequences of two, three and four bytes, so each longer UTF-8 length is tried once.
  const std::string cafe = "Caf\xC3\xA9 \xE6\x9D\xB1 \xF0\x9F\x93\xB7";
  ASSERT_EQ(control.AddPreposition(tuer.c_str()), 1);
  Move();
  ASSERT_EQ(control.AddPreposition(cafe.c_str()), 1);
  // The file holds the bytes themselves, not numeric character references.
  EXPECT_NE(File().find("<Name value=\"" + tuer + "\">"), std::string::npos) << File();
  EXPECT_EQ(Names(Reopen()), (std::vector<std::string>{tuer, cafe}));
  // Uses control_, which Reopen has just replaced, and not the reference taken at the start.
  EXPECT_EQ(control_->GotoPreposition(0, tuer.c_str()), 1);
}

// Each channel has its own element with its own record numbers and slots, so both presets are
// record 0 in slot 0. The second store must add its element without losing the first channel's.
TEST_F(Presets, TwoChannelsShareOneFile) {
  IIPPTZApiEx& first = Open(2, 2);
  IIPPTZApiEx* second = camera_->Control(1);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(first.AddPreposition("Door"), 1);
  ASSERT_EQ(second->AddPreposition("Gate"), 1);
  EXPECT_EQ(File(), std::string(kDeclaration) + "<Pixord><PtzChannel01>\n" +
                        RecordText(0, "Door", 0) + "\t</PtzChannel01>\n<PtzChannel02>\n" +
                        RecordText(0, "Gate", 0) + "\t</PtzChannel02>\n</Pixord>");
  EXPECT_EQ(Names(Reopen()), std::vector<std::string>{"Door"});
  // The second control is fetched again because Reopen has closed the driver it came from.
  EXPECT_EQ(Names(*camera_->Control(1)), std::vector<std::string>{"Gate"});
}

// "Door" needs five bytes with its terminating zero. A size of 4 is refused and the buffer stays
// untouched, not cut short; a size of 5 just fits.
TEST_F(Presets, NamesGoToTheHostOnlyInABufferLongEnough) {
  IIPPTZApiEx& control = Open(2);
  ASSERT_EQ(control.AddPreposition("Door"), 1);
  char buffer[8] = "xxxxxxx";
  EXPECT_EQ(control.GetPrepositionName(0, buffer, 4), korvel::PTZ_ERR_ARGUMENT);
  EXPECT_STREQ(buffer, "xxxxxxx");
  EXPECT_EQ(control.GetCurrentPrepositionName(buffer, 4), korvel::PTZ_ERR_ARGUMENT);
  EXPECT_EQ(control.GetPrepositionName(0, nullptr, 8), korvel::PTZ_ERR_ARGUMENT);
  EXPECT_EQ(control.GetPrepositionName(0, buffer, 5), 1);
  EXPECT_STREQ(buffer, "Door");
  // With one preset stored, index 1 is the first one past the end.
  EXPECT_EQ(control.GetPrepositionName(1, buffer, 8), korvel::PTZ_ERR_PRESET);
}

TEST_F(Presets, AFileThatIsNotXmlIsSetAsideBesideEarlierCopiesAndTheHostIsTold) {
  camera_ = std::make_unique<PtzCamera>();
  const std::string path = camera_->PresetFile().Path();
  // The first text is no XML at all, the second is XML whose elements are never closed. Both have
  // to be treated as unreadable.
  const std::string broken[] = {"Door=0\nGate=1\n", "<Pixord><PtzChannel01>"};
  const std::string copies[] = {path + ".bad", path + ".bad.1"};
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(camera_->PresetFile().Write(broken[i]));
    IIPPTZApiEx& control = Reopen();
    EXPECT_EQ(control.GetPrepositionCount(), 0u);
    EXPECT_EQ(File(), std::string(kDeclaration) + "<Pixord/>");
    // Searched in each round by the full copy name. The first round must look before the second
    // message exists, since ".bad" is also the beginning of ".bad.1".
    const auto told = MessagesWith("it was renamed to " + copies[i]);
    ASSERT_EQ(told.size(), 1u) << i;
    EXPECT_EQ(told[0].level, 1);
    EXPECT_EQ(told[0].text, "CXMLPrepositionReader::Open: the preset file " + path +
                                " cannot be read; it was renamed to " + copies[i] +
                                " and a new one is made");
    // The new file is usable at once: the same session can store into it.
    EXPECT_EQ(control.AddPreposition("Door"), 1);
  }
  // Checked after both rounds, so the second renaming is shown to have left the first copy alone.
  // The copies hold the broken text unchanged.
  EXPECT_EQ(testsupport::ReadWholeFile(copies[0]), broken[0]);
  EXPECT_EQ(testsupport::ReadWholeFile(copies[1]), broken[1]);
}

// Files whose record numbers leave gaps (fixed-slot mode numbers records by
// their slot): each record is written back under its own number, and a new
// one takes a number no record uses, so none is lost or doubled.
TEST_F(Presets, RecordsWithGapsInTheirNumbersKeepTheirNumbers) {
  camera_ = std::make_unique<PtzCamera>();
  ASSERT_TRUE(camera_->PresetFile().Write(std::string(kDeclaration) + "<Pixord><PtzChannel01>\n" +
                                          RecordText(0, "First", 0) + RecordText(5, "Second", 1) +
                                          "\t</PtzChannel01>\n</Pixord>"));
  IIPPTZApiEx& control = Reopen();
  ASSERT_EQ(Names(control), (std::vector<std::string>{"First", "Second"}));
  ASSERT_EQ(control.GotoPreposition(0, "Second"), 1);
  // The rename must be written back to record 5, not to the list position 1, where a reader would
  // find a second entry.
  ASSERT_EQ(control.AddPreposition("Renamed"), 1);  // renames the current preset
  Move();
  // The record number is one past the highest in use, 5 + 1 = 6, while the slot is the lowest free
  // one, 2.
  ASSERT_EQ(control.AddPreposition("Third"), 1);
  EXPECT_EQ(File(), std::string(kDeclaration) + "<Pixord><PtzChannel01>\n" +
                        RecordText(0, "First", 0) + RecordText(5, "Renamed", 1) +
                        RecordText(6, "Third", 2) + "\t</PtzChannel01>\n</Pixord>");
  EXPECT_EQ(Names(Reopen()), (std::vector<std::string>{"First", "Renamed", "Third"}));

  // Records 0 and 2: a new preset takes number 3, not the list's position 2.
  camera_->CloseDriver();
  ASSERT_TRUE(camera_->PresetFile().Write(std::string(kDeclaration) + "<Pixord><PtzChannel01>\n" +
                                          RecordText(0, "First", 0) + RecordText(2, "Second", 1) +
                                          "\t</PtzChannel01>\n</Pixord>"));
  IIPPTZApiEx& again = Reopen();
  EXPECT_EQ(WritesOf([&] { EXPECT_EQ(again.AddPreposition("Third"), 1); }),
            Writes{"FF010003000307"});
  // Had the new preset been written as record 2, Second would be gone or doubled here.
  EXPECT_EQ(Names(Reopen()), (std::vector<std::string>{"First", "Second", "Third"}));
}

// A well-formed file whose records share a slot, or hold slots no camera
// has: every record is listed, none hides another, and a removal rewrites
// the others as they stood.
TEST_F(Presets, RecordsThatShareASlotOrHoldNoneAreAllListedAndKept) {
  camera_ = std::make_unique<PtzCamera>();
  // Kept as text because RecordText takes an unsigned slot and could not write "-1". As a 32-bit
  // unsigned number, -1 equals 4294967295, so the two would look the same if the file were
  // rewritten from such a number.
  const std::string slotText[] = {"-1", "4294967295"};
  std::string records = RecordText(0, "Door", 2) + RecordText(1, "Gate", 2);
  for (int i = 0; i < 2; ++i) {
    records += korvel::FormatString(
        "\t\t<Preposition%.3u>\n\t\t\t\t<Name value=\"Far %d\">\n\t\t\t</Name>\n"
        "\t\t\t\t<Slot value=\"%s\">\n\t\t\t</Slot>\n\t\t</Preposition%.3u>\n",
        2 + i, i, slotText[i].c_str(), 2 + i);
  }
  ASSERT_TRUE(camera_->PresetFile().Write(std::string(kDeclaration) + "<Pixord><PtzChannel01>\n" +
                                          records + "\t</PtzChannel01>\n</Pixord>"));
  // Four records are read, although two share slot 2 and two hold slots that cannot be reached.
  IIPPTZApiEx& control = Reopen();
  EXPECT_EQ(Names(control), (std::vector<std::string>{"Door", "Gate", "Far 0", "Far 1"}));
  // Door and Gate both recall slot 2; the new preset takes a slot of its
  // own (0), and removing Gate leaves slot 2 to Door on the camera.
  EXPECT_EQ(WritesOf([&] { EXPECT_EQ(control.GotoPreposition(0, "Gate"), 1); }),
            Writes{"FF01000700030B"});
  // Current is told by the record, not by the slot; otherwise Door, listed first in the same slot,
  // could be named.
  EXPECT_EQ(Current(control), "Gate");
  Move();
  EXPECT_EQ(WritesOf([&] { EXPECT_EQ(control.AddPreposition("Dock"), 1); }),
            Writes{"FF010003000105"});
  // No clear is sent, because Door still needs the position in slot 2.
  EXPECT_EQ(WritesOf([&] { EXPECT_EQ(control.RemovePreposition("Gate"), 1); }), Writes{});
  EXPECT_EQ(Names(control), (std::vector<std::string>{"Door", "Far 0", "Far 1", "Dock"}));
  const std::string file = File();
  // The removal has rewritten the file, and each odd slot still has its own spelling.
  EXPECT_NE(file.find("<Slot value=\"-1\">"), std::string::npos) << file;
  EXPECT_NE(file.find("<Slot value=\"4294967295\">"), std::string::npos) << file;
  EXPECT_EQ(Names(Reopen()), (std::vector<std::string>{"Door", "Far 0", "Far 1", "Dock"}));
}

// The integrator's preset folder, read when the driver opens.
TEST_F(Presets, ThePresetFolderCanBeNamedByTheEnvironment) {
  testsupport::ScratchFolder folder;
  PtzCameraOptions options;
  // The folder is handed over with its closing slash and must be set before Reopen, since it is
  // read when the driver opens.
  options.presetFolder = folder.Path() + "/";
  camera_ = std::make_unique<PtzCamera>(options);
  IIPPTZApiEx& control = Reopen();
  ASSERT_EQ(control.AddPreposition("Door"), 1);
  EXPECT_TRUE(testsupport::FileExists(camera_->PresetFile().Path()));
  EXPECT_EQ(camera_->PresetFile().Path().rfind(folder.Path(), 0), 0u);
  // The file must not turn up in the program's folder as well.
  EXPECT_FALSE(testsupport::FileExists(testsupport::ProgramFolder() + "Pixord_" +
                                       camera_->PresetFile().Mac() + ".preset"));
  EXPECT_EQ(Names(Reopen()), std::vector<std::string>{"Door"});
}

// The override is set before Open because the driver looks for its preset file while opening.
TEST_F(Presets, AFolderThatCannotBeWrittenLeavesPtzWorkingAndTheWritesFailing) {
  // Nobody, root included, may make a file in /proc.
  OverrideSettingsFolderForTesting("/proc/self/");
  IIPPTZApiEx& control = Open(2);
  const std::string message = "/proc/self/";
  EXPECT_EQ(MessagesWith(message).size(), 1u);
  // Moving does not depend on the file, so the command reaches the camera as usual.
  EXPECT_EQ(camera_->WritesOf(1, [&] { EXPECT_EQ(control.StartMove(1, 16), 1); }),
            Writes{"FF010002400043"});
  // The frame goes out first and the file fails afterwards, hence the separate result -18. The
  // camera has the position by then, so the preset stays in the list for this session.
  EXPECT_EQ(WritesOf([&] { EXPECT_EQ(control.AddPreposition("Door"), -18); }),
            Writes{"FF010003000105"});
  EXPECT_EQ(Names(control), std::vector<std::string>{"Door"});  // in the camera and the list
  EXPECT_EQ(control.RemovePreposition("Door"), korvel::PTZ_ERR_PRESET);
  // One message for the folder, not one for each write.
  EXPECT_EQ(MessagesWith(message).size(), 1u);
  // The override is not part of the fixture, so the test itself has to end it before others run.
  OverrideSettingsFolderForTesting(std::string());
}

// Fixed-slot mode: the short protocol's camera keeps a bank of 64 slots.

TEST_F(Presets, FixedSlotsListEverySlotUnderItsPlaceholder) {
  // Device 1 selects fixed-slot mode. The count is the size of the bank, 64, even with nothing
  // stored, and a slot without a name gets a placeholder made from its number, trailing space
  // included. Slot 0 is current from the start.
  IIPPTZApiEx& control = Open(1);
  EXPECT_EQ(control.GetPrepositionCount(), 64u);
  const std::vector<std::string> names = Names(control);
  ASSERT_EQ(names.size(), 64u);
  EXPECT_EQ(names[0], "empty p0 ");
  EXPECT_EQ(names[63], "empty p63 ");
  EXPECT_EQ(Current(control), "empty p0 ");
  korvel::PTZCapabilities capabilities{};
  ASSERT_EQ(control.GetCapabilities(&capabilities), 1);
  // The same rule as for Pelco-D, capacity plus one, gives 64 + 1 = 65 here.
  EXPECT_EQ(capabilities.field[7], 65u);
  EXPECT_EQ(capabilities.field[8], 64u);
}

TEST_F(Presets, FixedSlotsStoreIntoTheRecalledSlotAndClearAsABank) {
  IIPPTZApiEx& control = Open(1);
  // An empty slot can be recalled by its placeholder, which is how a caller chooses where the next
  // store goes.
  EXPECT_EQ(WritesOf([&] { EXPECT_EQ(control.GotoPreposition(0, "empty p3 "), 1); }),
            Writes{"410300"});
  camera_->WritesOf(1, [&] { ASSERT_EQ(control.StartMove(1, 16), 1); });
  EXPECT_EQ(Current(control), "empty p3 ");  // a move keeps the recalled slot current
  Script("/serial.cgi", simulator::HttpAnswer::Text(500, "error"));
  // A refused store leaves the placeholder in place, so the slot does not look taken.
  EXPECT_EQ(control.AddPreposition("Gate"), korvel::PTZ_ERR_FAILED);
  EXPECT_EQ(Names(control)[3], "empty p3 ");
  camera_->Camera().Http().ClearScript("/serial.cgi");
  // The store goes into the recalled slot 3, not into the first empty one, and there is no rename
  // without a command in this mode.
  EXPECT_EQ(WritesOf([&] { EXPECT_EQ(control.AddPreposition("Gate"), 1); }), Writes{"810570"});
  EXPECT_EQ(Names(control)[3], "Gate");
  // The record is numbered by its slot, 3, and the placeholders of the other 63 slots are not
  // written.
  EXPECT_EQ(File(), std::string(kDeclaration) + "<Pixord><PtzChannel01>\n" +
                        RecordText(3, "Gate", 3) + "\t</PtzChannel01>\n</Pixord>");

  IIPPTZApiEx& again = Reopen();
  EXPECT_EQ(again.GetPrepositionCount(), 64u);
  EXPECT_EQ(Names(again)[3], "Gate");
  EXPECT_EQ(Names(again)[4], "empty p4 ");
  // The name is not looked up: in this mode a removal sends one command for the whole bank, so a
  // caller cannot remove a single slot this way.
  EXPECT_EQ(WritesOf([&] { EXPECT_EQ(again.RemovePreposition("any name"), 1); }), Writes{"01FFF5"});
  EXPECT_EQ(Names(again)[3], "empty p3 ");
  EXPECT_EQ(Current(again), "empty p0 ");
  // The channel's element is gone along with its records, and slot 0 is current again.
  EXPECT_EQ(File(), std::string(kDeclaration) + "<Pixord>\n</Pixord>");
}

}  // namespace
