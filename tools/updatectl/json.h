// A small JSON writer: objects and arrays written in order, text as UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace updatectl {

class JsonWriter {
 public:
  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  void Key(std::string_view key);
  void String(std::string_view value);
  void Number(std::int64_t value);
  void Bool(bool value);
  void Null();
  // A text value, or null when it is empty.
  void StringOrNull(std::string_view value);

  const std::string& Text() const { return out_; }

 private:
  void BeforeValue();
  void Indent();
  void Quoted(std::string_view value);

  std::string out_;
  // For each open container: whether it already holds a member.
  std::vector<bool> hasMember_;
  bool afterKey_ = false;
};

}  // namespace updatectl
