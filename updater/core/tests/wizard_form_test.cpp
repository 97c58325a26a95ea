/*
 * Drives the update wizard form through each step against the scripted engine and view of the
 * WizardTest fixture, checking the active page, control captions and states, and the exact order
 * of engine calls. The start step connects, fetches the control file and runs the version check.
 * The control step then routes to what's new, licence, components or download, depending on what
 * the engine hands back. The chosen files feed the download, which ends on the last page or closes
 * the form. Scripted view actions run inside pauses and progress callbacks, so tests use them to
 * click, close or inspect controls while a step is still running. AutoStart and AutoRun tests
 * count 350 ms pauses between automatic moves, and the Execute test checks that the wizard borrows
 * the engine's handlers and gives them back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "engine/datetime.h"
#include "wizard_test_support.h"

namespace lf::updater::test {
namespace {

using C = WizardControl;
using P = WizardPage;

// Encodes a calendar date through TryEncodeDate; a date it rejects fails the current test and
// yields 0 instead of aborting it.
TDateTime Date(int y, int m, int d) {
  TDateTime t = 0;
  EXPECT_TRUE(TryEncodeDate(y, m, d, t));
  return t;
}

// ---- Start step: the version page --------------------------------------------------------

struct VersionCase {
  const char* name;
  // Zero lets the control file load; the NoControlFile case uses 5, and the test expects
  // DoVersionCheck only when this is 0.
  int controlFile;
  // Handed back by the scripted version check; each value sits beside the case name that describes
  // the text it must produce.
  int result;
  // Current and new version dates; in the case that passes 1980-01-01 as current, the
  // current-version line comes out empty.
  TDateTime cur, next;
  // Expected label, with \r between lines; "kept" means the click must leave the caption seeded
  // before it unchanged.
  const char* label;
  const char* button;
};

class VersionPage : public WizardTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionPage, ShowsTheTextAndTheButtonForEveryResult) {
  const VersionCase& c = GetParam();
  engine.controlFile = c.controlFile;
  engine.versionCheck = c.result;
  engine.SetVersionDetails(c.cur, c.next, "1.0.0.0", "1.1.0.0", "Fixes");
  // Seeds a caption so that a result with no text of its own can be seen to leave it alone.
  form.SetCaption(C::VersionInfoLabel, "kept");
  form.StartButtonClick();

  EXPECT_EQ(form.ActivePage(), P::TabSheet2);
  EXPECT_EQ(Ctl(C::VersionInfoLabel).text, c.label);
  // Every result widens the label to the same 300.
  EXPECT_EQ(Ctl(C::VersionInfoLabel).bounds.width, 300);
  EXPECT_EQ(Ctl(C::ControlButton).text, c.button);
  EXPECT_TRUE(Ctl(C::ControlButton).enabled);
  EXPECT_EQ(view.focused, C::ControlButton);
  // The start step also puts the engine's UpdateUpdate to wuuSilent.
  EXPECT_EQ(engine.UpdateUpdate, wuuSilent);
  // The version check runs only when the control file was fetched.
  EXPECT_EQ(engine.Called("DoVersionCheck"), c.controlFile == 0);
  EXPECT_FALSE(form.Closed());
  EXPECT_FALSE(view.hourglass);
}

// TDateTime keeps the time as a fraction of a day, so adding 0.5 prints as 12:00:00 in the
// new-version line.
const TDateTime kNoon = 0.5;
// Each instance is named after its case's name field, so a failure reports ByDate rather than an
// index.
INSTANTIATE_TEST_SUITE_P(
    Results, VersionPage,
    ::testing::Values(
        VersionCase{"ByDate", 0, 6, Date(2023, 5, 4), Date(2024, 1, 2),
                    "New version found :\rCurrent version : 2023-5-4\rNew version : 2024-1-2\r\rFixes", "Get update"},
        VersionCase{"ByDateNoCurrentDateNewTime", 0, 6, Date(1980, 1, 1), Date(2024, 1, 2) + kNoon,
                    "New version found :\r\rNew version : 2024-1-2 12:00:00\r\rFixes", "Get update"},
        VersionCase{"NoNewVersion", 0, 7, 0, 0, "No new version available.", "Exit"},
        VersionCase{"ByVersion", 0, 11, 0, 0,
                    "New version found :\rCurrent version : 1.0.0.0\rNew version : 1.1.0.0\r\rFixes", "Get update"},
        VersionCase{"BySize", 0, 8, 0, 0, "New version available.", "Get update"},
        VersionCase{"ByChecksum", 0, 9, 0, 0, "New version available.", "Get update"},
        VersionCase{"Unconditional", 0, 10, 0, 0, "New version available.", "Get update"},
        VersionCase{"Custom", 0, 12, 0, 0, "New version available.", "Get update"},
        VersionCase{"OtherResultKeepsTheText", 0, 13, 0, 0, "kept", "Get update"},
        VersionCase{"NoControlFile", 5, 0, 0, 0, "Could not connect to update server or\rno update found on server ...",
                    "Exit"}),
    [](const auto& test) { return std::string(test.param.name); });

// A nonzero StartConnection result closes the form at once, stopping the connection it opened and
// leaving the start button enabled.
TEST_F(WizardTest, NoConnectionEndsTheWizardAtOnce) {
  engine.startConnection = 1;
  form.StartButtonClick();
  EXPECT_TRUE(form.Closed());
  EXPECT_EQ(engine.calls, (std::vector<std::string>{"StartConnection", "StopConnection"}));
  EXPECT_TRUE(Ctl(C::StartButton).enabled);
  EXPECT_EQ(Ctl(C::ViewinNotepad1).text, "View in Notepad");
}

// With the no-new-version result the control button reads Exit, and pressing it only stops the
// connection.
TEST_F(WizardTest, ExitOnTheVersionPageClosesWithoutFetchingAnything) {
  engine.versionCheck = 7;
  form.StartButtonClick();
  // Drops the start step's calls so the comparison covers only what the Exit click does.
  engine.calls.clear();
  form.ControlButtonClick();
  EXPECT_TRUE(form.Closed());
  EXPECT_EQ(engine.calls, std::vector<std::string>{"StopConnection"});
}

// For ftpUpdate the start step puts FTPConnect between opening the connection and fetching the
// control file.
TEST_F(WizardTest, FtpConnectsBeforeTheControlFile) {
  engine.UpdateType = ftpUpdate;
  form.StartButtonClick();
  EXPECT_EQ(engine.calls, (std::vector<std::string>{"StartConnection", "FTPConnect", "GetControlFile",
                                                    "DoVersionCheck"}));
}

// ---- Control step: what's new, licence, components, download ----------------------------

struct RouteCase {
  const char* name;
  // std::nullopt means the engine has no such text; an empty what's-new text counts as none and
  // the route goes on to the licence.
  std::optional<std::string> whatsNew, eula;
  std::vector<TFileDescription> files;
  // Page expected after the control click: TabSheet3 what's new, TabSheet4 licence, TabSheet5
  // components, TabSheet7 last page.
  P page;
  bool closed;
  // Message text expected without its "message: " prefix; empty means no message may appear.
  const char* message;
};

class ControlRoute : public WizardTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(ControlRoute, GoesToThePageThereIsContentFor) {
  const RouteCase& c = GetParam();
  engine.versionCheck = 6;
  engine.whatsNew = c.whatsNew;
  engine.eula = c.eula;
  engine.files = c.files;
  form.StartButtonClick();
  form.ControlButtonClick();
  EXPECT_EQ(form.ActivePage(), c.page);
  EXPECT_EQ(form.Closed(), c.closed);
  // Checks both ways: the message is shown when the case names one and absent when it is empty.
  EXPECT_EQ(view.Shown(std::string("message: ") + c.message), *c.message != '\0');
}

// When every listed file is hidden there is nothing to choose, so the download runs straight to
// the last page; with no files at all the form closes on TabSheet7 after a message.
INSTANTIATE_TEST_SUITE_P(
    Paths, ControlRoute,
    ::testing::Values(RouteCase{"WhatsNew", "new", "eula", {File("a")}, P::TabSheet3, false, ""},
                      RouteCase{"EmptyWhatsNewGoesToTheLicence", "", "eula", {File("a")}, P::TabSheet4, false, ""},
                      RouteCase{"Components", std::nullopt, std::nullopt, {File("a")}, P::TabSheet5, false, ""},
                      RouteCase{"EveryFileHiddenDownloadsAtOnce",
                                std::nullopt,
                                std::nullopt,
                                {File("a", true)},
                                P::TabSheet7,
                                false,
                                ""},
                      RouteCase{"NoFiles", std::nullopt, std::nullopt, {}, P::TabSheet7, true,
                                "No files found for update"}),
    [](const auto& test) { return std::string(test.param.name); });

// On the no-files route the last page's button reads Exit, the restart hint is cleared and no
// download is tried.
TEST_F(WizardTest, NoFilesOnTheControlStepLeavesAnExitButtonOnTheLastPage) {
  engine.versionCheck = 6;
  form.StartButtonClick();
  form.ControlButtonClick();
  EXPECT_EQ(Ctl(C::RestartButton).text, "Exit");
  EXPECT_EQ(Ctl(C::Label8).text, "");
  EXPECT_FALSE(engine.Called("GetFileUpdates"));
}

// A negative HandleActions result closes the form before any what's-new text is asked for.
TEST_F(WizardTest, FailingActionsEndTheWizard) {
  engine.versionCheck = 6;
  engine.handleActions = -1;
  form.StartButtonClick();
  form.ControlButtonClick();
  EXPECT_TRUE(form.Closed());
  EXPECT_FALSE(engine.Called("GetWhatsNewStream"));
}

// Text opening with a brace and rtf in either letter case counts as rich text; anything else goes
// line by line into the memo.
TEST_F(WizardTest, RichTextInAnyCaseGoesToTheRichEditPlainTextToTheMemo) {
  engine.versionCheck = 6;
  engine.whatsNew = "{\\rTf1 hello}";
  form.StartButtonClick();
  form.ControlButtonClick();
  EXPECT_TRUE(Ctl(C::WhatsNewRichEdit).visible);
  EXPECT_FALSE(Ctl(C::WhatsNewMemo).visible);
  EXPECT_EQ(Ctl(C::WhatsNewRichEdit).richText, "{\\rTf1 hello}");

  // A second engine and form exercise the plain-text branch; InitLanguage with nullptr gives the
  // form its default captions.
  ScriptedEngine plain;
  plain.versionCheck = 6;
  plain.whatsNew = "one\r\ntwo\r\n";
  plain.eula = "{\\RTF licence}";
  TUpdateWizardForm second;
  TUpdateWizard::InitLanguage(second, nullptr);
  second.SetUpdateEngine(&plain);
  second.StartButtonClick();
  second.ControlButtonClick();
  EXPECT_FALSE(second.Control(C::WhatsNewRichEdit).visible);
  // Line breaks split the text into memo lines, and the trailing \r\n adds no empty line.
  EXPECT_EQ(second.Control(C::WhatsNewMemo).lines, (std::vector<std::string>{"one", "two"}));
  second.NewButtonClick();  // the licence, rich text
  EXPECT_EQ(second.ActivePage(), P::TabSheet4);
  EXPECT_TRUE(second.Control(C::EULARichEdit).visible);
  EXPECT_FALSE(second.Control(C::EULAMemo).visible);
}

TEST_F(WizardTest, TextHandlersChangeTheLinesAndTheWhatsNewHandlerCanSkipThePage) {
  engine.versionCheck = 6;
  engine.whatsNew = "line";
  engine.eula = "terms";
  int eulaRes = 0;
  // The licence handler gets the sender, the loaded lines and a result it may change; lines it
  // appends are shown.
  engine.OnDownloadedEULA = [&](TUpdateEngine& sender, TStringList& text, int& res) {
    EXPECT_EQ(&sender, &engine);
    eulaRes = res;
    text.push_back("added");
    res = 3;  // not consulted: the licence is shown
  };
  // Setting the what's-new result to 0 skips that page, so the route moves on to the licence and
  // the appended line never appears.
  engine.OnDownloadedWhatsNew = [](TUpdateEngine&, TStringList& text, int& res) {
    text.push_back("ignored");
    res = 0;
  };
  form.StartButtonClick();
  form.ControlButtonClick();
  EXPECT_EQ(form.ActivePage(), P::TabSheet4);
  // The licence handler is handed 4 in its result.
  EXPECT_EQ(eulaRes, 4);
  EXPECT_EQ(Ctl(C::EULAMemo).lines, (std::vector<std::string>{"terms", "added"}));
  EXPECT_TRUE(Ctl(C::WhatsNewMemo).lines.empty());

  // A handler that leaves the result alone keeps the what's-new page, and replacing the whole list
  // replaces what the memo shows.
  engine.OnDownloadedWhatsNew = [](TUpdateEngine&, TStringList& text, int&) { text = {"changed"}; };
  engine.eula.reset();
  // The second form shares the engine, so its whatsNew text and the new handler apply to it.
  TUpdateWizardForm second;
  second.SetUpdateEngine(&engine);
  second.StartButtonClick();
  second.ControlButtonClick();
  EXPECT_EQ(second.ActivePage(), P::TabSheet3);
  EXPECT_EQ(second.Control(C::WhatsNewMemo).lines, std::vector<std::string>{"changed"});
}

// Reaching the licence from what's new by Next shows the raw text without calling
// OnDownloadedEULA.
TEST_F(WizardTest, TheLicenceAfterWhatsNewDoesNotFireItsHandler) {
  engine.versionCheck = 6;
  engine.whatsNew = "news";
  engine.eula = "terms";
  bool fired = false;
  engine.OnDownloadedEULA = [&](TUpdateEngine&, TStringList&, int&) { fired = true; };
  form.StartButtonClick();
  form.ControlButtonClick();
  form.NewButtonClick();
  EXPECT_EQ(form.ActivePage(), P::TabSheet4);
  EXPECT_EQ(Ctl(C::EULAMemo).lines, std::vector<std::string>{"terms"});
  EXPECT_FALSE(fired);
}

// ---- Filling the components list on its three paths ---------------------------------------

enum class Path { Control, WhatsNew, Licence };

struct FillCase {
  const char* name;
  Path path;
  // Expected captions in list order; an empty description reads "Application" only on the
  // control-step path.
  std::vector<std::string> texts;
  // Expected check marks in list order.
  std::vector<bool> checked;
};

class ComponentsList : public WizardTest, public ::testing::WithParamInterface<FillCase> {
 protected:
  // Reaches the components page on the case's path.
  void Reach(Path path) {
    // Result 6 leads past the version page; a what's-new or licence text puts that page before the
    // components.
    engine.versionCheck = 6;
    if (path == Path::WhatsNew) engine.whatsNew = "news";
    if (path == Path::Licence) engine.eula = "terms";
    form.StartButtonClick();
    form.ControlButtonClick();
    if (path == Path::WhatsNew) form.NewButtonClick();
    if (path == Path::Licence) {
      // Accepting enables the licence button, whose click then moves on to the components.
      form.RAcceptClick(C::RAccept);
      form.EULAButtonClick();
    }
    // An ASSERT in a void helper only leaves the helper, so the calling test records the failure
    // but keeps running.
    ASSERT_EQ(form.ActivePage(), P::TabSheet5);
  }
};

TEST_P(ComponentsList, ListsVisibleFilesAndLocksMandatoryOnesChecked) {
  const FillCase& c = GetParam();
  // hidden, no description, mandatory but not preselected, not preselected, ordinary
  engine.files = {File("hidden", true), File(""), File("core", false, true, false), File("extra", false, false, false),
                  File("docs")};
  Reach(c.path);
  const auto& items = form.CheckListItems();
  // The hidden file is left out, so five files give four items.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(ItemTexts(), c.texts);
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].checked, c.checked[i]) << i;
    // Each item keeps its file's index in engine.files, so the hidden file at 0 shifts them all by
    // one.
    EXPECT_EQ(items[i].fileIndex, static_cast<int>(i) + 1);
    // Only the mandatory "core" item is disabled.
    EXPECT_EQ(items[i].enabled, i != 1);
  }
  EXPECT_TRUE(Ctl(C::FilesButton).enabled);
  EXPECT_EQ(view.focused, C::FilesButton);

  form.CheckListBox1ClickCheck(1, false);  // locked: keeps its mark
  EXPECT_TRUE(items[1].checked);
}

// Only the licence path leaves the not-preselected "extra" unchecked, and only the control path
// turns an empty description into "Application".
INSTANTIATE_TEST_SUITE_P(Paths, ComponentsList,
                         ::testing::Values(FillCase{"ControlStep", Path::Control, {"Application", "core", "extra", "docs"},
                                                    {true, true, true, true}},
                                           FillCase{"WhatsNewStep", Path::WhatsNew, {"", "core", "extra", "docs"},
                                                    {true, true, true, true}},
                                           FillCase{"LicenceStep", Path::Licence, {"", "core", "extra", "docs"},
                                                    {true, true, false, true}}),
                         [](const auto& test) { return std::string(test.param.name); });

// Hidden files are fetched without being listed and a mandatory file survives an uncheck, so the
// fetch is hidden, core, docs in list order.
TEST_F(WizardTest, TheSelectionFetchesCheckedMandatoryAndHiddenFilesInOrder) {
  engine.versionCheck = 6;
  engine.files = {File("hidden", true), File("core", false, true), File("extra"), File("docs")};
  form.StartButtonClick();
  form.ControlButtonClick();
  form.CheckListBox1ClickCheck(0, false);  // mandatory: refused
  // Item 1 is "extra", the hidden file not being listed; unchecking it drops it from the fetch.
  form.CheckListBox1ClickCheck(1, false);
  form.FilesButtonClick();
  EXPECT_EQ(engine.fetched, (std::vector<std::string>{"hidden", "core", "docs"}));
  EXPECT_EQ(form.ActivePage(), P::TabSheet7);
}

// Unchecking the only file leaves nothing to fetch, so the step reports no files and closes
// instead of downloading.
TEST_F(WizardTest, NothingLeftAfterTheSelectionTellsAndEnds) {
  engine.versionCheck = 6;
  engine.files = {File("extra")};
  form.StartButtonClick();
  form.ControlButtonClick();
  form.CheckListBox1ClickCheck(0, false);
  form.FilesButtonClick();
  EXPECT_TRUE(view.Shown("message: No files found for update"));
  EXPECT_TRUE(form.Closed());
  EXPECT_FALSE(engine.Called("GetFileUpdates"));
}

// ---- Licence --------------------------------------------------------------------------------

TEST_F(WizardTest, TheLicenceButtonFollowsTheChoice) {
  // The licence button starts disabled and does nothing until a choice is made; declining turns it
  // into Exit, accepting into Next.
  engine.versionCheck = 6;
  engine.eula = "terms";
  engine.files = {File("a")};
  form.StartButtonClick();
  form.ControlButtonClick();
  EXPECT_FALSE(Ctl(C::EULAButton).enabled);
  form.EULAButtonClick();  // neither chosen: nothing happens
  EXPECT_EQ(form.ActivePage(), P::TabSheet4);
  EXPECT_FALSE(engine.Called("GetFileDetails"));

  form.RAcceptClick(C::RNoAccept);
  EXPECT_TRUE(Ctl(C::EULAButton).enabled);
  EXPECT_EQ(Ctl(C::EULAButton).text, "Exit");
  form.RAcceptClick(C::RAccept);
  EXPECT_TRUE(Ctl(C::RAccept).checked);
  EXPECT_FALSE(Ctl(C::RNoAccept).checked);
  EXPECT_EQ(Ctl(C::EULAButton).text, "Next");
  // Going back to decline after accepting makes the click close the form, with no file details
  // fetched.
  form.RAcceptClick(C::RNoAccept);
  form.EULAButtonClick();
  EXPECT_TRUE(form.Closed());
  EXPECT_FALSE(engine.Called("GetFileDetails"));
}

// Accepting with an empty file list reports no files before any download.
TEST_F(WizardTest, AcceptingWithNoFilesListedTellsAndEnds) {
  engine.versionCheck = 6;
  engine.eula = "terms";
  form.StartButtonClick();
  form.ControlButtonClick();
  form.RAcceptClick(C::RAccept);
  form.EULAButtonClick();
  EXPECT_TRUE(view.Shown("message: No files found for update"));
  EXPECT_FALSE(engine.Called("GetFileUpdates"));
}

// ---- Fitting a button ---------------------------------------------------------------------

TEST_F(WizardTest, AButtonWidensToItsCaptionKeepingItsRightEdgeAndNeverShrinks) {
  engine.versionCheck = 7;
  form.StrExit = "A much longer exit caption";  // 26 characters: 208 + 16 pixels
  form.StartButtonClick();
  const ControlBounds wide = Ctl(C::ControlButton).bounds;
  EXPECT_EQ(wide.width, 224);
  // The left edge lands at 91, so the right edge stays at 315 while the button grows.
  EXPECT_EQ(wide.left + wide.width, 224 + 91);
  form.StrGetUpdate = "Go";
  engine.versionCheck = 6;
  form.StartButtonClick();
  EXPECT_EQ(Ctl(C::ControlButton).text, "Go");
  // "Go" would need 2 × 8 + 16 = 32 pixels, yet the width stays 224 because fitting only widens.
  EXPECT_EQ(Ctl(C::ControlButton).bounds.width, 224);
}

// ---- Download ------------------------------------------------------------------------------

class Download : public WizardTest {
 protected:
  // Two preselected files of 1000 and 3000, 4000 in all, which the progress numbers below are
  // built from.
  void ToComponents() {
    engine.versionCheck = 6;
    engine.files = {File("one", false, false, true, 1000), File("two", false, false, true, 3000)};
    form.StartButtonClick();
    form.ControlButtonClick();
    ASSERT_EQ(form.ActivePage(), P::TabSheet5);
  }
};

TEST_F(Download, ShowsProgressThenTheLastPageWithExitWhenNoRestartIsNeeded) {
  ToComponents();
  std::vector<std::pair<int, int>> total;
  std::string fileLabel;
  // Looked at during the second file's first chunk.
  view.actions = {[] {}, [] {}, [&] {
                    fileLabel = Ctl(C::FileLabel).text;
                    total.emplace_back(Ctl(C::TotalProgress).position, Ctl(C::TotalProgress).max);
                    total.emplace_back(Ctl(C::FileProgress).position, Ctl(C::FileProgress).max);
                    EXPECT_EQ(form.ActivePage(), P::TabSheet6);
                    EXPECT_TRUE(Ctl(C::CancelButton).enabled);
                    EXPECT_TRUE(view.hourglass);
                  }};
  bool succeeded = false;
  engine.OnSuccess = [&](TUpdateEngine&) { succeeded = true; };
  form.FilesButtonClick();
  EXPECT_EQ(fileLabel, "file1.dll");
  // The first file's 1000 counts in full plus half of the second's 3000: total 2500 of 4000, file
  // 1500 of 3000.
  EXPECT_EQ(total, (std::vector<std::pair<int, int>>{{1000 + 1500, 4000}, {1500, 3000}}));
  // OnSuccess fires once the download has finished.
  EXPECT_TRUE(succeeded);
  EXPECT_EQ(form.ActivePage(), P::TabSheet7);
  // Without a needed restart the last page's button reads Exit and the hint is cleared; the form
  // then waits for that click to close.
  EXPECT_EQ(Ctl(C::RestartButton).text, "Exit");
  EXPECT_EQ(Ctl(C::Label8).text, "");
  EXPECT_FALSE(form.Closed());
  EXPECT_FALSE(view.hourglass);
  form.RestartButtonClick();
  EXPECT_TRUE(form.Closed());
}

TEST_F(Download, ARestartIsOfferedAndRunWhenTheButtonIsPressed) {
  ToComponents();
  engine.needsRestart = true;
  int restarts = 0;
  engine.OnAppRestart = [&](TUpdateEngine&, bool& allow) {
    ++restarts;
    allow = false;
  };
  form.FilesButtonClick();
  EXPECT_EQ(form.ActivePage(), P::TabSheet7);
  EXPECT_EQ(Ctl(C::RestartButton).text, "Restart");
  EXPECT_EQ(Ctl(C::Label8).text, "Press restart to start the updated application.");
  // Offering the restart does not run it; OnAppRestart fires only on the Restart click.
  EXPECT_EQ(restarts, 0);
  form.RestartButtonClick();
  EXPECT_EQ(restarts, 1);
}

TEST_F(Download, ASilentRestartRunsAtOnceWithoutPause) {
  ToComponents();
  engine.needsRestart = true;
  engine.silentRestart = true;
  int restarts = 0;
  engine.OnAppRestart = [&](TUpdateEngine&, bool& allow) {
    ++restarts;
    allow = false;
  };
  form.FilesButtonClick();
  // A silent restart calls the handler as soon as the download ends.
  EXPECT_EQ(restarts, 1);
  EXPECT_EQ(form.ActivePage(), P::TabSheet6);  // the page does not change
  // No pause comes before it.
  EXPECT_EQ(view.pauses, 0);
}

TEST_F(Download, AFailedDownloadTellsAndEndsWithoutTheLastPage) {
  ToComponents();
  engine.fileUpdates = -1;
  form.FilesButtonClick();
  EXPECT_TRUE(view.Shown("message: Failed to download updates"));
  EXPECT_TRUE(form.Closed());
  // The failure closes the form from the download page; the last page is never shown.
  EXPECT_EQ(form.ActivePage(), P::TabSheet6);
  // Stopping the connection is the final engine call.
  EXPECT_EQ(engine.calls.back(), "StopConnection");
}

TEST_F(Download, CancelStopsTheTransferAndEndsWithoutAMessage) {
  ToComponents();
  // The first view action cancels while the first file is in transfer.
  view.actions = {[&] { form.CancelButtonClick(); }};
  form.FilesButtonClick();
  EXPECT_TRUE(engine.Cancelled());
  // Only the file in flight was fetched; the second is never requested.
  EXPECT_EQ(engine.fetched, std::vector<std::string>{"one"});
  EXPECT_TRUE(form.Closed());
  EXPECT_EQ(form.ActivePage(), P::TabSheet6);
  // rfind from position 0 tests for a prefix, so no event may begin with "message".
  for (const auto& e : view.events) EXPECT_NE(e.rfind("message", 0), 0u) << e;
}

TEST_F(Download, ClosingDuringTheTransferCancelsItAndClosesWhenTheStepHasReturned) {
  ToComponents();
  bool allowed = true;
  std::vector<std::string> callsAtClose;
  view.actions = {[&] {
    // A close request mid-transfer is refused and cancels the engine; the real close waits until
    // FilesButtonClick returns.
    allowed = form.FormCloseQuery();
    callsAtClose = engine.calls;
    EXPECT_FALSE(view.closed);  // the connection is not pulled from under the transfer
  }};
  form.FilesButtonClick();
  EXPECT_FALSE(allowed);
  // At the request GetFileUpdates was the latest call, so the connection was still open.
  EXPECT_EQ(callsAtClose.back(), "GetFileUpdates");
  EXPECT_TRUE(engine.Cancelled());
  EXPECT_EQ(engine.fetched, std::vector<std::string>{"one"});
  // The deferred close happens after the step, followed by StopConnection.
  EXPECT_TRUE(view.closed);
  EXPECT_EQ(engine.calls.back(), "StopConnection");
  EXPECT_TRUE(form.FormCloseQuery());  // the window's own close afterwards
}

// Under AutoRun the cancel button is disabled during the transfer, as read from inside the first
// action.
TEST_F(Download, AutoRunDisablesCancel) {
  ToComponents();
  form.AutoRun = true;
  bool cancelEnabled = true;
  view.actions = {[&] { cancelEnabled = Ctl(C::CancelButton).enabled; }};
  form.FilesButtonClick();
  EXPECT_FALSE(cancelEnabled);
}

// ---- Closing -----------------------------------------------------------------------------

TEST_F(WizardTest, ClosingOnAnyIdlePageStopsTheConnectionOnce) {
  // A second close query is allowed again but stops nothing a second time.
  EXPECT_TRUE(form.FormCloseQuery());
  EXPECT_TRUE(form.FormCloseQuery());
  EXPECT_EQ(engine.calls, std::vector<std::string>{"StopConnection"});
  form.StartButtonClick();  // nothing runs after the end
  EXPECT_FALSE(engine.Called("StartConnection"));
}

// An exception thrown by a handler inside a step is shown with an "error: " prefix and closes the
// form.
TEST_F(WizardTest, AStepErrorIsShownAndEndsTheWizard) {
  engine.versionCheck = 6;
  engine.OnDownloadedWhatsNew = [](TUpdateEngine&, TStringList&, int&) { throw std::runtime_error("disk full"); };
  engine.whatsNew = "x";
  form.StartButtonClick();
  form.ControlButtonClick();
  EXPECT_TRUE(view.Shown("error: disk full"));
  EXPECT_TRUE(form.Closed());
}

// ---- AutoStart and AutoRun ------------------------------------------------------------------

TEST_F(WizardTest, AutoStartAndAutoRunGoFromStepToStepAfterPausesUntilTheLicenceChoice) {
  form.AutoStart = true;
  form.AutoRun = true;
  engine.versionCheck = 6;
  engine.whatsNew = "news";
  engine.eula = "terms";
  engine.files = {File("a")};
  // With AutoStart set, activating the form begins the automatic run.
  form.FormActivate();
  // welcome -> version -> what's new -> licence, and the licence step that waits for a
  // choice: a 350 ms pause before each move.
  EXPECT_EQ(form.ActivePage(), P::TabSheet4);
  // 4 × 350 = 1400 ms; the run then halts until accept or decline is picked.
  EXPECT_EQ(view.pausedMs, 4 * 350);
  EXPECT_TRUE(Ctl(C::EULAButton).enabled);
  EXPECT_EQ(Ctl(C::EULAButton).text, "Next");
  EXPECT_FALSE(engine.Called("GetFileDetails"));

  form.FormActivate();  // a later activation starts nothing
  EXPECT_EQ(view.pausedMs, 4 * 350);

  int restarts = 0;
  engine.needsRestart = true;
  engine.OnAppRestart = [&](TUpdateEngine&, bool& allow) {
    ++restarts;
    allow = false;
  };
  form.RAcceptClick(C::RAccept);
  form.EULAButtonClick();  // components -> download -> restart
  // Two more pauses after the choice, 6 × 350 = 2100 ms, then the needed restart runs without a
  // click.
  EXPECT_EQ(view.pausedMs, 6 * 350);
  EXPECT_EQ(engine.fetched, std::vector<std::string>{"a"});
  EXPECT_EQ(restarts, 1);
}

TEST_F(WizardTest, ClosingDuringAnAutoRunPauseStopsTheRun) {
  form.AutoStart = true;
  form.AutoRun = true;
  engine.versionCheck = 6;
  engine.files = {File("a")};
  // In the pause after the version page.
  view.actions = {[] {}, [&] { EXPECT_FALSE(form.FormCloseQuery()); }};
  form.FormActivate();
  // Closing in that pause is refused at first and carried out once the step returns; the run stops
  // before HandleActions.
  EXPECT_TRUE(view.closed);
  EXPECT_TRUE(engine.Called("DoVersionCheck"));
  EXPECT_FALSE(engine.Called("HandleActions"));
  EXPECT_EQ(engine.calls.back(), "StopConnection");
}

TEST_F(WizardTest, ClicksDuringARunningStepAreIgnored) {
  form.AutoStart = true;
  form.AutoRun = true;
  engine.versionCheck = 6;
  engine.files = {File("a")};
  // Clicks made from inside the pauses land while a step is running and are dropped, so each step
  // runs once.
  view.actions = {[&] { form.StartButtonClick(); }, [&] { form.ControlButtonClick(); }};
  form.FormActivate();
  EXPECT_EQ(std::count(engine.calls.begin(), engine.calls.end(), "StartConnection"), 1);
  EXPECT_EQ(std::count(engine.calls.begin(), engine.calls.end(), "HandleActions"), 1);
}

// ---- View in Notepad --------------------------------------------------------------------------

TEST_F(WizardTest, ViewInNotepadWritesTheMemoToTheTempFolderAndOpensIt) {
  std::random_device rd;
  // A random folder name keeps concurrent runs apart.
  const auto dir = std::filesystem::temp_directory_path() / ("lf-wizard-test-" + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  engine.UseWinTempDir = false;
  // With UseWinTempDir off the file goes to TempDirectory, which the expected path below reaches
  // through WinTempDir().
  engine.TempDirectory = dir.string();
  engine.versionCheck = 6;
  engine.eula = "first\nsecond";
  form.StartButtonClick();
  form.ControlButtonClick();
  { std::ofstream(dir / "eula.txt") << "an older file that is longer"; }
  form.ViewinNotepad2Click();
  EXPECT_EQ(Ctl(C::ViewinNotepad2).text, "View in Notepad");
  const std::string path = engine.WinTempDir() + "eula.txt";
  EXPECT_TRUE(view.Shown("open: " + path));
  {
    // Closed before the folder goes: Windows deletes no open file.
    std::ifstream in(dir / "eula.txt", std::ios::binary);
    // Three leading marker bytes, then every line ending in \r\n including the last; none of the
    // older, longer content remains.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "\xEF\xBB\xBF" "first\r\nsecond\r\n");
  }
  std::filesystem::remove_all(dir);
}

// ---- Execute -----------------------------------------------------------------------------

TEST(UpdateWizard, ExecuteLendsTheEngineHandlersToTheWindowAndGivesThemBack) {
  // Execute passes Caption, AutoStart and the engine to the form, installs the form's own progress
  // and cancel handlers, and restores the engine's once the window is done.
  ScriptedEngine engine;
  engine.versionCheck = 7;
  int ownProgress = 0;
  engine.OnFileProgress = [&](TUpdateEngine&, const std::string&, int, int) { ++ownProgress; };
  engine.OnProgressCancel = [](TUpdateEngine&, bool& cancel) { cancel = true; };

  TUpdateWizardEnglish texts;
  LoadUpdaterTexts(texts);
  TUpdateWizard wizard;
  wizard.UpdateEngine = &engine;
  wizard.Language = &texts;
  wizard.AutoStart = true;
  wizard.Caption = "Caption";
  wizard.BorderStyle = bsNone;
  ScriptedView* shown = nullptr;
  std::string label;
  wizard.CreateView = [&](TUpdateWizardForm& form) {
    EXPECT_EQ(form.Caption, "Caption");
    EXPECT_EQ(form.ClientWidth, 473);
    EXPECT_TRUE(form.AutoStart);
    EXPECT_EQ(form.UpdateEngine(), &engine);
    bool cancel = true;
    engine.OnProgressCancel(engine, cancel);  // the window's handler answers: not cancelled
    EXPECT_FALSE(cancel);
    engine.OnFileProgress(engine, "x", 1, 2);
    // The engine's own progress handler is not reached while the form's is installed.
    EXPECT_EQ(ownProgress, 0);
    auto view = std::make_unique<ScriptedView>(form);
    // The first action runs in the pause before the check, the second once the window waits.
    view->actions = {[] {}, [&form, &label] { label = form.Control(C::VersionInfoLabel).text; }};
    shown = view.get();
    return view;
  };
  // AutoStart alone runs the version check and then waits; Execute returns after the view's
  // actions have run.
  wizard.Execute(false);
  EXPECT_EQ(label, texts.NoNewVersionAvail);
  EXPECT_EQ(engine.calls.back(), "StopConnection");
  // After Execute the engine's own handlers are back: progress counts again and cancel answers
  // true.
  engine.OnFileProgress(engine, "x", 1, 2);
  EXPECT_EQ(ownProgress, 1);
  bool cancel = false;
  engine.OnProgressCancel(engine, cancel);
  EXPECT_TRUE(cancel);
  (void)shown;

  // A wizard with no engine assigned throws std::runtime_error from Execute.
  TUpdateWizard noEngine;
  noEngine.CreateView = wizard.CreateView;
  // The inner catch checks the message and rethrows, so EXPECT_THROW still sees the type.
  EXPECT_THROW(
      try { noEngine.Execute(false); } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No update engine assigned");
        throw;
      },
      std::runtime_error);
}

}  // namespace
}  // namespace lf::updater::test
