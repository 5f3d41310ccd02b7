// A scripted host: it knows the reader only by ProgID and member names, and
// drives it through IDispatch alone (GetIDsOfNames + Invoke), as a script
// engine would.  OpenFile, Seek and ReadVideo need the open sequence and the
// frame delivery; everything else is the dispatch layer's own.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/host/DispatchHostSupport.h"

namespace {

using host_test::Hive;
using host_test::Lib;

// The script engine's view: names, not ids; VARIANTs, not C++ types.
class Script {
public:
    // The ProgID is looked up in the registration, so a test must set up its Hive and register the
    // server first. A failed creation does not end the test here; check Ok() before any call,
    // because Id and Run use the object unchecked.
    explicit Script(const std::string& progId) {
        EXPECT_EQ(qethost::CreateInstance(progId, IID_IDispatch, object_.put_void()), S_OK);
    }
    ~Script() { Clear(); }
    bool Ok() const { return static_cast<bool>(object_); }

    // hr is what Invoke itself returned, while scode, description and source are copied from its
    // exception record. The strings are plain copies, but value may own a string or an object and
    // needs Free.
    struct Result {
        HRESULT hr = E_FAIL;
        VARIANT value{};
        HRESULT scode = S_OK;
        std::u16string description;
        std::u16string source;
    };

    DISPID Id(const std::u16string& name) {
        // The cache key is the exact spelling, so "SeekMode" and "seekmode" are looked up
        // separately and both really reach GetIDsOfNames.
        auto found = ids_.find(name);
        if (found != ids_.end()) return found->second;
        std::u16string copy = name;
        LPOLESTR names[] = {copy.data()};
        DISPID id = DISPID_UNKNOWN;
        EXPECT_EQ(object_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
        ids_[name] = id;
        return id;
    }

    // Arguments in call order.
    Result Call(const std::u16string& name, std::vector<VARIANT> args = {}) {
        return Run(name, DISPATCH_METHOD, std::move(args));
    }
    // Both flags are sent, as script engines do when the syntax does not tell a property read from
    // a method call.
    Result Get(const std::u16string& name) { return Run(name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}); }
    Result Put(const std::u16string& name, VARIANT value) { return Run(name, DISPATCH_PROPERTYPUT, {value}); }

    // Each byte is widened to one UTF-16 unit, so this suits ASCII text only. The string comes
    // from the library's allocator and stays owned by this Script, so callers must not free it.
    VARIANT Text(const std::string& s) {
        VARIANT v{};
        v.vt = VT_BSTR;
        v.bstrVal = Lib().sysAllocString(std::u16string(s.begin(), s.end()).c_str());
        owned_.push_back(v);
        return v;
    }
    static VARIANT Number(double d) {
        VARIANT v{};
        v.vt = VT_R8;
        v.dblVal = d;
        return v;
    }
    static VARIANT Integer(LONG i) {
        VARIANT v{};
        v.vt = VT_I4;
        v.lVal = i;
        return v;
    }
    // Results are the caller's to free.
    void Free(Result& r) { Lib().variantClear(&r.value); }

private:
    Result Run(const std::u16string& name, WORD flags, std::vector<VARIANT> args) {
        // DISPPARAMS holds arguments last first: a call with {a, b} is passed as {b, a}.
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        // A property put must pass its value as a named argument with this id. The variable is
        // needed because DISPPARAMS stores a pointer to it, which has to remain valid during
        // Invoke.
        DISPID put = DISPID_PROPERTYPUT;
        const bool isPut = flags == DISPATCH_PROPERTYPUT;
        DISPPARAMS dp{reversed.empty() ? nullptr : reversed.data(), isPut ? &put : nullptr,
                      static_cast<UINT>(reversed.size()), isPut ? 1u : 0u};
        Result r;
        // Zeroed so that after a successful call the strings are null, which Text turns into empty
        // text and SysFreeString ignores.
        EXCEPINFO ex{};
        UINT argErr = 0;
        r.hr = object_->Invoke(Id(name), IID_NULL, LOCALE_USER_DEFAULT, flags, &dp, &r.value, &ex, &argErr);
        r.scode = ex.scode;
        // The texts are copied before the originals are freed. The library allocated them, so its
        // own SysFreeString has to release them.
        r.description = Lib().Text(ex.bstrDescription);
        r.source = Lib().Text(ex.bstrSource);
        Lib().sysFreeString(ex.bstrDescription);
        Lib().sysFreeString(ex.bstrSource);
        Lib().sysFreeString(ex.bstrHelpFile);
        return r;
    }
    void Clear() {
        // The variants passed as arguments are shallow copies sharing these strings; clearing only
        // this list frees each string once.
        for (VARIANT& v : owned_) Lib().variantClear(&v);
        owned_.clear();
    }

