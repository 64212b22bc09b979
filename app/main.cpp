// Plovix: edits zendle.cfg, the configuration record of the Zendle message
// editor, in the current directory. It takes no arguments.
#include "app/app.h"

#include "console/console.h"
#include "console/terminal.h"

int main() {
    terminal_start();
    console_set_end_of_input(finish);
    startup();
    main_menu();
    finish();
}
