/*
 * Turns pictures whose durations are counted in fields into the frames a display would show. Add
 * works out the field count and, for an interlaced sequence, passes the fields on with alternating
 * parity. AddField holds one field in pending_ until its opposite arrives, and the finished pair
 * leaves through Emit, which remembers it for Drop to repeat. Pictures have to come in display
 * order, since all this state carries over between calls.
 */
#include "tools/FieldWeaver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qetm2v {

namespace {

bool SameShape(const DecodedPicture& a, const DecodedPicture& b) {
    for (int i = 0; i < 3; ++i)
        if (a.Plane(i).width != b.Plane(i).width || a.Plane(i).height != b.Plane(i).height) return false;
    return true;
}

}  // namespace

DisplayFrame WholeFrame(std::shared_ptr<const DecodedPicture> picture) {
    DisplayFrame frame;
    for (int i = 0; i < 3; ++i) frame.planes[i] = picture->Plane(i);
    frame.keep = std::move(picture);
    return frame;
}

DisplayFrame WeaveFields(const DecodedPicture& top, const DecodedPicture& bottom) {
    std::size_t size = 0;
    for (int i = 0; i < 3; ++i)
        size += static_cast<std::size_t>(top.Plane(i).width) * static_cast<std::size_t>(top.Plane(i).height);
    auto bytes = std::make_shared<std::vector<BYTE>>(size);
    DisplayFrame frame;
    frame.woven = true;
    BYTE* at = bytes->data();
    for (int i = 0; i < 3; ++i) {
        const PlaneView& t = top.Plane(i);
        const PlaneView& b = bottom.Plane(i);
        // Chroma lines alternate between the fields as luma lines do.
        for (LONG row = 0; row < t.height; ++row) {
            const PlaneView& from = row % 2 == 0 ? t : b;
            std::memcpy(at + static_cast<std::ptrdiff_t>(row) * t.width,
                        from.data + static_cast<std::ptrdiff_t>(row) * from.stride, static_cast<std::size_t>(t.width));
        }
        frame.planes[i] = {at, t.width, t.width, t.height};
        at += static_cast<std::ptrdiff_t>(t.width) * t.height;
    }
    // Moving the shared pointer leaves the vector's buffer where it is, so the plane pointers set
    // above stay valid.
    frame.keep = std::move(bytes);
    return frame;
}

int FieldWeaver::FieldsOf(const DecodedPicture& picture) const {
    // An unknown field or picture length counts as an ordinary frame of two fields. With 20 ms
    // fields, a 60 ms picture gives 3.
    if (fieldMs_ <= 0 || picture.Duration() <= 0) return 2;
    const long n = std::lround(picture.Duration() / fieldMs_);
    return static_cast<int>(std::clamp(n, 1L, 6L));
}

void FieldWeaver::Add(const DecodedPicture& picture, std::vector<DisplayFrame>* frames) {
    auto shared = std::make_shared<const DecodedPicture>(picture);
    const int fields = FieldsOf(picture);
    if (!interlaced_) {
        // Whole frames, repeated: two fields each, a lone one rounded up.
        for (int i = 0; i < (fields + 1) / 2; ++i) Emit(WholeFrame(shared), frames);
        return;
    }
    bool top = picture.TopFieldFirst();
    // Three fields, top first, go in as top, bottom, top; the next picture must then start with
    // its bottom field to keep the alternation.
    for (int i = 0; i < fields; ++i, top = !top) AddField({shared, top}, frames);
}

void FieldWeaver::AddField(const Field& field, std::vector<DisplayFrame>* frames) {
    if (!leadTop_) leadTop_ = field.top;
    if (!pending_) {
        if (field.top == *leadTop_)
            pending_ = field;
        else
            Drop(frames);
        return;
    }
    // Two leading fields in a row: the older one is given up and the newer one waits for its
    // partner.
    if (field.top == *leadTop_) {
        Drop(frames);
        pending_ = field;
        return;
    }
    const Field first = *pending_;
    pending_.reset();
    if (first.picture == field.picture) {
        Emit(WholeFrame(field.picture), frames);
    } else if (!SameShape(*first.picture, *field.picture)) {
        // No weaving across a change of size: the newer picture alone.
        Emit(WholeFrame(field.picture), frames);
    } else {
        // The pending field has the leading parity and this one the opposite, so field.top alone
        // tells which picture supplies the top lines.
        Emit(field.top ? WeaveFields(*field.picture, *first.picture) : WeaveFields(*first.picture, *field.picture),
             frames);
    }
}

void FieldWeaver::Emit(DisplayFrame frame, std::vector<DisplayFrame>* frames) {
    last_ = frame;
    frames->push_back(std::move(frame));
}

void FieldWeaver::Drop(std::vector<DisplayFrame>* frames) {
    ++dropped_;
    // Two fields last one frame, so the second, fourth and so on dropped field repeats a frame,
    // provided one has been emitted.
    if (dropped_ % 2 != 0 || !last_) return;
    ++repeated_;
    frames->push_back(*last_);
}

}  // namespace qetm2v
