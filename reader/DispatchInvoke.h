// IDispatch served from a member table: names to dispatch ids, and calls by
// dispatch id with the arguments coerced as automation coerces them.
#pragma once

#include <span>

#include "reader/MemberTable.h"

namespace QETReader {

// rgszNames[0] names a member, any further names its parameters; every name
// compares without regard to case.  An unknown name gets DISPID_UNKNOWN and
// the result DISP_E_UNKNOWNNAME; a parameter's id is its position.
HRESULT DispatchGetIDsOfNames(std::span<const MemberEntry> members, LPOLESTR* rgszNames, UINT cNames, DISPID* rgDispId);

// Calls member id of self as the flags ask.  Arguments come in reverse order;
// a put's value is the named argument DISPID_PROPERTYPUT.  In arguments are
// coerced to the parameter type (VariantChangeType); a trailing out parameter
// may be passed by reference (VT_BYREF | its type, or VT_BYREF | VT_VARIANT)
// or left out, when its value becomes the result in pVarResult.  A member's
// failure returns DISP_E_EXCEPTION with pExcepInfo filled from the thread's
// error object, or the failure itself when pExcepInfo is null; a success
// code (S_FALSE) is passed through.
HRESULT DispatchInvoke(std::span<const MemberEntry> members, IQETVideoFileTemplate* self, DISPID id, WORD wFlags,
                       DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr);

}  // namespace QETReader
