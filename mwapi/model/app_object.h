// The application's automation object "ZVKGUI.APPOBJECT": for hosted
// controls and scripts that talk to the running program, a picture loaded
// the way window images are named, and HIMETRIC lengths in screen pixels.
// Its class is registered like the system objects (class registry and
// this process's class object), so $CREATEOBJECT and $GETOBJECT reach it
// by ProgID.
#pragma once
#include <cstdint>

#include "platform/com/dispatch.h"

namespace zvk::mw {

inline constexpr com::Guid kAppObjectClsid = com::guid("{B312E9E6-E767-CEE8-ED2F-5D560E38B01D}");
inline constexpr com::Guid kAppObjectIid = com::guid("{B312E9E5-E767-CEE8-ED2F-5D560E38B01D}");
inline constexpr char kAppObjectProgId[] = "ZVKGUI.APPOBJECT";

// The screen's resolution the conversions use, in pixels per inch.
inline constexpr int kScreenPixelsPerInch = 96;

// Has the class registered with the system objects (at the end of
// start-up; revoked at the job's halt).  Once, before start-up.
void MwAppObjectInstall();
// Registers the class (the class registry, when it does not already say
// the same, and this process's class object); the first failure.  Revoke
// gives the class object back.
com::HRESULT MwAppObjectRegister();
void MwAppObjectRevoke();

// Application objects and pictures alive now.
int MwAppObjectsAlive();
int MwPicturesAlive();

// HiMetricToPixels's rule: the difference of the device points of (0, 0)
// and (value, value) on the screen, truncated to 16 bits.
std::int16_t HiMetricToPixels(std::int32_t value, bool horizontal);

}  // namespace zvk::mw
