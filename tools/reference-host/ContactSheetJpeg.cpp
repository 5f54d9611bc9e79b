// The contact sheet's decoding and encoding, with libjpeg.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ContactSheet.h"

// clang-format off
#include <jpeglib.h>
// clang-format on

#include "BitmapFont.h"

namespace {

constexpr uint8_t kBackground = 40;
constexpr uint8_t kLabelGrey = 230;
constexpr int kSheetQuality = 85;

struct Picture {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<uint8_t> rgb;
};

// The manager must stay the first member: libjpeg hands back a pointer to it, and JumpOnError
// casts that to the whole struct.
struct ErrorExit {
  jpeg_error_mgr manager;
  jmp_buf jump;
};

// libjpeg's own error_exit ends the process, and a replacement must not return to the library. The
// jump lands in the setjmp of the function that is decoding or encoding.
void JumpOnError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorExit*>(info->err)->jump, 1);
}
void NoWarnings(j_common_ptr, int) {}

// Decodes at the smallest of 1/1, 1/2, 1/4 or 1/8 that still covers a
// cell. Only trivially destructible locals lie between setjmp and longjmp.
bool DecodeForCell(const std::vector<uint8_t>& jpeg, Picture& picture) {
  jpeg_decompress_struct info;
  // Zeroed first, so that jpeg_destroy_decompress finds no stray pointers if the jump comes early.
  std::memset(&info, 0, sizeof info);
  ErrorExit errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JumpOnError;
  errors.manager.emit_message = NoWarnings;
  // Armed before the first libjpeg call that can fail, creation included. A damaged picture ends
  // here and costs only its own cell.
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  info.scale_num = 1;
  info.scale_denom = 1;
  // Both sides must still cover the cell after halving. 640x480 goes to 1/4, exactly 160x120, and
  // stops because 1/8 would be 80 wide; 1280x1024 reaches 1/8 as 160x128. A picture smaller than
  // the cell is decoded at full size.
  while (info.scale_denom < 8 &&
         info.image_width / (info.scale_denom * 2) >= ContactSheet::kCellWidth &&
         info.image_height / (info.scale_denom * 2) >= ContactSheet::kCellHeight) {
    info.scale_denom *= 2;
  }
  jpeg_start_decompress(&info);
  // The scaled size is settled by jpeg_start_decompress, so the buffer cannot be sized earlier. It
  // belongs to the caller, so a later jump skips no destructor.
  picture.width = info.output_width;
  picture.height = info.output_height;
  const size_t rowBytes = static_cast<size_t>(picture.width) * 3;
  picture.rgb.assign(rowBytes * picture.height, 0);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = picture.rgb.data() + rowBytes * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// On success the buffer that jpeg_mem_dest allocated passes to the caller, who must release it
// with free.
bool EncodeSheet(const Picture& sheet, unsigned char** out, unsigned long* outLength) {
  jpeg_compress_struct info;
  std::memset(&info, 0, sizeof info);
  ErrorExit errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JumpOnError;
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, out, outLength);
  info.image_width = sheet.width;
  info.image_height = sheet.height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, kSheetQuality, TRUE);
  jpeg_start_compress(&info, TRUE);
  const size_t rowBytes = static_cast<size_t>(sheet.width) * 3;
  while (info.next_scanline < info.image_height) {
    // libjpeg's row type is not const, but compression only reads the row.
    JSAMPROW row = const_cast<JSAMPROW>(sheet.rgb.data() + rowBytes * info.next_scanline);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

// Draws `picture` scaled to fit the cell at (left, top), keeping its shape:
// each cell pixel is the mean of the picture pixels it covers.
void DrawInCell(const Picture& picture, Picture& sheet, unsigned left, unsigned top) {
  if (picture.width == 0 || picture.height == 0) return;
  // The tighter side decides: 320x180 gives min(0.5, 0.67), so it becomes 160x90 and sits 15
  // pixels below the cell's top. Small pictures are enlarged the same way.
  const double scale = std::min(static_cast<double>(ContactSheet::kCellWidth) / picture.width,
                                static_cast<double>(ContactSheet::kCellHeight) / picture.height);
  const unsigned width = std::max(1u, static_cast<unsigned>(picture.width * scale));
  const unsigned height = std::max(1u, static_cast<unsigned>(picture.height * scale));
  const unsigned x0 = left + (ContactSheet::kCellWidth - width) / 2;
  const unsigned y0 = top + (ContactSheet::kCellHeight - height) / 2;
  for (unsigned y = 0; y < height; ++y) {
    const unsigned fromY = y * picture.height / height;
    // The maximum gives each cell row at least one source row when enlarging, which also keeps
    // count above zero. When 120 rows shrink to 109, most cell rows take one source row, but the
    // last takes rows 118 and 119.
    const unsigned toY = std::max(fromY + 1, (y + 1) * picture.height / height);
    for (unsigned x = 0; x < width; ++x) {
      const unsigned fromX = x * picture.width / width;
      const unsigned toX = std::max(fromX + 1, (x + 1) * picture.width / width);
      unsigned sum[3] = {0, 0, 0};
      for (unsigned sy = fromY; sy < toY; ++sy) {
        for (unsigned sx = fromX; sx < toX; ++sx) {
          const uint8_t* pixel = &picture.rgb[(static_cast<size_t>(sy) * picture.width + sx) * 3];
          for (int c = 0; c < 3; ++c) sum[c] += pixel[c];
        }
      }
      const unsigned count = (toY - fromY) * (toX - fromX);
      uint8_t* out = &sheet.rgb[(static_cast<size_t>(y0 + y) * sheet.width + x0 + x) * 3];
      for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(sum[c] / count);
    }
  }
}

std::string Label(uint32_t stream, uint64_t number, double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "S%u #%llu %.1fS", stream,
                static_cast<unsigned long long>(number), seconds);
  return text;
}

}  // namespace

