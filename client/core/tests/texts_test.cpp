// The windows' texts, as the program's design gives them.
#include "client/texts.h"

#include <gtest/gtest.h>

#include "client/design.h"

namespace lf::client {
namespace {

// Each text is compared as a UTF-8 string_view with the design's wording. EXPECT_EQ prints both
// sides, so a mismatch shows which text drifted.
TEST(Texts, AsDesigned) {
  struct Case {
    std::string_view got;
    std::string_view want;
  };
  const Case cases[] = {
      {texts::kAppTitle, "岚峰教学云客户端"},
      {texts::kAlreadyRunning, "已经有一个岚峰教学云客户端在运行了!"},
      {texts::kLoginCaption, "岚峰教学云平台"},
      {texts::kLoginTitleText, "岚峰教育云"},
      {texts::kSettingsButtonHint, "系统设置"},
      {texts::kMainCaption, "岚峰教学云平台"},
      {texts::kPopupCaption, "FrmBrowser"},
      {texts::kBackHint, "后退"},
      {texts::kForwardHint, "前进"},
      {texts::kRefreshHint, "刷新"},
      {texts::kPopupTitleText, "岚峰教学云平台"},
      {texts::kShareButton, "分享"},
      {texts::kShareSinaWeibo, "分享到新浪微博"},
      {texts::kShareRenren, "分享到人人网"},
      {texts::kShareTencentWeibo, "分享到腾讯微博"},
      {texts::kShareCaption, "分享给好友"},
      {texts::kShareTabSina, "新浪微博"},
      {texts::kShareTabTencent, "腾讯微博"},
      {texts::kShareTabRenren, "人人网"},
      {texts::kSettingsCaption, "系统设置"},
      {texts::kSettingsGroup, "云平台地址"},
      {texts::kSettingsLabel, "网站地址："},
      {texts::kSettingsSave, "保存"},
      {texts::kSettingsCancel, "取消"},
      {texts::kUpdateQuestion, "发现软件新的版本，是否退出当前运行程序升级？"},
      {texts::kUpdateQuestionCaption, "系统提示"},
      {texts::kWhiteboardMissing, "发现没有安装岚峰白板软件，请先安装白板软件后再操作！"},
  };
  // Every row is checked even after a failure, because EXPECT_EQ does not stop the loop.
  for (const Case& c : cases) {
    EXPECT_EQ(c.got, c.want);
  }
  // The full-width colon and exclamation mark, and the ASCII one, byte for byte.
  EXPECT_TRUE(texts::kSettingsLabel.ends_with("\xEF\xBC\x9A"));
  EXPECT_TRUE(texts::kWhiteboardMissing.ends_with("\xEF\xBC\x81"));
  EXPECT_TRUE(texts::kAlreadyRunning.ends_with("\xE8\xA1\x8C\xE4\xBA\x86!"));
}

}  // namespace
}  // namespace lf::client
