// Creation of the media components by class identifier.  The real components
// register themselves; tests may install fakes or remove a component to
// simulate one that is not installed.
#pragma once

#include <functional>

#include "QETm2vFile3/ComInterfaces.h"

namespace QETMedia {

// Creates a new object and queries it for riid into *ppv.
using ComponentFactory = std::function<HRESULT(REFIID riid, void** ppv)>;

// As CoCreateInstance for an in-process server: REGDB_E_CLASSNOTREG when no
// factory is installed for clsid, E_POINTER for a null ppv.
HRESULT CreateComponent(REFCLSID clsid, REFIID riid, void** ppv);

// Installs (or, with an empty factory, removes) the factory for clsid and
// returns the one it replaces.
ComponentFactory SetComponentFactory(REFCLSID clsid, ComponentFactory factory);

// Puts back the built-in factories of the four component classes.
void RestoreDefaultComponents();

}  // namespace QETMedia
