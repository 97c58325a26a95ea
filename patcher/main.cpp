// 升级补丁工具 (patcher): applies one patch file to one local file; see patch_tool.h.
#include <string>
#include <vector>

#include "patch_tool.h"

#ifdef _WIN32
#include "common/text.h"

// Wide arguments, so that paths outside the ANSI code page arrive intact.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(lf::Narrow(argv[i]));
  return lf::patcher::RunPatchTool(args);
}
#else
int main(int argc, char** argv) { return lf::patcher::RunPatchTool(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
