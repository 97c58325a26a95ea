// updatectl publish: a folder of built programs becomes an update site — every file
// copied (or LZ-compressed) under its relative path, a complete signed update.inf
// describing them, so the site can be served as it is.
#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "commands.h"
#include "common/text.h"
#include "engine/crc32.h"
#include "engine/platform.h"
#include "engine/sha256.h"
#include "engine/signature.h"
#include "engine/szdd.h"
#include "engine/update_engine.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace updatectl {
namespace {

namespace fs = std::filesystem;

struct PublishOptions {
  std::string from;
  std::string to;
  std::string baseUrl;
  std::string version;
  std::string keyFile;
  std::string appName;
  std::string appComps;
  std::string descr;
  bool szdd = false;
};


bool TakeFlag(Args& args, const std::string& option) {
  const auto found = std::find(args.begin(), args.end(), option);
  if (found == args.end()) return false;
  args.erase(found);
  return true;
}

PublishOptions ParseOptions(const Args& given) {
  Args args = given;
  PublishOptions o;
  o.from = TakeOption(args, "--from");
  o.to = TakeOption(args, "--to");
  o.baseUrl = TakeOption(args, "--base-url");
  o.version = TakeOption(args, "--version");
  o.keyFile = TakeOption(args, "--key");
  o.appName = TakeOption(args, "--appname");
  o.appComps = TakeOption(args, "--appcomps");
  o.descr = TakeOption(args, "--descr");
  o.szdd = TakeFlag(args, "--szdd");
  if (!args.empty()) throw UsageError("publish does not take " + args[0]);
  if (o.from.empty() || o.to.empty() || o.baseUrl.empty() || o.version.empty() || o.keyFile.empty())
    throw UsageError("publish needs --from, --to, --base-url, --version and --key");
  if (o.appName.empty() && !o.appComps.empty()) throw UsageError("--appcomps needs --appname");
  return o;
}

// Four numbers of 0 to 65535 separated by dots, as a file version is written.
bool IsFourPartVersion(const std::string& text) {
  int parts = 0;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    const std::size_t dot = std::min(text.find('.', pos), text.size());
    const std::string part = text.substr(pos, dot - pos);
    if (part.empty() || part.size() > 5 || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    if (std::stoul(part) > 65535) return false;
    ++parts;
    pos = dot + 1;
  }
  return parts == 4;
}

fs::path PathOf(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }
std::string Utf8Of(const fs::path& path) {
  const std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}
std::string GenericUtf8Of(const fs::path& path) {
  const std::u8string s = path.generic_u8string();
  return std::string(s.begin(), s.end());
}

// Control files are read in the Chinese ANSI code page on our users' machines.
std::string ToGbk(const std::string& utf8) {
#ifdef _WIN32
  const std::wstring wide = lf::Widen(utf8);
  if (wide.empty()) return {};
  const int size = WideCharToMultiByte(936, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(std::max(size, 0)), '\0');
  WideCharToMultiByte(936, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size, nullptr, nullptr);
  return out;
#else
  lf::SetAnsiCodePage(936);
  return lf::Utf8ToAnsi(utf8);
#endif
}

bool ContainsNoCase(const std::string& haystack, const std::string& needle) {
  return lf::AsciiLower(haystack).find(lf::AsciiLower(needle)) != std::string::npos;
}

// Whether a file can be served LZ-compressed. The engine expands a compressed file in
// the application's folder, so only files that belong there are compressed; cabinets and
// patches have steps of their own; a name without an extension, or one that already
// ends in "_", would not come back under its own name.
bool Compressible(const std::string& relative, const std::string& name) {
  if (relative.find('/') != std::string::npos) return false;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot + 1 == name.size() || name.back() == '_') return false;
  const std::string ext = lf::AsciiUpper(name.substr(dot));
  return ext != ".CAB" && ext != ".PAT";
}

struct ReleaseFile {
  std::string relative;  // with "/" separators, from the release folder
  fs::path source;
  std::string version;   // from its version resource; empty when it has none
  std::int32_t checksum = -1;
};

// Every file of the release folder, sub-folders too, in name order; the site folder is
// left out when it lies inside the release folder.
std::vector<ReleaseFile> ReleaseFiles(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  const fs::path site = fs::weakly_canonical(to, ec);
  std::vector<ReleaseFile> files;
  for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_directory() && fs::weakly_canonical(it->path(), ec) == site) {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    files.push_back({GenericUtf8Of(fs::relative(it->path(), from)), it->path(), {}, -1});
  }
  std::sort(files.begin(), files.end(), [](const ReleaseFile& a, const ReleaseFile& b) { return a.relative < b.relative; });
  return files;
}

std::string Backslashed(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// Writes a file of the site, making its folder first.
void WriteSiteFile(const fs::path& path, const std::string& bytes) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  WriteOrThrow(Utf8Of(path), bytes);
}

}  // namespace

