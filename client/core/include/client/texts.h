// The client's own texts, every one in this table (UTF-8), used byte for byte by the
// windows and compared by the tests.
#pragma once

#include <string_view>

namespace lf::client::texts {

// The program.
inline constexpr std::string_view kAppTitle = "岚峰教学云客户端";
inline constexpr std::string_view kAlreadyRunning = "已经有一个岚峰教学云客户端在运行了!";

// Login window (TFrmLogin).
inline constexpr std::string_view kLoginCaption = "岚峰教学云平台";
inline constexpr std::string_view kLoginTitleText = "岚峰教育云";
inline constexpr std::string_view kSettingsButtonHint = "系统设置";

// Main window (TFrmMain).
inline constexpr std::string_view kMainCaption = "岚峰教学云平台";

// Popup browser window (TFrmBrowser) and its share menu.
inline constexpr std::string_view kPopupCaption = "FrmBrowser";
inline constexpr std::string_view kBackHint = "后退";
inline constexpr std::string_view kForwardHint = "前进";
inline constexpr std::string_view kRefreshHint = "刷新";
inline constexpr std::string_view kPopupTitleText = "岚峰教学云平台";
inline constexpr std::string_view kShareButton = "分享";
inline constexpr std::string_view kShareSinaWeibo = "分享到新浪微博";
inline constexpr std::string_view kShareRenren = "分享到人人网";
inline constexpr std::string_view kShareTencentWeibo = "分享到腾讯微博";

// Share window (TFrmShare).
inline constexpr std::string_view kShareCaption = "分享给好友";
inline constexpr std::string_view kShareTabSina = "新浪微博";
inline constexpr std::string_view kShareTabTencent = "腾讯微博";
inline constexpr std::string_view kShareTabRenren = "人人网";

// Settings dialog (TFrmsysSet).
inline constexpr std::string_view kSettingsCaption = "系统设置";
inline constexpr std::string_view kSettingsGroup = "云平台地址";
inline constexpr std::string_view kSettingsLabel = "网站地址：";
inline constexpr std::string_view kSettingsSave = "保存";
inline constexpr std::string_view kSettingsCancel = "取消";
// The error box of a save that failed; the settings file's path follows.
inline constexpr std::string_view kSettingsSaveFailed = "无法保存设置文件：";

// Update check at login.
inline constexpr std::string_view kUpdateQuestion = "发现软件新的版本，是否退出当前运行程序升级？";
inline constexpr std::string_view kUpdateQuestionCaption = "系统提示";

// Whiteboard hand-off.
inline constexpr std::string_view kWhiteboardMissing = "发现没有安装岚峰白板软件，请先安装白板软件后再操作！";
// Errors a page's script receives from the bridge.
inline constexpr std::string_view kBridgeArgumentCount = "参数个数不正确";
inline constexpr std::string_view kBridgeNotText = "参数类型不正确：需要文本";
inline constexpr std::string_view kBridgeForeignPage = "只有云平台的页面可以打开课程";
inline constexpr std::string_view kWhiteboardNoAnswer = "白板软件没有响应";

}  // namespace lf::client::texts
