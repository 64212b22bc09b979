// The tagline path entry: a typed path that exists and is called
// taglines.txt or taglines.msg, or a blank line for the search.
#include "taglines/taglines.h"

#include "config/config.h"
#include "console/console.h"
#include "host/host.h"
#include "dos/dosname.h"
#include "screens/helpers.h"

#include <cstring>
#include <optional>
#include <string>

static void print_at(int col, int row, const char *text) {
    con_goto(col, row);
    con_printf("%s", text);
}

// Paints a field and reads a line into it (at most 80 characters). Returns
// the text, or nothing for a blank line.
static std::optional<std::string> input_field(int col, int row, int width, int fg, int bg) {
    con_goto(col, row);
    con_fg(fg);
    con_bg(bg);
    for (int i = 0; i < width; i++)
        con_putch(' ');
    con_goto(col, row);
    char line[81];
    if (con_read_line(line, sizeof line) == 0) return std::nullopt;
    return std::string(line);
}

// The name and extension the way DOS cuts them (8 and 4 with the dot),
// lower-cased in A-Z only.
static bool is_tagline_name(const std::string &entry) {
    dos_path_parts parts = dos_split(entry);
    std::string name = parts.name + parts.ext;
    for (char &c : name)
        if (c >= 'A' && c <= 'Z') c = (char)(c + 32);
    return name == "taglines.msg" || name == "taglines.txt";
}

void tagline_path_screen() {
    open_screen_window();
    con_fg(colour_black);
    con_bg(colour_white);
    con_clear();
    bool accepted = false;
    while (!accepted) {
        print_at(10, 3, "Enter full path and name for tagline file:\n");
        print_at(10, 5, "Hit RETURN on a Blank Line for Autosearch");
        std::optional<std::string> entry = input_field(5, 7, 60, colour_black, colour_green);
        con_fg(colour_black);
        con_bg(colour_white);
        if (!entry) {
            print_at(7, 10, "No Path or Filename Entered: ");
            con_printf("Initiating Auto Search...");
            if (tagline_auto_search() == -1) {
                con_goto(7, 11);
                con_printf("No Tagline File Found: ");
                con_printf("Tagline Function Disabled");
                strcpy(config.tagline_path, "DISABLED");
                config_mark_set(field_tagline_path);
                print_at(7, 13, "Hit Return to Continue...");
                con_read_key();
                return; // saved with the next save, at the latest on leaving
            }
            con_goto(7, 11);
            con_printf("Using file: %s", config.tagline_path);
            accepted = true;
        } else if (entry->size() >= sizeof config.tagline_path) {
            // The field holds 79 characters; a longer path is never stored cut.
            print_at(8, 10, "Path too long: at most 79 characters");
        } else if (!dos_exists(*entry)) {
            con_goto(7, 11);
            con_clear_eol();
            con_printf("File Not Found: %s", entry->c_str());
        } else if (!is_tagline_name(*entry)) {
            con_goto(8, 10);
            con_printf("%s is not a valid taglines filename", entry->c_str());
        } else {
            strcpy(config.tagline_path, entry->c_str()); // as typed, bytes behind it kept
            config_mark_set(field_tagline_path);
            con_goto(9, 10);
            con_clear_eol();
            con_printf("Using File: %s", config.tagline_path);
            accepted = true;
        }
        print_at(10, 13, "Hit Enter to Continue...");
        con_read_key();
        con_clear();
    }
    con_clear();
    save_config();
}
