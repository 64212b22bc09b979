// The main menu: the program's one top-level loop.
#include "app/app.h"

#include "console/console.h"
#include "screens/screens.h"
#include "taglines/taglines.h"

void main_menu() {
    bool done = false;
    while (!done) {
        con_window(10, 5, 70, 20);
        con_fg(colour_black);
        con_bg(colour_white);
        con_clear();
        con_goto(8, 3);
        con_printf("[T]aglines : Set Path and Name of Taglines File");
        con_goto(8, 5);
        con_printf("[Q]uoting:  Set Default for Editor Quoting");
        con_goto(8, 7);
        con_printf("[A]utosave: Set Autosave Default");
        con_goto(8, 9);
        con_printf("[D]ebug: Toggle Editor Error Debugging");
        con_goto(8, 11);
        con_printf("[S]how Current Settings");
        con_goto(8, 13);
        con_printf("[X] Exit");
        con_goto(22, 14);
        con_printf("Enter Your Choice: ");

        int key = con_read_key_echo();
        if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
        switch (key & 0xFF) {
        case 'T': tagline_path_screen(); break;
        case 'Q': quoting_screen(); break;
        case 'A': autosave_screen(); break;
        case 'D': debug_screen(); break;
        case 'S': show_settings(); break;
        case 'X': done = true; break;
        default: out_printf("\a");
        }
        con_clear();
    }
}