int Publish(const Args& args) {
  const PublishOptions o = ParseOptions(args);
  if (!IsFourPartVersion(o.version)) throw UsageError("--version takes four numbers such as 2.2.0.0, not " + o.version);
  const fs::path from = PathOf(o.from);
  const fs::path to = PathOf(o.to);
  if (!lf::platform::DirectoryExists(o.from)) throw FileError("no release folder " + o.from);
  const auto key = lf::ParsePrivateKey(ReadOrThrow(o.keyFile));
  if (!key) throw FileError(o.keyFile + " is not a private key of updatectl keygen");

  std::vector<ReleaseFile> files = ReleaseFiles(from, to);
  if (files.empty()) throw FileError("no files in " + o.from);
  std::string baseUrl = o.baseUrl;
  if (baseUrl.back() != '/') baseUrl += '/';

  const lf::TUpdateEngine engine;
  std::string sections;
  std::string firstProgram;
  int number = 0;
  for (ReleaseFile& file : files) {
    const std::string sourcePath = Utf8Of(file.source);
    const std::string original = ReadOrThrow(sourcePath);
    // Sizes and checksums are 32-bit values in the control file.
    if (original.size() > 0x7FFFFFFFu) throw FileError(sourcePath + " is too large for an update");
    const std::size_t slash = file.relative.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : file.relative.substr(0, slash);
    const std::string name = file.relative.substr(slash == std::string::npos ? 0 : slash + 1);
    const bool component = !o.appName.empty() && ContainsNoCase(o.appComps.empty() ? o.appName : o.appComps, name);
    const bool compressed = o.szdd && !component && Compressible(file.relative, name);
    const std::string served = compressed ? lf::SzddCompress(original, lf::SzddKeptLetter(name)) : original;
    const std::string servedRelative = compressed ? lf::SzddCompressedName(file.relative) : file.relative;
    if (firstProgram.empty() && lf::AsciiUpper(name).ends_with(".EXE")) firstProgram = file.relative;

    WriteSiteFile(to / PathOf(servedRelative), served);

    const lf::tfvi version = engine.GetFileVersion(sourcePath);
    std::string s = "[file" + std::to_string(++number) + "]\r\n";
    s += "url=" + baseUrl + servedRelative + "\r\n";
    s += "localversion={APP}\\" + Backslashed(file.relative) + "\r\n";
    if (lf::HasVersion(version)) file.version = lf::VersionToStr(version);
    if (!file.version.empty()) s += "newversion=" + file.version + "\r\n";
    s += "newsize=" + std::to_string(original.size()) + "\r\n";
    file.checksum = static_cast<std::int32_t>(
        lf::ByteSumStep(lf::kChecksumStart, reinterpret_cast<const unsigned char*>(original.data()), original.size()));
    s += "newchecksum=" + std::to_string(file.checksum) + "\r\n";
    s += "targetdir={APP}" + (folder.empty() ? std::string() : "\\" + Backslashed(folder)) + "\r\n";
    if (compressed) s += "compressed=1\r\n";
    s += "filesize=" + std::to_string(served.size()) + "\r\n";
    s += "sha256=" + lf::DigestHex(lf::Sha256Of(served)) + "\r\n\r\n";
    sections += s;
    Print(servedRelative + (compressed ? " (compressed)" : "") + "\n");
  }

  // The installed file that tells whether this release is installed: compared by its
  // version; one without a version resource would never compare as older, so it is
  // compared by its checksum instead.
  const std::string standsFor = !o.appName.empty() ? o.appName : !firstProgram.empty() ? firstProgram : files[0].relative;
  const auto release = std::find_if(files.begin(), files.end(), [&](const ReleaseFile& f) {
    return lf::EqualsNoCase(f.relative, GenericUtf8Of(PathOf(standsFor)));
  });
  std::string inf = "[update]\r\n";
  inf += "descr=" + (o.descr.empty() ? o.version : o.descr) + "\r\n";
  inf += "newversion=" + o.version + "\r\n";
  inf += "localversion={APP}\\" + Backslashed(standsFor) + "\r\n";
  if (release != files.end() && release->version.empty()) inf += "newchecksum=" + std::to_string(release->checksum) + "\r\n";
  inf += "\r\n";
  if (release != files.end() && !release->version.empty() && lf::StrToVersion(release->version) != lf::StrToVersion(o.version))
    std::fprintf(stderr, "updatectl: warning: %s is version %s, not %s; an installed release would still look older\n",
                 standsFor.c_str(), release->version.c_str(), o.version.c_str());
  if (!o.appName.empty()) {
    inf += "[application]\r\nappupdate=1\r\nappname=" + o.appName + "\r\n";
    inf += "appcomps=" + (o.appComps.empty() ? o.appName : o.appComps) + "\r\n\r\n";
  }
  inf += "[files]\r\ncount=" + std::to_string(files.size()) + "\r\n\r\n" + sections;
  const std::string bytes = ToGbk(inf);

  const auto signature = lf::SignDetached(*key, bytes);
  if (!signature) throw std::runtime_error("cannot sign with " + o.keyFile);
  WriteSiteFile(to / "update.inf", bytes);
  WriteSiteFile(to / "update.inf.sig", *signature);
  Print(Utf8Of(to / "update.inf") + " signed, " + std::to_string(files.size()) + " files\n");
  return kOk;
}

}  // namespace updatectl
