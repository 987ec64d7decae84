// Sections of INI-like texts: a header line is a line whose first non-blank byte is "[", the
// section's name follows it up to "]", and the lines after the header up to the next header
// belong to the section. A line whose first non-blank byte is "#" or ";" is a comment.
// Section names are matched ignoring the case of the ASCII letters only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

// The number of header lines; appends each section's name to `names` when it is given (the
// text after "[" up to the first "]", or the trimmed rest of the line when there is no "]").
int ListSections(std::string_view text, std::vector<std::string>* names);
// The index of the "[" of the header line "[name]"; npos for an empty name or when missing.
size_t FindSection(std::string_view text, std::string_view name);
// The section's lines, each trimmed and followed by CR LF, without empty and comment lines;
// empty when the section is missing.
std::string GetSectionBody(std::string_view text, std::string_view name);
// Removes the header line and everything up to the next header line (or to the end of the
// text); nothing when the section is missing.
void DeleteSection(std::string& text, std::string_view name);

}  // namespace korvex
