// How to find the update wizard's window and its controls from outside: the window
// classes, the control IDs and what each control's window holds. A test driver (or any
// automation) finds the top window by its class, then each control with GetDlgItem.
//
// Every control is a direct child of the wizard window, with a standard window class:
//   labels                  STATIC             window text = the label's text (line breaks as
//                                               the wizard made them: a lone CR)
//   buttons                 BUTTON             window text = the caption; BM_CLICK clicks it
//   radio buttons           BUTTON             BS_RADIOBUTTON; BM_GETCHECK, BM_CLICK
//   plain-text views        EDIT               multi-line, lines joined with CR LF
//   rich-text views         RICHEDIT50W (or RichEdit20W where Msftedit.dll is missing)
//   progress bars           msctls_progress32  PBM_GETPOS, PBM_GETRANGE
//   the components list     LISTBOX            owner-drawn with check marks: LB_GETTEXT gives an
//                                               entry's text, LB_GETITEMDATA its mark and lock
//                                               (kCheckListChecked, kCheckListLocked). A click
//                                               on the mark (x < kCheckMarkWidth) or the space
//                                               bar on the selected entry toggles it.
//   the picture             STATIC             SS_BITMAP
// Controls of the pages that are not shown are hidden. Each control lies at the page's
// origin (kPageLeft, kPageTop in the window's client area) plus its place on the page.
#pragma once

#include "updater/wizard_view.h"

namespace lf::updater::win32 {

// The wizard window's class; its title is the wizard's caption.
inline constexpr wchar_t kWizardWindowClass[] = L"LFeduUpdateWizard";

// Where the pages lie in the window's client area: the page control at 136,8 with its
// pages inset by its 4-pixel border.
inline constexpr int kPageLeft = 140;
inline constexpr int kPageTop = 12;
inline constexpr int kPageWidth = 321;
inline constexpr int kPageHeight = 257;

// The control IDs.
inline constexpr int kBillboardId = 1001;
inline constexpr int kWelcomeLabelId = 1101;
inline constexpr int kStartButtonId = 1102;
inline constexpr int kVersionInfoLabelId = 1201;
inline constexpr int kControlButtonId = 1202;
inline constexpr int kLabel1Id = 1301;
inline constexpr int kWhatsNewMemoId = 1302;
inline constexpr int kWhatsNewRichEditId = 1303;
inline constexpr int kNewButtonId = 1304;
inline constexpr int kLabel2Id = 1401;
inline constexpr int kEULAMemoId = 1402;
inline constexpr int kEULARichEditId = 1403;
inline constexpr int kRAcceptId = 1404;
inline constexpr int kRNoAcceptId = 1405;
inline constexpr int kEULAButtonId = 1406;
inline constexpr int kLabel3Id = 1501;
inline constexpr int kCheckListBox1Id = 1502;
inline constexpr int kFilesButtonId = 1503;
inline constexpr int kLabel4Id = 1601;
inline constexpr int kLabel5Id = 1602;
inline constexpr int kFileLabelId = 1603;
inline constexpr int kFileProgressId = 1604;
inline constexpr int kLabel6Id = 1605;
inline constexpr int kTotalProgressId = 1606;
inline constexpr int kCancelButtonId = 1607;
inline constexpr int kLabel7Id = 1701;
inline constexpr int kLabel8Id = 1702;
inline constexpr int kRestartButtonId = 1703;
// The context menu entries of the two plain-text views (menu command IDs; the menus
// open on a right click or the context-menu key in WhatsNewMemo and EULAMemo).
inline constexpr int kViewinNotepad1Id = 1801;
inline constexpr int kViewinNotepad2Id = 1802;

// What LB_GETITEMDATA gives for an entry of the components list.
inline constexpr long kCheckListChecked = 1;  // the entry is checked
inline constexpr long kCheckListLocked = 2;   // a mandatory file: the mark cannot be changed
// The width of the check mark's area at the left of every entry, in pixels.
inline constexpr int kCheckMarkWidth = 16;
// The entries' height in pixels.
inline constexpr int kCheckListItemHeight = 14;

// The ID of a control's window (or menu entry); 0 for the frame, which has no window.
constexpr int ControlId(WizardControl control) {
  switch (control) {
    case WizardControl::Shape1: return 0;
    case WizardControl::Billboard: return kBillboardId;
    case WizardControl::WelcomeLabel: return kWelcomeLabelId;
    case WizardControl::StartButton: return kStartButtonId;
    case WizardControl::VersionInfoLabel: return kVersionInfoLabelId;
    case WizardControl::ControlButton: return kControlButtonId;
    case WizardControl::Label1: return kLabel1Id;
    case WizardControl::WhatsNewMemo: return kWhatsNewMemoId;
    case WizardControl::WhatsNewRichEdit: return kWhatsNewRichEditId;
    case WizardControl::NewButton: return kNewButtonId;
    case WizardControl::Label2: return kLabel2Id;
    case WizardControl::EULAMemo: return kEULAMemoId;
    case WizardControl::EULARichEdit: return kEULARichEditId;
    case WizardControl::RAccept: return kRAcceptId;
    case WizardControl::RNoAccept: return kRNoAcceptId;
    case WizardControl::EULAButton: return kEULAButtonId;
    case WizardControl::Label3: return kLabel3Id;
    case WizardControl::CheckListBox1: return kCheckListBox1Id;
    case WizardControl::FilesButton: return kFilesButtonId;
    case WizardControl::Label4: return kLabel4Id;
    case WizardControl::Label5: return kLabel5Id;
    case WizardControl::FileLabel: return kFileLabelId;
    case WizardControl::FileProgress: return kFileProgressId;
    case WizardControl::Label6: return kLabel6Id;
    case WizardControl::TotalProgress: return kTotalProgressId;
    case WizardControl::CancelButton: return kCancelButtonId;
    case WizardControl::Label7: return kLabel7Id;
    case WizardControl::Label8: return kLabel8Id;
    case WizardControl::RestartButton: return kRestartButtonId;
    case WizardControl::ViewinNotepad1: return kViewinNotepad1Id;
    case WizardControl::ViewinNotepad2: return kViewinNotepad2Id;
  }
  return 0;
}

}  // namespace lf::updater::win32
