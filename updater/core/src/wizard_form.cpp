// The wizard's steps: each handler calls the engine and shows the page its result leads to.
#include "updater/wizard_form.h"

#include <cmath>
#include <exception>
#include <optional>

#include "common/text.h"
#include "engine/datetime.h"
#include "engine/platform.h"

namespace lf::updater {

namespace {

// How long Pause waits between steps that run on their own, in the view's tick units.
constexpr int kPauseMs = 350;
// Added to a caption's measured width before FitButton decides whether the button must grow.
constexpr int kButtonMargin = 16;
// VersionInfoLabel is given this width once StartStep has filled it.
constexpr int kVersionLabelWidth = 300;
// Joins the lines of the version label texts.
constexpr char kCR = '\r';

using C = WizardControl;
using P = WizardPage;

// The design of the window: every control's kind, page and place.
struct Design {
  C control;
  ControlKind kind;
  // False for controls that sit on no tab page (the frame, the billboard and the two menu items);
  // page is then only a placeholder.
  bool onPage;
  P page;
  ControlBounds bounds;
};

// Shared design place of all seven step buttons; FitButton widens each button's own copy in the
// form's state.
constexpr ControlBounds kStepButton{224, 224, 91, 25};

// The constructor copies each row into the slot of its control, so row order does not matter. A
// control listed twice keeps its last row, and the static_assert below checks only the number of
// rows.
constexpr Design kDesign[] = {
    {C::Shape1, ControlKind::Shape, false, P::TabSheet1, {2, 1, 471, 281}},
    {C::Billboard, ControlKind::Image, false, P::TabSheet1, {9, 27, 116, 201}},
    {C::WelcomeLabel, ControlKind::Label, true, P::TabSheet1, {0, 24, 263, 28}},
    {C::StartButton, ControlKind::Button, true, P::TabSheet1, kStepButton},
    {C::VersionInfoLabel, ControlKind::Label, true, P::TabSheet2, {0, 16, 305, 85}},
    {C::ControlButton, ControlKind::Button, true, P::TabSheet2, kStepButton},
    {C::Label1, ControlKind::Label, true, P::TabSheet3, {0, 8, 0, 0}},
    {C::WhatsNewMemo, ControlKind::Memo, true, P::TabSheet3, {0, 24, 313, 193}},
    {C::WhatsNewRichEdit, ControlKind::RichEdit, true, P::TabSheet3, {0, 24, 313, 194}},
    {C::NewButton, ControlKind::Button, true, P::TabSheet3, kStepButton},
    {C::Label2, ControlKind::Label, true, P::TabSheet4, {0, 8, 0, 0}},
    {C::EULAMemo, ControlKind::Memo, true, P::TabSheet4, {0, 24, 313, 193}},
    {C::EULARichEdit, ControlKind::RichEdit, true, P::TabSheet4, {0, 24, 313, 194}},
    {C::RAccept, ControlKind::Radio, true, P::TabSheet4, {1, 220, 224, 17}},
    {C::RNoAccept, ControlKind::Radio, true, P::TabSheet4, {1, 238, 224, 17}},
    {C::EULAButton, ControlKind::Button, true, P::TabSheet4, kStepButton},
    {C::Label3, ControlKind::Label, true, P::TabSheet5, {0, 8, 0, 0}},
    {C::CheckListBox1, ControlKind::CheckList, true, P::TabSheet5, {0, 24, 313, 193}},
    {C::FilesButton, ControlKind::Button, true, P::TabSheet5, kStepButton},
    {C::Label4, ControlKind::Label, true, P::TabSheet6, {0, 8, 0, 0}},
    {C::Label5, ControlKind::Label, true, P::TabSheet6, {0, 56, 0, 0}},
    {C::FileLabel, ControlKind::Label, true, P::TabSheet6, {152, 56, 0, 0}},
    {C::FileProgress, ControlKind::Progress, true, P::TabSheet6, {0, 80, 313, 17}},
    {C::Label6, ControlKind::Label, true, P::TabSheet6, {0, 136, 0, 0}},
    {C::TotalProgress, ControlKind::Progress, true, P::TabSheet6, {0, 160, 313, 17}},
    {C::CancelButton, ControlKind::Button, true, P::TabSheet6, kStepButton},
    {C::Label7, ControlKind::Label, true, P::TabSheet7, {0, 8, 0, 0}},
    {C::Label8, ControlKind::Label, true, P::TabSheet7, {0, 96, 0, 0}},
    {C::RestartButton, ControlKind::Button, true, P::TabSheet7, kStepButton},
    {C::ViewinNotepad1, ControlKind::MenuItem, false, P::TabSheet3, {}},
    {C::ViewinNotepad2, ControlKind::MenuItem, false, P::TabSheet4, {}},
};
static_assert(std::size(kDesign) == kWizardControlCount);

// Also splits at ':', so "C:setup.dll" and "bin/setup.dll" both give "setup.dll"; a name with no
// separator is returned whole.
std::string FileNamePart(const std::string& path) {
  const std::size_t sep = path.find_last_of("\\/:");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

// A stream's plain text as a string list loads it.
TStringList StreamLines(const TMemoryStream& stream) { return SplitTextLines(DecodeTextFile(stream.Data)); }

// A missing stream and an empty one are treated alike, so an empty what's-new or licence file
// skips its page.
bool HasContent(const std::unique_ptr<TMemoryStream>& stream) { return stream && !stream->Data.empty(); }

}  // namespace

// Counts a running step; when the outermost one returns, carries out a close that was
// asked for meanwhile.
class TUpdateWizardForm::StepScope {
 public:
  // Steps nest when one calls the next; only the outermost scope's end may carry out a pending
  // close. The flag is cleared before UpdateDone, and a close already made by RunStep's catch
  // makes that UpdateDone return at once.
  explicit StepScope(TUpdateWizardForm& form) : form_(form) { ++form_.running_; }
  ~StepScope() {
    if (--form_.running_ == 0 && form_.closePending_) {
      form_.closePending_ = false;
      form_.UpdateDone();
    }
  }
  StepScope(const StepScope&) = delete;
  StepScope& operator=(const StepScope&) = delete;

