// PNG files of 8-bit RGB pictures with libpng: written row by row, so that a
// tall contact sheet never has to be held whole, or a picture made in memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/RgbImage.h"

namespace qetm2v {

class PngRowWriter {
public:
    PngRowWriter() = default;
    ~PngRowWriter();  // an unfinished file is removed
    PngRowWriter(const PngRowWriter&) = delete;
    PngRowWriter& operator=(const PngRowWriter&) = delete;

    // Creates path and writes the header of a width x height RGB picture.
    bool Open(const std::string& path, int width, int height);
    // One row of width * 3 bytes, top to bottom.
    bool WriteRow(const std::uint8_t* rgb);
    // After the last row: writes the end and closes the file.
    bool Finish();
    const std::string& Error() const { return error_; }

private:
    void Abandon();

    std::FILE* file_ = nullptr;
    void* png_ = nullptr;   // png_structp
    void* info_ = nullptr;  // png_infop
    std::string path_;
    std::string error_;
    int rowsLeft_ = 0;
};

// A whole picture as the bytes of a PNG file, made in memory (on any thread);
// "" on success, else the reason.
std::string EncodePng(const RgbImage& image, std::vector<std::uint8_t>* bytes);

}  // namespace qetm2v
