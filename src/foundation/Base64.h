// Base64 with the standard alphabet of RFC 4648 and "=" padding, for blob contents written into
// text ("$B:" values of change scripts and Pre-Load files, CSV import). Decoding is lenient:
// bytes outside the alphabet are skipped, and it stops at a NUL byte or the first "=".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvex {

class TStream;

// Without padding, a length that is not a multiple of three raises "Base64 rounding error!".
std::string EncodeBase64(std::string_view bytes, bool pad);
std::string DecodeBase64(std::string_view text);

// With padding.
inline std::string EncodeString(std::string_view bytes) { return EncodeBase64(bytes, true); }
inline std::string DecodeString(std::string_view text) { return DecodeBase64(text); }

// Decodes `text` and writes the bytes to `stream` at its position.
void DecodeToStream(std::string_view text, TStream& stream);
// Reads `stream` from its position in pieces of 60 bytes and appends each piece's Base64 to
// `lines` (80 characters for a full piece; the last, shorter piece is padded). Joined without
// separators the lines are the Base64 of the rest of the stream.
void EncodeStreamToLines(TStream& stream, std::vector<std::string>& lines);

}  // namespace korvex
