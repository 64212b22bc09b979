// Plovix: edits zendle.cfg, the configuration record of the Zendle message
// editor, in the current directory. It takes no arguments.
#include "app/app.h"

#include "base/stdfds.h"
#include "console/console.h"
#include "console/terminal.h"

int main() {
    open_closed_standard_descriptors();
    terminal_start();
    console_set_end_of_input(save_and_leave);
    startup();
    main_menu();
    save_and_leave();
}
