// Start-up, the title bar and the way out.
#include "app/app.h"

#include "config/config.h"
#include "console/console.h"
#include "host/host.h"
#include "screens/helpers.h"

#include <cstdio>
#include <cstring>

static const char version[] = PLOVIX_VERSION; // from CMakeLists.txt

void startup() {
    // The file services let the creation or the loading that follows the
    // test use what the test read: a first run reads the directory once.
    bool exists = dos_exists(config_file_name);
    if (!exists) {
        con_clear();
        stdout_printf("File: %s does not exist...\n", config_file_name);
        stdout_printf("Creating %s with default values.\n", config_file_name);
        create_default_config();
    } else {
        load_config();
    }
    if (!exists) prompt_centered(10, "Hit Enter to Continue...");
    con_clear();

    con_window(1, 1, 80, 1);
    con_fg(colour_black);
    con_bg(colour_white);
    con_clear();
    char title_line[80];
    snprintf(title_line, sizeof title_line, "Plovix: Configuration Program for Zendle: Version %s",
             version);
    print_centered(1, title_line);

    con_fg(colour_white);
    con_bg(colour_blue);
    con_window(1, 2, 80, 25);
    con_clear();
}

void save_and_leave() {
    save_config();
    // DOS ran "cls" through the command interpreter here; the console clears
    // the screen itself, so no program found on PATH is ever run.
    con_cls();
    console_exit(0);
}
