// The drive table: reading the sysop's entries, and which drive holds a host
// folder. Nothing here touches a host.
#include "dos/drives.h"

#include "base/message_text.h"

// Parses drive entries, keeps the table of drives in use and looks drives up by letter or by host
// path. Both parsers pass their entries through add_entry and fill the caller's vector only, so a
// malformed entry leaves the table as it was until dos_set_drives is called. The table is never
// empty. A pointer from dos_drive_named points into it and must not be kept across dos_set_drives;
// one from dos_drive_holding points into the vector passed in.
static std::vector<dos_drive> drives_in_use = {{'C', "/"}};

static bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

static std::string trimmed(const std::string &s) {
    size_t b = 0, e = s.size();
    while (b < e && is_blank(s[b]))
        b++;
    while (e > b && is_blank(s[e - 1]))
        e--;
    return s.substr(b, e - b);
}

// Gives 0 for anything but a letter, which add_entry takes as malformed and which matches no drive
// in dos_drive_named.
static char upper_letter(char c) {
    if (c >= 'a' && c <= 'z') return (char)(c - 32);
    return c >= 'A' && c <= 'Z' ? c : 0;
}

// "/home//bbs/./dos/" is "/home/bbs/dos": the form getcwd and realpath give,
// so that a folder can be compared with them name by name. ".." is left to
// the host, which alone knows where it leads past a link.
static std::string normal_folder(const std::string &folder) {
    std::string out;
    for (size_t i = 0, j; i < folder.size(); i = j) {
        while (i < folder.size() && folder[i] == '/')
            i++;
        j = folder.find('/', i);
        if (j == std::string::npos) j = folder.size();
        std::string name = folder.substr(i, j - i);
        if (!name.empty() && name != ".") out += "/" + name;
    }
    return out.empty() ? "/" : out;
}

// One entry, "C=/home/bbs/dos", added to out; false with error set when it
// is not a letter, "=" and an absolute folder, or its letter is taken. The
// entry is quoted in the error as a message may carry it.
static bool add_entry(const std::string &entry, std::vector<dos_drive> &out, std::string &error,
                      bool utf8) {
    std::string quoted = "\"" + message_text(entry, utf8) + "\"";
    char letter = entry.size() >= 2 && entry[1] == '=' ? upper_letter(entry[0]) : 0;
    if (!letter) {
        error = quoted + ": a drive is a letter, \"=\" and an absolute folder";
        return false;
    }
    std::string folder = entry.substr(2);
    if (folder.empty() || folder[0] != '/' || folder.find('\0') != std::string::npos) {
        error = quoted + ": the folder of drive " + letter + ": is not an absolute folder";
        return false;
    }
    for (const dos_drive &d : out)
        if (d.letter == letter) {
            error = quoted + ": drive " + letter + ": is said twice";
            return false;
        }
    out.push_back({letter, normal_folder(folder)});
    return true;
}

bool dos_drives_parse_variable(const std::string &text, std::vector<dos_drive> &out,
                               std::string &error, bool utf8) {
    out.clear();
    for (size_t i = 0, j; i <= text.size(); i = j + 1) {
        j = text.find(';', i);
        if (j == std::string::npos) j = text.size();
        std::string entry = trimmed(text.substr(i, j - i));
        if (!entry.empty() && !add_entry(entry, out, error, utf8)) return false;
    }
    return true;
}

bool dos_drives_parse_file(const std::string &text, std::vector<dos_drive> &out, std::string &error,
                           bool utf8) {
    out.clear();
    int line = 0;
    // A byte-order mark, as some editors write at the start of a UTF-8
    // file, is no part of the first line.
    size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    for (size_t i = start, j; i < text.size(); i = j + 1) {
        line++;
        j = text.find('\n', i);
        if (j == std::string::npos) j = text.size();
        std::string entry = text.substr(i, j - i);
        entry = trimmed(entry.substr(0, entry.find('#')));
        if (!entry.empty() && !add_entry(entry, out, error, utf8)) {
            error = std::to_string(line) + ": " + error;
            return false;
        }
    }
    return true;
}

void dos_set_drives(const std::vector<dos_drive> &drives) {
    drives_in_use = drives;
    if (drives_in_use.empty()) drives_in_use = {{'C', "/"}};
}

const std::vector<dos_drive> &dos_drives() { return drives_in_use; }

const dos_drive *dos_drive_named(char letter) {
    letter = upper_letter(letter);
    for (const dos_drive &d : drives_in_use)
        if (d.letter == letter) return &d;
    return nullptr;
}

const dos_drive *dos_drive_holding(const std::vector<dos_drive> &drives,
                                   const std::string &host_path, std::string &below) {
    const dos_drive *best = nullptr;
    for (const dos_drive &d : drives) {
        const std::string &f = d.folder;
        // The character after the folder must be a separator or the end, so "/home/bbs" does not
        // hold "/home/bbs2". "/" needs its own test, since in "/home" the character after it is
        // "h".
        bool holds = f == "/" ? !host_path.empty() && host_path[0] == '/'
                              : host_path.compare(0, f.size(), f) == 0 &&
                                    (host_path.size() == f.size() || host_path[f.size()] == '/');
        if (holds && (!best || f.size() > best->folder.size())) best = &d;
    }
    // Cutting off the length of "/" would turn "/srv" into "srv" and lose the leading separator.
    // With C=/ and D=/srv, "/srv/files" goes to D and leaves "/files". When no drive holds the
    // path, below is not touched.
    if (best && best->folder == "/")
        below = host_path == "/" ? "" : host_path;
    else if (best)
        below = host_path.substr(best->folder.size());
    return best;
}
