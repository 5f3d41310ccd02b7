/*
 * Encodes 8-bit RGB pictures as PNG in two ways: PngRowWriter sends rows to a file as they come,
 * and EncodePng builds the whole PNG in memory. The row writer needs Open, then WriteRow once for
 * each row, then Finish. Both go through StartPng, PutRow and EndPng, which turn libpng's jumps
 * into a false result. After a failure no half-made output is kept: the file is removed, or the
 * bytes are cleared.
 */
#include "tools/PngWriter.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <new>

namespace qetm2v {

namespace {

// libpng reports errors by longjmp; these wrappers keep the jumps inside
// frames that hold nothing to destroy.
bool StartPng(png_structp png, png_infop info, int width, int height) {
    // setjmp returns 0 when called and nonzero when libpng jumps back. Each wrapper sets its own
    // target, because one left by a function that has returned can no longer be jumped to.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Speed matters more than the last few percent of size for frame dumps.
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    return true;
}

bool PutRow(png_structp png, const std::uint8_t* row) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_write_row(png, row);
    return true;
}

bool EndPng(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_write_end(png, info);
    return true;
}

// "" when a width x height RGB picture can be written, else why not.
std::string SizeProblem(int width, int height) {
    // The limit on the width keeps a row's width * 3 bytes within a 32-bit int: at most 715827882
    // pixels.
    if (width > 0 && height > 0 && width <= 0x7FFFFFFF / 3) return {};
    return "picture size " + std::to_string(width) + "x" + std::to_string(height) + " cannot be written";
}

// libpng's sink for a file in memory.
void AppendBytes(png_structp png, png_bytep data, png_size_t size) {
    // An exception must not unwind through libpng's C code, so it is turned into a libpng error,
    // which the wrapper in progress reports as false.
    try {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
        bytes->insert(bytes->end(), data, data + size);
    } catch (const std::bad_alloc&) {
        png_error(png, "out of memory");
    }
}

// Passed because libpng's default flush would treat the io pointer, here a vector, as a FILE.
void FlushNothing(png_structp) {}

}  // namespace

// Removes a file that was not finished; after a successful Finish both pointers are null and the
// file stays.
PngRowWriter::~PngRowWriter() { Abandon(); }

// The common way out after a failure. Pointers are cleared as they are freed, so calling it again
// does nothing, and a path is removed only if this object had opened it.
void PngRowWriter::Abandon() {
    if (png_) {
        png_structp png = static_cast<png_structp>(png_);
        png_infop info = static_cast<png_infop>(info_);
        // info_ is null when only the first of the two structures could be made.
        png_destroy_write_struct(&png, info ? &info : nullptr);
        png_ = info_ = nullptr;
    }
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
        std::remove(path_.c_str());
    }
}

bool PngRowWriter::Open(const std::string& path, int width, int height) {
    // Drops a picture still in progress. This has to come before path_ changes, as Abandon removes
    // the file that path_ names.
    Abandon();
    path_ = path;
    // Checked before fopen, so an impossible size does not truncate an existing file.
    if (error_ = SizeProblem(width, height); !error_.empty()) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Stored before the test, so that Abandon can free whichever structure was made.
    png_ = png;
    info_ = info;
    if (!png || !info) {
        error_ = "out of memory";
        Abandon();
        return false;
    }
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        // The message is put together before Abandon, whose calls could change errno.
        error_ = "cannot write " + path + ": " + std::strerror(errno);
        Abandon();
        return false;
    }
    png_init_io(png, file_);
    if (!StartPng(png, info, width, height)) {
        error_ = "cannot write " + path;
        Abandon();
        return false;
    }
    rowsLeft_ = height;
    return true;
}

bool PngRowWriter::WriteRow(const std::uint8_t* rgb) {
    // png_ is null before Open, after Finish and after a failure. A row too many is refused but
    // leaves the picture intact, so Finish can still succeed.
    if (!png_ || rowsLeft_ <= 0) {
        error_ = "no row left to write";
        return false;
    }
    if (!PutRow(static_cast<png_structp>(png_), rgb)) {
        error_ = "writing " + path_ + " failed";
        Abandon();
        return false;
    }
    --rowsLeft_;
    return true;
}

bool PngRowWriter::Finish() {
    // Missing rows make the file useless, so it is discarded and not closed as it stands.
    if (!png_ || rowsLeft_ != 0) {
        error_ = "the picture is incomplete";
        Abandon();
        return false;
    }
    bool ok = EndPng(static_cast<png_structp>(png_), static_cast<png_infop>(info_));
    png_structp png = static_cast<png_structp>(png_);
    png_infop info = static_cast<png_infop>(info_);
    png_destroy_write_struct(&png, &info);
    // Cleared so that a later Abandon does not free the structures twice.
    png_ = info_ = nullptr;
    // The calls stand left of ok so that both run after an earlier failure too; a full disk may
    // show up only here.
    ok = std::fflush(file_) == 0 && ok;
    ok = std::fclose(file_) == 0 && ok;
    // With file_ null, Abandon would no longer delete the file, which is why the failure branch
    // below does so itself.
    file_ = nullptr;
    if (!ok) {
        error_ = "writing " + path_ + " failed";
        std::remove(path_.c_str());
    }
    return ok;
}

std::string EncodePng(const RgbImage& image, std::vector<std::uint8_t>* bytes) {
    // Emptied first, so that a refused size leaves no old bytes either.
    bytes->clear();
    if (std::string problem = SizeProblem(image.width, image.height); !problem.empty()) return problem;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    if (ok) {
        png_set_write_fn(png, bytes, AppendBytes, FlushNothing);
        ok = StartPng(png, info, image.width, image.height);
        // Stops at the first failed row; after an error nothing more is asked of libpng but to
        // free its structures.
        for (int y = 0; ok && y < image.height; ++y) ok = PutRow(png, image.Row(y));
        ok = ok && EndPng(png, info);
    }
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!ok) bytes->clear();
    return ok ? std::string() : "the PNG could not be made (out of memory)";
}

}  // namespace qetm2v
