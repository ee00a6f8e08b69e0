// SHA-256 through Windows CNG (bcrypt.dll), present on every supported Windows.
#include <algorithm>
#include <climits>
#include <new>
#include <utility>

#include "system/win32_handle.h"
// windows.h (by win32_handle.h) first: bcrypt.h needs its types.
#include <bcrypt.h>

#include "sha256/sha256.h"

namespace velkaro {
namespace {

// A CNG algorithm provider (BCryptOpenAlgorithmProvider): BCryptCloseAlgorithmProvider.
struct AlgorithmTraits {
  using Native = BCRYPT_ALG_HANDLE;
  static Native Empty() noexcept { return nullptr; }
  static bool IsValid(Native handle) noexcept { return handle != nullptr; }
  static void Close(Native handle) noexcept { ::BCryptCloseAlgorithmProvider(handle, 0); }
};
using AlgorithmHandle = Win32Handle<AlgorithmTraits>;

// A CNG hash object (BCryptCreateHash): BCryptDestroyHash.
struct HashTraits {
  using Native = BCRYPT_HASH_HANDLE;
  static Native Empty() noexcept { return nullptr; }
  static bool IsValid(Native handle) noexcept { return handle != nullptr; }
  static void Close(Native handle) noexcept { ::BCryptDestroyHash(handle); }
};
using HashHandle = Win32Handle<HashTraits>;

}  // namespace

struct Sha256::State {
  AlgorithmHandle algorithm;
  HashHandle hash;  // after `algorithm`, so destroyed before it
  bool failed = false;
};

namespace {
bool Succeeded(NTSTATUS status) { return status >= 0; }
}  // namespace

Sha256::Sha256() noexcept : state_(new (std::nothrow) State) {
  if (!state_) return;
  // The hash object's memory is left to CNG (a null buffer, Windows 7 and later).
  state_->failed =
      !Succeeded(::BCryptOpenAlgorithmProvider(state_->algorithm.Put(), BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
      !Succeeded(::BCryptCreateHash(state_->algorithm.Get(), state_->hash.Put(), nullptr, 0, nullptr, 0, 0));
}

Sha256::~Sha256() noexcept = default;
Sha256::Sha256(Sha256&& other) noexcept = default;
Sha256& Sha256::operator=(Sha256&& other) noexcept = default;

void Sha256::Update(std::span<const std::uint8_t> bytes) noexcept {
  if (!state_ || state_->failed) return;
  // BCryptHashData takes a ULONG length: feed larger spans in pieces.
  while (!bytes.empty() && !state_->failed) {
    const std::size_t piece = std::min<std::size_t>(bytes.size(), ULONG_MAX);
    state_->failed = !Succeeded(
        ::BCryptHashData(state_->hash.Get(), const_cast<PUCHAR>(bytes.data()), static_cast<ULONG>(piece), 0));
    bytes = bytes.subspan(piece);
  }
}

std::optional<Sha256Digest> Sha256::Finish() noexcept {
  const std::unique_ptr<State> state = std::move(state_);
  if (!state || state->failed) return std::nullopt;
  Sha256Digest digest{};
  if (!Succeeded(::BCryptFinishHash(state->hash.Get(), digest.data(), static_cast<ULONG>(digest.size()), 0))) {
    return std::nullopt;
  }
  return digest;
}

}  // namespace velkaro
