// The cost of calling a member by dispatch id, and by name, against the
// direct call through the function table (the reference of the same run).
#include <benchmark/benchmark.h>

#include "QETm2vFile3/ComPtr.h"
#include "reader/Cm2vFile3.h"

namespace {

// Compares three ways to reach a reader's properties: a direct virtual call, Invoke with a known
// dispatch id, and a name lookup followed by Invoke. Each benchmark makes its own reader and its
// arguments before the loop, so only the calls are timed. No file is opened.
ComPtr<Im2vFile3> NewReader() {
    ComPtr<Im2vFile3> r;
    QETReader::Cm2vFile3::CreateInstance(nullptr, IID_Im2vFile3, r.put_void());
    return r;
}

void DirectGet(benchmark::State& state) {
    ComPtr<Im2vFile3> r = NewReader();
    LONG mode = 0;
    for (auto _ : state) {
        r->get_SeekMode(&mode);
        benchmark::DoNotOptimize(mode);
    }
}
BENCHMARK(DirectGet);

void InvokeGet(benchmark::State& state) {
    ComPtr<Im2vFile3> r = NewReader();
    // A property get passes no arguments, so both arrays are null and both counts zero.
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    for (auto _ : state) {
        r->Invoke(300015, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
        benchmark::DoNotOptimize(result.lVal);
    }
}
BENCHMARK(InvokeGet);

void InvokePutCoerced(benchmark::State& state) {
    ComPtr<Im2vFile3> r = NewReader();
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_R8;  // a script's number, coerced to the LONG parameter
    value.dblVal = 3.0;
    // Automation requires the new value of a property put to be a named argument with this id,
    // hence one argument and one name.
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS dp{&value, &put, 1, 1};
    for (auto _ : state)
        benchmark::DoNotOptimize(r->Invoke(300015, IID_NULL, 0, DISPATCH_PROPERTYPUT, &dp, nullptr, nullptr, nullptr));
}
BENCHMARK(InvokePutCoerced);

void NameThenInvoke(benchmark::State& state) {
    ComPtr<Im2vFile3> r = NewReader();
    // LPOLESTR is not const, so the name lives in a writable string that outlasts the loop.
    std::u16string name = u"videocurrenttime";
    LPOLESTR names[] = {name.data()};
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    for (auto _ : state) {
        // The lookup is repeated in every iteration, as for a late-bound caller that does not
        // cache ids.
        DISPID id = 0;
        r->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
        r->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
        benchmark::DoNotOptimize(result.dblVal);
    }
}
BENCHMARK(NameThenInvoke);

}  // namespace

BENCHMARK_MAIN();
