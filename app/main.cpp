// Plovix: edits zendle.cfg, the configuration record of the Zendle message
// editor, in the current directory. It takes no arguments; the DOS drives
// come from PLOVIX_DRIVES or the drives file.
#include "app/app.h"

#include "host/host.h"
#include "console/console.h"

int main() {
    open_closed_standard_descriptors();
    // The drives as the sysop says them; a mistake there ends the program
    // before the terminal is taken or any file touched.
    if (!dos_drives_start()) return 1;
    terminal_start();
    console_set_end_of_input(save_and_leave);
    startup();
    main_menu();
    save_and_leave();
}
