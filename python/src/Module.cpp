// The extension module qetm2v._qetm2v: the Reader and Frame classes and
// is_m2v.  The package qetm2v (qetm2v/__init__.py) adds open(), the context
// manager and the frames() iterator on top.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "CodedPictures.h"
#include "Errors.h"
#include "Frame.h"
#include "PartReading.h"
#include "PictureTimes.h"
#include "Reader.h"
#include "hostkit/PulldownChoice.h"

namespace py = pybind11;

namespace {

// Turns the mode names of the Python seek() into the seek modes of the library side. The match is
// exact and case-sensitive, and any other text raises ValueError. The seek binding calls this
// while it prepares the arguments of Reader::Seek, so a wrong name raises before the reader has
// moved.
qetseek::SeekMode ParseSeekMode(const std::string& mode) {
    if (mode == "exact") return qetseek::SeekMode::Exact;
    if (mode == "key_before") return qetseek::SeekMode::KeyBefore;
    if (mode == "key_at_or_after") return qetseek::SeekMode::KeyAtOrAfter;
    throw py::value_error("mode must be \"exact\", \"key_before\" or \"key_at_or_after\", not \"" + mode + "\"");
}

}  // namespace

// Runs once at import and registers everything Python can reach. Frame is registered ahead of the
// classes and functions that deal in it, because pybind11 writes a signature when a function is
// bound and can name only the types it knows by then. Names with a leading underscore are meant
// for the Python package, which builds its public interface on them; renaming one here breaks that
// package without any error at compile time.
PYBIND11_MODULE(_qetm2v, m) {
    m.doc() = "Frame-exact access to MPEG-1/MPEG-2 video elementary streams (the compiled part of qetm2v).";
    // Comes first so that the exception factory and the translator are in place before any bound
    // function can be called. It imports qetm2v._errors, so an error in that module makes the
    // import of this one fail too.
    qetpy::LoadErrorClasses();
    // Makes the struct known to numpy as a structured dtype with these field names, which must
    // happen before an array of EntryRecord is created. A field added to the struct stays
    // invisible to Python until it is listed here as well.
    PYBIND11_NUMPY_DTYPE(qetpy::EntryRecord, offset, pts_ms, time_ms);

    // No constructor is bound, so Python code cannot make a Frame itself and only receives those
    // that the reading functions return. All properties are read-only. The planes binding takes
    // self as a Python object rather than as a C++ reference, because the views need that object
    // as their owner: it is what keeps the picture's bytes alive after the caller has dropped the
    // Frame.
    py::class_<qetpy::Frame>(m, "Frame", "One decoded picture, in display order.")
        .def_property_readonly("time_ms", &qetpy::Frame::TimeMs,
                               "Start of the picture on the reader's timeline, in milliseconds.")
        .def_property_readonly("duration_ms", &qetpy::Frame::DurationMs, "How long the picture shows, in milliseconds.")
        .def_property_readonly(
            "number",
            [](const qetpy::Frame& f) -> py::object {
                // An unknown number is held as -1, so negative values become None, while 0 is the
                // first picture and stays a number.
                return f.Number() >= 0 ? py::object(py::int_(f.Number())) : py::object(py::none());
            },
            "The picture's number in sequential reading (from 0), or None when the index has none.")
        .def_property_readonly("pts", &qetpy::Frame::Pts,
                               "The container's time stamp of the picture (90 kHz, as its PES header gives it), or\n"
                               "None when that PES had none or the file is a bare stream.")
        .def_property_readonly("key", &qetpy::Frame::Key, "True for an intra-coded (I) picture.")
        .def_property_readonly("picture_type", &qetpy::Frame::PictureType, "\"I\", \"P\", \"B\" or \"D\".")
        .def_property_readonly("width", &qetpy::Frame::Width, "Width of the luma plane in pixels.")
        .def_property_readonly("height", &qetpy::Frame::Height, "Height of the luma plane in pixels.")
        .def_property_readonly("chroma", &qetpy::Frame::Chroma, "\"4:2:0\", \"4:2:2\" or \"4:4:4\".")
        .def_property_readonly("interlaced", &qetpy::Frame::Interlaced, "True when the picture is coded as fields.")
        .def_property_readonly("top_field_first", &qetpy::Frame::TopFieldFirst,
                               "For an interlaced picture, whether the top field comes first.")
        .def(
            "planes", [](py::object self, bool copy) { return self.cast<const qetpy::Frame&>().Planes(self, copy); },
            py::arg("copy") = false,
            "planes(copy=False) -> (y, u, v)\n\n"
            "The three planes as uint8 arrays: y of shape (height, width), u and v of the\n"
            "chroma size (halved across for 4:2:2, across and down for 4:2:0).  By default\n"
            "read-only views of the decoded picture (no copy; they keep the frame alive);\n"
            "copy=True gives new writable C-contiguous arrays.  Their bytes, packed in this\n"
            "order, are what `ffmpeg -f framemd5` digests.")
        .def("to_ndarray", &qetpy::Frame::ToNdarray, py::arg("format") = py::none(), py::arg("width") = py::none(),
             py::arg("height") = py::none(),
             "to_ndarray(format=None, width=None, height=None) -> numpy.ndarray\n\n"
             "The picture as a new uint8 array, in PyAV's shapes: \"rgb24\" / \"bgr24\" (height,\n"
             "width, 3), \"gray\" (height, width), planar \"yuv420p\" / \"yuv422p\" / \"yuv444p\"\n"
             "the planes one after the other as rows of width ((height * 3 / 2, width) for\n"
             "4:2:0).  None: the picture's own planar YUV, the decoder's bytes.  RGB and grey\n"
             "are converted with libswscale from limited-range BT.601 (BT.709 above 576\n"
             "lines) to full range, as the qetm2v tool writes PNGs; scaled (bicubic) when\n"
             "width and height are given.")
        .def(
            "to_rgb",
            [](const qetpy::Frame& f, std::optional<int> width, std::optional<int> height) {
                // Fixes the format and leaves the rest to ToNdarray, including the rule that a
                // missing width or height falls back to the picture's own.
                return f.ToNdarray("rgb24", width, height);
            },
            py::arg("width") = py::none(), py::arg("height") = py::none(),
            "to_rgb(width=None, height=None) -> numpy.ndarray\n\n"
            "to_ndarray(\"rgb24\", width, height): (height, width, 3) uint8 RGB.")
        .def("_convert_into", &qetpy::Frame::ConvertInto, py::arg("out"), py::arg("format"), py::arg("width"),
             py::arg("height"))
        .def_static("_shape", &qetpy::Frame::Shape, py::arg("format"), py::arg("width"), py::arg("height"))
        .def("__repr__", &qetpy::Frame::Repr);

    // The constructor is a factory that checks its arguments before it makes a Reader, so a value
    // out of range raises ValueError with no file opened yet. The checks go in the order threads,
    // scan_pause, stream, pulldown, settings, and the first that fails decides the message.
    // Further down, the small lambdas turn values that mean "nothing" in C++ into None, so that
    // Python code need not know them.
    py::class_<qetpy::Reader>(m, "_Reader")
        .def(py::init([](const std::string& path, py::object progress, int threads, int scanPause, py::object settings,
                         std::optional<std::string> pulldown, long stream, bool cache) {
                 // The ranges the library's DecoderThreads and ScanPause take.
                 if (threads < 0 || threads > qetparam::kDecoderThreadsMax)
                     throw py::value_error("threads must be 0 (automatic) to " +
                                           std::to_string(qetparam::kDecoderThreadsMax));
                 // Both ends are allowed: 0, the default, and the maximum itself pass, and one
                 // millisecond more raises.
                 if (scanPause < 0 || scanPause > qetparam::kScanPauseMaxMs)
                     throw py::value_error("scan_pause must be 0 to " + std::to_string(qetparam::kScanPauseMaxMs) +
                                           " ms");
                 // The upper bound is inclusive as well. 0 is not the number of a stream but asks
                 // for the first video stream, which is why it is the default.
                 if (stream < 0 || stream > qetparam::kVideoStreamMax)
                     throw py::value_error(
                         "stream must be 0 (the first MPEG-1/2 video stream) or a PID or stream_id "
                         "up to " +
                         std::to_string(qetparam::kVideoStreamMax));
                 // Checked only when given; without it the Reader receives an empty optional. The
                 // accepted names come from IsPulldownMode, but the message spells them out, so a
                 // mode added there has to be added to this text too.
                 if (pulldown && !QETHostKit::IsPulldownMode(*pulldown))
                     throw py::value_error("pulldown must be 'auto', 'coded', 'honour' or 'film'");
                 // The document's own UTF-8 bytes, not a copy: it lives as
                 // long as this call, which hands it to the reader.
                 std::optional<std::string_view> document;
                 // None leaves document without a value. A str or bytes object of length 0 is a
                 // different case: it is still handed to the reader as a document that is present.
                 if (!settings.is_none()) {
                     // With other types refused here, the branches below only have to tell str
                     // from bytes. A bytearray or a path object gets a TypeError, as nothing is
                     // converted silently.
                     if (!py::isinstance<py::str>(settings) && !py::isinstance<py::bytes>(settings))
                         throw py::type_error("settings must be a str (or bytes) document");
                     char* bytes = nullptr;
                     Py_ssize_t length = 0;
                     if (py::isinstance<py::str>(settings)) {
                         // The UTF-8 form is cached inside the str object and belongs to it, so
                         // nothing has to be freed and the pointer is good while settings is held.
                         // A null result means that the text has no UTF-8 form, as with a lone
                         // surrogate; Python has then set the error, which is passed on as it is.
                         const char* utf8 = PyUnicode_AsUTF8AndSize(settings.ptr(), &length);
                         if (!utf8) throw py::error_already_set();
                         // The cast only gives both branches the same pointer type, since
                         // PyBytes_AsStringAndSize wants a char*. The bytes are read through a
                         // string_view and must not be written, because they belong to an
                         // immutable Python object.
                         bytes = const_cast<char*>(utf8);
                     } else if (PyBytes_AsStringAndSize(settings.ptr(), &bytes, &length) != 0) {
                         // The call has already set the Python error. Because it is given a place
                         // for the length, it accepts bytes that contain zeros instead of refusing
                         // them.
                         throw py::error_already_set();
                     }
                     // The view carries its length, so a zero byte inside the document does not
                     // cut it short.
                     document = std::string_view(bytes, static_cast<std::size_t>(length));
                 }
                 // pybind11 takes ownership of the returned pointer and deletes the Reader
                 // together with its Python object. The options are given by position, so their
                 // order must follow the declaration: threads and scanPause are both int, and
                 // swapping them would still compile.
                 return new qetpy::Reader(
                     path, {std::move(progress), threads, scanPause, document, std::move(pulldown), stream, cache});
             }),
             py::arg("path"), py::arg("progress") = py::none(), py::arg("threads") = 0, py::arg("scan_pause") = 0,
             py::arg("settings") = py::none(), py::arg("pulldown") = py::none(), py::arg("stream") = 0,
             py::arg("cache") = true)
        .def_property_readonly("pulldown", &qetpy::Reader::Pulldown,
                               "The pulldown mode the timeline follows: 'coded', 'honour' or 'film' (what 'auto'\n"
                               "became).")
        .def("_picture_times", &qetpy::PictureTimes)
        .def("_key_frames", &qetpy::KeyFrames)
        .def("close", &qetpy::Reader::Close, "Closes the file; frames already read stay valid.")
        .def_property_readonly("closed", &qetpy::Reader::Closed, "True once close() was called.")
        .def_property_readonly("path", &qetpy::Reader::Path, "The file's path as given to open().")
        .def_property_readonly("duration_ms", &qetpy::Reader::DurationMs, "Length of the stream in milliseconds.")
        .def_property_readonly("time_base_ms", &qetpy::Reader::TimeBaseMs,
                               "Presentation time of the first random-access entry: the 0 of the timeline.")
        .def_property_readonly("width", &qetpy::Reader::Width, "Picture width in pixels.")
        .def_property_readonly("height", &qetpy::Reader::Height, "Picture height in pixels.")
        .def_property_readonly("_format_json", &qetpy::Reader::FormatJson)
        .def_property_readonly("entries", &qetpy::Reader::Entries,
                               "The random-access entries as a numpy structured array with the fields\n"
                               "offset (int64, byte offset of the sequence header), pts_ms (presentation\n"
                               "time as the index holds it) and time_ms (time on the reader's timeline).")
        .def_property_readonly("index_source", &qetpy::Reader::IndexSource,
                               "How the index was obtained: \"scanned\", \"attached\" or \"restored\".")
        .def_property_readonly("sharing", &qetpy::Reader::Sharing,
                               "\"shared\": the index is the one the user's readers of the file share;\n"
                               "\"private\": this reader built it alone (sharing_reason says why).")
        .def_property_readonly(
            "sharing_reason",
            [](const qetpy::Reader& r) -> py::object {
                // The state decides, not the text: a shared index gives None whatever
                // SharingReason holds.
                return r.Sharing() == "private" ? py::object(py::str(r.SharingReason())) : py::object(py::none());
            },
            "Why the index is private (e.g. \"process 1234 has made no progress for 10 s\"), or None.")
        .def_property_readonly(
            "builder_pid",
            [](const qetpy::Reader& r) -> py::object {
                // Process numbers are positive, so 0 or less stands for no such process and
                // becomes None.
                return r.BuilderPid() > 0 ? py::object(py::int_(r.BuilderPid())) : py::object(py::none());
            },
            "The process whose build of the shared index made no progress, so that this\n"
            "reader built its own; None otherwise.")
        .def("_frame_at", &qetpy::Reader::FrameAt, py::arg("time_ms"))
        .def("_picture", &qetpy::Reader::Picture, py::arg("number"))
        .def_property_readonly("_picture_count", &qetpy::Reader::PictureCount)
        .def(
            "seek", [](qetpy::Reader& r, double t, const std::string& mode) { r.Seek(t, ParseSeekMode(mode)); },
            py::arg("time_ms"), py::arg("mode") = "exact",
            "seek(time_ms, mode=\"exact\")\n\n"
            "Moves the reader as the library's Seek does.  \"exact\": the next read() returns the\n"
            "picture showing at time_ms, stamped time_ms and shortened by its part before it;\n"
            "\"key_before\" / \"key_at_or_after\": the random-access entry before time_ms, or the\n"
            "one at or after it.")
        .def("read", &qetpy::Reader::Read,
             "read() -> Frame | None\n\nThe next picture, or None at the end of the stream.")
        .def("skip", &qetpy::Reader::Skip, py::arg("ms"),
             "skip(ms)\n\nMoves forward by ms milliseconds of pictures (decoded, not delivered).")
        .def_property_readonly("position_ms", &qetpy::Reader::PositionMs,
                               "The reader's current time: where the next read() starts.")
        .def_property_readonly(
            "damage", &qetpy::Reader::Damage,
            "What this reader's reading met that the decoder could not make whole, from the opening on,\n"
            "as a dict: damaged (pictures delivered damaged: concealed or marked by the\n"
            "decoder), lost (pictures passed without the decoder giving them out, and those\n"
            "the index counted that the file no longer held when reading reached its end),\n"
            "rejected (compressed frames the decoder refused) and no_entries (the stream has\n"
            "no random-access entry: it is read from its first byte, nothing in it by time\n"
            "or number).  The same tally as the qetm2v tool's summary line; all 0 / False\n"
            "for a clean stream.  libavcodec's log lines play no part.")
        .def_property_readonly("_damage_text", &qetpy::Reader::DamageText)
        .def("export_settings", &qetpy::Reader::ExportSettings,
             "export_settings() -> str\n\n"
             "The index as the MediaFileSettingsXML document; pass it to open(path, settings=...)\n"
             "to open the file later without scanning it.");

    // keep_alive<1, 2> ties the second argument, the reader, to the first, the new object: the
    // constructor takes the reader by reference, so Python must not free it while the _PartFrames
    // exists. This holds the object only and does not stop anyone from calling close() on it. None
    // of the four arguments has a default, so the caller passes them all.
    py::class_<qetpy::PartFrames>(m, "_PartFrames")
        .def(py::init<qetpy::Reader&, long long, double, int>(), py::arg("reader"), py::arg("begin"), py::arg("end_ms"),
             py::arg("jobs"), py::keep_alive<1, 2>())
        .def_property_readonly("parallel", &qetpy::PartFrames::Parallel)
        .def("next", &qetpy::PartFrames::Next);
    // Like the functions after it, this is bound to the module and not to _Reader, and takes the
    // reader as its first argument. There are no defaults, so the calling Python code settles all
    // five values.
    m.def("_batch_rgb", &qetpy::BatchRgb, py::arg("reader"), py::arg("numbers"), py::arg("rows"), py::arg("count"),
          py::arg("jobs"));
    m.def("_entry_pictures", &qetpy::EntryPictures, py::arg("reader"));
    // Takes a path and not a reader, because CodedPictures opens a reader of its own with
    // compressed delivery switched on; the position of a _Reader already open on the file is not
    // touched. The call returns only after the whole file has been read, but other Python threads
    // can run meanwhile, since the GIL is released. A settings document or pulldown mode that the
    // library refuses is raised as a library failure, not as the ValueError of the _Reader
    // constructor.
    m.def("_coded_pictures", &qetpy::CodedPictures, py::arg("path"), py::arg("settings") = py::none(),
          py::arg("pulldown") = py::none());

    // A static function of Reader offered at module level, so a file can be tested without opening
    // a reader on it.
    m.def("is_m2v", &qetpy::Reader::IsM2v, py::arg("path"),
          "is_m2v(path) -> bool\n\n"
          "Whether the file looks like an MPEG-1/MPEG-2 video elementary stream: a sequence\n"
          "header and a group-of-pictures start code near its start.");
}
