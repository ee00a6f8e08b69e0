#include "cli/printer.h"

#include <utility>

#include "cli/exit_status.h"
#include "words/catalog.h"

namespace velkaro::cli {

void Printer::Begin(bool json) {
  json_ = json;
  objects_.clear();
  exit_ = kExitDone;
}

void Printer::Print(const Line& line) {
  ClearProgress();
  if (line.toStderr) {
    // TRANSLATORS: a line on standard error: the program's name stays as it is; {message} is the line's sentence.
    console_.Write(Stream::Err, words::Fill(words::Tr("velkaro-patch: {message}"), {{"message", line.text}}) + "\n");
  } else {
    console_.Write(Stream::Out, line.text + "\n");
  }
}

void Printer::Add(const Report& report) {
  for (const Line& line : report.lines) Print(line);
  objects_.insert(objects_.end(), report.objects.begin(), report.objects.end());
  exit_ = WorstExit(exit_, report.exit);
}

int Printer::Finish(const Report& last) {
  ClearProgress();
  if (json_) console_.Write(Stream::Out, Dump(nlohmann::json(objects_)) + "\n");
  for (const Line& line : last.lines) Print(line);
  return WorstExit(exit_, last.exit);
}

void Printer::Unexpected(std::string_view what) noexcept {
  try {
    Print({std::string(what), true});
  } catch (...) {                                                        // no memory for the words
    console_.Write(Stream::Err, "velkaro-patch: unexpected failure\n");  // in English: nothing to translate it with
  }
}

void Printer::Verbatim(std::string_view out, std::string_view err) {
  console_.Write(Stream::Out, out);
  console_.Write(Stream::Err, err);
}

void Printer::ShowProgress(std::string_view text) {
  if (!CanShowProgress()) return;
  // As wide as the line shown or wider: written over it; narrower: erased first.
  console_.Write(Stream::Err, (text.size() < shown_ ? EraseLine(shown_) : std::string("\r")) + std::string(text));
  shown_ = text.size();
}

void Printer::ClearProgress() {
  if (shown_ == 0) return;
  console_.Write(Stream::Err, EraseLine(shown_));
  shown_ = 0;
}

ProgressMeter::Sink Printer::BarFor(const std::string& file) {
  if (!CanShowProgress()) return {};
  return [label = Shortened(file, 37), this](int position) {
    if (position >= 255) {
      ClearProgress();
    } else {
      ShowProgress(ProgressBarText(label, position));
    }
  };
}

int Printer::Close(int status) noexcept { return ReportedExitStatus(status, console_.Close()); }

}  // namespace velkaro::cli
