// SHA-256 of a stream that arrives in pieces, computed by the platform's own
// implementation: OpenSSL's libcrypto on Linux (sha256_openssl.cpp), CNG on
// Windows (sha256_bcrypt.cpp).
//
// Nothing throws: a failure of the implementation (it could not allocate its
// state) is kept and reported by Finish(). An object is used by one thread at
// a time; separate objects may be used from any threads.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace velkaro {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
 public:
  Sha256() noexcept;
  ~Sha256() noexcept;
  Sha256(Sha256&& other) noexcept;
  Sha256& operator=(Sha256&& other) noexcept;
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  // Feeds the next bytes of the stream; any length, including zero.
  void Update(std::span<const std::uint8_t> bytes) noexcept;
  // The digest of everything fed, or nullopt if the implementation failed;
  // afterwards the object is spent and Finish() returns nullopt.
  std::optional<Sha256Digest> Finish() noexcept;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Lower-case hexadecimal, 64 characters, as sha256sum prints it.
std::string HexDigest(const Sha256Digest& digest);

}  // namespace velkaro
