// Texts as the Qt dialogs show them: the words layer's UTF-8, as the toolkit's strings.
#pragma once

#include <QString>
#include <string_view>

namespace velkaro::ui {

// `text` (UTF-8, as words::Tr and the words layer give it) as a QString. Any thread.
inline QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace velkaro::ui