bool ContactSheet::Write(const std::string& path, std::string& error) {
  // Held until the file is written, because shown points into the samples. An Offer from a receive
  // thread waits meanwhile.
  std::lock_guard<std::mutex> lock(mutex_);
  const auto shown = Shown();
  Picture sheet;
  SizeFor(shown, sheet.width, sheet.height);
  sheet.rgb.assign(static_cast<size_t>(sheet.width) * sheet.height * 3, kBackground);
  for (uint32_t stream = 0; stream < streams_; ++stream) {
    for (size_t i = 0; i < shown[stream].size(); ++i) {
      // Each stream starts a new row, however few pictures it has. Stream 1, picture 2 is cell 8,
      // thus column 2 of row 1, at left 8 + 2 * 168 = 344 and top 8 + 142 = 150.
      const size_t cell = streams_ == 1 ? i : stream * Columns() + i;
      const unsigned left =
          kMargin + static_cast<unsigned>(cell % Columns()) * (kCellWidth + kMargin);
      const unsigned top = kMargin + static_cast<unsigned>(cell / Columns()) *
                                         (kCellHeight + kLabelHeight + kMargin);
      const Sample& sample = *shown[stream][i];
      Picture picture;
      if (DecodeForCell(sample.jpeg, picture)) DrawInCell(picture, sheet, left, top);
      // Drawn even if decoding failed, so the empty cell still tells which picture it stood for.
      BitmapFont::Draw(sheet.rgb, sheet.width, sheet.height, left + 2, top + kCellHeight + 4,
                       Label(stream, sample.number, sample.seconds), kLabelGrey);
    }
  }
  unsigned char* encoded = nullptr;
  unsigned long encodedLength = 0;
  const bool made = EncodeSheet(sheet, &encoded, &encodedLength);
  bool written = false;
  if (!made) {
    error = "libjpeg could not encode the sheet";
  } else if (FILE* file = std::fopen(path.c_str(), "wb")) {
    written = std::fwrite(encoded, 1, encodedLength, file) == encodedLength;
    // Saved because fclose may change errno. fclose is checked too: it flushes what is still
    // buffered, so a full disk may show only there.
    const int writeErrno = errno;
    if (std::fclose(file) != 0 || !written) {
      error = path + ": " + std::strerror(written ? errno : writeErrno);
      written = false;
    }
  } else {
    error = path + ": " + std::strerror(errno);
  }
  std::free(encoded);
  return written;
}
