/*
 * Writes 8-bit RGB rows to a PNG file through libpng and removes the file if it cannot be
 * completed. The calls must come in order: open, exactly as many rows as the stated height, then
 * finish. The libpng handles, the open file and the count of rows left are shared by these steps,
 * and a failure in any libpng call leads to cleanup that releases them. The whole-image function
 * at the end runs the sequence once.
 */
#include "tools/PngWriter.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>

namespace qetm2v {

namespace {

// libpng reports errors by longjmp; these wrappers keep the jumps inside
// frames that hold nothing to destroy.
bool StartPng(png_structp png, png_infop info, std::FILE* file, int width, int height) {
    // Each wrapper sets its own jump target, because a target becomes invalid once the function
    // that called setjmp has returned. A libpng error lands here a second time with a nonzero
    // value and becomes false.
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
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

}  // namespace

PngRowWriter::~PngRowWriter() { Abandon(); }

void PngRowWriter::Abandon() {
    // Cleared members make a second call harmless, which matters because the destructor calls this
    // after earlier failures and after a successful finish too.
    if (png_) {
        png_structp png = static_cast<png_structp>(png_);
        png_infop info = static_cast<png_infop>(info_);
        png_destroy_write_struct(&png, info ? &info : nullptr);
        png_ = info_ = nullptr;
    }
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
        // Reached only if this object opened the file, so a path that could not be opened is not
        // deleted.
        std::remove(path_.c_str());
    }
}

bool PngRowWriter::Open(const std::string& path, int width, int height) {
    Abandon();
    path_ = path;
    // The upper limit keeps the row size, width * 3, within a 32-bit signed int.
    if (width <= 0 || height <= 0 || width > 0x7FFFFFFF / 3) {
        error_ = "picture size " + std::to_string(width) + "x" + std::to_string(height) + " cannot be written";
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Stored before the check so that Abandon can free the write struct when only the info struct
    // failed.
    png_ = png;
    info_ = info;
    if (!png || !info) {
        error_ = "out of memory";
        Abandon();
        return false;
    }
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        error_ = "cannot write " + path + ": " + std::strerror(errno);
        Abandon();
        return false;
    }
    if (!StartPng(png, info, file_, width, height)) {
        error_ = "cannot write " + path;
        Abandon();
        return false;
    }
    // Set only once the header is written; from here WriteRow counts down and Finish demands zero.
    rowsLeft_ = height;
    return true;
}

bool PngRowWriter::WriteRow(const std::uint8_t* rgb) {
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
    if (!png_ || rowsLeft_ != 0) {
        error_ = "the picture is incomplete";
        Abandon();
        return false;
    }
    bool ok = EndPng(static_cast<png_structp>(png_), static_cast<png_infop>(info_));
    png_structp png = static_cast<png_structp>(png_);
    png_infop info = static_cast<png_infop>(info_);
    png_destroy_write_struct(&png, &info);
    png_ = info_ = nullptr;
    // The call stands before "&& ok" so that flush and close run even after an earlier failure;
    // buffered data may hit a full disk only here.
    ok = std::fflush(file_) == 0 && ok;
    ok = std::fclose(file_) == 0 && ok;
    // With the handle cleared, the destructor leaves the finished file in place.
    file_ = nullptr;
    if (!ok) {
        error_ = "writing " + path_ + " failed";
        std::remove(path_.c_str());
    }
    return ok;
}

std::string WritePng(const std::string& path, const RgbImage& image) {
    PngRowWriter writer;
    // On an early return the error text is copied first, then the writer's destructor deletes the
    // partial file.
    if (!writer.Open(path, image.width, image.height)) return writer.Error();
    for (int y = 0; y < image.height; ++y)
        if (!writer.WriteRow(image.Row(y))) return writer.Error();
    return writer.Finish() ? std::string() : writer.Error();
}

}  // namespace qetm2v
