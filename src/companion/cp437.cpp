/*
 * Turns code page 437 bytes into UTF-8, through the Windows API there and through iconv elsewhere.
 * The string overload only forwards to the platform's version. The picture variant splits its text
 * at control bytes, converts the stretches between them and puts in a visible character for each
 * control byte.
 */
#include "companion/companion.h"

std::string Cp437ToUtf8(const std::string& bytes) {
  return Cp437ToUtf8(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string Cp437ToUtf8Pictures(const std::string& bytes) {
  // What code page 437 shows for 0x00..0x1F, and for 0x7F.
  static const char* const pictures[32] = {
      " ",      "\u263A", "\u263B", "\u2665", "\u2666", "\u2663", "\u2660", "\u2022", "\u25D8", "\u25CB", "\u25D9",
      "\u2642", "\u2640", "\u266A", "\u266B", "\u263C", "\u25BA", "\u25C4", "\u2195", "\u203C", "\u00B6", "\u00A7",
      "\u25AC", "\u21A8", "\u2191", "\u2193", "\u2192", "\u2190", "\u221F", "\u2194", "\u25B2", "\u25BC",
  };
  std::string out, run;
  for (const char c : bytes) {
    const uint8_t byte = static_cast<uint8_t>(c);
    // Every byte this accepts, 0x7F apart, must be below 32, or it would index past `pictures`.
    if (!IsControlByte(byte)) {
      run += c;
      continue;
    }
    // The waiting text goes out first to keep the order: "A", 0x1B, "B" gives "A←B".
    out += Cp437ToUtf8(run);
    run.clear();
    out += byte == 0x7F ? "\u2302" : pictures[byte];
  }
  return out + Cp437ToUtf8(run);
}

#ifdef _WIN32
#include <windows.h>

std::string Cp437ToUtf8(const uint8_t* bytes, size_t size) {
  // MultiByteToWideChar treats a length of 0 as an error.
  if (size == 0) return {};
  const char* in = reinterpret_cast<const char*>(bytes);
  // Without a buffer the call only returns the length needed.
  const int wide_size = MultiByteToWideChar(437, 0, in, static_cast<int>(size), nullptr, 0);
  std::wstring wide(static_cast<size_t>(wide_size), L'\0');
  MultiByteToWideChar(437, 0, in, static_cast<int>(size), &wide[0], wide_size);
  const int out_size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(out_size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, &out[0], out_size, nullptr, nullptr);
  return out;
}

#else
#include <iconv.h>

std::string Cp437ToUtf8(const uint8_t* bytes, size_t size) {
  // Opened once and kept for later calls.
  static iconv_t converter = iconv_open("UTF-8", "CP437");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    // No converter installed: ASCII passes, every other byte shows as U+FFFD.
    std::string out;
    for (size_t i = 0; i < size; ++i)
      out += bytes[i] < 0x80 ? std::string(1, static_cast<char>(bytes[i])) : "\xEF\xBF\xBD";
    return out;
  }
  // Clears state left by the previous call.
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  std::string out(size * 3 + 4, '\0');  // no CP437 character needs more than 3 bytes
  char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
  size_t in_left = size;
  char* outp = &out[0];
  size_t out_left = out.size();
  iconv(converter, &in, &in_left, &outp, &out_left);
  // iconv lowers out_left by what it wrote: one byte becoming two leaves 5 of 7, so 2 remain.
  out.resize(out.size() - out_left);
  return out;
}
#endif
