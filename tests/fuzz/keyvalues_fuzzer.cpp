// The KeyValues reader on any text: it never crashes, and whatever tree it
// reads (whole or up to a fault) reads back the same when written out quoted.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "discovery/keyvalues.h"
#include "fuzz_support.h"

namespace {

std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default: out += c; break;
    }
  }
  return out + "\"";
}

void Write(const velkaro::KeyValue& node, std::string& out) {
  for (const velkaro::KeyValue& child : node.children) {
    out += Quote(child.key);
    if (child.block) {
      out += "\r\n{\n";
      Write(child, out);
      out += "}\n";
    } else {
      out += "\t" + Quote(child.value) + " // note\n";
    }
  }
}

bool Same(const velkaro::KeyValue& a, const velkaro::KeyValue& b) {
  if (a.key != b.key || a.value != b.value || a.block != b.block || a.children.size() != b.children.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.children.size(); ++i) {
    if (!Same(a.children[i], b.children[i])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const velkaro::KeyValues first = velkaro::ReadKeyValues(text);
  if ((first.status == velkaro::KeyValuesStatus::Read) != (first.line == 0)) velkaro::fuzz::Mismatch("fault line");
  if (first.line < 0) velkaro::fuzz::Mismatch("negative line");

  std::string written;
  Write(first.root, written);
  const velkaro::KeyValues second = velkaro::ReadKeyValues(written);
  if (second.status != velkaro::KeyValuesStatus::Read) velkaro::fuzz::Mismatch("written tree does not read");
  if (!Same(first.root, second.root)) velkaro::fuzz::Mismatch("written tree reads differently");
  return 0;
}