    ComPtr<IDispatch> object_;
    std::map<std::u16string, DISPID> ids_;
    std::vector<VARIANT> owned_;
};

TEST(DispatchHost, MissingFileGivesTheResultAndItsErrorObject) {
    // Declared before the Script so that the private registration is in place for the whole life
    // of the object.
    Hive hive;
    ASSERT_EQ(Lib().registerServer(), S_OK);
    Script s("QETm2vFile3.m2vFile3");
    ASSERT_TRUE(s.Ok());
    Script::Result open = s.Call(u"OpenFile", {s.Text("/nonexistent/folder/missing.m2v")});
    // Invoke reports a failing method with this general code; the method's own result travels in
    // scode.
    EXPECT_EQ(open.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(open.scode, static_cast<HRESULT>(0x80040303u));
    EXPECT_EQ(open.description, u"File access error.");
    // The source names the versioned ProgID even though the object was created by the
    // version-independent one.
    EXPECT_EQ(open.source, u"QETm2vFile3.m2vFile3.1");
    Script::Result status = s.Get(u"Status");
    EXPECT_EQ(status.hr, S_OK);
    EXPECT_EQ(status.value.lVal, 0);
}

TEST(DispatchHost, SetsAndReadsPropertiesByName) {
    Hive hive;
    ASSERT_EQ(Lib().registerServer(), S_OK);
    Script s("QETm2vFile3.m2vFile3.1");
    ASSERT_TRUE(s.Ok());
    EXPECT_EQ(s.Put(u"SeekMode", Script::Integer(1)).hr, S_OK);
    // Written in lower case on purpose: member names must match regardless of case.
    Script::Result mode = s.Get(u"seekmode");
    EXPECT_EQ(mode.value.vt, VT_I4);
    EXPECT_EQ(mode.value.lVal, 1);
    // Script engines pass numbers as doubles and strings; both are coerced.
    EXPECT_EQ(s.Put(u"SeekMode", Script::Number(2.0)).hr, S_OK);
    EXPECT_EQ(s.Get(u"SeekMode").value.lVal, 2);
    EXPECT_EQ(s.Put(u"SeekMode", s.Text("3")).hr, S_OK);
    EXPECT_EQ(s.Get(u"SeekMode").value.lVal, 3);
    Script::Result enabled = s.Get(u"SeekEnabled");
    EXPECT_EQ(enabled.value.vt, VT_BOOL);
    // VARIANT_TRUE is -1, so a comparison with 1 would fail.
    EXPECT_EQ(enabled.value.boolVal, VARIANT_TRUE);
}

// Waits for OpenFile (open sequence) and ReadVideo / Seek (frame delivery).
TEST(DispatchHost, OpensSeeksAndReadsFrames) {
    Hive hive;
    ASSERT_EQ(Lib().registerServer(), S_OK);
    const std::string stream = qet_test::TestStream("mpeg2_pal_open");
    const std::size_t frames = qet_test::FrameMd5s(stream).size();
    // 100 frames of 40 ms are 4000 ms, so the seek to 2000 ms below lands well inside the stream.
    ASSERT_GT(frames, 100u);

    Script s("QETm2vFile3.m2vFile3");
    ASSERT_TRUE(s.Ok());
    Script::Result isM2v = s.Call(u"Is_m2vFile", {s.Text(stream)});
    EXPECT_EQ(isM2v.hr, S_OK);
    EXPECT_EQ(isM2v.value.boolVal, VARIANT_TRUE);

    Script::Result open = s.Call(u"OpenFile", {s.Text(stream)});
    ASSERT_EQ(open.hr, S_OK) << "0x" << std::hex << open.scode;
    EXPECT_EQ(s.Get(u"Status").value.lVal, 1);

    // 25 frames a second: 40 ms each.  The exact span of an open GOP's
    // reordered pictures is the indexer's business; here the value must
    // merely have come through as the stream's length.
    Script::Result duration = s.Get(u"videoDuration");
    ASSERT_EQ(duration.value.vt, VT_R8);
    // The tolerance is four frames, or 160 ms either way.
    EXPECT_NEAR(duration.value.dblVal, frames * 40.0, 4 * 40.0);

    Script::Result first = s.Call(u"ReadVideo");
    ASSERT_EQ(first.hr, S_OK);
    ASSERT_EQ(first.value.vt, VT_UNKNOWN);
    EXPECT_NE(first.value.punkVal, nullptr);
    // Releases the frame reference that the result holds; the Script does not track results.
    s.Free(first);
    // After the first frame the time is 40, not 0: it has moved past the frame just delivered.
    EXPECT_DOUBLE_EQ(s.Get(u"videoCurrentTime").value.dblVal, 40.0);

    EXPECT_EQ(s.Put(u"SeekMode", Script::Integer(0)).hr, S_OK);
    EXPECT_EQ(s.Call(u"Seek", {Script::Number(2000.0)}).hr, S_OK);
    const double afterSeek = s.Get(u"videoCurrentTime").value.dblVal;
    EXPECT_GE(afterSeek, 0.0);
    // The landing point is not fixed exactly; it may be anywhere from the start to one frame past
    // the target.
    EXPECT_LE(afterSeek, 2000.0 + 40.0);
    Script::Result next = s.Call(u"ReadVideo");
    ASSERT_EQ(next.value.vt, VT_UNKNOWN);
    EXPECT_NE(next.value.punkVal, nullptr);
    s.Free(next);
    // Measured from where the seek really landed, so reading has to advance by exactly one frame
    // whatever that position was.
    EXPECT_DOUBLE_EQ(s.Get(u"videoCurrentTime").value.dblVal, afterSeek + 40.0);

    EXPECT_EQ(s.Call(u"CloseFile").hr, S_OK);
    EXPECT_EQ(s.Get(u"Status").value.lVal, 0);
}

}  // namespace
