// The standard descriptors made safe before the program opens anything.
#pragma once

// A standard descriptor (0, 1 or 2) that was closed is opened on the null
// device: otherwise the first file the program opens (the terminal, the
// signal pipe, the record) would take its number and be read as the keys or
// written as standard output.
void open_closed_standard_descriptors();
