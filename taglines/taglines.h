// Choosing the tagline file: the typed path with its checks, and the search.
#pragma once

#include <optional>
#include <string>

void print_at(int col, int row, const char *text);
// Paints a field and reads a line into it (at most 80 characters). Returns
// the text, or nothing for a blank line.
std::optional<std::string> input_field(int col, int row, int width, int fg, int bg);
void tagline_path_screen();

// 1 with the found path in tagline_path, or -1 with tagline_path unchanged.
int tagline_auto_search();
