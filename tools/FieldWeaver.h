// Delivered pictures as a display shows them: in honour mode a picture
// lasts the fields its flags display (two or three; in a progressive
// sequence two, four or six, whole frames), and a 3:2 display weaves the
// repeated fields into frames of their own.  The weaver lays the fields out
// one after the other, each parity in turn, and pairs them into frames at
// the field rate's half, so that the frames last as long as the pictures'
// timeline.  A pair of two fields of one picture is that picture; a pair
// of two pictures' fields is woven: the lines of the first field's parity
// from its picture, the others from the other.  Every frame shows the
// stream's first field first.
//
// Where the fields do not alternate (an edit that breaks the cadence), the
// lone field is dropped, and each second field dropped repeats the last
// frame, so the frames stay within a field of the timeline.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "tools/DecodedPicture.h"

namespace qetm2v {

// A frame to write: its planes, a delivered picture's own or woven (packed,
// stride = width), and whatever keeps their bytes alive.
struct DisplayFrame {
    PlaneView planes[3];
    std::shared_ptr<const void> keep;
    bool woven = false;
};

class FieldWeaver {
public:
    // fieldMs: one field of the sequence's frame rate.  interlacedSequence:
    // the sequence's flag; a progressive sequence repeats whole frames.
    FieldWeaver(double fieldMs, bool interlacedSequence) : fieldMs_(fieldMs), interlaced_(interlacedSequence) {}

    // Adds the fields of picture (its duration counts them, its
    // top_field_first orders them) and appends the frames they complete.
    void Add(const DecodedPicture& picture, std::vector<DisplayFrame>* frames);

    // Fields dropped where the fields did not alternate, and the last frame
    // repeated for them; a last lone field is left out.
    long DroppedFields() const { return dropped_; }
    long RepeatedFrames() const { return repeated_; }

private:
    struct Field {
        std::shared_ptr<const DecodedPicture> picture;
        bool top = false;
    };

    int FieldsOf(const DecodedPicture& picture) const;
    void AddField(const Field& field, std::vector<DisplayFrame>* frames);
    void Emit(DisplayFrame frame, std::vector<DisplayFrame>* frames);
    void Drop(std::vector<DisplayFrame>* frames);

    double fieldMs_;
    bool interlaced_;
    std::optional<bool> leadTop_;  // the parity every frame shows first
    std::optional<Field> pending_;
    std::optional<DisplayFrame> last_;
    long dropped_ = 0, repeated_ = 0;
};

// The frame of a delivered picture as it is.
DisplayFrame WholeFrame(std::shared_ptr<const DecodedPicture> picture);

// The lines of top's top field and bottom's bottom field in one frame; the
// pictures have the same size and chroma.
DisplayFrame WeaveFields(const DecodedPicture& top, const DecodedPicture& bottom);

}  // namespace qetm2v
