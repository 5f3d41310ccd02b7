/*
 * Opens a second reader on the same file, set up like the first but delivering compressed frames,
 * and adds up the coded pictures from the seek position to an end time. Settings and stream choice
 * are applied before the file is opened, the seek comes after. A failing setup step, seek or read
 * gives -1, while a delivery without a compressed frame ends the count normally.
 */
#include "tools/CodedPictureCount.h"

#include "hostkit/BstrText.h"
#include "hostkit/ErrorDescription.h"
#include "hostkit/PictureCoding.h"
#include "hostkit/ReaderCreation.h"
#include "tools/Cli.h"
#include "tools/SettingsOption.h"
#include "tools/StreamOption.h"

namespace qetm2v {

double CountCodedPictures(const OpeningArgs& args, const std::string& file, std::optional<double> seekTo, long seekMode,
                          double toMs) {
    ComPtr<Im2vFile3> reader;
    if (FAILED(QETHostKit::CreateReader(&reader))) return -1;
    // The same document and stream as the run itself; no progress bar.
    if (ApplySettingsOption(reader.get(), args.settings) != qetcli::kExitOk) return -1;
    if (ApplyStreamOption(reader.get(), args.stream) != qetcli::kExitOk) return -1;
    reader->put_SeekMode(seekMode);
    reader->put_CompressedVideo(VARIANT_TRUE);
    const ComBstr name = QETHostKit::MakeBstr(file);
    if (FAILED(reader->OpenFile(name.get()))) {
        QETHostKit::TakeErrorDescription();
        return -1;
    }
    // A failure here (the file changed since it was opened) leaves the count unknown.
    const auto failed = [](HRESULT hr) {
        if (SUCCEEDED(hr)) return false;
        QETHostKit::TakeErrorDescription();
        return true;
    };
    if (seekTo && failed(reader->Seek(*seekTo))) return -1;
    // A double because single fields add halves: one frame picture and two field pictures make 1 +
    // 0.5 + 0.5 = 2.
    double count = 0;
    for (;;) {
        double time = 0;
        reader->get_videoCurrentTime(&time);
        // The time is taken before the read, so a picture starting exactly at toMs is left out.
        // With toMs 1000, one at 960 counts and one at 1000 ends the loop.
        if (time >= toMs) break;
        ComPtr<IUnknown> video;
        if (failed(reader->ReadVideo(video.put()))) return -1;
        ComPtr<ICompressedVideoFrame> frame;
        if (!video || FAILED(video->QueryInterface(IID_ICompressedVideoFrame, frame.put_void())) || !frame) break;
        const BYTE* data = nullptr;
        LONG length = 0;
        frame->GetData(&data, &length);
        // A negative length would turn into a huge size_t, so it is passed on as 0.
        const QETHostKit::PictureCoding coding =
            QETHostKit::ReadPictureCoding(data, length > 0 ? static_cast<std::size_t>(length) : 0);
        count += coding.structure == QETHostKit::PictureCoding::kFrame ? 1.0 : 0.5;
    }
    reader->CloseFile();
    return count;
}

}  // namespace qetm2v
