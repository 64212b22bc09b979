// Choosing the tagline file: the typed path with its checks, and the search.
#pragma once

void tagline_path_screen();

// 1 with the found path in tagline_path, or -1 with tagline_path unchanged.
int tagline_auto_search();
