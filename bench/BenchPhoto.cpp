/*
 * Decodes a JPEG into packed RGB rows through libjpeg, which shrinks the picture while decoding,
 * and turns the library's fatal errors into a false return.
 */
#include "BenchPhoto.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>

namespace {

// The manager must stay the first member: leave() casts the library's pointer to it back to an
// ErrorExit to reach the jump buffer.
struct ErrorExit {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// The library's default ends the process; a bad file only fails the load.
void leave(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorExit *>(info->err)->jump, 1); }

}  // namespace

bool loadPhoto(const std::string &path, int denominator, BenchPhoto &photo)
{
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    jpeg_decompress_struct info;
    ErrorExit error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = leave;
    // A fatal error in the calls below lands here a second time, with 1, and a half-filled photo
    // is emptied.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        std::fclose(file);
        photo = BenchPhoto();
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    info.scale_num = 1;
    info.scale_denom = unsigned(denominator);
    jpeg_start_decompress(&info);
    // The output size is known only once decompression has started; it rounds up, so 1001 pixels
    // at 1/8 give 126.
    photo.width = int32_t(info.output_width);
    photo.height = int32_t(info.output_height);
    photo.rgb.assign(size_t(photo.width) * size_t(photo.height) * 3, 0);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &photo.rgb[size_t(info.output_scanline) * size_t(photo.width) * 3];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return true;
}
