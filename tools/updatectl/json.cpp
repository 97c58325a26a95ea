/*
 * Builds indented JSON text by appending to out_. hasMember_ is a stack with one entry per open
 * container, and afterKey_ marks a value that follows its key on the same line. Every value writer
 * first calls BeforeValue, which adds the comma and indent unless the value follows a key. Callers
 * must pair each Begin with its End and follow each Key with exactly one value.
 */
#include "json.h"

#include <cstdio>

namespace updatectl {

void JsonWriter::Indent() {
  out_ += '\n';
  out_.append(hasMember_.size() * 2, ' ');
}

// In a container that already holds a member, this writes ",\n" plus two spaces per open level.
// After a key it writes nothing, and at the top level nothing is added either.
void JsonWriter::BeforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!hasMember_.empty()) {
    if (hasMember_.back()) out_ += ',';
    hasMember_.back() = true;
    Indent();
  }
}

void JsonWriter::BeginObject() {
  BeforeValue();
  out_ += '{';
  hasMember_.push_back(false);
}

// An empty container closes on the same line as "{}". Otherwise the closing brace goes on a new
// line, at the parent's indent, because the pop comes before Indent.
void JsonWriter::EndObject() {
  const bool any = hasMember_.back();
  hasMember_.pop_back();
  if (any) Indent();
  out_ += '}';
}

void JsonWriter::BeginArray() {
  BeforeValue();
  out_ += '[';
  hasMember_.push_back(false);
}

// EndObject's closing logic is reused, and its final '}' is then overwritten with ']'.
void JsonWriter::EndArray() { EndObject(), out_.back() = ']'; }

void JsonWriter::Key(std::string_view key) {
  BeforeValue();
  Quoted(key);
  out_ += ": ";
  afterKey_ = true;
}

void JsonWriter::String(std::string_view value) {
  BeforeValue();
  Quoted(value);
}

void JsonWriter::Quoted(std::string_view value) {
  out_ += '"';
  for (const char c : value) {
    switch (c) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\n': out_ += "\\n"; break;
      case '\r': out_ += "\\r"; break;
      case '\t': out_ += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out_ += buf;
        } else {
          out_ += c;
        }
    }
  }
  out_ += '"';
}

void JsonWriter::Number(std::int64_t value) {
  BeforeValue();
  out_ += std::to_string(value);
}

void JsonWriter::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
}

void JsonWriter::Null() {
  BeforeValue();
  out_ += "null";
}

void JsonWriter::StringOrNull(std::string_view value) {
  if (value.empty()) {
    Null();
  } else {
    String(value);
  }
}

}  // namespace updatectl
