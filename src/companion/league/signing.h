// A board's signature on what it sends its league: Ed25519 from libsodium,
// which only signing.cpp knows. Keys and signatures are raw bytes here;
// files and packets carry them as standard base64 on one line.
#pragma once

#include <cstddef>
#include <string>

constexpr size_t PublicKeyBytes = 32;
constexpr size_t SecretSeedBytes = 32;  // the secret key's seed, all that a key file keeps
constexpr size_t SignatureBytes = 64;
constexpr size_t DigestBytes = 32;

// Whether this build has a league at all; if not, `why` says so.
bool LeagueBuiltIn(std::string& why);

// A new key pair from the system's random source.
bool MakeKeyPair(std::string& seed, std::string& publicKey);
// The public key of a secret seed.
bool PublicKeyOf(const std::string& seed, std::string& publicKey);
// The signature of `message` by the key of `seed`.
std::string SignatureOf(const std::string& seed, const std::string& message);
bool SignedBy(const std::string& publicKey, const std::string& message, const std::string& signature);
// The BLAKE2b digest of `bytes`, DigestBytes long: a packet's, by which a
// copy of one taken is known again.
std::string DigestOf(const std::string& bytes);
// Wipes a secret before its memory is let go.
void WipeSecret(std::string& secret);

std::string Base64Of(const std::string& bytes);
// Strict standard base64 with its padding, nothing else (no spaces, no
// line breaks): false for anything else.
bool FromBase64(const std::string& text, std::string& bytes);
