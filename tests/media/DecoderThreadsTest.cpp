// The decoder's slice threads: the "Threads" parameter and what it starts.

#include <gtest/gtest.h>

#include "media/VideoDecoder.h"
#include "media/VideoFormat.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/ProcessThreads.h"
#include "tests/support/TypedVariant.h"

namespace {

using qet_test::ThreadsOfThisProcess;
using qet_test::TypedVariant;
using QETMedia::VideoDecoder;

// The name travels as a BSTR that this helper allocates and frees around the call. The default
// name serves the callers that test only the value; one case below passes its own to check that
// names are matched exactly.
HRESULT SetThreads(VideoDecoder* decoder, VARIANT value, const char16_t* name = u"Threads") {
    BSTR n = SysAllocString(name);
    const HRESULT hr = decoder->SetParameter(n, value);
    SysFreeString(n);
    return hr;
}

TEST(DecoderThreads, ParameterTakesAWholeNumberFromZeroToSixtyFour) {
    ComPtr<VideoDecoder> decoder = QETMedia::MakeComObject<VideoDecoder>();
    EXPECT_EQ(decoder->ThreadCount(), 0) << "automatic unless told";
    ComPtr<IParserParameters> params;
    ASSERT_EQ(decoder->QueryInterface(IID_IParserParameters, params.put_void()), S_OK);

    // A null BSTR is enough, because the type tag alone has to cause the mismatch, and it leaves
    // no string to free.
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = nullptr;
    struct Case {
        const char* what;
        VARIANT value;
        const char16_t* name;
        HRESULT result;
        int count;  // afterwards
    } cases[] = {
        {"4 as VT_I4", TypedVariant(VT_I4, 4), u"Threads", S_OK, 4},
        {"64 as VT_I8", TypedVariant(VT_I8, 64), u"Threads", S_OK, 64},
        {"65", TypedVariant(VT_I4, 65), u"Threads", E_INVALIDARG, 64},
        {"-1", TypedVariant(VT_I2, -1), u"Threads", E_INVALIDARG, 64},
        {"a string", text, u"Threads", DISP_E_TYPEMISMATCH, 64},
        {"another name", TypedVariant(VT_I4, 2), u"threads", E_INVALIDARG, 64},
        {"2 as VT_UI1", TypedVariant(VT_UI1, 2), u"Threads", S_OK, 2},
        {"0: automatic", TypedVariant(VT_I4, 0), u"Threads", S_OK, 0},
    };
    // The rows share one decoder and run in order, so a rejected row expects the count left by the
    // last accepted one: 65 is refused and the count stays at the 64 set just before. Reordering
    // rows means recomputing the counts.
    for (const Case& c : cases) {
        EXPECT_EQ(SetThreads(decoder.get(), c.value, c.name), c.result) << c.what;
        EXPECT_EQ(decoder->ThreadCount(), c.count) << c.what;
    }
}

TEST(DecoderThreads, StartRunsTheAskedSliceThreadsAndTheyEndWithTheDecoder) {
    ComPtr<QETMedia::VideoFormat> format = QETMedia::MakeComObject<QETMedia::VideoFormat>();
    format->SetCompression(QET_FOURCC_MPG2);
    // Taken before any decoder exists, so that later counts can be compared with it whatever
    // threads the test process already runs.
    const std::size_t before = ThreadsOfThisProcess();
    {
        ComPtr<VideoDecoder> one = QETMedia::MakeComObject<VideoDecoder>();
        ASSERT_EQ(SetThreads(one.get(), TypedVariant(VT_I4, 1)), S_OK);
        ASSERT_EQ(one->SetInputFormat(format.get()), S_OK);
        ASSERT_EQ(one->Start(), S_OK);
        EXPECT_EQ(ThreadsOfThisProcess(), before) << "one thread is the caller's";

        ComPtr<VideoDecoder> four = QETMedia::MakeComObject<VideoDecoder>();
        ASSERT_EQ(SetThreads(four.get(), TypedVariant(VT_I4, 4)), S_OK);
        ASSERT_EQ(four->SetInputFormat(format.get()), S_OK);
        ASSERT_EQ(four->Start(), S_OK);
        // The calling thread counts as one of the four, so at least three new ones must appear;
        // the bound leaves room for others.
        EXPECT_GE(ThreadsOfThisProcess(), before + 3);

        // A new count on a started decoder takes effect at the next Start.
        ASSERT_EQ(SetThreads(four.get(), TypedVariant(VT_I4, 1)), S_OK);
        // Both decoders are still alive here, so a return to the baseline shows that Start itself
        // ended the surplus threads.
        ASSERT_EQ(four->Start(), S_OK);
        EXPECT_EQ(qet_test::ThreadsOfThisProcessDownTo(before), before);
    }
    EXPECT_EQ(qet_test::ThreadsOfThisProcessDownTo(before), before);
}

}  // namespace