 private:
  TUpdateWizardForm& form_;
};

// Design values first, then the defaults that differ from them. ControlButton and EULAButton stay
// disabled until a step enables them. The date and time formats are read here for VersionText.
// FormCreate comes last, so page 1 is active and no engine is linked.
TUpdateWizardForm::TUpdateWizardForm() {
  for (const Design& d : kDesign) {
    ControlState& s = State(d.control);
    s.kind = d.kind;
    s.onPage = d.onPage;
    s.page = d.page;
    s.bounds = d.bounds;
  }
  State(C::WelcomeLabel).wordWrap = true;
  State(C::VersionInfoLabel).wordWrap = true;
  State(C::StartButton).isDefault = true;
  State(C::ControlButton).enabled = false;
  State(C::EULAButton).enabled = false;
  for (C memo : {C::WhatsNewMemo, C::EULAMemo, C::EULARichEdit}) State(memo).readOnly = true;
  State(C::WhatsNewRichEdit).visible = false;
  State(C::EULARichEdit).visible = false;
  State(C::ViewinNotepad1).text = "View in Notepad";
  State(C::ViewinNotepad2).text = "View in Notepad";
  ShortDateFormat = platform::UserShortDateFormat();
  DateSeparator = platform::UserDateSeparator();
  TimeSeparator = platform::UserTimeSeparator();
  FormCreate();
}

TUpdateWizardForm::~TUpdateWizardForm() = default;

// ---- State ------------------------------------------------------------------------------

ControlState& TUpdateWizardForm::State(WizardControl control) { return controls_[static_cast<std::size_t>(control)]; }

// Indexes controls_ directly by the enumerator's value.
const ControlState& TUpdateWizardForm::Control(WizardControl control) const {
  return controls_[static_cast<std::size_t>(control)];
}

// Without a view the change is only stored in the control's state.
void TUpdateWizardForm::Changed(WizardControl control) {
  if (view_) view_->ControlChanged(control);
}

void TUpdateWizardForm::SetCaption(WizardControl control, const std::string& text) { SetText(control, text); }

void TUpdateWizardForm::SetBounds(WizardControl control, const ControlBounds& bounds) {
  State(control).bounds = bounds;
  Changed(control);
}

void TUpdateWizardForm::ShowPage(WizardPage page) {
  activePage_ = page;
  if (view_) view_->PageChanged();
}

void TUpdateWizardForm::SetText(WizardControl control, const std::string& text) {
  State(control).text = text;
  Changed(control);
}

void TUpdateWizardForm::SetEnabled(WizardControl control, bool enabled) {
  State(control).enabled = enabled;
  Changed(control);
}

void TUpdateWizardForm::SetVisible(WizardControl control, bool visible) {
  State(control).visible = visible;
  Changed(control);
}

void TUpdateWizardForm::SetChecked(WizardControl control, bool checked) {
  State(control).checked = checked;
  Changed(control);
}

// The new maximum is stored before the position.
void TUpdateWizardForm::SetProgress(WizardControl control, int position, int max) {
  ControlState& s = State(control);
  s.max = max;
  s.position = position;
  Changed(control);
}

void TUpdateWizardForm::Focus(WizardControl control) {
  if (view_) view_->Focus(control);
}

void TUpdateWizardForm::Hourglass(bool on) {
  if (view_) view_->SetHourglass(on);
}

// Never narrows a button, and does nothing without a view to measure the text. Example:
// kStepButton has left 224 and width 91; a caption 100 wide gives wanted 116, so left becomes 199
// and width 116, and the right edge stays at 315.
void TUpdateWizardForm::FitButton(WizardControl button) {
  if (!view_) return;
  ControlState& s = State(button);
  const int wanted = view_->TextWidth(button, s.text) + kButtonMargin;
  if (wanted <= s.bounds.width) return;
  // Widen to the left: the right edge stays where it was.
  s.bounds.left -= wanted - s.bounds.width;
  s.bounds.width = wanted;
  Changed(button);
}

void TUpdateWizardForm::CaptionAndFit(WizardControl button, const std::string& text) {
  SetText(button, text);
  FitButton(button);
}

// Keeps messages flowing while it waits, so a Cancel click or a close can arrive during the pause.
// The unsigned subtraction still gives the right elapsed time when the tick count wraps. Without a
// view there is no wait, only the Stopping check.
bool TUpdateWizardForm::Pause() {
  if (!view_) return !Stopping();
  const std::uint32_t start = view_->TickCount();
  while (!Stopping()) {
    const std::uint32_t elapsed = view_->TickCount() - start;
    if (elapsed >= kPauseMs) break;
    view_->ProcessMessages(kPauseMs - static_cast<int>(elapsed));
  }
  return !Stopping();
}

// Every click that starts a step goes through here. Only std::exception is caught: the hourglass
// is cleared, the message shown and the wizard ended. StepScope still runs its end after the
// catch.
template <class Step>
void TUpdateWizardForm::RunStep(Step&& step) {
  if (closed_ || running_ > 0) return;  // one step at a time; nothing after the end
  StepScope scope(*this);
  try {
    step();
  } catch (const std::exception& e) {
    Hourglass(false);
    if (view_) view_->ShowError(e.what());
    UpdateDone();
  }
}

// ---- Engine -------------------------------------------------------------------------------

void TUpdateWizardForm::SetUpdateEngine(TUpdateEngine* engine) {
  // The lambdas capture this form, so they are valid only while it exists; Execute saves the
  // engine's previous handlers before this call. A null engine, as from FormCreate, only clears
  // Cancelled.
  engine_ = engine;
  if (engine_) {
    engine_->OnFileProgress = [this](TUpdateEngine& sender, const std::string& fileName, int pos, int size) {
      EngineFileProgress(sender, fileName, pos, size);
    };
    engine_->OnProgressCancel = [this](TUpdateEngine& sender, bool& cancel) { EngineCancel(sender, cancel); };
  }
  Cancelled = false;
}

// The total bar adds the current file's position to what is already done: 3000 completed plus 500
// of the current file, out of 10000, shows 3500 of 10000. ProcessMessages(0) lets a Cancel click
// or a close request be handled in the middle of a transfer.
void TUpdateWizardForm::EngineFileProgress(TUpdateEngine& Sender, const std::string& FileName, int Pos, int Size) {
  SetText(C::FileLabel, FileNamePart(FileName));
  SetProgress(C::FileProgress, Pos, Size);
  const TFileList& files = Sender.FileList();
  SetProgress(C::TotalProgress, files.CompletedSize() + Pos, files.TotalSize());
  if (view_) view_->ProcessMessages(0);
}

// The engine polls this while it transfers; it only reports the flag that CancelButtonClick and
// FormCloseQuery set.
void TUpdateWizardForm::EngineCancel(TUpdateEngine&, bool& Cancel) { Cancel = Cancelled; }

// ---- Opening, activation, ending -----------------------------------------------------------

void TUpdateWizardForm::FormCreate() {
  ShowPage(P::TabSheet1);
  SetUpdateEngine(nullptr);
}

void TUpdateWizardForm::FormActivate() {
  // The window is activated again whenever it gets the focus back (after a message box,
  // for instance); only the first activation starts anything.
  if (activated_ || closed_) return;
  activated_ = true;
  Focus(C::StartButton);
  if (!AutoStart) return;
  // With AutoStart the pause and the start run inside this one RunStep; the steps that follow
  // under AutoRun call each other directly, so the whole automatic run counts as a single step.
  RunStep([this] {
    ShowPage(P::TabSheet2);
    if (Pause()) StartStep();
  });
}

// A false answer tells the caller the window must stay open for now; a wizard that has already
// ended always answers true.
bool TUpdateWizardForm::FormCloseQuery() {
  if (closed_) return true;
  if (running_ > 0) {
    // A transfer may be running under this call: cancel it and close when it has returned.
    Cancelled = true;
    closePending_ = true;
    return false;
  }
  UpdateDone();
  return true;
}

// Runs at most once; later calls return at once. The result of StopConnection is ignored.
void TUpdateWizardForm::UpdateDone() {
  if (closed_) return;
  closed_ = true;
  if (engine_) engine_->StopConnection();
  if (view_) view_->CloseWindow();
}

// A missing engine counts as an empty list; either way the message is shown and the wizard ends.
bool TUpdateWizardForm::CheckFileCount() {
  if (engine_ && engine_->FileList().Count() > 0) return true;
  if (view_) view_->ShowMessage(StrNoNewFiles);
  UpdateDone();
  return false;
}

// ---- Steps ---------------------------------------------------------------------------------

void TUpdateWizardForm::StartButtonClick() {
  RunStep([this] { StartStep(); });
}

// Runs the connection, fetches the control file and checks the version, then leaves ControlButton
// as either Exit or Get update.
void TUpdateWizardForm::StartStep() {
  if (!engine_) return;
  TUpdateEngine& engine = *engine_;
  Hourglass(true);
  SetEnabled(C::StartButton, false);
  SetEnabled(C::ControlButton, false);
  SetText(C::ViewinNotepad1, StrWhatsNewPopup);
  SetText(C::ViewinNotepad2, StrLicensePopup);

  // Any nonzero result from StartConnection ends the wizard.
  if (engine.StartConnection() != 0) {
    Hourglass(false);
    UpdateDone();
    SetEnabled(C::StartButton, true);
    return;
  }
  Hourglass(false);
  // The result of FTPConnect is ignored; only GetControlFile below decides whether the server was
  // reached.
  if (engine.UpdateType == ftpUpdate) (void)engine.FTPConnect();
  engine.UpdateUpdate = wuuSilent;

  int result = 0;
  // A failed control-file fetch shows both failure texts on page 2 and turns ControlButton into an
  // Exit button.
  if (engine.GetControlFile() != 0) {
    ShowPage(P::TabSheet2);
    SetText(C::VersionInfoLabel, StrCannotConnect + kCR + StrNoUpdate);
    controlButtonExits_ = true;
  } else {
    SetEnabled(C::StartButton, true);
    ShowPage(P::TabSheet2);
    SetEnabled(C::ControlButton, true);
    result = engine.DoVersionCheck();
    if (const auto text = VersionText(result)) SetText(C::VersionInfoLabel, *text);
    // Only result 7 turns ControlButton into an Exit button; every other result leads on to
    // ControlStep's update path.
    controlButtonExits_ = result == 7;
  }
  // Only the width changes, so the bounds are edited in place and announced with Changed rather
  // than replaced through SetBounds.
  State(C::VersionInfoLabel).bounds.width = kVersionLabelWidth;
  Changed(C::VersionInfoLabel);
  CaptionAndFit(C::ControlButton, controlButtonExits_ ? StrExit : StrGetUpdate);
  SetEnabled(C::ControlButton, true);
  Focus(C::ControlButton);

  if (AutoRun && Pause()) ControlStep();
}

// Assumes engine_ is set; StartStep checks it before calling. Results 6 and 11 list current and
// new version followed by the description, 6 from dates and 11 from version texts. 7 and 8 to 10
// and 12 give a single text, and any other result gives none.
std::optional<std::string> TUpdateWizardForm::VersionText(int result) {
  TUpdateEngine& engine = *engine_;
  switch (result) {
    case 6: {
      std::string current;
      TDateTime y1980 = 0;
      (void)TryEncodeDate(1980, 1, 1, y1980);
      // A current-version date equal to 1 January 1980 leaves that line empty; if the encoding
      // fails the comparison is with 0.
      if (engine.CurVersionDate() != y1980) {
        current = StrCurVersion + " : " + FormatDatePattern(engine.CurVersionDate(), ShortDateFormat, DateSeparator);
      }
      const TDateTime newDate = engine.NewVersionDate();
      std::string text = StrNewFound + " :" + kCR + current + kCR + StrNewVersion + " : " +
                         FormatDatePattern(newDate, ShortDateFormat, DateSeparator);
      // A nonzero fractional part of the date value means a time of day was set, so the time
      // follows the date; a whole value shows the date alone.
      if (newDate - std::floor(newDate) != 0) text += " " + FormatTime(newDate, TimeSeparator);
      return text + kCR + kCR + engine.UpdateDescription();
    }
    case 7:
      return StrNoNewVersion;
    case 11:
      return StrNewFound + " :" + kCR + StrCurVersion + " : " + engine.CurVersionInfo() + kCR + StrNewVersion +
             " : " + engine.NewVersionInfo() + kCR + kCR + engine.UpdateDescription();
    case 8:
    case 9:
    case 10:
    case 12:
      return StrUCNewVersion;
    default:
      return std::nullopt;  // the label keeps its text
  }
}

void TUpdateWizardForm::ControlButtonClick() {
  RunStep([this] { ControlStep(); });
}

// Tries what's new, then the licence, then the files. The first of these with content shows its
// page and returns, and the rest follows in a later step.
void TUpdateWizardForm::ControlStep() {
  SetEnabled(C::ControlButton, false);
  if (controlButtonExits_ || !engine_) {
    UpdateDone();
    return;
  }
  TUpdateEngine& engine = *engine_;
  if (engine.HandleActions() != 0) {
    UpdateDone();
    return;
  }

  // What's new.
  if (auto stream = engine.GetWhatsNewStream(); HasContent(stream)) {
    // Starts at 1, the value that shows the page. The handler may change the lines or set another
    // value to skip the what's-new page. RTF text bypasses the handler, so it is always shown.
    int res = 1;
    const bool rtf = IsRTFStream(*stream);
    TStringList lines;
    if (!rtf) {
      lines = StreamLines(*stream);
      if (engine.OnDownloadedWhatsNew) engine.OnDownloadedWhatsNew(engine, lines, res);
    }
    if (res == 1) {
      SetVisible(C::WhatsNewRichEdit, rtf);
      SetVisible(C::WhatsNewMemo, !rtf);
      if (rtf) {
        State(C::WhatsNewRichEdit).richText = stream->Data;
        Changed(C::WhatsNewRichEdit);
      } else {
        State(C::WhatsNewMemo).lines = std::move(lines);
        Changed(C::WhatsNewMemo);
      }
      // The text has been copied into the control, so the stream is released before a possibly
      // long automatic run continues.
      stream.reset();
      ShowPage(P::TabSheet3);
      SetEnabled(C::NewButton, true);
      Focus(C::NewButton);
      if (AutoRun && Pause()) WhatsNewStep();
      return;
    }
  }

  // Licence. The handler may change the text; the licence is shown whatever it answers.
  if (auto stream = engine.GetEULAStream(); HasContent(stream)) {
    // Only this path gives the licence handler its chance; WhatsNewStep loads the same text
    // without it.
    LoadEula(*stream, true);
    stream.reset();
    ShowLicencePage();
    return;
  }

  // Files.
  if (engine.GetFileDetails() == 0) (void)engine.ProcessFileDetails();
  FillComponentsList(FillPath::ControlStep);
  // CheckFileCount has already shown its message and ended the wizard; page 7 is still set up with
  // an Exit button and no restart text.
  if (!CheckFileCount()) {
    ShowPage(P::TabSheet7);
    CaptionAndFit(C::RestartButton, StrExit);
    SetText(C::Label8, "");
    Focus(C::RestartButton);
    return;
  }
  ShowComponentsOrDownload();
}

// RTF text is loaded as it is, without the handler. For plain text the handler may change the
// lines; the value it returns in res is not used.
void TUpdateWizardForm::LoadEula(TMemoryStream& stream, bool fireHandler) {
  TUpdateEngine& engine = *engine_;
  const bool rtf = IsRTFStream(stream);
  SetVisible(C::EULARichEdit, rtf);
  SetVisible(C::EULAMemo, !rtf);
  if (rtf) {
    State(C::EULARichEdit).richText = stream.Data;
    Changed(C::EULARichEdit);
    return;
  }
  TStringList lines = StreamLines(stream);
  int res = 4;
  if (fireHandler && engine.OnDownloadedEULA) engine.OnDownloadedEULA(engine, lines, res);
  State(C::EULAMemo).lines = std::move(lines);
  Changed(C::EULAMemo);
}

// Without AutoRun the page waits for a click on a radio button, which enables EULAButton. With
// AutoRun the button is enabled with Next, but LicenceStep still acts only if one of the radio
// buttons is checked.
void TUpdateWizardForm::ShowLicencePage() {
  ShowPage(P::TabSheet4);
  if (!AutoRun) return;
  SetEnabled(C::EULAButton, true);
  CaptionAndFit(C::EULAButton, StrNext);
  if (Pause()) LicenceStep();
}

void TUpdateWizardForm::NewButtonClick() {
  RunStep([this] { WhatsNewStep(); });
}

// Continues after the what's-new page with the licence, then the files, as ControlStep does, but
// the licence handler is not called and empty descriptions stay empty.
void TUpdateWizardForm::WhatsNewStep() {
  if (!engine_) return;
  TUpdateEngine& engine = *engine_;
  if (auto stream = engine.GetEULAStream(); HasContent(stream)) {
    LoadEula(*stream, false);
    stream.reset();
    ShowLicencePage();
    return;
  }
  if (engine.GetFileDetails() == 0) (void)engine.ProcessFileDetails();
  FillComponentsList(FillPath::WhatsNewStep);
  if (CheckFileCount()) ShowComponentsOrDownload();
}

// Not run through RunStep, so the choice can change while a step runs. The caption only mirrors
// the choice; LicenceStep reads the checked states, not the caption.
void TUpdateWizardForm::RAcceptClick(WizardControl Sender) {
  if (closed_ || (Sender != C::RAccept && Sender != C::RNoAccept)) return;
  SetChecked(C::RAccept, Sender == C::RAccept);
  SetChecked(C::RNoAccept, Sender == C::RNoAccept);
  SetEnabled(C::EULAButton, true);
  CaptionAndFit(C::EULAButton, Sender == C::RAccept ? StrNext : StrExit);
}

void TUpdateWizardForm::EULAButtonClick() {
  RunStep([this] { LicenceStep(); });
}

// With neither radio button checked nothing happens and the licence page stays.
void TUpdateWizardForm::LicenceStep() {
  if (!engine_) return;
  if (Control(C::RAccept).checked) {
    if (engine_->GetFileDetails() == 0) (void)engine_->ProcessFileDetails();
    FillComponentsList(FillPath::LicenceStep);
    // An empty list is told as on the other paths rather than "downloading" nothing.
    if (CheckFileCount()) ShowComponentsOrDownload();
  } else if (Control(C::RNoAccept).checked) {
    UpdateDone();
  }
}

// Hidden files get no item, but each item keeps its file's index: for files hidden A, B and
// mandatory C the items are B with index 1 and C with index 2. A mandatory file's item is
// disabled, so a click cannot uncheck it.
void TUpdateWizardForm::FillComponentsList(FillPath path) {
  const TFileList& files = engine_->FileList();
  checkList_.clear();
  for (int i = 0; i < files.Count(); ++i) {
    const TFileDescription& file = files[i];
    if (file.Hidden) continue;
    CheckListItem item;
    item.text = file.Description;
    if (item.text.empty() && path == FillPath::ControlStep) item.text = "Application";
    // A mandatory file is always fetched, so it is listed checked on every path.
    item.checked = path == FillPath::LicenceStep ? (file.Preselect || file.Mandatory) : true;
    item.enabled = !file.Mandatory;
    item.fileIndex = i;
    checkList_.push_back(std::move(item));
  }
  if (view_) view_->CheckListChanged();
}

// When every file is hidden there is nothing to choose, and the download starts at once.
void TUpdateWizardForm::ShowComponentsOrDownload() {
  if (checkList_.empty()) {
    DownloadStep();
    return;
  }
  ShowPage(P::TabSheet5);
  SetEnabled(C::FilesButton, true);
  Focus(C::FilesButton);
  if (AutoRun && Pause()) SelectionStep();
}

// An index out of range is ignored. A disabled item keeps its state, but the view is still
// refreshed so it redraws the unchanged check.
void TUpdateWizardForm::CheckListBox1ClickCheck(int index, bool checked) {
  if (closed_ || index < 0 || index >= static_cast<int>(checkList_.size())) return;
  CheckListItem& item = checkList_[static_cast<std::size_t>(index)];
  if (item.enabled) item.checked = checked;
  if (view_) view_->CheckListChanged();
}

void TUpdateWizardForm::FilesButtonClick() {
  RunStep([this] { SelectionStep(); });
}

// Every file is selected first and only unchecked items deselect theirs, so hidden files are
// always downloaded. Deleting from the end keeps the lower indices valid while the loop runs.
void TUpdateWizardForm::SelectionStep() {
  if (!engine_) return;
  TFileList& files = engine_->FileList();
  for (int i = 0; i < files.Count(); ++i) files[i].Selected = true;
  for (const CheckListItem& item : checkList_) {
    if (!item.checked && item.fileIndex < files.Count()) files[item.fileIndex].Selected = false;
  }
  for (int i = files.Count() - 1; i >= 0; --i) {
    if (!files[i].Selected) files.Delete(i);
  }
  // If every item was unchecked the list is now empty, and CheckFileCount ends the wizard.
  if (CheckFileCount()) DownloadStep();
}

void TUpdateWizardForm::DownloadStep() {
  if (!engine_ || Stopping()) return;
  TUpdateEngine& engine = *engine_;
  SetText(C::FileLabel, "");
  // Both bars go back to zero but keep their last maximum until the first progress report.
  SetProgress(C::FileProgress, 0, Control(C::FileProgress).max);
  SetProgress(C::TotalProgress, 0, Control(C::TotalProgress).max);
  ShowPage(P::TabSheet6);
  SetEnabled(C::CancelButton, true);
  Focus(C::CancelButton);
  // Under AutoRun the Cancel button is disabled; a close request remains the way to stop.
  if (AutoRun) SetEnabled(C::CancelButton, false);

  Hourglass(true);
  // On a failed download the engine is cancelled and the failure is shown, but UpdateActions still
  // runs; the Cancelled check below then ends the wizard.
  if (engine.GetFileUpdates() == -1) {
    Hourglass(false);
    engine.Cancel();
    if (view_) view_->ShowMessage(StrFailedDownload);
  }
  (void)engine.UpdateActions();
  Hourglass(false);
  // A close asked for during the transfer ends the wizard too, even when the transfer
  // had already finished.
  if (engine.Cancelled() || closePending_) {
    UpdateDone();
    return;
  }

  (void)engine.StopConnection();
  engine.DoSuccess();
  const bool restart = engine.AppNeedsRestart();
  const bool silent = engine.AppSilentRestart();
  // No restart needed: page 7 with Exit and no restart text. Restart not silent: page 7 with the
  // Restart caption from the language. Silent restart: the page stays as it is.
  if (!restart) {
    ShowPage(P::TabSheet7);
    CaptionAndFit(C::RestartButton, StrExit);
    SetText(C::Label8, "");
    SetEnabled(C::RestartButton, true);
    Focus(C::RestartButton);
  } else if (!silent) {
    ShowPage(P::TabSheet7);
    SetEnabled(C::RestartButton, true);
    Focus(C::RestartButton);
  }
  // A silent restart goes on to RestartStep without a pause. Otherwise only AutoRun continues,
  // after a pause that a close can cut short.
  if (AutoRun || (silent && restart)) {
    if (!silent && !Pause()) return;
    RestartStep();
  }
}

// Not run through RunStep, so it works while a transfer runs; EngineCancel passes the flag on to
// the engine.
void TUpdateWizardForm::CancelButtonClick() { Cancelled = true; }

void TUpdateWizardForm::RestartButtonClick() {
  RunStep([this] { RestartStep(); });
}

// Restarts through the engine when it still asks for a restart; otherwise it only ends the wizard.
void TUpdateWizardForm::RestartStep() {
  if (Stopping()) return;
  if (engine_ && engine_->AppNeedsRestart()) {
    engine_->DoRestart();
  } else {
    UpdateDone();
  }
}

// ---- Viewing a text in the editor ----------------------------------------------------------

void TUpdateWizardForm::ViewinNotepad1Click() { ViewInNotepad(C::WhatsNewMemo, "whatsnew.txt"); }

void TUpdateWizardForm::ViewinNotepad2Click() { ViewInNotepad(C::EULAMemo, "eula.txt"); }

// Writes only the plain-text memo's lines, each ended by CR LF; RTF text shown in the rich edit is
// not written. The file name is appended to WinTempDir() as it is, and the result of deleting an
// old copy is ignored.
void TUpdateWizardForm::ViewInNotepad(WizardControl memo, const std::string& fileName) {
  if (!engine_ || !view_) return;
  // UTF-8 with a byte-order mark, so that the editor reads every character whatever the
  // system's code page.
  std::string bytes = "\xEF\xBB\xBF";
  for (const std::string& line : Control(memo).lines) bytes += line + "\r\n";
  const std::string path = engine_->WinTempDir() + fileName;
  (void)platform::DeleteFile(path);
  if (!platform::WriteWholeFile(path, bytes)) {
    view_->ShowError("Cannot write " + path);
    return;
  }
  view_->OpenInEditor(path);
}

}  // namespace lf::updater
