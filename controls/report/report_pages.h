// The report control's seven property pages and its About box.
//
// Pages: General (ReportFileName with a "..." chooser, Destination),
// Print to File (PrintFileName with a "..." chooser, PrintFileType),
// Printer (CopiesToPrinter), Preview Window (the print window's place,
// title, border, buttons, state and switches), Database (UserName,
// Connect), Selection (SelectionFormula, GroupSelectionFormula) and
// Data-Bound Report (BoundReportHeading, BoundReportFooter, "Save Report
// As...").  Each fills its controls from the first object it edits, marks
// itself changed on an edit, a click or a list choice (telling its site
// the first time), and writes its controls to every object on Apply.  They
// reach the control only through its dispatch interface, so every rule of
// its property puts holds.  Their dialogs live on the window layer their
// page site lends; a site that lends none cannot activate them (E_FAIL).
// The controls of the dialogs answer the messages of report_dialog.h.
#pragma once
#include <cstdint>

#include "platform/com/dispatch.h"
#include "platform/com/property_page.h"
#include "platform/ui/window_layer.h"

namespace zvk::ctl::report {

inline constexpr com::Guid kGeneralPage = com::guid("{796F7604-FEB5-D435-E94B-31EF28FB16DA}");
inline constexpr com::Guid kPrintToFilePage = com::guid("{796F7605-FEB5-D435-E94B-31EF28FB16DA}");
inline constexpr com::Guid kPrinterPage = com::guid("{796F7606-FEB5-D435-E94B-31EF28FB16DA}");
inline constexpr com::Guid kPreviewWindowPage = com::guid("{796F7607-FEB5-D435-E94B-31EF28FB16DA}");
inline constexpr com::Guid kDatabasePage = com::guid("{796F7608-FEB5-D435-E94B-31EF28FB16DA}");
inline constexpr com::Guid kSelectionPage = com::guid("{796F7609-FEB5-D435-E94B-31EF28FB16DA}");
inline constexpr com::Guid kDataBoundPage = com::guid("{796F760A-FEB5-D435-E94B-31EF28FB16DA}");
// The pages in the order the control names them.
inline constexpr com::Guid kPropertyPages[] = {kGeneralPage,  kPreviewWindowPage, kPrinterPage,  kPrintToFilePage,
                                               kDatabasePage, kSelectionPage,     kDataBoundPage};

// Identifiers of the pages' controls.
namespace page_item {
inline constexpr std::uint32_t kBrowse = 300;  // "..." on General and Print to File
inline constexpr std::uint32_t kReportFileName = 201, kToWindow = 202, kToPrinter = 203, kToFile = 204,
                               kToMapi = 205, kToExchange = 208;
inline constexpr std::uint32_t kPrintFileName = 209, kPrintFileType = 210;
inline constexpr std::uint32_t kCopiesToPrinter = 211;
inline constexpr std::uint32_t kWindowLeft = 212, kWindowWidth = 213, kWindowTop = 214, kWindowHeight = 215,
                               kWindowTitle = 216, kBorderNone = 217, kBorderFixedSingle = 218, kBorderSizable = 219,
                               kBorderFixedDouble = 220, kControlBox = 221, kMinButton = 222, kMaxButton = 223,
                               kWindowState = 236, kShowCancelBtn = 224, kShowRefreshBtn = 231,
                               kShowProgressCtls = 235;
inline constexpr std::uint32_t kUserName = 250, kConnect = 251;
inline constexpr std::uint32_t kSelectionFormula = 252, kGroupSelectionFormula = 253;
inline constexpr std::uint32_t kBoundReportHeading = 254, kBoundReportFooter = 255, kSaveReportAs = 256;
}  // namespace page_item

// The class object of a page (null for another CLSID).
com::Ref<com::ClassFactory> make_page_factory(const com::Guid& clsid);
// Registers the pages' classes with the library at `path`, and removes
// them.
com::HRESULT register_pages(const std::string& path);
void unregister_pages();

// The About box, a modal dialog on `layer` owned by `owner` (0: none):
// returns once it is closed (its "OK" button, Escape or the window's
// close).  False when the layer cannot show it.
inline constexpr char kAboutTitle[] = "About the Lumvale Reports ActiveX Control";
inline constexpr char kAboutVersionLabel[] = "Lumvale Reports ActiveX Control Version";
// The library's file version, which the About box shows.
inline constexpr char kFileVersion[] = "5.2.0.0";
inline constexpr std::uint32_t kAboutVersionItem = 1997, kAboutIconItem = 1998;
bool about_box(ui::WindowLayer* layer, ui::Hwnd owner);

}  // namespace zvk::ctl::report
