// The slot of every virtual function of every host interface, as this
// compiler lays the tables out, against the slot tables the interfaces are
// documented with. Built on Linux (g++, clang) and for Windows (mingw-w64),
// which share the Itanium C++ ABI: a pointer to a virtual member function
// holds 1 + the byte offset of its entry in the virtual table.
//
// Slot 0 takes two entries on Linux (the complete and the deleting
// destructor) and one on Windows (DeletingDestructor, as MSVC lays out its
// scalar deleting destructor), so slot n is entry n + 1 on Linux and entry n
// on Windows. Taking &Interface::Name also shows that no name is overloaded
// (the address would be ambiguous), and the table refuses a function that
// returns a class by value.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "host/NewOristra.h"

namespace {

using namespace korvel;
using namespace korvel::ipcapture;

#if defined(_WIN32)
// With one entry for slot 0, the entry number equals the slot number: slot 6 is entry 6.
constexpr long kSlot0Entries = 1;
#else
// With two entries for slot 0, everything after it moves up by one: slot 6 is entry 7.
constexpr long kSlot0Entries = 2;
#endif

// Mirrors the two words that a pointer to member function consists of under the Itanium ABI. It
// exists only to receive a byte copy of such a pointer, so its fields must keep this order and
// size.
struct ItaniumMemberPointer {
  std::uintptr_t function;  // odd for a virtual function: 1 + offset in the table
  // Bytes to add to the object's address before the call; not zero when the function belongs to a
  // base that does not start where the object starts.
  std::ptrdiff_t adjustment;
};

// The entry of a virtual member function in its class's table; -1 for a
// function that is not virtual.
template <typename Pointer>
long TableEntry(Pointer member) {
  // Stops the build under an ABI with a different member pointer, such as MSVC's, where the copy
  // below would be misread.
  static_assert(sizeof(Pointer) == sizeof(ItaniumMemberPointer), "an Itanium member pointer");
  ItaniumMemberPointer bits{};
  // The language offers no cast from a member pointer to its parts, so the bytes are copied.
  std::memcpy(&bits, &member, sizeof(bits));
  // An even value is the address of an ordinary function, not an offset. With an adjustment the
  // entry would belong to the table of another base and could not be compared with the slots
  // documented here.
  if ((bits.function & 1u) == 0 || bits.adjustment != 0) {
    return -1;
  }
  // On a 64-bit system the value 57 stands for offset 56, and 56 / 8 gives entry 7, which is slot
  // 6 on Linux. With 4-byte pointers, 25 gives 24 / 4 = entry 6, slot 6 on Windows.
  return static_cast<long>((bits.function - 1) / sizeof(void*));
}

// Pairs the measured position with the documented one; the two are compared only in the test,
// where the offset for slot 0 is added.
struct Slot {
  // Points at the literal that the SLOT macro makes from the function's name; used only in failure
  // messages.
  const char* function;
  long entry;  // as laid out
  long slot;   // as documented
};

template <typename Result>
constexpr void CheckResult() {
  // Checked while compiling, so a violation stops the build and no test has to run. Pointers,
  // references, numbers and void pass.
  static_assert(!std::is_class<Result>::value && !std::is_union<Result>::value,
                "no interface returns a class by value (MSVC and g++ return it differently)");
}

// Takes the member's type apart to get at its result type, which CheckResult needs, and measures
// its entry in the same step. An overloaded name cannot be deduced here, so it does not compile.
template <typename Class, typename Result, typename... Arguments>
Slot At(const char* function, Result (Class::*member)(Arguments...), long slot) {
  CheckResult<Result>();
  return {function, TableEntry(member), slot};
}
// A const member function has a different type and does not match the form above.
template <typename Class, typename Result, typename... Arguments>
Slot At(const char* function, Result (Class::*member)(Arguments...) const, long slot) {
  CheckResult<Result>();
  return {function, TableEntry(member), slot};
}
// A function with C-style variable arguments is a third type, which neither of the other two
// accepts.
template <typename Class, typename Result, typename... Arguments>
Slot At(const char* function, Result (Class::*member)(Arguments..., ...), long slot) {
  CheckResult<Result>();
  return {function, TableEntry(member), slot};
}

// One interface: its documented slots in order, and the entry a function
// declared after them would get (so the table holds every slot). A table of
// an interface that extends another names its own slots and a few inherited
// ones; the others are checked with the interface they come from.
struct Interface {
  // Must be spelled exactly as in the host header, because the last test compares these names with
  // the ones it finds there.
  std::string name;
  std::vector<Slot> slots;
  // Shows functions that the list forgot: an unlisted one at the end pushes this entry further
  // back than the highest listed slot explains.
  long entryAfterLast;
};

// A class that adds one function after the interface's last slot.
template <typename Base>
class AddsOneSlot : public Base {
public:
  // A new virtual function goes behind all entries inherited from Base, so its position tells how
  // long the table of Base is. The class is never instantiated, only the address of this function
  // is taken, so it can stay pure.
  virtual void AddedAfterTheLastSlot() = 0;

protected:
  ~AddsOneSlot() = default;
};

// Base determines only the measured length; the name and the slots are passed separately and the
// compiler does not tie them together. All three must therefore name the same interface when an
// entry is copied for a new one.
template <typename Base>
Interface Table(const char* name, std::vector<Slot> slots) {
  return {name, std::move(slots), TableEntry(&AddsOneSlot<Base>::AddedAfterTheLastSlot)};
}

// SLOT(IIPCaptureDriver, Open, 1) becomes At("Open", &IIPCaptureDriver::Open, 1). For a function
// that Type merely inherits, the pointer has the type of the base that declares it, so the entry
// is measured in that base's table.
#define SLOT(Type, Function, number) At(#Function, &Type::Function, number)

// The documented layout, written out by hand. When an interface gains a function, its line with
// the slot number belongs here too; a new interface needs a table of its own, or the last test
// fails.
std::vector<Interface> AllInterfaces() {
  // In the table of an extending interface the highest slot must be listed even if others are left
  // out. IIPCaptureDriverEx names 1, 5 and 6 and leaves 2 to 4 to IIPCaptureDriver; without the 6
  // the length check would fail.
  return {
      Table<IIPCapabilityQueryCallback>("IIPCapabilityQueryCallback",
                                        {SLOT(IIPCapabilityQueryCallback, UnusedSlot1, 1),
                                         SLOT(IIPCapabilityQueryCallback, OnQuerySucceeded, 2),
                                         SLOT(IIPCapabilityQueryCallback, OnQueryFailed, 3)}),
      Table<IIPTextValue>("IIPTextValue", {SLOT(IIPTextValue, SetText, 1)}),
      Table<IIPResolutionDescription>("IIPResolutionDescription",
                                      {SLOT(IIPResolutionDescription, SetResolution, 1)}),
      Table<IIPValueList>("IIPValueList",
                          {SLOT(IIPValueList, SetDefault, 1), SLOT(IIPValueList, AddValue, 2)}),
      Table<IIPSettingDescription>(
          "IIPSettingDescription",
          {SLOT(IIPSettingDescription, SetDefault, 1), SLOT(IIPSettingDescription, UnusedSlot2, 2),
           SLOT(IIPSettingDescription, UnusedSlot3, 3), SLOT(IIPSettingDescription, SetTextFlag, 4),
           SLOT(IIPSettingDescription, SetName, 5),
           SLOT(IIPSettingDescription, SetReservedFlag, 6)}),
      Table<IIPCapabilityDescription>("IIPCapabilityDescription",
                                      {SLOT(IIPCapabilityDescription, SetCapability, 1),
                                       SLOT(IIPCapabilityDescription, SetModelName, 2),
                                       SLOT(IIPCapabilityDescription, GetAddressField, 3),
                                       SLOT(IIPCapabilityDescription, UnusedSlot4, 4),
                                       SLOT(IIPCapabilityDescription, GetSetting, 5),
                                       SLOT(IIPCapabilityDescription, AddResolutionEntry, 6),
                                       SLOT(IIPCapabilityDescription, UnusedSlot7, 7),
                                       SLOT(IIPCapabilityDescription, GetValueList, 8)}),
      Table<IIPCaptureDriver>(
          "IIPCaptureDriver",
          {SLOT(IIPCaptureDriver, Open, 1), SLOT(IIPCaptureDriver, Close, 2),
           SLOT(IIPCaptureDriver, GetVideoCapture, 3), SLOT(IIPCaptureDriver, GetIOApi, 4)}),
      Table<IIPCaptureDriverEx>("IIPCaptureDriverEx", {SLOT(IIPCaptureDriverEx, Open, 1),
                                                       SLOT(IIPCaptureDriverEx, ReservedEx, 5),
                                                       SLOT(IIPCaptureDriverEx, GetPTZDriver, 6)}),
      Table<IIPCaptureDriverEx2>(
          "IIPCaptureDriverEx2",
          {SLOT(IIPCaptureDriverEx2, Open, 1), SLOT(IIPCaptureDriverEx2, GetPTZDriver, 6),
           SLOT(IIPCaptureDriverEx2, ReservedEx2, 7),
           SLOT(IIPCaptureDriverEx2, GetVideoCaptureEx, 8)}),
      Table<IIPCaptureDriverEx3>(
          "IIPCaptureDriverEx3",
          {SLOT(IIPCaptureDriverEx3, Open, 1), SLOT(IIPCaptureDriverEx3, GetVideoCaptureEx, 8),
           SLOT(IIPCaptureDriverEx3, GetPTZDriverEx, 9)}),
      Table<IIPDeviceSettings>(
          "IIPDeviceSettings",
          {SLOT(IIPDeviceSettings, UnusedSlot1, 1), SLOT(IIPDeviceSettings, GetDeviceModel, 2),
           SLOT(IIPDeviceSettings, GetDeviceNumber, 3), SLOT(IIPDeviceSettings, UnusedSlot4, 4),
           SLOT(IIPDeviceSettings, GetInputCount, 5), SLOT(IIPDeviceSettings, GetOutputCount, 6)}),
      Table<IIPConnectionSettings>(
          "IIPConnectionSettings",
          {SLOT(IIPConnectionSettings, GetAddress, 1), SLOT(IIPConnectionSettings, GetPort, 2),
           SLOT(IIPConnectionSettings, UnusedSlot3, 3),
           SLOT(IIPConnectionSettings, GetVideoFormat, 4),
           SLOT(IIPConnectionSettings, GetUserName, 5),
           SLOT(IIPConnectionSettings, GetPassword, 6)}),
      Table<IIPCaptureSettings>(
          "IIPCaptureSettings",
          {SLOT(IIPCaptureSettings, GetDeviceSettings, 1),
           SLOT(IIPCaptureSettings, GetConnectionSettings, 2),
           SLOT(IIPCaptureSettings, UnusedSlot3, 3), SLOT(IIPCaptureSettings, GetParameter, 4)}),
      Table<CDebugInfoIf>("CDebugInfoIf",
                          {SLOT(CDebugInfoIf, GetLevel, 1), SLOT(CDebugInfoIf, GetText, 2)}),
      Table<IDebugInfoReceiver>("IDebugInfoReceiver",
                                {SLOT(IDebugInfoReceiver, ReceiveDebugInfo, 1)}),
      Table<ICaptureIOCallback>("ICaptureIOCallback", {SLOT(ICaptureIOCallback, OnInputChanged, 1),
                                                       SLOT(ICaptureIOCallback, OnIOError, 2)}),
      Table<ICaptureIOApi>(
          "ICaptureIOApi",
          {SLOT(ICaptureIOApi, SetCallback, 1), SLOT(ICaptureIOApi, Start, 2),
           SLOT(ICaptureIOApi, Stop, 3), SLOT(ICaptureIOApi, GetInputCount, 4),
           SLOT(ICaptureIOApi, GetOutputCount, 5), SLOT(ICaptureIOApi, SetOutput, 6)}),
      Table<IIPFrame>("IIPFrame",
                      {SLOT(IIPFrame, UnusedSlot1, 1), SLOT(IIPFrame, GetData, 2),
                       SLOT(IIPFrame, UnusedSlot3, 3), SLOT(IIPFrame, SetDataLength, 4),
                       SLOT(IIPFrame, Finish, 5), SLOT(IIPFrame, UnusedSlot6, 6),
                       SLOT(IIPFrame, UnusedSlot7, 7), SLOT(IIPFrame, UnusedSlot8, 8),
                       SLOT(IIPFrame, UnusedSlot9, 9), SLOT(IIPFrame, SetCode, 10),
                       SLOT(IIPFrame, UnusedSlot11, 11), SLOT(IIPFrame, SetHeight, 12),
                       SLOT(IIPFrame, UnusedSlot13, 13), SLOT(IIPFrame, SetWidth, 14),
                       SLOT(IIPFrame, UnusedSlot15, 15), SLOT(IIPFrame, SetSizeClass, 16)}),
      Table<IIPFrameSink>(
          "IIPFrameSink",
          {SLOT(IIPFrameSink, UnusedSlot1, 1), SLOT(IIPFrameSink, LendFrame, 2),
           SLOT(IIPFrameSink, UnusedSlot3, 3), SLOT(IIPFrameSink, UnusedSlot4, 4),
           SLOT(IIPFrameSink, UnusedSlot5, 5), SLOT(IIPFrameSink, DeliverFrame, 6)}),
      Table<CIPCaptureIOBaseHandlerIf>("CIPCaptureIOBaseHandlerIf",
                                       {SLOT(CIPCaptureIOBaseHandlerIf, GetDriverName, 1),
                                        SLOT(CIPCaptureIOBaseHandlerIf, GetPort, 2),
                                        SLOT(CIPCaptureIOBaseHandlerIf, GetAddress, 3),
                                        SLOT(CIPCaptureIOBaseHandlerIf, GetUserName, 4),
                                        SLOT(CIPCaptureIOBaseHandlerIf, GetPassword, 5),
                                        SLOT(CIPCaptureIOBaseHandlerIf, GetDescription, 6),
                                        SLOT(CIPCaptureIOBaseHandlerIf, DebugMessage, 7)}),
      Table<IIPPTZApi>(
          "IIPPTZApi",
          {SLOT(IIPPTZApi, IsPtzSupported, 1), SLOT(IIPPTZApi, StartMove, 2),
           SLOT(IIPPTZApi, StopMove, 3), SLOT(IIPPTZApi, Center, 4), SLOT(IIPPTZApi, ZoomIn, 5),
           SLOT(IIPPTZApi, ZoomOut, 6), SLOT(IIPPTZApi, Unzoom, 7), SLOT(IIPPTZApi, AreaZoom, 8),
           SLOT(IIPPTZApi, FocusNear, 9), SLOT(IIPPTZApi, FocusFar, 10),
           SLOT(IIPPTZApi, IrisOpen, 11), SLOT(IIPPTZApi, IrisClose, 12),
           SLOT(IIPPTZApi, GetCapabilities, 13), SLOT(IIPPTZApi, GetPrepositionCount, 14),
           SLOT(IIPPTZApi, GetPrepositionName, 15), SLOT(IIPPTZApi, GotoPreposition, 16),
           SLOT(IIPPTZApi, AddPreposition, 17), SLOT(IIPPTZApi, RemovePreposition, 18),
           SLOT(IIPPTZApi, GetCurrentPrepositionName, 19)}),
      Table<IIPPTZApiEx>("IIPPTZApiEx", {SLOT(IIPPTZApiEx, IsPtzSupported, 1),
                                         SLOT(IIPPTZApiEx, GetCurrentPrepositionName, 19),
                                         SLOT(IIPPTZApiEx, QueryFeature, 20)}),
      Table<IIPPTZDriver>("IIPPTZDriver", {SLOT(IIPPTZDriver, GetPTZApi, 1)}),
      Table<IIPPTZDriverEx>("IIPPTZDriverEx", {SLOT(IIPPTZDriverEx, GetPTZApi, 1),
                                               SLOT(IIPPTZDriverEx, GetPTZApiEx, 2)}),
      Table<IIPResolution>("IIPResolution",
                           {SLOT(IIPResolution, GetWidth, 1), SLOT(IIPResolution, GetHeight, 2)}),
      Table<IIPRateSettings>("IIPRateSettings", {SLOT(IIPRateSettings, GetFramePeriod, 1),
                                                 SLOT(IIPRateSettings, UnusedSlot2, 2),
                                                 SLOT(IIPRateSettings, GetQuality, 3)}),
      Table<IIPPictureFormat>("IIPPictureFormat", {SLOT(IIPPictureFormat, UnusedSlot1, 1),
                                                   SLOT(IIPPictureFormat, UnusedSlot2, 2),
                                                   SLOT(IIPPictureFormat, GetResolution, 3)}),
      Table<IIPStreamSettings>("IIPStreamSettings", {SLOT(IIPStreamSettings, GetPictureFormat, 1),
                                                     SLOT(IIPStreamSettings, GetRateSettings, 2)}),
      Table<IIPStreamCallback>("IIPStreamCallback", {SLOT(IIPStreamCallback, OnFrame, 1),
                                                     SLOT(IIPStreamCallback, UnusedSlot2, 2),
                                                     SLOT(IIPStreamCallback, OnNoPicture, 3)}),
      Table<IIPVideoCapture>(
          "IIPVideoCapture",
          {SLOT(IIPVideoCapture, GetDeviceNumber, 1), SLOT(IIPVideoCapture, StartStream, 2),
           SLOT(IIPVideoCapture, StopStream, 3), SLOT(IIPVideoCapture, ChangeResolution, 4),
           SLOT(IIPVideoCapture, Reserved5, 5), SLOT(IIPVideoCapture, GetStreamStatus, 6),
           SLOT(IIPVideoCapture, Reserved7, 7), SLOT(IIPVideoCapture, Reserved8, 8)}),
      Table<IIPVideoCaptureEx>(
          "IIPVideoCaptureEx",
          {SLOT(IIPVideoCaptureEx, GetDeviceNumber, 1), SLOT(IIPVideoCaptureEx, Reserved8, 8),
           SLOT(IIPVideoCaptureEx, Reserved9, 9), SLOT(IIPVideoCaptureEx, Reserved10, 10)}),
  };
}

// Checks two things for each interface: that every listed function has its position, and that
// nothing follows the last one. EXPECT is used throughout, so one run reports all misplaced
// functions of all interfaces.
TEST(InterfaceSlots, EveryFunctionSitsInItsDocumentedSlot) {
  for (const Interface& table : AllInterfaces()) {
    // Starts at 0 because slot 0 is there even when a table lists nothing.
    long lastSlot = 0;
    for (const Slot& slot : table.slots) {
      // Slot 3 must be entry 3 + 2 - 1 = 4 on Linux and 3 + 1 - 1 = 3 on Windows. A function that
      // is not virtual has entry -1 and fails here too.
      EXPECT_EQ(slot.entry, slot.slot + kSlot0Entries - 1)
          << table.name << "::" << slot.function << " should be slot " << slot.slot;
      // The highest number counts, not the last line, so the order of the lines in a table does
      // not affect the length check.
      lastSlot = std::max(lastSlot, slot.slot);
    }
    // For IIPCaptureDriver, whose last slot is 4, the added function must be entry 6 on Linux and
    // 5 on Windows. One unlisted function at the end makes that 7 or 6, although every listed
    // entry is still right.
    EXPECT_EQ(table.entryAfterLast, lastSlot + kSlot0Entries)
        << table.name << " has slots after " << lastSlot;
  }
}

#if defined(_WIN32)
// Built for Windows only, because there slot 0 is a named function whose address can be taken; the
// address of a real destructor cannot. Entry 0 is stored as 1 + 0, still odd, so it is told apart
// from the -1 of a function that is not virtual.
TEST(InterfaceSlots, SlotZeroIsTheDeletingDestructorOnWindows) {
  EXPECT_EQ(TableEntry(&IIPCaptureDriver::DeletingDestructor), 0);
  EXPECT_EQ(TableEntry(&IIPPTZApi::DeletingDestructor), 0);
  EXPECT_EQ(TableEntry(&CDebugInfoIf::DeletingDestructor), 0);
  EXPECT_EQ(TableEntry(&IIPFrame::DeletingDestructor), 0);
}
#endif

// The interfaces that host/ declares, found in its headers: every one of
// them must have its table above.
std::set<std::string> DeclaredInterfaces() {
  // A set, so that the order of the headers and of the tables does not matter in the comparison.
  std::set<std::string> names;
  // The list is fixed: a header added to host/ must be entered here, otherwise its interfaces go
  // unnoticed by this check.
  const char* headers[] = {"CapabilityQuery.h", "CaptureDriver.h", "CaptureSettings.h",
                           "DebugInfo.h",       "DigitalIO.h",     "Frames.h",
                           "IOHandler.h",       "Ptz.h",           "StreamSettings.h",
                           "VideoCapture.h"};
  for (const char* header : headers) {
    // NEWORISTRA_HOST_DIR has to be defined by the build as a string; the headers are read as text
    // while the test runs, so the source tree must be present then.
    std::ifstream in(std::string(NEWORISTRA_HOST_DIR) + "/" + header);
    // Reported without stopping. The read loop then finds nothing, and the names that only this
    // header declares are also missing from the final comparison.
    EXPECT_TRUE(in.is_open()) << header;
    std::string line;
    while (std::getline(in, line)) {
      // The search goes line by line, so the macro and its closing parenthesis must stand on one
      // line. Neither macro name occurs within the other, so a line is not taken twice.
      for (const char* macro :
           {"NEWORISTRA_INTERFACE_SLOT0(", "NEWORISTRA_INTERFACE_INHERITS_SLOT0("}) {
        const size_t at = line.find(macro);
        if (at != std::string::npos) {
          const size_t start = at + std::strlen(macro);
          // Takes the text between the parentheses as it stands:
          // NEWORISTRA_INTERFACE_SLOT0(IIPFrame) gives "IIPFrame". A blank inside them would
          // become part of the name and break the comparison.
          names.insert(line.substr(start, line.find(')', start) - start));
        }
      }
      // A virtual destructor takes two table entries under this ABI, on Windows as well, so one
      // written by hand beside the macro would move the slots a host expects there.
      if (line.find("virtual ~") != std::string::npos) {
        ADD_FAILURE() << header << " declares a destructor of its own: " << line;
      }
    }
  }
  return names;
}

// Guards the tables themselves: the slot test can only check interfaces that someone has entered.
TEST(InterfaceSlots, EveryInterfaceOfTheHostHeadersHasItsTable) {
  std::set<std::string> tabled;
  for (const Interface& table : AllInterfaces()) {
    tabled.insert(table.name);
  }
  // The sets must be equal in both directions. An interface declared without a table fails, and so
  // does a table whose name is misspelled or no longer declared.
  EXPECT_EQ(DeclaredInterfaces(), tabled);
}

}  // namespace
