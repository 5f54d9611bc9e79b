// A host built the way an MSVC-built recording server is (clang's msvc
// target: MSVC's class layout and calling conventions, no run-time library),
// which loads neworistra.dll with LoadLibraryW and GetProcAddress and drives
// a camera through every slot it calls, each checked by what it does:
//
//   the capability query (the description checked against the camera the
//   command line names), a Motion JPEG driver (Open, one stream whose
//   pictures are checked and stored, the digital I/O with a relay switched,
//   a PTZ move and a stored preset, Close, the delete export), an MPEG-4
//   driver (one stream, then deleted through its slot 0 while it streams).
//
// Every object is deleted through slot 0: the host's own ones by the host
// (their destructors are counted), the driver and the PTZ control by the
// host as well. What the camera saw (the relay, the serial commands, the
// ended sessions) and whether the pictures match the Linux build's are
// checked by the script that runs this host (run.sh); the host waits on the
// camera's log (the simulator's output) for the relay and the serial
// commands to arrive before it stops the threads that send them.
//
//   msvc-host.exe --library DLL --address A --port P --user U
//                 --password-file F --inputs N --outputs N --input-states S
//                 --output DIR --pictures N --preset-folder DIR --camera-log F
// S: the state the camera's inputs start in, one digit per input (1 off,
// 2 on). The exit status is the number of failed checks.
#include "CapabilityObjects.h"
#include "HostObjects.h"

