#include "patchfile/patch_layout.h"

#include "patchfile/file_io.h"
#include "patchfile/patch_text.h"

namespace {

// The parts of a patch file, in the order they are written.
enum Part { kHead, kObjects, kBetween, kLinks, kTail, kParts };

// A comment to write as it is, or the name of a line whose new version takes its place.
struct Entry {
    bool comment;
    std::string text;
};

std::string name_of(const std::string& line) { return line.substr(0, line.find(';')); }

// The comments and line names of each part of a patch file, as the reader's two passes divide it.
void read_layout(const char* path, std::vector<Entry> (&parts)[kParts])
{
    const File file = open_regular(path, "r");
    if (!file)
        return;
    TokenReader tokens(file.get());
    std::string token;
    Part part = kHead;
    while (tokens.next(token)) {
        if (token == "BEGIN_OBJECTS_DECLARE" && part == kHead)
            part = kObjects;
        else if (token == "END_OBJECTS_DECLARE" && part <= kObjects)
            part = kBetween;
        else if (token == "BEGIN_LINKS_DECLARE" && part == kBetween)
            part = kLinks;
        else if (token == "END_LINKS_DECLARE" && part == kLinks)
            part = kTail;
        else if (token[0] == '#')
            parts[part].push_back({true, token});
        else if (part == kHead || part == kObjects || part == kLinks) {
            // Object lines count before the objects' marker too.
            part = part == kLinks ? kLinks : kObjects;
            parts[part].push_back({false, name_of(token)});
        }
    }
}

void add_line(std::string& text, const std::string& line) { text += line + "\n"; }

// A section's entries in their order, each name replaced by the first line of that name not yet written,
// then the lines no entry named.
void write_section(std::string& text, const std::vector<Entry>& entries, const std::vector<std::string>& lines)
{
    std::vector<bool> written(lines.size(), false);
    for (const Entry& e : entries) {
        if (e.comment) {
            add_line(text, e.text);
            continue;
        }
        for (size_t i = 0; i < lines.size(); i++)
            if (!written[i] && name_of(lines[i]) == e.text) {
                add_line(text, lines[i]);
                written[i] = true;
                break;
            }
    }
    for (size_t i = 0; i < lines.size(); i++)
        if (!written[i])
            add_line(text, lines[i]);
}

void write_comments(std::string& text, const std::vector<Entry>& entries)
{
    for (const Entry& e : entries)
        add_line(text, e.text);
}

} // namespace

std::string lay_out_patch(const char* original, const std::vector<std::string>& objects,
                          const std::vector<std::string>& links)
{
    std::vector<Entry> parts[kParts];
    read_layout(original, parts);
    std::string text;
    write_comments(text, parts[kHead]);
    add_line(text, "BEGIN_OBJECTS_DECLARE");
    write_section(text, parts[kObjects], objects);
    add_line(text, "END_OBJECTS_DECLARE");
    write_comments(text, parts[kBetween]);
    add_line(text, "");
    add_line(text, "BEGIN_LINKS_DECLARE");
    write_section(text, parts[kLinks], links);
    add_line(text, "END_LINKS_DECLARE");
    write_comments(text, parts[kTail]);
    return text;
}
