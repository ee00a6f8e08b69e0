#include "system/error.h"

namespace velkaro {
namespace {

class Category final : public std::error_category {
 public:
  const char* name() const noexcept override { return "velkaro"; }
  std::string message(int value) const override {
    switch (static_cast<Errc>(value)) {
      case Errc::ChangedWhileRead: return "the file changed while it was read";
      case Errc::Held: return "another process holds the file open";
      case Errc::NotRegularFile: return "not a regular file";
    }
    return "unknown error " + std::to_string(value);
  }
};

}  // namespace

const std::error_category& ErrorCategory() noexcept {
  static const Category category;
  return category;
}

std::error_code make_error_code(Errc error) noexcept { return {static_cast<int>(error), ErrorCategory()}; }

}  // namespace velkaro
