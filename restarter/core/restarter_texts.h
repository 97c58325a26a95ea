// The restart helper's own messages to the user.
#pragma once

namespace lf::restarter::texts {

inline constexpr char kCaption[] = "岚峰教学云平台升级";
inline constexpr char kBadCommandLine[] = "升级重启助手只能由升级程序启动。";
inline constexpr char kStillRunning[] =
    "升级程序在两分钟内没有结束，客户端文件没有被替换。\n请关闭岚峰教学云平台客户端后重新运行升级。";
inline constexpr char kBroken[] =
    "升级没有完成，部分旧文件未能恢复。\n请关闭所有客户端窗口后重新运行升级程序。";
inline constexpr char kNotStarted[] = "升级已完成，但客户端没有启动。请从开始菜单启动岚峰教学云平台客户端。";

}  // namespace lf::restarter::texts
