// Helpers for driving a reader through IDispatch in tests: owned VARIANTs,
// one-call Invoke wrappers and a private registration hive per test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "QETm2vFile3/ComPtr.h"
#include "QETm2vFile3/Im2vFile3.h"
#include "tests/support/TestStreams.h"

namespace dispatch_test {

// A VARIANT that frees what it holds.
struct Var {
    VARIANT v;
    Var() { VariantInit(&v); }
    ~Var() { VariantClear(&v); }
    Var(const Var&) = delete;
    Var& operator=(const Var&) = delete;
    // Takes the contents over bit by bit and leaves the source as VT_EMPTY. Without that reset
    // both destructors would free the same string or release the same object.
    Var(Var&& o) noexcept : v(o.v) { VariantInit(&o.v); }

    static Var I4(LONG x) {
        Var r;
        r.v.vt = VT_I4;
        r.v.lVal = x;
        return r;
    }
    static Var I2(SHORT x) {
        Var r;
        r.v.vt = VT_I2;
        r.v.iVal = x;
        return r;
    }
    static Var R8(DOUBLE x) {
        Var r;
        r.v.vt = VT_R8;
        r.v.dblVal = x;
        return r;
    }
    static Var Bool(bool x) {
        Var r;
        r.v.vt = VT_BOOL;
        r.v.boolVal = x ? VARIANT_TRUE : VARIANT_FALSE;
        return r;
    }
    static Var Str(const std::u16string& s) {
        Var r;
        r.v.vt = VT_BSTR;
        r.v.bstrVal = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
        return r;
    }
    // Widens byte by byte, one UTF-16 unit for each char, so the path has to be plain ASCII to
    // arrive unchanged.
    static Var Path(const std::string& s) { return Str(std::u16string(s.begin(), s.end())); }
    static Var Unknown(IUnknown* p) {
        Var r;
        r.v.vt = VT_UNKNOWN;
        r.v.punkVal = p;
        // Balances the Release that VariantClear does in the destructor, so the caller keeps its
        // own reference. Null is accepted and gives an empty object argument.
        if (p) p->AddRef();
        return r;
    }
    // Borrows target: VariantClear frees nothing behind VT_BYREF, so target must outlive the Var
    // and stays the caller's to clean up.
    static Var Ref(VARTYPE type, void* target) {
        Var r;
        r.v.vt = static_cast<VARTYPE>(VT_BYREF | type);
        r.v.byref = target;
        return r;
    }
    // This error value is the automation convention for an argument that the caller left out.
    static Var Missing() {
        Var r;
        r.v.vt = VT_ERROR;
        r.v.scode = DISP_E_PARAMNOTFOUND;
        return r;
    }
};

// The outcome of one Invoke.
struct Call {
    HRESULT hr = E_FAIL;
    Var result;
    // Zeroed so that the SysFreeString calls in the destructor, which accept null, have nothing to
    // free when no record was filled in.
    EXCEPINFO excep{};
    // No argument can have this index, so a test that finds 0 knows the callee wrote it.
    UINT argErr = 0xFFFFFFFFu;
    Call() = default;
    Call(Call&&) = default;
    ~Call() {
        SysFreeString(excep.bstrSource);
        SysFreeString(excep.bstrDescription);
        SysFreeString(excep.bstrHelpFile);
    }
    std::u16string Description() const {
        return excep.bstrDescription ? std::u16string(excep.bstrDescription) : std::u16string();
    }
    std::u16string Source() const { return excep.bstrSource ? std::u16string(excep.bstrSource) : std::u16string(); }
};

// args in declaration order (they are passed reversed, as automation wants
// them); the caller keeps ownership.  A put passes its one argument as the
// named argument DISPID_PROPERTYPUT.
inline Call Invoke(IDispatch* d, DISPID id, WORD flags, const std::vector<const Var*>& args = {},
                   bool withExcepInfo = true) {
    std::vector<VARIANT> reversed;
    // Copies the structures without their contents: {a, b} becomes rgvarg[0] = b and rgvarg[1] =
    // a, while the Vars still own the strings. The vector must therefore not be cleared with
    // VariantClear.
    for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back((*it)->v);
    DISPID putId = DISPID_PROPERTYPUT;
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    // The named argument is also counted in the total, so a put has one argument and one name. The
    // single id belongs to rgvarg[0], the value being put.
    DISPPARAMS dp{reversed.empty() ? nullptr : reversed.data(), put ? &putId : nullptr,
                  static_cast<UINT>(reversed.size()), put ? 1u : 0u};
    Call c;
    c.hr = d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &dp, &c.result.v, withExcepInfo ? &c.excep : nullptr,
                     &c.argErr);
    return c;
}

inline DISPID IdOf(IDispatch* d, const std::u16string& name) {
    // Copied because LPOLESTR wants writable characters and name is const.
    std::u16string copy = name;
    LPOLESTR names[] = {copy.data()};
    DISPID id = DISPID_UNKNOWN;
    EXPECT_EQ(d->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK) << "name not known";
    return id;
}

// Points QET_REGISTRY_HIVE at a fresh file for the life of the object.
class ScopedHive {
public:
    ScopedHive() : path_(qet_test::TempDir() + "/registry.txt") {
        const char* old = std::getenv("QET_REGISTRY_HIVE");
        hadOld_ = old != nullptr;
        // Copied before setenv runs, because the pointer from getenv may no longer be valid once
        // the environment changes.
        if (old) old_ = old;
        // The environment belongs to the whole process, so nested objects must end in reverse
        // order for the first value to come back.
        setenv("QET_REGISTRY_HIVE", path_.c_str(), 1);
    }
    ~ScopedHive() {
        if (hadOld_)
            setenv("QET_REGISTRY_HIVE", old_.c_str(), 1);
        else
            unsetenv("QET_REGISTRY_HIVE");
    }
    ScopedHive(const ScopedHive&) = delete;
    ScopedHive& operator=(const ScopedHive&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    // Tells a variable that was unset from one that was set to an empty string, so the destructor
    // can restore either state.
    bool hadOld_ = false;
    std::string old_;
};

}  // namespace dispatch_test
