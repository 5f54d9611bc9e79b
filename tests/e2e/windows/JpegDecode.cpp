// Decoding on Windows: the system's Windows Imaging Component.
#include <wincodec.h>
#include <windows.h>

#include "tests/e2e/PictureChecks.h"

namespace e2etest {

namespace {

// Releases a COM object when it goes out of scope.
template <typename Interface>
class ComPointer {
public:
  ComPointer() = default;
  ~ComPointer() {
    if (object_ != nullptr) object_->Release();
  }
  // Two holders of one pointer would release it twice.
  ComPointer(const ComPointer&) = delete;
  ComPointer& operator=(const ComPointer&) = delete;
  // For a creating call to fill, once per holder: writing over a held pointer would lose its
  // reference.
  Interface** Out() { return &object_; }
  Interface* operator->() const { return object_; }
  Interface* Get() const { return object_; }

private:
  Interface* object_ = nullptr;
};

std::string Failure(const char* step, HRESULT result) {
  // A new step name has to fit here too: the longest now, of 35 characters, makes a text of 54.
  char text[96];
  wsprintfA(text, "%s failed: 0x%08lX", step, static_cast<unsigned long>(result));
  return text;
}

}  // namespace

bool DecodeJpeg(const std::vector<uint8_t>& file, unsigned& width, unsigned& height,
                std::vector<uint8_t>& rgb, std::string& problem) {
  // A file rebuilt from RTP/JPEG ends with its scan, as the camera sent it;
  // the system's decoder wants the end-of-image marker that libjpeg lets go.
  std::vector<uint8_t> whole = file;
  if (whole.size() < 2 || whole[whole.size() - 2] != 0xFF || whole[whole.size() - 1] != 0xD9) {
    whole.push_back(0xFF);
    whole.push_back(0xD9);
  }
  // Each test thread joins the multithreaded apartment (again: counted).
  const HRESULT initialised = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // A thread that joined before gets S_FALSE, which is a success and needs its CoUninitialize as
  // well. After a failure there is nothing to undo.
  if (FAILED(initialised)) {
    problem = Failure("CoInitializeEx", initialised);
    return false;
  }
  bool decoded = false;
  {
    // These live in a block of their own so that they are released, the factory last, before
    // CoUninitialize.
    ComPointer<IWICImagingFactory> factory;
    ComPointer<IWICStream> stream;
    ComPointer<IWICBitmapDecoder> decoder;
    ComPointer<IWICBitmapFrameDecode> frame;
    ComPointer<IWICFormatConverter> converter;
    HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_PPV_ARGS(factory.Out()));
    if (FAILED(result)) problem = Failure("CoCreateInstance(WICImagingFactory)", result);
    if (SUCCEEDED(result)) result = factory->CreateStream(stream.Out());
    if (SUCCEEDED(result)) {
      // The stream reads this memory in place, so whole has to outlive it.
      result = stream->InitializeFromMemory(whole.data(), static_cast<DWORD>(whole.size()));
    }
    if (SUCCEEDED(result)) {
      result = factory->CreateDecoderFromStream(stream.Get(), nullptr,
                                                WICDecodeMetadataCacheOnDemand, decoder.Out());
    }
    if (SUCCEEDED(result)) result = decoder->GetFrame(0, frame.Out());
    if (SUCCEEDED(result)) result = factory->CreateFormatConverter(converter.Out());
    if (SUCCEEDED(result)) {
      // In memory this format is red, green, blue, the order that the luminance weights in
      // BlockMeans go by.
      result =
          converter->Initialize(frame.Get(), GUID_WICPixelFormat24bppRGB, WICBitmapDitherTypeNone,
                                nullptr, 0.0, WICBitmapPaletteTypeCustom);
    }
    UINT frameWidth = 0;
    UINT frameHeight = 0;
    if (SUCCEEDED(result)) result = converter->GetSize(&frameWidth, &frameHeight);
    if (SUCCEEDED(result)) {
      rgb.assign(static_cast<size_t>(frameWidth) * frameHeight * 3, 0);
      // Rows follow each other without padding: 320x240 has a stride of 960 and fills 230400
      // bytes, the size that ShownPictureNumberOfRgb asks for.
      result =
          converter->CopyPixels(nullptr, frameWidth * 3, static_cast<UINT>(rgb.size()), rgb.data());
    }
    if (SUCCEEDED(result)) {
      // Set on success only, while rgb may have been resized already when the copy fails.
      width = frameWidth;
      height = frameHeight;
      decoded = true;
    } else if (problem.empty()) {
      // The factory's own message is kept; the steps after it share this one, with the code of the
      // first that failed.
      problem = Failure("decoding", result);
    }
  }
  CoUninitialize();
  return decoded;
}

}  // namespace e2etest
