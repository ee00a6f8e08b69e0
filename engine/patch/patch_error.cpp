/*
 * Gives PatchErrc values an error category of their own, so that they travel in a std::error_code
 * beside system failures and get their wording from message().
 */
#include "patch/patch_error.h"

#include <string>

namespace velkaro {
namespace {

class Category final : public std::error_category {
 public:
  const char* name() const noexcept override { return "velkaro-patch"; }
  std::string message(int value) const override {
    switch (static_cast<PatchErrc>(value)) {
      case PatchErrc::DigestFailed: return "its SHA-256 could not be computed";
    }
    return "unknown error " + std::to_string(value);
  }
};

}  // namespace

const std::error_category& PatchErrorCategory() noexcept {
  // One object for the whole program: error categories compare by address.
  static const Category category;
  return category;
}

std::error_code make_error_code(PatchErrc error) noexcept { return {static_cast<int>(error), PatchErrorCategory()}; }

}  // namespace velkaro
