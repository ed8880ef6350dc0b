// The report control "Lumvale.LumvaleReport": a control, invisible at run
// time, through which a container prints, previews or exports a report.
// At design time it shows a small picture of a fixed size; its
// properties (report_properties.h) and methods configure and run the
// print, which the print engine of controls/report/engine carries out.
//
// It answers, besides what every control of ours answers (controls/base):
// its dual interface under its six identifiers, PersistPropertyBag and
// PersistStorage (the stream "Contents"), PerPropertyBrowsing and
// CategorizeProperties, SpecifyPropertyPages (report_pages.h), and the
// design-time row cursor query.  Failing
// members set the thread's error information with the source
// "LumvaleReport" and the interface's identifier.
#pragma once
#include <atomic>
#include <string>

#include "platform/com/dispatch.h"

namespace zvk::ctl::report {

inline constexpr com::Guid kLibId = com::guid("{796F7600-FEB5-D435-E94B-31EF28FB16DA}");
inline constexpr com::Guid kReportClsid = com::guid("{796F7601-FEB5-D435-E94B-31EF28FB16DA}");
inline constexpr com::Guid kEventsIid = com::guid("{796F7603-FEB5-D435-E94B-31EF28FB16DA}");
inline constexpr com::Guid kCtrlIid = com::guid("{796F7614-FEB5-D435-E94B-31EF28FB16DA}");
// Earlier identifiers of the dual interface, answered with it.
inline constexpr com::Guid kCtrlIidAliases[] = {
    com::guid("{796F7602-FEB5-D435-E94B-31EF28FB16DA}"), com::guid("{796F7610-FEB5-D435-E94B-31EF28FB16DA}"),
    com::guid("{796F7611-FEB5-D435-E94B-31EF28FB16DA}"), com::guid("{796F7612-FEB5-D435-E94B-31EF28FB16DA}"),
    com::guid("{796F7613-FEB5-D435-E94B-31EF28FB16DA}"), kCtrlIid};
inline constexpr com::Guid kRowCursorIid = com::guid("{9F6AA700-D188-11CD-AD48-00AA003C9CB6}");
// The query for the bound cursor at design time.
inline constexpr com::Guid kDesignCursorIid = com::guid("{195A73D0-30FC-11D0-A460-00AA00BA3585}");
// The property pages of ReportFileName and PrintFileName.
inline constexpr com::Guid kReportFilePage = com::guid("{796F7604-FEB5-D435-E94B-31EF28FB16DA}");
inline constexpr com::Guid kPrintFilePage = com::guid("{796F7605-FEB5-D435-E94B-31EF28FB16DA}");

inline constexpr char kProgId[] = "Lumvale.LumvaleReport";
inline constexpr char kDisplayName[] = "Lumvale Report Control";
inline constexpr char kObjectName[] = "LumvaleReport";
// OLEMISC: set client site first, invisible at run time, activate when
// visible, inside-out, cannot link inside, recompose on resize.
inline constexpr uint32_t kMiscStatus = 0x20591;
// The design-time picture's size in pixels; the control is always this big.
inline constexpr int kPictureSize = 28;

// The class object (null for another CLSID).
com::Ref<com::ClassFactory> make_factory(const com::Guid& clsid);

// Writes the class into the class registry with the library at `path`
// (ProgID, version-independent ProgID, description, in-process server).
com::HRESULT register_report(const std::string& path);
com::HRESULT unregister_report();

// The help string whose id is the low 16 bits of `context`, or null; S_OK
// in every case.
com::HRESULT report_documentation(uint32_t lcid, uint32_t context, com::Bstr* out);

// Live objects and server locks, for DllCanUnloadNow.
extern std::atomic<int> g_objects;
extern std::atomic<int> g_locks;

}  // namespace zvk::ctl::report
