// Umbrella header: everything a host needs to create and drive reader objects.
#pragma once

#include "QETm2vFile3/ComBase.h"
#include "QETm2vFile3/ComBstr.h"
#include "QETm2vFile3/ComInterfaces.h"
#include "QETm2vFile3/ComObject.h"
#include "QETm2vFile3/ComPtr.h"
#include "QETm2vFile3/ContainerKinds.h"
#include "QETm2vFile3/Im2vFile3.h"
#include "QETm2vFile3/MediaInterfaces.h"
#include "QETm2vFile3/Parameters.h"
#include "QETm2vFile3/SeekMode.h"
#include "QETm2vFile3/TypeInfo.h"
