// SHA-256 through OpenSSL's EVP interface, which picks the CPU's fastest code
// (SHA extensions, AVX2) at run time.
#include <openssl/evp.h>

#include <new>
#include <utility>

#include "sha256/sha256.h"

namespace velkaro {

struct Sha256::State {
  EVP_MD_CTX* context = nullptr;
  bool failed = false;
  // Freeing a null context does nothing, so a failed allocation needs no special case.
  ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() noexcept : state_(new (std::nothrow) State) {
  // A null `state_` counts as failure in Update and Finish.
  if (!state_) return;
  state_->context = EVP_MD_CTX_new();
  state_->failed = state_->context == nullptr || EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1;
}

// Defaulted here because unique_ptr needs the complete State to destroy it.
Sha256::~Sha256() noexcept = default;
Sha256::Sha256(Sha256&& other) noexcept = default;
Sha256& Sha256::operator=(Sha256&& other) noexcept = default;

void Sha256::Update(std::span<const std::uint8_t> bytes) noexcept {
  // Once set, `failed` stays set, and later pieces are ignored.
  if (!state_ || state_->failed || bytes.empty()) return;
  state_->failed = EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()) != 1;
}

std::optional<Sha256Digest> Sha256::Finish() noexcept {
  // Taking the state out leaves the object spent and frees the context on every return path.
  const std::unique_ptr<State> state = std::move(state_);
  if (!state || state->failed) return std::nullopt;
  Sha256Digest digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(state->context, digest.data(), &length) != 1 || length != digest.size()) return std::nullopt;
  return digest;
}

}  // namespace velkaro