namespace msvc {
namespace {

// Each step in a frame of its own (see HostMain).
#define NOINLINE __attribute__((noinline))

u32 failures = 0;

void Check(bool good, const char* what) {
  if (!good) ++failures;
  Print(Text(good ? "ok: " : "FAILED: ").Add(what).Get());
}

void CheckNumber(i64 got, i64 expected, const char* what) {
  Text line(what);
  line.Add(" (got ").AddNumber(got).Add(", expected ").AddNumber(expected).Add(")");
  Check(got == expected, line.Get());
}

struct Options {
  Text library;
  Text output;
  Text presetFolder;
  Text passwordFile;
  Text inputStates;
  Text cameraLog;
  u64 cameraLogStart = 0;  // its length when the host began
  u32 pictures = 10;
  CameraFacts camera;
};

bool ReadOptions(Options& options) {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) return false;
  for (int at = 1; at + 1 < count; at += 2) {
    const Text name = Text().AddWide(argv[at]);
    const Text value = Text().AddWide(argv[at + 1]);
    if (name.Equals("--library"))
      options.library = value;
    else if (name.Equals("--output"))
      options.output = value;
    else if (name.Equals("--preset-folder"))
      options.presetFolder = value;
    else if (name.Equals("--password-file"))
      options.passwordFile = value;
    else if (name.Equals("--input-states"))
      options.inputStates = value;
    else if (name.Equals("--camera-log"))
      options.cameraLog = value;
    else if (name.Equals("--pictures"))
      options.pictures = static_cast<u32>(ReadNumber(value.Get()));
    else if (name.Equals("--address"))
      options.camera.address = value;
    else if (name.Equals("--port"))
      options.camera.port = static_cast<u16>(ReadNumber(value.Get()));
    else if (name.Equals("--user"))
      options.camera.user = value;
    else if (name.Equals("--inputs"))
      options.camera.inputs = static_cast<u32>(ReadNumber(value.Get()));
    else if (name.Equals("--outputs"))
      options.camera.outputs = static_cast<u32>(ReadNumber(value.Get()));
    else
      return false;
  }
  return count % 2 == 1 && options.library.Length() > 0 && options.output.Length() > 0 &&
         options.camera.address.Length() > 0 && options.cameraLog.Length() > 0 &&
         options.pictures > 0;
}

// The password: the first line of the password file.
bool ReadPassword(Options& options) {
  wchar_t name[300];
  options.passwordFile.ToWide(name, 300);
  char buffer[256];
  u32 length = 0;
  if (!ReadWholeFile(name, buffer, sizeof buffer, length)) return false;
  for (u32 at = 0; at < length; ++at) {
    if (buffer[at] == '\r' || buffer[at] == '\n') buffer[at] = 0;
  }
  options.camera.password = Text(buffer);
  return true;
}

// Waits until the camera's log shows each of the `count` `parts` in a line
// written since the host began; false when it has not within `timeoutMs`.
bool CameraLogShows(const Options& options, const char* const* parts, u32 count, u32 timeoutMs) {
  wchar_t name[300];
  options.cameraLog.ToWide(name, 300);
  return WaitFor([&] { return LinesContain(name, options.cameraLogStart, parts, count); },
                 timeoutMs);
}

struct Library {
  void* module = nullptr;
  CreateFunction create[4] = {};
  DeleteFunction destroy[4] = {};
  InitQueryFunction initQuery = nullptr;
  StartQueryFunction startQuery = nullptr;
  EndQueryFunction uninitQuery = nullptr;
  EndQueryFunction terminateQuery = nullptr;
};

template <typename Function>
Function Resolve(void* module, const char* name) {
  return reinterpret_cast<Function>(GetProcAddress(module, name));
}

bool Load(const Text& file, Library& library) {
  wchar_t name[300];
  file.ToWide(name, 300);
  library.module = LoadLibraryW(name);
  if (library.module == nullptr) {
    Print(Text("LoadLibraryW failed, error ").AddNumber(GetLastError()).Get());
    return false;
  }
  const char* creates[4] = {"CreateIPCapture", "CreateIPCaptureEx", "CreateIPCaptureEx2",
                            "CreateIPCaptureEx3"};
  const char* deletes[4] = {"DeleteIPCapture", "DeleteIPCaptureEx", "DeleteIPCaptureEx2",
                            "DeleteIPCaptureEx3"};
  bool all = true;
  for (u32 at = 0; at < 4; ++at) {
    library.create[at] = Resolve<CreateFunction>(library.module, creates[at]);
    library.destroy[at] = Resolve<DeleteFunction>(library.module, deletes[at]);
    all = all && library.create[at] != nullptr && library.destroy[at] != nullptr;
  }
  library.initQuery = Resolve<InitQueryFunction>(library.module, "InitCapabilityQuery");
  library.startQuery = Resolve<StartQueryFunction>(library.module, "StartCapabilityQuery");
  library.uninitQuery = Resolve<EndQueryFunction>(library.module, "UninitCapabilityQuery");
  library.terminateQuery = Resolve<EndQueryFunction>(library.module, "TerminateCapabilityQuery");
  return all && library.initQuery != nullptr && library.startQuery != nullptr &&
         library.uninitQuery != nullptr && library.terminateQuery != nullptr;
}

// The capability query; the numbered settings the driver takes are set from
// the defaults it describes, as a host does.
NOINLINE void QueryCamera(const Library& library, Options& options) {
  CameraFacts& camera = options.camera;
  QueryCallback* callback = new QueryCallback();
  CapabilityDescription* description = new CapabilityDescription();
  CheckNumber(library.initQuery(callback, 1), 1, "InitCapabilityQuery registers the callback");
  CheckNumber(library.initQuery(callback, 1), 0, "a second InitCapabilityQuery is refused");
  CheckNumber(library.startQuery(camera.address.Get(), camera.port, camera.user.Get(),
                                 camera.password.Get(), description),
              1, "StartCapabilityQuery starts the query");
  Check(WaitFor([&] { return callback->Succeeded() + callback->Failed() > 0; }, 30000),
        "the query calls back");
  CheckNumber(callback->Succeeded(), 1, "OnQuerySucceeded (slot 2), once");
  CheckNumber(callback->Failed(), 0, "no OnQueryFailed (slot 3)");
  CheckNumber(library.terminateQuery(), 1, "TerminateCapabilityQuery");
  CheckNumber(library.uninitQuery(), 1, "UninitCapabilityQuery");
  CheckNumber(library.initQuery(callback, 1), 1, "after UninitCapabilityQuery a new Init is taken");
  CheckNumber(library.uninitQuery(), 1, "UninitCapabilityQuery again");

  CheckNumber(description->Capability(2), camera.inputs, "SetCapability: the camera's inputs");
  CheckNumber(description->Capability(3), camera.outputs, "SetCapability: the camera's relays");
  CheckNumber(description->Capability(7), 1, "SetCapability: Motion JPEG");
  CheckNumber(description->Capability(6), 1, "SetCapability: MPEG-4");
  CheckNumber(description->Capability(1), 1, "SetCapability: a serial port");
  Check(description->Model().Length() > 0,
        Text("SetModelName: \"").Add(description->Model().Get()).Add("\"").Get());
  const TextField* address = description->Field(1);
  Check(address != nullptr && address->text_.Equals(camera.address.Get()),
        "GetAddressField(1) gets the camera's address");
  const TextField* port = description->Field(2);
  Check(port != nullptr && ReadNumber(port->text_.Get()) == camera.port,
        "GetAddressField(2) gets the camera's HTTP port");
  const SettingEntry* group = description->Setting(2);
  Check(group != nullptr && group->name_.Equals("Camera group") && group->value_.Equals("1"),
        "GetSetting(2): name \"Camera group\", default \"1\"");
  const SettingEntry* mac = description->Setting(9);
  Check(mac != nullptr && mac->name_.Equals("MAC") && mac->value_.Length() == 12,
        "GetSetting(9): the camera's MAC address");
  Check(description->ResolutionCount() > 0 && description->ResolutionAt(0)->width_ > 0,
        "AddResolutionEntry: resolutions with their sizes");
  const ValueList* intervals = description->List(1);
  Check(intervals != nullptr && intervals->default_ == 200 && intervals->count_ > 0,
        "GetValueList(1): frame intervals, default 200 ms");
  const ValueList* qualities = description->List(3);
  Check(qualities != nullptr && qualities->default_ == 60,
        "GetValueList(3): qualities, default 60");

  camera.parameters[1] = Text("5000");
  for (u32 index = 2; index <= 9; ++index) {
    const SettingEntry* setting = description->Setting(index);
    if (setting != nullptr) camera.parameters[index] = setting->value_;
  }
  delete description;
  delete callback;
}

Text PictureFolder(const Options& options, const char* format) {
  Text folder(options.output.Get());
  folder.Add("\\").Add(format);
  wchar_t name[300];
  folder.ToWide(name, 300);
  CreateDirectoryW(name, nullptr);
  return folder;
}

// Streams index 0 until `pictures` are delivered; the video capture object
// is the driver's.
NOINLINE void StreamPictures(IIPVideoCaptureEx* video, StreamCallback* callback,
                             IIPStreamSettings* settings, FrameSink* sink, u32 pictures,
                             const char* format) {
  Check(video->StartStream(0, callback, settings), Text("StartStream(0) ").Add(format).Get());
  Check(!video->StartStream(0, callback, settings), "StartStream(0) again is refused: it runs");
  Check(!video->StartStream(16, callback, settings), "StartStream(16) is refused");
  Check(WaitFor([&] { return sink->Delivered() >= pictures; }, 40000),
        Text("the frame sink gets ").AddNumber(pictures).Add(" pictures").Get());
}

NOINLINE void CheckPictures(const FrameSink* sink, const StreamCallback* callback, u32 pictures) {
  CheckNumber(sink->Faults(), 0, "every picture right: code, size, size class, Finish, OnFrame");
  CheckNumber(sink->Written(), pictures, "pictures written");
  Check(callback->Shown() >= sink->Delivered(), "OnFrame (slot 1) saw every delivered picture");
}

// The driver's digital I/O: inputs as the camera has them, one relay
// switched on (the camera's log shows it).
NOINLINE void DriveDigitalIO(IIPCaptureDriverEx3* driver, const Options& options,
                             IoCallback* callback) {
  ICaptureIOApi* io = driver->GetIOApi();
  Check(io != nullptr, "GetIOApi (slot 4) gives the digital I/O");
  if (io == nullptr) return;
  Check(io->SetCallback(callback), "SetCallback");
  CheckNumber(io->GetInputCount(), options.camera.inputs, "GetInputCount");
  CheckNumber(io->GetOutputCount(), options.camera.outputs, "GetOutputCount");
  Check(io->Start(), "digital I/O Start");
  const Text& states = options.inputStates;
  Check(WaitFor(
            [&] {
              for (u32 index = 0; index < states.Length(); ++index) {
                if (callback->State(index) != states.Get()[index] - '0') return false;
              }
              return true;
            },
            10000),
        Text("OnInputChanged reports the inputs as the camera has them: ").Add(states.Get()).Get());
  Check(io->SetOutput(0, 2), "SetOutput(0, on) is queued");
  // Stop drops what the output thread has not written yet.
  const char* relayOn[] = {"relay 1 set to 1"};
  Check(CameraLogShows(options, relayOn, 1, 10000), "the output thread switches the relay on");
  Check(io->Stop(), "digital I/O Stop");
}

// A pan to the left for half a second and a stored preset; the camera's
// decoded serial log and the preset file show them.
NOINLINE void DrivePtz(IIPCaptureDriverEx3* driver, const Options& options) {
  IIPPTZDriverEx* ptz = driver->GetPTZDriverEx();
  Check(ptz != nullptr && ptz == driver->GetPTZDriver(),
        "GetPTZDriverEx (slot 9) and GetPTZDriver (slot 6) give the PTZ driver");
  if (ptz == nullptr) return;
  IIPPTZApiEx* control = ptz->GetPTZApiEx(0);
  Check(control != nullptr && ptz->GetPTZApi(0) == control,
        "GetPTZApiEx(0) (slot 2) and GetPTZApi(0) (slot 1) give one control");
  if (control == nullptr) return;
  CheckNumber(control->IsPtzSupported(), 1, "IsPtzSupported");
  CheckNumber(control->StartMove(0, 5), kPtzOk, "StartMove(left, 5)");
  Sleep(500);
  CheckNumber(control->StopMove(), kPtzOk, "StopMove");
  CheckNumber(control->AddPreposition("Gate"), kPtzOk, "AddPreposition(\"Gate\")");
  CheckNumber(control->GetPrepositionCount(), 1, "GetPrepositionCount");
  char name[64] = {};
  CheckNumber(control->GetPrepositionName(0, name, sizeof name), kPtzOk, "GetPrepositionName(0)");
  Check(SameText(name, "Gate"), Text("preset 0 is \"").Add(name).Add("\"").Get());
  // The control's command thread sends them before the control goes.
  const char* commands[] = {"Pelco-D pan left", ": Pelco-D stop", "Pelco-D store preset"};
  Check(CameraLogShows(options, commands, 3, 10000),
        "the camera's serial port gets the pan, the stop and the preset");

  Text file(options.presetFolder.Get());
  file.Add("\\Pixord_").Add(options.camera.parameters[9].Get()).Add(".preset");
  wchar_t wide[300];
  file.ToWide(wide, 300);
  char* content = new char[8192];
  u32 length = 0;
  Check(ReadWholeFile(wide, content, 8192, length) && Text(content).Contains("Gate"),
        Text("the preset file ").Add(file.Get()).Add(" holds \"Gate\"").Get());
  delete[] content;

  delete control;  // through slot 0: the driver forgets it
  IIPPTZApiEx* again = ptz->GetPTZApiEx(0);
  Check(again != nullptr && again->GetPrepositionCount() == 1,
        "after the control's slot 0, a new control reads the stored preset");
}

// The host's objects for one driver of `format`, each deleted through its
// slot 0 when the run ends.
struct DriverHostObjects {
  DriverHostObjects(const Options& options, u32 format, const wchar_t* folder)
      : debug(new DebugReceiver()),
        sink(new FrameSink(format, folder, options.pictures, 720, 480)),
        settings(new CaptureSettings(options.camera, format)),
        resolution(new Resolution(640, 480)),
        pictureFormat(new PictureFormat(resolution)),
        rate(new RateSettings(100, 60)),
        stream(new StreamSettings(pictureFormat, rate)),
        callback(new StreamCallback()) {}
  ~DriverHostObjects() {
    delete callback;
    delete stream;
    delete rate;
    delete pictureFormat;
    delete resolution;
    delete settings;
    delete sink;
    delete debug;
  }
  DebugReceiver* debug;
  FrameSink* sink;
  CaptureSettings* settings;
  Resolution* resolution;
  PictureFormat* pictureFormat;
  RateSettings* rate;
  StreamSettings* stream;
  StreamCallback* callback;
};

NOINLINE void RunMotionJpegDriver(const Library& library, Options& options) {
  const Text folder = PictureFolder(options, "mjpeg");
  wchar_t wide[300];
  folder.ToWide(wide, 300);
  DriverHostObjects host(options, kMotionJpeg, wide);
  DebugReceiver* debug = host.debug;
  FrameSink* sink = host.sink;
  StreamCallback* callback = host.callback;
  IoCallback* io = new IoCallback();

  IIPCaptureDriverEx3* driver = library.create[3]();
  Check(driver != nullptr, "CreateIPCaptureEx3 gives a driver");
  if (driver != nullptr) {
    Check(driver->ReservedEx() == nullptr && driver->ReservedEx2() == nullptr,
          "slots 5 and 7 answer null");
    Check(driver->Open(debug, sink, host.settings), "Open (slot 1), Motion JPEG");
    const Text notice = debug->OpenedNotice();
    Check(notice.Contains("device model: Pixord") &&
              notice.Contains(Text("address: ").Add(options.camera.address.Get()).Get()),
          Text("the debug receiver gets the opened notice: ").Add(notice.Get()).Get());
    IIPVideoCaptureEx* video = driver->GetVideoCaptureEx();
    Check(video != nullptr && video == driver->GetVideoCapture(),
          "GetVideoCaptureEx (slot 8) and GetVideoCapture (slot 3) give one object");
    if (video != nullptr) {
      CheckNumber(video->GetDeviceNumber(), 1, "GetDeviceNumber");
      StreamPictures(video, callback, host.stream, sink, options.pictures, "Motion JPEG");
      Check(video->StopStream(0), "StopStream(0)");
      const u32 stopped = sink->Delivered();
      Sleep(1500);
      CheckNumber(sink->Delivered(), stopped, "no picture after StopStream");
      Check(!video->StopStream(0), "StopStream(0) again: no stream");
      CheckPictures(sink, callback, options.pictures);
    }
    DriveDigitalIO(driver, options, io);
    DrivePtz(driver, options);
    driver->Close();
    Check(driver->GetVideoCapture() == nullptr && driver->GetIOApi() == nullptr,
          "Close (slot 2) deletes the driver's objects");
    CheckNumber(debug->Failures(), 0, "no failure message from the driver");
    library.destroy[3](driver);
  }
  delete io;
}

// Deleted through slot 0 while it streams: the stream ends with it (the
// camera's log shows the session stopped).
NOINLINE void RunMpeg4Driver(const Library& library, Options& options) {
  const Text folder = PictureFolder(options, "mpeg4");
  wchar_t wide[300];
  folder.ToWide(wide, 300);
  DriverHostObjects host(options, kMpeg4, wide);
  DebugReceiver* debug = host.debug;
  FrameSink* sink = host.sink;
  StreamCallback* callback = host.callback;

  IIPCaptureDriverEx3* driver = library.create[0]();
  Check(driver != nullptr, "CreateIPCapture gives a driver");
  if (driver != nullptr) {
    Check(driver->Open(debug, sink, host.settings), "Open (slot 1), MPEG-4");
    IIPVideoCaptureEx* video = driver->GetVideoCaptureEx();
    if (video != nullptr) {
      StreamPictures(video, callback, host.stream, sink, options.pictures, "MPEG-4");
    }
    CheckNumber(debug->Failures(), 0, "no failure message from the driver");
    delete driver;  // slot 0 while streaming: stops and frees everything
    const u32 deleted = sink->Delivered();
    Sleep(1500);
    CheckNumber(sink->Delivered(), deleted, "no picture after the driver's slot 0");
    CheckPictures(sink, callback, options.pictures);
  }
}

int Run(Options& options) {
  if (!ReadOptions(options) || !ReadPassword(options)) {
    Print(
        "usage: msvc-host.exe --library DLL --address A --port P --user U --password-file F "
        "--inputs N --outputs N --input-states S --output DIR --pictures N --preset-folder DIR "
        "--camera-log F");
    return 100;
  }
  wchar_t cameraLog[300];
  options.cameraLog.ToWide(cameraLog, 300);
  options.cameraLogStart = FileLength(cameraLog);
  Library library;
  Check(Load(options.library, library), "LoadLibraryW and the twelve exports");
  if (library.module == nullptr) return static_cast<int>(failures);
  QueryCamera(library, options);
  RunMotionJpegDriver(library, options);
  RunMpeg4Driver(library, options);
  CheckNumber(Tally().destroyed.Get(), Tally().made.Get(),
              "every host object destroyed through its slot 0");
  CheckNumber(Tally().wrongSlots.Get(), 0, "no call of a slot the library must not call");
  FreeLibrary(library.module);
  Print(Text("msvc-host: ").AddNumber(failures).Add(" failed checks").Get());
  return static_cast<int>(failures);
}

}  // namespace
}  // namespace msvc

// The options live on the heap: without stack probes (there is no run-time
// library to give them) no frame may pass the stack's guard page, so every
// frame stays below a page (-Wframe-larger-than).
extern "C" void HostMain() {
  msvc::Options* options = new msvc::Options();
  ExitProcess(static_cast<u32>(msvc::Run(*options)));
}
