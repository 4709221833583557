// libsodium's Ed25519, started once, and its base64.
#include "companion/league/signing.h"

#include <sodium.h>

// signing.h sizes keys and signatures without libsodium (a build without it
// still reads them); they must be its Ed25519's own.
static_assert(PublicKeyBytes == crypto_sign_PUBLICKEYBYTES);
// These lengths also size the buffers handed to libsodium as bare pointers, so a mismatch could
// write past a string's end.
static_assert(SecretSeedBytes == crypto_sign_SEEDBYTES);
static_assert(SignatureBytes == crypto_sign_BYTES);
static_assert(DigestBytes >= crypto_generichash_BYTES_MIN && DigestBytes <= crypto_generichash_BYTES_MAX);

namespace {

bool started() {
  // A function's static is set once, even with several threads. sodium_init gives 0 the first
  // time, 1 if it was started already and -1 on failure, so both of the first two count.
  static const int result = sodium_init();
  return result >= 0;
}

}  // namespace

bool LeagueBuiltIn(std::string& why) {
  if (started()) return true;
  why = "the signing library could not start";
  return false;
}

bool MakeKeyPair(std::string& seed, std::string& publicKey) {
  if (!started()) return false;
  seed.assign(SecretSeedBytes, '\0');
  randombytes_buf(&seed[0], seed.size());
  return PublicKeyOf(seed, publicKey);
}

bool PublicKeyOf(const std::string& seed, std::string& publicKey) {
  if (!started() || seed.size() != SecretSeedBytes) return false;
  unsigned char secret[crypto_sign_SECRETKEYBYTES];
  publicKey.assign(PublicKeyBytes, '\0');
  const int result = crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(&publicKey[0]), secret,
                                              reinterpret_cast<const unsigned char*>(seed.data()));
  // Wiped whether or not the key was made; unlike memset, sodium_memzero is not optimized away.
  sodium_memzero(secret, sizeof secret);
  return result == 0;
}

std::string SignatureOf(const std::string& seed, const std::string& message) {
  if (!started() || seed.size() != SecretSeedBytes) return "";
  // libsodium signs with the 64-byte secret key, of which only the seed is kept, so the pair is
  // derived anew for each signature and the public half let go.
  unsigned char publicKey[crypto_sign_PUBLICKEYBYTES], secret[crypto_sign_SECRETKEYBYTES];
  std::string signature(SignatureBytes, '\0');
  const bool made =
      crypto_sign_seed_keypair(publicKey, secret, reinterpret_cast<const unsigned char*>(seed.data())) == 0 &&
      crypto_sign_detached(reinterpret_cast<unsigned char*>(&signature[0]), nullptr,
                           reinterpret_cast<const unsigned char*>(message.data()), message.size(), secret) == 0;
  sodium_memzero(secret, sizeof secret);
  return made ? signature : "";
}

bool SignedBy(const std::string& publicKey, const std::string& message, const std::string& signature) {
  // libsodium gets no lengths for the key and signature, so short ones are refused before it could
  // read past them.
  return started() && publicKey.size() == PublicKeyBytes && signature.size() == SignatureBytes &&
         crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                     reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                     reinterpret_cast<const unsigned char*>(publicKey.data())) == 0;
}

std::string DigestOf(const std::string& bytes) {
  std::string digest(DigestBytes, '\0');
  if (!started() ||
      crypto_generichash(reinterpret_cast<unsigned char*>(&digest[0]), digest.size(),
                         reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr, 0) != 0)
    return "";
  return digest;
}

void WipeSecret(std::string& secret) {
  // Before the clear, which sets the size to 0 and would leave nothing to overwrite.
  if (!secret.empty()) sodium_memzero(&secret[0], secret.size());
  secret.clear();
}

std::string Base64Of(const std::string& bytes) {
  const int variant = sodium_base64_VARIANT_ORIGINAL;
  // The length counts a terminating zero: 64 bytes give 88 characters and need 89.
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), variant), '\0');
  sodium_bin2base64(&text[0], text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), variant);
  text.resize(text.size() - 1);  // its terminating zero
  return text;
}

bool FromBase64(const std::string& text, std::string& bytes) {
  if (!started()) return false;
  // Three bytes for every four characters and three to spare: 88 characters get 69 bytes, 64 of
  // which a signature fills.
  bytes.assign(text.size() / 4 * 3 + 3, '\0');
  size_t size = 0;
  const char* end = nullptr;
  // Given `end`, libsodium stops at a foreign character and can still report success, so the text
  // is taken only if `end` has reached its end.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(&bytes[0]), bytes.size(), text.data(), text.size(), nullptr,
                        &size, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    bytes.clear();
    return false;
  }
  bytes.resize(size);
  return true;
}
