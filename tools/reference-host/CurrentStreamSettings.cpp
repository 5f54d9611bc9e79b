/*
 * Asks a camera for its settings page over HTTP and turns the key=value answer into the host's
 * terms: format, size, rate, standard and a quality from 0 to 100. ReadCurrentStreamSettings makes
 * the request and hands the body to ParseCurrentStreamSettings, which fills the settings and lists
 * what is missing. The two groups differ in page, keys, sizes and quality formulas. Quality is
 * found backwards, by trying each host quality in the driver's formula until the camera's number
 * is met or approached.
 */
#include "CurrentStreamSettings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

#include "HostTypes.h"

namespace {

using korvel::ipcapture::kVideoFormatMotionJpeg;
using korvel::ipcapture::kVideoFormatMpeg4;

constexpr const char kGroup1Page[] = "/multimedia.cgi?action=retrieve";
constexpr const char kGroup2Page[] = "/GetMultimedia.cgi";
constexpr uint16_t kUsualQuality = 60;  // the host's default: preferred among equals
// Group 2's MPEG-4 bit rates, by the host's quality / 10 - 1.
constexpr uint32_t kGroup2BitRates[] = {64, 96, 128, 192, 256, 320, 384, 448, 512, 576};

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string Trimmed(const std::string& text) {
  const size_t start = text.find_first_not_of(" \t");
  // Line ends need no trimming here, as Items has already split at them.
  const size_t end = text.find_last_not_of(" \t");
  return start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
}

// The items of an answer, by lower-case key: a value ends at "&", a line
// end or "<" (group 2 ends each item with "<br>"); the first of a key counts.
std::map<std::string, std::string> Items(const std::string& body) {
  std::map<std::string, std::string> items;
  size_t at = 0;
  while (at < body.size()) {
    // "Fps=5<br>Mode=x" splits into "Fps=5" and "br>Mode=x". A "\r\n" yields an empty piece, which
    // has no "=" and is dropped.
    size_t end = body.find_first_of("&\r\n<", at);
    if (end == std::string::npos) end = body.size();
    std::string item = body.substr(at, end - at);
    // What is left of a tag before the item: "br>Fps=5".
    const size_t equals = item.find('=');
    // Searching backwards from the "=" finds only a ">" in front of it.
    const size_t tagEnd = item.rfind('>', equals);
    if (equals != std::string::npos && tagEnd != std::string::npos) item.erase(0, tagEnd + 1);
    const size_t split = item.find('=');
    if (split != std::string::npos) {
      // emplace leaves an existing key alone, which makes the first one count. The split is at the
      // first "=", so a value may contain others.
      items.emplace(Lower(Trimmed(item.substr(0, split))), Trimmed(item.substr(split + 1)));
    }
    at = end + 1;
  }
  return items;
}

// A whole decimal number.
std::optional<uint32_t> Number(const std::string& text) {
  // Nine digits always fit 32 bits, so strtoul cannot overflow. Empty text, "-1" and "5.0" all
  // count as no number.
  if (text.empty() || text.size() > 9 ||
      !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}

// Names must be lower-case here, since SizeOf lowers only the name it is given.
struct NamedSize {
  const char* name;
  uint16_t width;
  uint16_t ntscHeight;
  uint16_t palHeight;
};

// The sizes the driver asks by each name (its group 1 choice is by bounds:
// these sizes give the names back).
constexpr NamedSize kGroup1Sizes[] = {
    {"d1", 720, 480, 576}, {"cif", 352, 240, 288}, {"qcif", 176, 112, 144}};
// Not interchangeable with group 1's table: qcif under NTSC is 120 high here and 112 there.
constexpr NamedSize kGroup2Sizes[] = {{"sxga", 1280, 1024, 1024}, {"vga", 640, 480, 480},
                                      {"qvga", 320, 240, 240},    {"qqvga", 160, 120, 120},
                                      {"d1", 720, 480, 576},      {"cif", 352, 240, 288},
                                      {"qcif", 176, 120, 144}};

// An unknown name leaves width and height untouched, which is how the size later comes to be
// listed as missing.
template <size_t N>
bool SizeOf(const NamedSize (&sizes)[N], const std::string& name, bool ntsc,
            CurrentStreamSettings& settings) {
  for (const NamedSize& size : sizes) {
    if (Lower(name) == size.name) {
      settings.width = size.width;
      settings.height = ntsc ? size.ntscHeight : size.palHeight;
      return true;
    }
  }
  return false;
}

// The camera's quality number the driver sends for a host's quality, as
// it computes it; nullopt where it sends none.
std::optional<int64_t> Group1JpegNumber(uint16_t quality, const QualityBounds& bounds) {
  // A better quality gives a smaller number. With bounds 0 to 30, quality 60 gives 0 + 1 + 40 * 30
  // / 100 = 13, and quality 100 gives 1.
  return bounds.minJpeg + 1 +
         (static_cast<int64_t>(100 - quality) * (bounds.maxJpeg - bounds.minJpeg)) / 100;
}

std::optional<int64_t> Group1TargetRate(uint16_t quality, const QualityBounds& bounds) {
  if (bounds.bitRates.size() < 2) return std::nullopt;
  // The target is a point between the bounds, then moved to the nearer listed rate around it. With
  // bounds 64 to 1024, quality 60 gives 64 + 576 = 640; between listed rates 512 and 768 that is a
  // tie, which goes to the higher, 768. A target that no neighbouring pair encloses gives no
  // number.
  int64_t target =
      bounds.minMpeg + (static_cast<int64_t>(bounds.maxMpeg - bounds.minMpeg) * quality) / 100;
  target = std::max<int64_t>(std::min<int64_t>(target, bounds.maxMpeg), bounds.minMpeg);
  for (size_t i = 0; i + 1 < bounds.bitRates.size(); ++i) {
    const int64_t a = bounds.bitRates[i];
    const int64_t b = bounds.bitRates[i + 1];
    if (a <= target && target <= b) return target - a < b - target ? a : b;
  }
  return std::nullopt;
}

std::optional<int64_t> Group2JpegNumber(uint16_t quality, const QualityBounds&) {
  // Here a better quality gives a larger number, unlike group 1: 0 to 19 give 1, 60 gives 4, and
  // 100 would give 6 but is held at 5.
  return std::min(std::max(quality / 20 + 1, 1), 5);
}

std::optional<int64_t> Group2BitRate(uint16_t quality, const QualityBounds&) {
  // Quality 60 gives index 5, thus 320. Everything below 20 shares index 0, and 100 reaches the
  // last entry, index 9.
  return kGroup2BitRates[std::min(std::max(quality / 10 - 1, 0), 9)];
}

using QualityNumber = std::optional<int64_t> (*)(uint16_t, const QualityBounds&);

// The host's quality that gives `wanted`: of those that give it the one
// nearest the usual quality; without one, the quality that comes nearest.
void ChooseQuality(QualityNumber number, int64_t wanted, const QualityBounds& bounds,
                   CurrentStreamSettings& settings) {
  std::optional<uint16_t> best;
  int64_t bestDistance = 0;
  for (uint16_t quality = 0; quality <= 100; ++quality) {
    const std::optional<int64_t> sent = number(quality, bounds);
    if (!sent) continue;
    // The distance from the usual quality is at most 60, so the factor 1000 makes it decide only
    // between equally good numbers. For a group 2 bit rate of 128, qualities 30 to 39 all match
    // and 39 wins.
    const int64_t distance = std::llabs(*sent - wanted) * 1000 + std::abs(quality - kUsualQuality);
    if (!best || distance < bestDistance) {
      best = quality;
      bestDistance = distance;
    }
  }
  // Stays empty when the formula gave no number for any quality; the test of best then keeps the
  // next line from reading it.
  settings.quality = best;
  settings.qualityExact = best && *number(*best, bounds) == wanted;
}

// The items of one group's page, under the host's names.
struct PageKeys {
  // The lookup keys must be lower-case, because Items stores them so; only the last two members
  // keep the camera's spelling, for display.
  const char* standard;
  const char* resolution;
  const char* format;
  const char* otherFormat;  // a second key for the format, or null
  const char* rate;
  const char* jpegQuality;
  const char* bitRate;
  const char* jpegQualityName;  // as the camera writes them
  const char* bitRateName;
};

constexpr PageKeys kGroup1Keys = {"tv_standard", "resolution", "vformat",  "mode",      "fps",
                                  "const_qu",    "targetrate", "const_qu", "targetrate"};
constexpr PageKeys kGroup2Keys = {"format",       "resolution", "mode",         nullptr,  "fps",
                                  "jpeg_quality", "bitrate",    "Jpeg_Quality", "Bitrate"};

std::string Value(const std::map<std::string, std::string>& items, const char* key) {
  if (key == nullptr) return std::string();
  const auto found = items.find(key);
  return found == items.end() ? std::string() : found->second;
}

void ReadQuality(uint32_t group, const std::map<std::string, std::string>& items,
                 const PageKeys& keys, const QualityBounds& bounds,
                 CurrentStreamSettings& settings) {
  // The format decides which key and which formula apply, so without it the number cannot be read.
  if (!settings.videoFormat) return;
  const bool jpeg = *settings.videoFormat == kVideoFormatMotionJpeg;
  const char* key = jpeg ? keys.jpegQuality : keys.bitRate;
  const std::optional<uint32_t> told = Number(Value(items, key));
  if (!told) return;
  settings.cameraQuality =
      std::string(jpeg ? keys.jpegQualityName : keys.bitRateName) + "=" + std::to_string(*told);
  QualityNumber number = group == 1 ? (jpeg ? Group1JpegNumber : Group1TargetRate)
                                    : (jpeg ? Group2JpegNumber : Group2BitRate);
  ChooseQuality(number, *told, bounds, settings);
}

std::optional<uint32_t> FormatNamed(const std::string& name) {
  const std::string lower = Lower(name);
  if (lower == "mjpeg" || lower == "jpeg") return kVideoFormatMotionJpeg;
  if (lower == "mpeg4") return kVideoFormatMpeg4;
  return std::nullopt;
}

// The rate the driver sends for a frame period (group 1 rounds, group 2
// truncates).
uint32_t RateSent(uint32_t group, uint32_t periodMs) {
  // The period must not be 0. The groups differ at 67 ms: 1000 / 67 is 14.9, which group 1 rounds
  // to 15 and group 2 cuts to 14.
  return group == 1 ? static_cast<uint32_t>(1000.0 / periodMs + 0.5) : 1000 / periodMs;
}

// Null keeps the default, but text that does not start with a number becomes 0.
int32_t AtolOf(const char* text, int32_t otherwise) {
  return text == nullptr ? otherwise : static_cast<int32_t>(std::atol(text));
}

}  // namespace

QualityBounds QualityBounds::FromTexts(const char* maxJpeg, const char* minJpeg,
                                       const char* maxMpeg, const char* minMpeg,
                                       const char* bitRateList) {
  QualityBounds bounds;
  bounds.maxJpeg = AtolOf(maxJpeg, bounds.maxJpeg);
  bounds.minJpeg = AtolOf(minJpeg, bounds.minJpeg);
  bounds.maxMpeg = AtolOf(maxMpeg, bounds.maxMpeg);
  bounds.minMpeg = AtolOf(minMpeg, bounds.minMpeg);
  if (bitRateList != nullptr) {
    // As the driver reads it: each number ends at a comma, "e" ends the list.
    bounds.bitRates.clear();
    std::string gathered;
    // A number is stored only when its comma comes: "64,128,e" gives both, "64,128e" only 64. With
    // fewer than two rates Group1TargetRate gives no number.
    for (const char* at = bitRateList; *at != '\0' && *at != 'e'; ++at) {
      if (*at == ',') {
        bounds.bitRates.push_back(static_cast<uint32_t>(std::atol(gathered.c_str())));
        gathered.clear();
      } else {
        gathered += *at;
      }
    }
  }
  return bounds;
}

// Gives 0 when the wanted format is the one the camera already reports, or when its rate is
// unknown.
uint16_t CurrentStreamSettings::FramePeriodFor(uint32_t group, uint32_t format) const {
  if ((videoFormat && *videoFormat == format) || !framesPerSecond || *framesPerSecond == 0) {
    return 0;
  }
  const uint32_t rate = *framesPerSecond;
  // The period nearest 1000 / rate whose rate the driver sends is the rate.
  const int64_t guess = std::max<int64_t>(1, 1000 / rate);
  // Rounding can make the first guess miss. For rate 28 in group 1 the guess 35 would send 29, as
  // would 34, but 36 sends 28 and is taken. For rate 60 no period from 13 to 19 fits, so the guess
  // 16 is returned. The check for at least 1 keeps RateSent from dividing by zero.
  for (int64_t offset = 0; offset <= 3; ++offset) {
    for (const int64_t period : {guess - offset, guess + offset}) {
      if (period >= 1 && RateSent(group, static_cast<uint32_t>(period)) == rate) {
        return static_cast<uint16_t>(std::min<int64_t>(period, 65535));
      }
    }
  }
  return static_cast<uint16_t>(std::min<int64_t>(guess, 65535));
}

// Gives for example "Motion JPEG 640x480, 15 pictures/s, quality 60 (Jpeg_Quality=4), NTSC", with
// "?" for each unknown part. A Jpeg_Quality of 7 is beyond the formula's 5, so quality 80 is shown
// and marked as the nearest.
std::string CurrentStreamSettings::Describe() const {
  std::string text = !videoFormat                             ? "?"
                     : *videoFormat == kVideoFormatMotionJpeg ? "Motion JPEG"
                                                              : "MPEG-4";
  text += " ";
  text += width && height ? std::to_string(*width) + "x" + std::to_string(*height) : "?";
  text += ", " + (framesPerSecond ? std::to_string(*framesPerSecond) : std::string("?")) +
          " pictures/s, quality ";
  text += quality ? std::to_string(*quality) : std::string("?");
  if (!cameraQuality.empty()) {
    text += " (" + cameraQuality + (qualityExact ? "" : ", out of reach: the nearest") + ")";
  }
  text += ", ";
  text += !ntsc ? "?" : *ntsc ? "NTSC" : "PAL";
  return text;
}

const char* CurrentStreamSettingsPage(uint32_t group) {
  return group == 2 ? kGroup2Page : kGroup1Page;
}

void ParseCurrentStreamSettings(uint32_t group, const std::string& body,
                                const QualityBounds& bounds, StreamSettingsReading& reading) {
  const std::map<std::string, std::string> items = Items(body);
  const PageKeys& keys = group == 2 ? kGroup2Keys : kGroup1Keys;
  // Settings are not reset first, and an item the page lacks can leave an older value standing, so
  // pass a fresh reading.
  CurrentStreamSettings& settings = reading.settings;
  const std::string standard = Lower(Value(items, keys.standard));
  if (standard == "ntsc" || standard == "pal") settings.ntsc = standard == "ntsc";
  settings.videoFormat = FormatNamed(Value(items, keys.format));
  // Group 2 has no second key; Value turns the null into an empty text, which names no format.
  if (!settings.videoFormat) settings.videoFormat = FormatNamed(Value(items, keys.otherFormat));
  // Without a known standard the NTSC height is assumed, so "d1" becomes 720x480. The standard
  // itself stays unset and is listed as missing.
  const bool ntsc = settings.ntsc.value_or(true);
  const std::string resolution = Value(items, keys.resolution);
  if (group == 2) {
    SizeOf(kGroup2Sizes, resolution, ntsc, settings);
  } else {
    SizeOf(kGroup1Sizes, resolution, ntsc, settings);
  }
  const std::optional<uint32_t> rate = Number(Value(items, keys.rate));
  // A rate of 0 counts as not told.
  if (rate && *rate > 0) settings.framesPerSecond = rate;
  // Must follow the format, which ReadQuality takes from settings.
  ReadQuality(group, items, keys, bounds, settings);

  reading.missing.clear();
  if (!settings.videoFormat) reading.missing.push_back("format");
  if (!settings.ntsc) reading.missing.push_back("standard");
  if (!settings.width) reading.missing.push_back("size");
  if (!settings.framesPerSecond) reading.missing.push_back("rate");
  if (!settings.quality) reading.missing.push_back("quality");
}

StreamSettingsReading ReadCurrentStreamSettings(const CameraAccess& camera, uint32_t group,
                                                const QualityBounds& bounds) {
  StreamSettingsReading reading;
  reading.page = CurrentStreamSettingsPage(group);
  const CameraProbe probe(camera.address, camera.timeoutMs);
  reading.answer = probe.HttpGet(camera.port, reading.page, camera.user, camera.password);
  const std::string where = camera.address + ":" + std::to_string(camera.port) + reading.page;
  // No answer and a status other than 200 both return before parsing, with the reason in problem
  // and the settings unfilled.
  if (reading.answer.outcome != ProbeResult::Outcome::Answered) {
    reading.problem = where + ": " + DescribeProbeFailure(reading.answer, camera.timeoutMs);
    return reading;
  }
  if (reading.answer.status != 200) {
    reading.problem = where + " answers HTTP " + std::to_string(reading.answer.status);
    return reading;
  }
  ParseCurrentStreamSettings(group, reading.answer.body, bounds, reading);
  // Five is the number of items ParseCurrentStreamSettings can list as missing, so the two must
  // change together. A partly understood page sets no problem; the caller sees the gaps in
  // missing.
  if (reading.missing.size() == 5) {
    reading.problem = where + " answers, but tells none of the stream settings";
  }
  return reading;
}
