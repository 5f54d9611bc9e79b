/*
 * Wraps libjpeg's C interface so that its fatal errors come back as return values. Each helper in
 * the unnamed namespace sets up an ErrorManager, marks a return point with setjmp and then makes
 * the libjpeg calls in the order the library demands. The JpegCodec methods around them check the
 * arguments, own the vectors and free libjpeg's output buffer. This split is needed because
 * longjmp runs no destructors, so objects that have them belong in the methods or the caller.
 * Nothing is kept between calls.
 */
#include "simulator/JpegCodec.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "simulator/TestPattern.h"

namespace simulator {

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not
// return: it jumps back to the decoding call.
struct ErrorManager {
  // Must stay the first member: libjpeg only knows a pointer to this part, and the callbacks cast
  // it back to the whole ErrorManager.
  jpeg_error_mgr manager;
  // Valid only while the function that called setjmp is still running.
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  // Where CollectWarning stores codes; may be null. Only the decoder installs that callback.
  std::vector<int>* warnings;
};

// Formats the message before jumping, while the library object still holds the error's code and
// parameters. The setjmp in the helper then returns 1 and its cleanup branch runs.
void ExitOnError(j_common_ptr info) {
  ErrorManager* errors = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// libjpeg passes a negative level for warnings and zero or more for trace messages, which are
// dropped here. Replacing the default callback also keeps the warnings off standard error.
void CollectWarning(j_common_ptr info, int level) {
  if (level < 0) {
    ErrorManager* errors = reinterpret_cast<ErrorManager*>(info->err);
    if (errors->warnings != nullptr) {
      errors->warnings->push_back(info->err->msg_code);
    }
  }
}

// Decoding with only trivially destructible locals between setjmp and
// longjmp.
bool DecodeWithLibjpeg(const uint8_t* data, size_t length, DecodedJpeg& image) {
  jpeg_decompress_struct info;
  ErrorManager errors;
  // jpeg_std_error fills in every callback, so our own ones have to be set after it.
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = ExitOnError;
  errors.manager.emit_message = CollectWarning;
  errors.warnings = &image.warnings;
  // Reached a second time through ExitOnError. Size, warnings and rows stored in `image` up to
  // then stay there, so callers must go by the return value.
  if (setjmp(errors.jump) != 0) {
    image.error = errors.message;
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(length));
  jpeg_read_header(&info, TRUE);
  // Has to stand between these two calls: reading the header sets a default colour space, and
  // starting the decompression fixes the output format.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  image.width = info.output_width;
  image.height = info.output_height;
  image.components = static_cast<unsigned>(info.output_components);
  // Widened to size_t before multiplying. A 640x480 picture has 640 * 3 = 1920 bytes per row and
  // 921600 in all.
  const size_t rowBytes = static_cast<size_t>(image.width) * image.components;
  image.pixels.assign(rowBytes * image.height, 0);
  while (info.output_scanline < info.output_height) {
    // jpeg_read_scanlines advances output_scanline, so the row address is worked out anew on each
    // turn.
    JSAMPROW row = image.pixels.data() + rowBytes * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// `rgb` must hold width * height * 3 bytes, which Encode checks, and *out must start as null so
// that libjpeg allocates the buffer.
bool EncodeWithLibjpeg(const std::vector<uint8_t>& rgb, unsigned width, unsigned height,
                       const JpegEncodeOptions& options, unsigned char** out,
                       unsigned long* outLength) {
  jpeg_compress_struct info;
  ErrorManager errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = ExitOnError;
  errors.warnings = nullptr;
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, out, outLength);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // Needs in_color_space to be set already and resets the other parameters, so quality, sampling
  // and restart interval can only follow it.
  jpeg_set_defaults(&info);
  // TRUE limits the quantizer steps to 255, as baseline JPEG requires, even at very low quality.
  jpeg_set_quality(&info, options.quality, TRUE);
  info.optimize_coding = FALSE;  // the standard Huffman tables
  info.restart_interval = options.restartInterval;
  // Component 0 is the luminance. With factors 2x2 an MCU covers 16x16 pixels, with 2x1 it covers
  // 16x8, so a 640 pixel wide picture has 40 MCUs per row and a restartInterval of 40 marks each
  // row.
  info.comp_info[0].h_samp_factor = 2;
  info.comp_info[0].v_samp_factor = options.subsampling == ChromaSubsampling::k420 ? 2 : 1;
  for (int component = 1; component < 3; ++component) {
    info.comp_info[component].h_samp_factor = 1;
    info.comp_info[component].v_samp_factor = 1;
    // The chroma components use table 1 by default. Pointing them at table 0 means that only this
    // one is written to the file.
    if (options.oneTable) {
      info.comp_info[component].quant_tbl_no = 0;
    }
  }
  jpeg_start_compress(&info, TRUE);
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  while (info.next_scanline < info.image_height) {
    // The cast only satisfies libjpeg's non-const row type; the encoder reads the pixels and does
    // not change them.
    JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + rowBytes * info.next_scanline);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

// The file's coefficients written again with a restart interval: the
// picture stays exactly as it was. Only trivially destructible locals lie
// between setjmp and longjmp; both objects start zeroed, which their destroy
// functions take as "nothing to free".
bool RewriteCoefficients(const uint8_t* data, size_t length, unsigned restartInterval,
                         unsigned char** out, unsigned long* outLength, char* message) {
  jpeg_decompress_struct in;
  jpeg_compress_struct rewritten;
  std::memset(&in, 0, sizeof in);
  std::memset(&rewritten, 0, sizeof rewritten);
  ErrorManager errors;
  in.err = jpeg_std_error(&errors.manager);
  // Both objects share one error manager, so a failure on either side ends in the same branch
  // below.
  rewritten.err = &errors.manager;
  errors.manager.error_exit = ExitOnError;
  errors.warnings = nullptr;
  if (setjmp(errors.jump) != 0) {
    // Copied out because `errors` ends with this function. The caller's buffer must hold
    // JMSG_LENGTH_MAX bytes.
    std::memcpy(message, errors.message, JMSG_LENGTH_MAX);
    jpeg_destroy_compress(&rewritten);
    jpeg_destroy_decompress(&in);
    return false;
  }
  jpeg_create_decompress(&in);
  jpeg_mem_src(&in, data, static_cast<unsigned long>(length));
  jpeg_read_header(&in, TRUE);
  jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&in);
  jpeg_create_compress(&rewritten);
  jpeg_mem_dest(&rewritten, out, outLength);
  // Takes over size, sampling and quantization tables, but sets everything else to defaults, so
  // the two settings below must come after it.
  jpeg_copy_critical_parameters(&in, &rewritten);
  rewritten.optimize_coding = FALSE;  // the standard Huffman tables
  rewritten.restart_interval = restartInterval;
  // The coefficient arrays belong to `in` and are mostly read during jpeg_finish_compress, so `in`
  // must not be finished or destroyed before that.
  jpeg_write_coefficients(&rewritten, coefficients);
  jpeg_finish_compress(&rewritten);
  jpeg_destroy_compress(&rewritten);
  jpeg_finish_decompress(&in);
  jpeg_destroy_decompress(&in);
  return true;
}

}  // namespace

// On success only `rewritten` changes, on failure only `error`.
bool JpegCodec::SetRestartInterval(const std::vector<uint8_t>& jpeg, unsigned restartInterval,
                                   std::vector<uint8_t>& rewritten, std::string& error) {
  if (jpeg.empty()) {
    error = "no data";
    return false;
  }
  // A null pointer asks jpeg_mem_dest to allocate with malloc, so the buffer is released with free
  // and not delete.
  unsigned char* encoded = nullptr;
  unsigned long encodedLength = 0;
  char message[JMSG_LENGTH_MAX] = {};
  const bool done = RewriteCoefficients(jpeg.data(), jpeg.size(), restartInterval, &encoded,
                                        &encodedLength, message);
  if (done) {
    rewritten.assign(encoded, encoded + encodedLength);
  } else {
    error = message;
  }
  std::free(encoded);
  return done;
}

std::vector<uint8_t> JpegCodec::EncodeTestPattern(unsigned width, unsigned height,
                                                  const JpegEncodeOptions& options) {
  return Encode(TestPattern::Background(width, height, options.seed), width, height, options);
}

std::vector<uint8_t> JpegCodec::Encode(const std::vector<uint8_t>& rgb, unsigned width,
                                       unsigned height, const JpegEncodeOptions& options) {
  // Guards the row pointers in the encoder, which are not checked against the vector. A zero size
  // with no pixels passes here, but libjpeg rejects the empty image and the result is empty as
  // well.
  if (rgb.size() != static_cast<size_t>(width) * height * 3) {
    return {};
  }
  unsigned char* encoded = nullptr;
  unsigned long encodedLength = 0;
  std::vector<uint8_t> file;
  if (EncodeWithLibjpeg(rgb, width, height, options, &encoded, &encodedLength)) {
    file.assign(encoded, encoded + encodedLength);
  }
  std::free(encoded);
  return file;
}

bool JpegCodec::Decode(const uint8_t* data, size_t length, DecodedJpeg& image) {
  // Reset first, because the decoder appends warnings and would otherwise add to those of an
  // earlier picture.
  image = DecodedJpeg();
  if (data == nullptr || length == 0) {
    image.error = "no data";
    return false;
  }
  return DecodeWithLibjpeg(data, length, image);
}

// A truncated file is no fatal error for libjpeg: it supplies the missing end marker and warns, so
// Decode can return true. Compare this code with image.warnings to notice the case.
int JpegCodec::MissingEndOfImageWarning() { return JWRN_JPEG_EOF; }

}  // namespace simulator
