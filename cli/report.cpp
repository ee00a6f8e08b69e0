#include "cli/report.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "cli/exit_status.h"
#include "system/file_io.h"

namespace velkaro::cli {
namespace {

using nlohmann::json;
using namespace words;

json Nullable(const std::optional<GameEdition>& edition) {
  return edition ? json(EditionNumber(*edition)) : json(nullptr);
}

// PathBytes as JSON: null when the name needed no escaping.
json JsonBytes(const std::filesystem::path& path) {
  const std::optional<std::string> bytes = PathBytes(path);
  return bytes ? json(*bytes) : json(nullptr);
}

}  // namespace

json NoMatchStatusObject(const std::filesystem::path& pattern) {
  Recognition seen;
  seen.status = PatchStatus::CannotOpen;
  seen.file = pattern;
  json o = StatusObjects(seen).front();
  o["error"] = NoMatchLine(pattern).text;
  return o;
}

json NoMatchResizeObject(const ResizeContext& context, const std::filesystem::path& pattern) {
  ResizeOutcome out;
  out.status = ResizeStatus::Failed;
  out.file = pattern;
  out.run.status = PatchStatus::CannotOpen;
  out.run.file = pattern;
  json o = ResizeObject(context, out);
  o["error"] = NoMatchLine(pattern).text;
  return o;
}

std::string Shortened(std::string_view text, std::size_t keep) {
  if (text.size() <= keep + 3) return std::string(text);
  std::size_t start = text.size() - keep;
  while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
  return "..." + std::string(text.substr(start));
}

std::string ProgressBarText(std::string_view label, int position) {
  constexpr int kWidth = 30;
  position = std::clamp(position, 0, 255);
  const auto filled = static_cast<std::size_t>(position * kWidth / 255);
  const std::string percent = std::to_string(position * 100 / 255);
  return std::string(label) + " [" + std::string(filled, '#') + std::string(kWidth - filled, '.') + "] " +
         std::string(3 - percent.size(), ' ') + percent + "%";
}

std::string Dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

std::vector<json> StatusObjects(const Recognition& seen) {
  json base = {{"file", ShownPath(seen.file)},
               {"file_bytes", JsonBytes(seen.file)},
               {"edition", nullptr},
               {"offset", nullptr},
               {"state", "absent"},
               {"width", nullptr},
               {"height", nullptr},
               {"error", nullptr},
               {"sha256", nullptr}};
  if (seen.sha256) base["sha256"] = HexDigest(*seen.sha256);
  if (!StatusReadable(seen)) {
    base["state"] = "error";
    base["error"] = DescribeOutcome(ReadFailure(seen));
    return {base};
  }
  std::vector<json> objects;
  for (const FoundStretch& f : seen.InFileOrder()) {
    json o = base;
    o["edition"] = EditionNumber(f.edition);
    o["offset"] = f.offset;
    o["state"] = f.size == kOriginalSize ? "unpatched" : "patched";
    o["width"] = f.size.width;
    o["height"] = f.size.height;
    objects.push_back(std::move(o));
  }
  if (objects.empty()) objects.push_back(base);
  return objects;
}

json ResizeObject(const ResizeContext& context, const ResizeOutcome& out) {
  const bool found = out.edition.has_value() && !out.oldBytes.empty();
  json o = {{"file", ShownPath(out.file)},
            {"file_bytes", JsonBytes(out.file)},
            {"edition", found ? Nullable(out.edition) : json(nullptr)},
            {"offset", found ? json(out.offset) : json(nullptr)},
            {"action", "error"},
            {"width", nullptr},
            {"height", nullptr},
            {"backup", out.backup.empty() ? json(nullptr) : json(ShownPath(out.backup))},
            {"backup_bytes", out.backup.empty() ? json(nullptr) : JsonBytes(out.backup)},
            {"error", nullptr},
            {"old_bytes", found ? json(HexBytes(out.oldBytes)) : json(nullptr)},
            {"new_bytes", found ? json(HexBytes(out.newBytes)) : json(nullptr)}};
  switch (out.status) {
    case ResizeStatus::Changed: o["action"] = context.command == Command::Restore ? "restored" : "patched"; break;
    case ResizeStatus::AlreadyThere: o["action"] = "unchanged"; break;
    case ResizeStatus::WouldChange: o["action"] = "dry-run"; break;
    case ResizeStatus::Absent: o["action"] = "absent"; break;
    default: o["error"] = ResizeErrorText(context, out); break;
  }
  if (out.status == ResizeStatus::Several) {
    o["candidates"] = json::array();
    for (const FoundStretch& f : out.candidates) {
      o["candidates"].push_back({{"edition", EditionNumber(f.edition)},
                                 {"offset", f.offset},
                                 {"width", f.size.width},
                                 {"height", f.size.height}});
    }
  }
  if (out.status == ResizeStatus::Changed || out.status == ResizeStatus::AlreadyThere ||
      out.status == ResizeStatus::WouldChange) {
    o["width"] = out.target.width;
    o["height"] = out.target.height;
  }
  return o;
}

Report StatusReport(const Recognition& seen, Form form) {
  Report report;
  if (auto note = UnlockedNote(seen)) report.lines.push_back(std::move(*note));
  if (form == Form::Json) {
    report.objects = StatusObjects(seen);
  } else {
    for (Line& line : StatusLines(seen)) report.lines.push_back(std::move(line));
  }
  report.exit = StatusExitStatus(seen);
  return report;
}

Report FoundReport(const Recognition& seen, Form form) {
  Report report = StatusReport(seen, form);
  report.exit = kExitDone;
  return report;
}

Report ResizeReport(const ResizeContext& context, const ResizeOutcome& outcome, Form form) {
  Report report;
  if (auto note = UnlockedNote(outcome); note && form != Form::Quiet) report.lines.push_back(std::move(*note));
  if (form == Form::Json) {
    report.objects.push_back(ResizeObject(context, outcome));
  } else if (Line line = ResizeLine(context, outcome); line.toStderr || form != Form::Quiet) {
    report.lines.push_back(std::move(line));
  }
  report.exit = ResizeExitStatus(outcome);
  return report;
}

Report NoMatchStatusReport(const std::filesystem::path& pattern, Form form) {
  Report report;
  if (form == Form::Json) {
    report.objects.push_back(NoMatchStatusObject(pattern));
  } else {
    report.lines.push_back(NoMatchLine(pattern));
  }
  report.exit = NoMatchExitStatus();
  return report;
}

Report NoMatchResizeReport(const ResizeContext& context, const std::filesystem::path& pattern, Form form) {
  Report report;
  if (form == Form::Json) {
    report.objects.push_back(NoMatchResizeObject(context, pattern));
  } else {
    report.lines.push_back(NoMatchLine(pattern));
  }
  report.exit = NoMatchExitStatus();
  return report;
}

Report NoteReport(Line line) {
  Report report;
  report.lines.push_back(std::move(line));
  return report;
}

Report UsageReport(std::string message) {
  Report report;
  report.lines.push_back({std::move(message), true});
  report.exit = kExitUsage;
  return report;
}

Report UnusableArgumentReport() {
  Report report;
  report.lines.push_back({UnusableArgumentText(), true});
  report.exit = UnusableArgumentExitStatus();
  return report;
}

Report FindEndReport(std::size_t found, bool verbose) {
  Report report;
  if (found == 0) report.lines.push_back(NothingFoundLine(verbose));
  report.exit = FindExitStatus(found);
  return report;
}

}  // namespace velkaro::cli
